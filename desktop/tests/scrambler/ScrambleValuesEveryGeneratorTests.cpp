/*
 * Runs each fakeable generator against the column types it claims to fit, in each locale, and
 * checks that the made value could be stored there. The parameterized test walks generators,
 * types, seeds and the unique flag, and passes each value to Misfit, which answers with a reason
 * or an empty string. Exceptions are turned into reasons too, so one bad combination does not end
 * the walk. Pairs that do not fit are skipped silently, so a separate test makes sure the text
 * columns are really covered.
 */
#include "scrambler/ScrambleValues.h"

#include "ScrambleValuesSupport.h"

#include "fill-rules/FillValues.h"
#include "fill-rules/Generators.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>

namespace Tarvelin::Obscuron {
namespace {

using namespace Testing;
using Vellicor::FillFamily;
using Vellicor::FillType;
using Vellicor::FillValues;

// One column type of every family and of the edges within families.
const char16_t* const kColumnTypes[] = {
    u"nvarchar(10)",
    u"nvarchar(4000)",
    u"varchar(50)",
    u"char(2)",
    u"char(3)",
    u"nchar(1)",
    u"nvarchar(max)",
    u"text",
    u"ntext",
    u"xml",
    u"sql_variant",
    u"tinyint",
    u"smallint",
    u"int",
    u"bigint",
    u"decimal(18,2)",
    u"decimal(3,3)",
    u"numeric(38,10)",
    u"decimal(38,38)",
    u"decimal(1,0)",
    u"money",
    u"smallmoney",
    u"float",
    u"real",
    u"bit",
    u"binary(16)",
    u"varbinary(max)",
    u"image",
    u"date",
    u"datetime",
    u"datetime2(3)",
    u"smalldatetime",
    u"datetimeoffset(7)",
    u"time(0)",
    u"time(7)",
    u"uniqueidentifier",
};

// Why a made value does not belong in the column, or nothing when it does.
std::string Misfit(const CellValue& value, const FillType& type, bool mustHaveText) {
    // This has to come first: std::get further down throws when the variant holds another kind.
    if (KindOf(value) != FillValues::ValueKind(type)) return "a value of another kind";
    if (const auto* text = std::get_if<QString>(&value)) {
        // QString counts UTF-16 units, so a character outside the basic plane takes two of the
        // column's places. A type without a length has no limit to check.
        if (type.Length && text->size() > *type.Length) return "a text longer than the column";
        if (mustHaveText && text->trimmed().isEmpty()) return "an empty text";
        return {};
    }
    if (type.Family == FillFamily::Integer || type.Family == FillFamily::Decimal) {
        // Going through the display text gives integers and decimals one common form, so a single
        // range check serves both families.
        const Decimal number = *Decimal::Parse(*FillValues::Display(value));
        if (number < type.MinValue() || number > type.MaxValue()) return "a number outside the column's range";
        // Limited to decimals because an integer cell holds no Decimal to read a scale from. A
        // value of 1.234 would be refused for decimal(18,2).
        if (type.Family == FillFamily::Decimal && std::get<Decimal>(value).Scale() > type.Scale) return "too many places";
    }
    if (type.Family == FillFamily::Date || type.Family == FillFamily::DateTime) {
        const DateTime date = std::get<DateTime>(value);
        // The lower limit is compared with the time included, the upper one by day alone, so any
        // time on the last permitted day still passes.
        if (date < type.MinDate() || date.Date() > type.MaxDate()) return "a date outside the column's range";
    }
    if (const auto* bytes = std::get_if<QByteArray>(&value)) {
        // Empty bytes count as a misfit even where the column has no length limit.
        if (bytes->isEmpty() || (type.Length && bytes->size() > *type.Length)) return "bytes that do not fit";
    }
    // An empty reason means the value fits. Families without a check above need only be of the
    // right kind.
    return {};
}

class ScrambleValuesEveryGeneratorTest : public testing::TestWithParam<QString> {};

TEST_P(ScrambleValuesEveryGeneratorTest, EveryGeneratorFitsEveryColumnItFits) {
    const QString locale = GetParam();
    std::vector<std::pair<QString, FillType>> types;
    // The name is kept beside the parsed type because the plan is built from it and the failure
    // text prints it.
    for (const char16_t* t : kColumnTypes) types.emplace_back(S(t), FillType::Parse(S(t)));

    // Caps the output per locale. The limit is tested once per seed, and a main column makes two
    // values per seed, so the total can reach 11.
    int failures = 0;
    for (const QString& key : ScrambleValues::Fakeable()) {
        const bool text = Vellicor::Generators::Find(key)->Output == Vellicor::GeneratorOutput::Text;
        for (const auto& [name, type] : types) {
            if (!Vellicor::Generators::Fits(key, type)) continue;
            // The two text columns every generator must fill get many seeds, each with and without
            // the unique code; the other columns a few.
            const bool main = name == u"nvarchar(10)" || name == u"nvarchar(4000)";
            // A main column thus gets 12 seeds times 2 unique settings, 24 values per generator,
            // and any other column 4.
            const int seeds = main ? 12 : 4;
            for (int s = 0; s < seeds && failures < 10; ++s) {
                for (bool unique : {false, true}) {
                    if (unique && !main) continue;
                    const ColumnPlan plan = FakePlan(name, key, unique);
                    // A new value maker for each value keeps the cases independent of each other.
                    // The seeds are spread out: 1000, 8919, 16838 and so on.
                    ScrambleValues values = Values(1000 + s * 7919, locale);
                    // Even seeds scramble a text and odd ones an integer, whatever the column's
                    // type, so the old value's kind must not matter.
                    const CellValue old = s % 2 == 0 ? CellValue(S(u"old value ") + QString::number(s))
                                                     : CellValue(std::int32_t{s});
                    std::string why;
                    try {
                        // Only text generators in the wide column must give visible text; in the
                        // other columns an empty text is accepted.
                        why = Misfit(values.Scramble(plan, old, 0), type, text && name == u"nvarchar(4000)");
                    } catch (const std::exception& e) {
                        why = std::string("failed: ") + e.what();
                    }
                    if (!why.empty()) {
                        ++failures;
                        ADD_FAILURE() << locale.toStdString() << ": " << key.toStdString() << " in "
                                      << name.toStdString() << (unique ? " (unique)" : "") << " seed " << s << ": "
                                      << why;
                    }
                }
            }
        }
    }
}

// The locale name becomes part of the test name, where GoogleTest accepts letters, digits and
// underscores, as in de_AT. One locale can so be run by itself with a filter.
INSTANTIATE_TEST_SUITE_P(AllLocales, ScrambleValuesEveryGeneratorTest, testing::ValuesIn(FakeData::Faker::LocaleNames()),
                         [](const testing::TestParamInfo<QString>& info) { return info.param.toStdString(); });

TEST(ScrambleValuesEveryGeneratorTest, EveryFakeableKeyFitsTwoTextColumns) {
    // The catalogue promises every fakeable key a text column; the walk above relies on it.
    for (const QString& key : ScrambleValues::Fakeable()) {
        // The one key exempt from the promise; the walk tests it just in the columns that Fits
        // reports for it.
        if (key == u"bytes") continue;
        EXPECT_TRUE(Vellicor::Generators::Fits(key, FillType::Parse(S(u"nvarchar(10)")))) << key.toStdString();
        EXPECT_TRUE(Vellicor::Generators::Fits(key, FillType::Parse(S(u"nvarchar(4000)")))) << key.toStdString();
    }
}

}  // namespace
}  // namespace Tarvelin::Obscuron
