#pragma once

#include "base/DateTime.h"
#include "fill-rules/FillType.h"
#include "scrambler/ScrambleChoice.h"
#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/TableInfo.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <set>

namespace Tarvelin::Obscuron {

// The scramble rule proposed for a column the user left on automatic: mask secrets and identity
// numbers, add noise to pay, shift dates of birth, fake a small set of personal values, keep the
// rest. Pure functions; safe from any thread.
class ScrambleRules {
public:
    static ScrambleChoice Choose(const Sql::Schema::TableInfo& table, const Sql::Schema::ColumnInfo& column,
                                 const Vellicor::FillType& type, const DateTime& today);

    static const std::set<QString>& PersonalGenerators();
    static const QStringList& IdWords();
    static const QStringList& SecretWords();
    static const QStringList& PayWords();

private:
    static bool Has(QStringView name, const QStringList& words);
};

}  // namespace Tarvelin::Obscuron
