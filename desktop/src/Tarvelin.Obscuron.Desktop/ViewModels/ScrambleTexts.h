#pragma once

#include "scrambler/ScrambleOptions.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleSummary.h"

#include <QString>

#include <cstdint>
#include <optional>

// The scramble view's sentences: counts, the plan in a line, the suggestion, the confirmation and
// the outcome. Pure functions of the records they are given.
namespace Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTexts {

// The name with every character a file name may not hold turned into '_'.
QString SafeName(const QString& name);
// "1 table", "1,204 tables": the grouped count and the word for one or many.
QString Count(std::int64_t number, const QString& one, const QString& many);
// The plan in one line: tables, column changes and tables left out; a prompt when none is ticked.
QString PlanText(const ScramblePlan& plan);
// The tables the plan suggests ticking, a few by name; none when it suggests none.
std::optional<QString> Suggestion(const ScramblePlan& plan);
// The suggestion's tooltip: the same sentence naming every table, up to the first hundred; empty
// when it suggests none.
QString SuggestionTip(const ScramblePlan& plan);
// "Tick it" for one suggested table, else "Tick them".
QString TickSuggestedText(const ScramblePlan* plan);
// What the confirmation says the scramble will do to the database.
QString ConfirmText(const ScramblePlan& plan, const ScrambleOptions& options, const QString& database);
// "N rows in M tables".
QString Done(const ScrambleSummary& summary);
// The first three distinct notes of the scrambled tables, each after a space, and how many more.
QString NotesText(const ScrambleSummary& summary);

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTexts
