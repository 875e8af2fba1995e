/*
 * Answers questions about a finished plan from its column rules, and builds the record texts.
 * Nothing is cached: Changed, ReadsRows and CanScramble walk the columns on each call, so they
 * follow a rule that is altered later. Keep is what marks a column as unchanged throughout.
 */
#include "scrambler/ScramblePlan.h"

#include "base/Text.h"
#include "base/RecordText.h"

namespace Tarvelin::Obscuron {

using Tarvelin::RecordText;

// Reach belongs to the rule, not the column; for a rule whose reach is None both this and BySet
// are false.
bool ColumnPlan::ByRow() const { return Traits(Rule).Reach == ScrambleReach::EachRow; }

bool ColumnPlan::BySet() const { return Traits(Rule).Reach == ScrambleReach::WholeSet; }

QString ColumnPlan::ToString() const {
    return RecordText(u"ColumnPlan")
        .Field(u"Column", Column->ToString())
        .Field(u"Type", Type.ToString())
        .Field(u"Rule", Obscuron::ToString(Rule))
        .Field(u"Why", Why)
        .Field(u"Generator", Generator)
        .Field(u"Value", Value ? DebugText(*Value) : QString())
        .Field(u"Keep", Keep)
        .Field(u"Percent", Percent)
        .Field(u"Days", Days)
        .Field(u"Chosen", Chosen)
        .Field(u"Locked", Locked)
        .Field(u"Unique", Unique)
        .Field(u"Name", Name())
        .Field(u"ByRow", ByRow())
        .Field(u"BySet", BySet())
        .Done();
}

// The result holds copies, so altering them leaves the plan as it was.
std::vector<ColumnPlan> TablePlan::Changed() const {
    std::vector<ColumnPlan> changed;
    for (const auto& c : Columns)
        if (c.Rule != ScrambleRule::Keep) changed.push_back(c);
    return changed;
}

bool TablePlan::ReadsRows() const {
    for (const auto& c : Columns)
        if (c.Rule != ScrambleRule::Keep && c.ByRow()) return true;
    return false;
}

QString TablePlan::ToString() const {
    return RecordText(u"TablePlan")
        .Field(u"Table", Table.ToString())
        .Items(u"Key", u"String", Key.size())
        .Items(u"Columns", u"ColumnPlan", Columns.size())
        .Items(u"Notes", u"String", Notes.size())
        .Field(u"FullName", FullName())
        .Items(u"Changed", u"ColumnPlan", Changed().size())
        .Field(u"ReadsRows", ReadsRows())
        .Done();
}

QString SkippedTable::ToString() const {
    return RecordText(u"SkippedTable").Field(u"Table", Table).Field(u"Why", Why).Done();
}

bool ScramblePlan::CanScramble() const {
    // One problem blocks the whole plan, even when it concerns a single table and the others have
    // changes to make.
    if (!Problems.empty()) return false;
    for (const auto& t : Tables)
        for (const auto& c : t.Columns)
            if (c.Rule != ScrambleRule::Keep) return true;
    // Reached when there are no tables or every column is on Keep, as there is then nothing to
    // run.
    return false;
}

// The first match wins. The pointer leads into the list held by Tables, so it must not be used
// once that list is gone; null means no table has the name.
const TablePlan* ScramblePlan::Find(const QString& name) const {
    for (const auto& t : Tables)
        if (Text::EqualsOrdinalIgnoreCase(t.FullName(), name)) return &t;
    return nullptr;
}

QString ScramblePlan::ToString() const {
    return RecordText(u"ScramblePlan")
        .Items(u"Tables", u"TablePlan", Tables.size())
        .Items(u"Skipped", u"SkippedTable", Skipped.size())
        .Items(u"Suggested", u"String", Suggested.size())
        .Items(u"Problems", u"String", Problems.size())
        .Field(u"CanScramble", CanScramble())
        .Done();
}

}  // namespace Tarvelin::Obscuron
