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
    // The rules the user may choose for a column, in order.
    static std::vector<ScrambleRule> Choices(const TablePlan& table, const ColumnPlan& column);
    // The word for a rule in reasons, problems and the rule list.
    static QString Rule(ScrambleRule rule);
};

}  // namespace Tarvelin::Obscuron
