#include "scrambler/ScrambleRule.h"

#include "base/Text.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tarvelin::Obscuron {
namespace {

using R = ScrambleRule;

TEST(ScrambleRule, ListsEveryRuleInTheOrderOfItsNumber) {
    EXPECT_EQ(AllScrambleRules(),
              (std::vector<R>{R::Keep, R::Fake, R::Shuffle, R::Mask, R::Null, R::Fixed, R::Noise, R::DateShift}));
}

// The saved scrambles read a rule by its member name and a project file by its words, both in any
// case, so two rules must never share one.
TEST(ScrambleRule, GivesEveryRuleNamesOfItsOwnInAnyCase) {
    std::vector<QStringView> members;
    std::vector<QStringView> words;
    for (R rule : AllScrambleRules()) {
        const ScrambleRuleTraits traits = Traits(rule);
        const std::string name = ToString(rule).toStdString();
        EXPECT_FALSE(traits.Label.isEmpty()) << name;
        EXPECT_FALSE(traits.Choice.isEmpty()) << name;
        EXPECT_FALSE(traits.FileWord.isEmpty()) << name;
        for (QStringView other : members) EXPECT_FALSE(Text::EqualsOrdinalIgnoreCase(traits.Member, other)) << name;
        members.push_back(traits.Member);
        for (QStringView word : {traits.FileWord, traits.OtherFileWord}) {
            if (word.isEmpty()) continue;
            for (QStringView other : words) EXPECT_FALSE(Text::EqualsOrdinalIgnoreCase(word, other)) << name;
            words.push_back(word);
        }
    }
}

TEST(ScrambleRule, ANumberOutsideTheRulesHasNoTraitsAndIsWrittenAsTheNumber) {
    EXPECT_TRUE(Traits(static_cast<R>(42)).Member.isEmpty());
    EXPECT_EQ(ToString(static_cast<R>(42)), QStringLiteral("42"));
}

}  // namespace
}  // namespace Tarvelin::Obscuron
