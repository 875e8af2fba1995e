/*
 * Supplies the value lists that rules point to and writes a rule out as record text.
 */
#include "fill-rules/ValueRule.h"

#include "base/RecordText.h"

namespace Tarvelin::Vellicor {

const ValueRule::ValueList& ValueRule::EmptyValues() {
    // Built once, on first use, so two rules left without values hold the same pointer and can
    // compare equal.
    static const ValueList empty = std::make_shared<const QStringList>();
    return empty;
}

ValueRule::ValueList ValueRule::MakeValues(QStringList values) {
    return std::make_shared<const QStringList>(std::move(values));
}

QString ValueRule::ToString() const {
    // Only the number of values is passed on, not the strings; a null list counts as 0.
    return RecordText(u"ValueRule")
        .Field(u"Min", Min)
        .Field(u"Max", Max)
        .Field(u"From", From)
        .Field(u"To", To)
        .Items(u"Values", u"String", Values ? static_cast<std::size_t>(Values->size()) : 0)
        .Field(u"Pattern", Pattern)
        .Field(u"NullPercent", NullPercent)
        .Field(u"Unique", Unique)
        .Field(u"Query", Query)
        .Field(u"File", File)
        .Field(u"FileColumn", FileColumn)
        .Done();
}

}  // namespace Tarvelin::Vellicor
