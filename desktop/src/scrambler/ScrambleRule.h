#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace Tarvelin::Obscuron {

// How a column's values change. Numbered on from 0 without gaps: saved scrambles may hold the
// number. A new rule is a member here, its line in Traits (ScrambleRule.cpp), and its own checks
// and values in the planner and ScrambleValues, whose switches name every member.
enum class ScrambleRule : std::int32_t {
    Keep = 0,       // nothing
    Fake = 1,       // made-up values from a generator
    Shuffle = 2,    // values exchanged between the rows read together
    Mask = 3,       // letters and digits replaced, the last few characters kept
    Null = 4,       // every value null
    Fixed = 5,      // every value one given value
    Noise = 6,      // numbers moved up or down by at most a per cent
    DateShift = 7,  // dates moved by one day up to a number of days
};

// How a rule reaches the rows.
enum class ScrambleReach {
    None,      // the column stays as it is
    EachRow,   // every row gets a value of its own, so the rows are read by key
    WholeSet,  // one statement sets the whole column
};

// What the program says and writes for a rule.
struct ScrambleRuleTraits {
    QStringView Member;         // "DateShift": the record text and the saved scrambles' word
    QStringView Label;          // "Date shift": the plan's reasons and problems
    QStringView Choice;         // "Set to NULL": its entry in a column's rule drop-down
    QStringView FileWord;       // "dateShift": the project file's word, the one written
    QStringView OtherFileWord;  // "date-shift": a project file may use it too; empty for none
    ScrambleReach Reach = ScrambleReach::None;
};

// The traits of a rule; all empty for a value outside the enumeration.
ScrambleRuleTraits Traits(ScrambleRule rule);

// Every rule, in the order of their numbers.
const std::vector<ScrambleRule>& AllScrambleRules();

// The member's name ("DateShift"); the number for a value outside the enumeration.
QString ToString(ScrambleRule rule);

}  // namespace Tarvelin::Obscuron
