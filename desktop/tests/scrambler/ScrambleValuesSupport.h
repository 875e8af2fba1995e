/*
 * Builds the inputs for tests of value scrambling: short literals for text, decimals and dates,
 * column plans, and a value maker whose fake dates count from one fixed day. A test makes a plan,
 * gives it with an old value to the maker from Values, and reads text results through TextOf.
 */
#pragma once

#include "base/CellValue.h"
#include "base/DateTime.h"
#include "base/Decimal.h"
#include "fake-data/Faker.h"
#include "fill-rules/FillType.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleValues.h"
#include "common/QtPrinters.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Testing {

inline QString S(const char16_t* s) { return QString::fromUtf16(s); }
// The parse result is dereferenced without a check, so the literal must be a valid decimal.
inline Decimal D(const char* s) { return *Decimal::Parse(QString::fromUtf8(s)); }
inline DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return DateTime::FromParts(y, mo, d, h, mi, s);
}

// The day every test's fake dates count back from.
inline DateTime TestToday() { return At(2024, 6, 15); }

// A column's plan as the planner would make it for a row-by-row rule.
inline ColumnPlan Plan(const QString& name, const QString& type, ScrambleRule rule,
                       std::optional<QString> generator = std::nullopt) {
    ColumnPlan plan;
    plan.Column.Edit().Name = name;
    plan.Column.Edit().Type = type;
    plan.Column.Edit().Nullable = true;
    plan.Type = Vellicor::FillType::Parse(type);
    plan.Rule = rule;
    plan.Generator = std::move(generator);
    return plan;
}

inline ColumnPlan FakePlan(const QString& type, const QString& generator, bool unique = false) {
    ColumnPlan plan = Plan(S(u"Value"), type, ScrambleRule::Fake, generator);
    plan.Unique = unique;
    return plan;
}

inline ScrambleValues Values(std::int32_t runSeed = 42, const QString& locale = S(u"en")) {
    return ScrambleValues(FakeData::Faker(locale), runSeed, TestToday());
}

// A null, number or date reads as empty text here, without an exception, so a result of the wrong
// type fails in the comparison that follows.
inline QString TextOf(const CellValue& v) {
    const auto* s = std::get_if<QString>(&v);
    return s ? *s : QString();
}

}  // namespace Tarvelin::Obscuron::Testing
