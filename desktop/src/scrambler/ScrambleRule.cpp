/*
 * Keeps the names and the reach of the rules in one switch, from which the list of rules and their
 * text are derived. An empty Member marks a number that is no rule, so each rule needs a Member.
 */
#include "scrambler/ScrambleRule.h"

namespace Tarvelin::Obscuron {

ScrambleRuleTraits Traits(ScrambleRule rule) {
    using enum ScrambleReach;
    // No default: the compiler names a member left out here.
    switch (rule) {
        case ScrambleRule::Keep: return {u"Keep", u"Keep", u"Keep", u"keep", {}, None};
        case ScrambleRule::Fake: return {u"Fake", u"Fake", u"Fake", u"fake", {}, EachRow};
        case ScrambleRule::Shuffle: return {u"Shuffle", u"Shuffle", u"Shuffle", u"shuffle", {}, EachRow};
        case ScrambleRule::Mask: return {u"Mask", u"Mask", u"Mask", u"mask", {}, EachRow};
        case ScrambleRule::Null: return {u"Null", u"Null", u"Set to NULL", u"null", {}, WholeSet};
        case ScrambleRule::Fixed: return {u"Fixed", u"Fixed", u"One value", u"fixed", {}, WholeSet};
        case ScrambleRule::Noise: return {u"Noise", u"Noise", u"Noise", u"noise", {}, EachRow};
        case ScrambleRule::DateShift: return {u"DateShift", u"Date shift", u"Date shift", u"dateShift", u"date-shift", EachRow};
    }
    return {};
}

const std::vector<ScrambleRule>& AllScrambleRules() {
    static const std::vector<ScrambleRule> all = [] {
        std::vector<ScrambleRule> rules;
        // Counts up until Traits returns an empty Member: 0 to 7 are added and 8 ends the loop. A
        // gap in the numbers would end it early and lose the rules after the gap.
        for (std::int32_t n = 0; !Traits(static_cast<ScrambleRule>(n)).Member.isEmpty(); ++n)
            rules.push_back(static_cast<ScrambleRule>(n));
        return rules;
    }();
    return all;
}

QString ToString(ScrambleRule rule) {
    const QStringView member = Traits(rule).Member;
    return member.isEmpty() ? QString::number(static_cast<int>(rule)) : member.toString();
}

}  // namespace Tarvelin::Obscuron
