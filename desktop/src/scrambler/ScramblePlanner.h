#pragma once

#include "base/DateTime.h"
#include "scrambler/ScrambleOptions.h"
#include "scrambler/ScramblePlan.h"
#include "sql/Schema/DatabaseSchema.h"

#include <QString>

#include <vector>

namespace Tarvelin::Obscuron {

// Turns the user's choices and the schema into a plan with a reason for every column. A pure
// function: it never throws for a choice; what cannot be used becomes Keep and a problem.
class ScramblePlanner {
public:
    static ScramblePlan Plan(const Sql::Schema::DatabaseSchema& schema, const ScrambleOptions& options,
                             const DateTime& today);
    // The rules the user may choose for a column: Keep, those that change each row, then those
    // that set the whole column, each group in the order of the rules' numbers.
    static std::vector<ScrambleRule> Choices(const TablePlan& table, const ColumnPlan& column);
};

}  // namespace Tarvelin::Obscuron
