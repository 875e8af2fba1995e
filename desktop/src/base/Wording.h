#pragma once

#include <QString>

#include <initializer_list>
#include <string_view>

// The program's own sentences that name a table or a column, in one table that both their writers
// and the secret scrubber read: the writers fill them in, and the scrubber knows a line as the
// program's when it is, from its start to its end, one of them filled in. A change of wording
// here changes both at once.
//
// In a template, each {Slot} stands for what the writer puts there:
//   {Name}     a table's or column's name (dbo.Users, dbo.Users.Password)
//   {Count}    a count, in any locale's digits and group separators
//   {Counted}  a count, a blank and its word ("3 rows")
//   {Words}    a label of a few words (a generator's, a rule's)
//   {Type}     a SQL type as the schema writes it (nvarchar(100))
//   {Text}     any text of one line (what the user typed as a generator)
//   {TypeName} a failure's type, qualified by its namespaces (Tarvelin::Error)
//   any other  a sentence of the group of that name (see Wording.cpp), already filled in
namespace Tarvelin::Wording {

struct Sentence {
    std::u16string_view Template;
};

// The template with each {Slot} replaced, in order, by the next value. Values beyond the slots
// are ignored; missing ones leave the slot empty.
QString Fill(const Sentence& sentence, std::initializer_list<QString> values);

// The pattern (PCRE, Unicode classes spelled out) that one whole line of the program's own
// matches, for a match anchored at the line's start; it checks the line's end itself.
const QString& LinePattern();

// --- The planner's problems, each stopping a scramble (T.C is a table's name and a column's) ---
inline constexpr Sentence kBatchSizeTooSmall{u"The rows changed at a time must be 1 or more."};
inline constexpr Sentence kNotInDatabase{u"{Name} is not in the database."};
inline constexpr Sentence kNoSuchColumn{u"{Name} has no column {Name}."};
inline constexpr Sentence kLockedChosen{u"{Name} is {LockReason}, so it can not be scrambled."};
inline constexpr Sentence kOnlyNullOrValue{u"{Name} is {Type}, so it can only be set to NULL or one value."};
inline constexpr Sentence kGeneratorDoesNotFit{u"{Name}: {Words} can not go in a {Type} column."};
inline constexpr Sentence kNoSuchGenerator{u"{Name}: there is no generator called {Text} that fakes values on its own."};
inline constexpr Sentence kMaskKeepsNegative{u"{Name}: the characters Mask keeps can not be less than 0."};
inline constexpr Sentence kMaskNeedsText{u"{Name}: Mask changes text, and the column is {Type}."};
inline constexpr Sentence kNoiseNeedsNumbers{u"{Name}: Noise moves numbers, and the column is {Type}."};
inline constexpr Sentence kNoisePercentOutOfRange{u"{Name}: Noise moves a number by 1 to 100 in a hundred."};
inline constexpr Sentence kDateShiftDaysTooFew{u"{Name}: Date shift moves a date by 1 day or more."};
inline constexpr Sentence kDateShiftNeedsDates{u"{Name}: Date shift moves dates, and the column is {Type}."};
inline constexpr Sentence kNotNullable{u"{Name} can not be NULL."};
inline constexpr Sentence kFixedNeedsValue{u"{Name}: Fixed needs the value to set."};
inline constexpr Sentence kFixedValueDoesNotConvert{u"{Name}: the fixed value is not a {Type}."};
inline constexpr Sentence kUniqueFixed{u"{Name} is unique, so Fixed would give every row the same value. Use Fake, Mask or Null."};
inline constexpr Sentence kUniqueNull{u"{Name} is unique, and a unique index lets only one row be NULL. Use Fake or Mask."};
inline constexpr Sentence kByRowNeedsKey{
    u"{Name}: {Words} changes each row on its own, which needs a primary key, and {Name} has none. Use Null or Fixed."};

// --- Why the planner leaves a table out, or a column alone ---
inline constexpr Sentence kSkipExternal{u"An external table: its rows live outside the database"};
inline constexpr Sentence kSkipFileTable{u"A FileTable, which holds files"};
inline constexpr Sentence kSkipMemoryOptimized{u"A memory-optimized table, which Obscuron does not change"};
inline constexpr Sentence kSkipHistory{u"The history of a system-versioned table, which SQL Server keeps"};
inline constexpr Sentence kLockComputed{u"computed by SQL Server"};
inline constexpr Sentence kLockGenerated{u"set by SQL Server on every write"};
inline constexpr Sentence kLockRowVersion{u"a rowversion, set by SQL Server"};
inline constexpr Sentence kLockIdentity{u"an identity column"};
inline constexpr Sentence kLockKey{u"part of a key"};
inline constexpr Sentence kLockEncrypted{u"Always Encrypted"};

// --- The planner's notes on a table ---
inline constexpr Sentence kNoPrimaryKey{u"{Name} has no primary key, so only Null and Fixed can change it."};
inline constexpr Sentence kKeepsHistory{
    u"{Name} keeps its history in {Name}, which still holds the real values. Clear or drop the history too."};

// --- The scramble's progress and outcome ---
inline constexpr Sentence kRowsRead{u"Scrambling {Name}: {Count} rows read"};
inline constexpr Sentence kScrambled{u"Scrambled {Name}: {Done}.{OutcomeTail}"};
inline constexpr Sentence kDone{u"{Counted} in {Counted}"};
inline constexpr Sentence kBackedUpFirst{u" Backed it up first to {Text}."};
inline constexpr Sentence kOutcomeNote{u" {Note}"};
inline constexpr Sentence kMoreNotes{u" And {Count} more."};

// --- The plan in a line ---
inline constexpr Sentence kNothingTicked{u"Tick the tables to scramble."};
inline constexpr Sentence kPlanCounts{u"{Counted}, {Counted}."};
inline constexpr Sentence kPlanCountsLeftOut{u"{Counted}, {Counted}, {Count} left out."};

// --- What the assistant's tools and context say of a table ---
// "dbo.Users: 12 rows now, ticked, 2 columns change; dbo.Users has no primary key, ..."
inline constexpr Sentence kTableLine{u"{Name}: {RowsNow}, {TickState}{TableTail}"};
inline constexpr Sentence kRowsNow{u"{Counted} now"};
inline constexpr Sentence kRowsNowUnknown{u"rows now unknown"};
inline constexpr Sentence kTickedNotPlanned{u"ticked, not planned"};
inline constexpr Sentence kTickedNothingChanges{u"ticked, nothing changes"};
inline constexpr Sentence kTickedChanges{u"ticked, {Counted} change"};
inline constexpr Sentence kNotTickedPersonal{u"not ticked, looks personal"};
inline constexpr Sentence kNotTicked{u"not ticked"};
inline constexpr Sentence kLeftOut{u"; left out: {SkipReason}"};
inline constexpr Sentence kTableNotes{u"; {Notes}"};
inline constexpr Sentence kTicked{u"Ticked {Name}: {TableLine}. Plan: {Summary}{StopsTail}"};
inline constexpr Sentence kStopsTail{u" Stops the scramble: {Problems}"};
inline constexpr Sentence kStops{u"Stops the scramble: {Problem}"};
inline constexpr Sentence kNotScrambled{u"Not scrambled: {Problems}"};
inline constexpr Sentence kPreviewedEmpty{u"Previewed {Name}: the table has no rows, so there is nothing to show."};
inline constexpr Sentence kPreviewed{
    u"Previewed {Name}: read the first {Counted}, which the user sees before and after on the Preview tab. Their "
    u"values are not given here, and nothing was written."};
inline constexpr Sentence kPreviewColumn{u"{Name}: {Count} change, {Count} stay as they were, {Count} are NULL after."};
inline constexpr Sentence kNotPreviewedNothingChanges{u"Not previewed: nothing changes in {Name}{SkipTail}, or the scramble is busy."};
inline constexpr Sentence kSkipTail{u": {SkipReason}"};

// --- The diagnostics log's records of a failure, whose message is one of the lines above ---
inline constexpr Sentence kFailed{u"{Text} failed: {Failure}"};
inline constexpr Sentence kFailure{u"{TypeName}: {Said}"};
inline constexpr Sentence kInnerFailure{u"  Inner: {TypeName}: {Said}"};

// The empty sentence, for a part that a line may go without.
inline constexpr Sentence kNothing{u""};

}  // namespace Tarvelin::Wording
