#pragma once

#include "base/DateTime.h"
#include "fill-rules/FillType.h"
#include "fill-rules/GeneratorChoice.h"
#include "sql/Schema/ColumnInfo.h"
#include "sql/Schema/TableInfo.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>

namespace Tarvelin::Vellicor {

// Which generator would make believable values for a column, from its name, its table's name
// and its type, with the reason in words. Pure functions; safe from any thread.
class NameRules {
public:
    // `today` is the run's date at midnight; date windows are drawn around it.
    static GeneratorChoice Choose(const Sql::Schema::TableInfo& table, const Sql::Schema::ColumnInfo& column,
                                  const FillType& type, const DateTime& today);
    // The name with only its letters and digits kept, each lowered: First_Name -> firstname.
    static QString Normalize(QStringView name);
    // Whether the answer for a column of this normalized name and type reads its table's name;
    // callers that cache answers key them by the table only then. Worked out by the rules
    // themselves, so it can not drift from them.
    static bool DependsOnTable(QStringView normalizedName, const FillType& type);

    static const QStringList& PeopleWords();
    static const QStringList& CompanyWords();
    static const QStringList& ProductWords();
    static const QStringList& LongTextWords();
    static const QStringList& MoneyWords();
    static const QStringList& FutureWords();

private:
    // The table's normalized name, handed to the rules that read it; notes that it was read.
    class TableName {
    public:
        explicit TableName(QStringView name, bool* read = nullptr) : name_(name), read_(read) {}
        QStringView Read() const {
            if (read_) *read_ = true;
            return name_;
        }

    private:
        QStringView name_;
        bool* read_;
    };

    static GeneratorChoice ChooseText(QStringView n, const TableName& t, const FillType& type);
    static GeneratorChoice ChooseName(QStringView t);
    static GeneratorChoice ChooseNumber(QStringView n, const FillType& type, const DateTime& today);
    static GeneratorChoice ChooseDate(QStringView n, const FillType& type, const DateTime& today);
    static int IntegerTop(const FillType& type);
    static DateTime Clamp(const DateTime& date, const FillType& type);
    static bool Has(QStringView name, const QStringList& words);
    static bool Has(QStringView name, std::initializer_list<const char16_t*> words);
    static bool EndsWith(QStringView name, std::initializer_list<const char16_t*> words);
    static GeneratorChoice FromName(const QString& key);
    static GeneratorChoice Range(const QString& key, const Decimal& min, const Decimal& max, const QString& reason);
    static GeneratorChoice List(const QStringList& values, const QString& reason);
};

}  // namespace Tarvelin::Vellicor
