/*
 * Formats whole numbers through a QLocale made anew in each call, so a changed default locale
 * counts from the next call on. Grouped and Plain differ only in the group separator option.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/CultureNumbers.h"

#include <QLocale>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

QString CultureNumbers::Grouped(std::int64_t value) {
    QLocale locale;
    // The C locale leaves groups out by default; counts always show them.
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

QString CultureNumbers::Plain(std::int64_t value) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(static_cast<qlonglong>(value));
}

QString CultureNumbers::Counted(std::int64_t value, const QString& one, const QString& many) {
    // Zero and -1 take the plural word too.
    return Grouped(value) + u' ' + (value == 1 ? one : many);
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
