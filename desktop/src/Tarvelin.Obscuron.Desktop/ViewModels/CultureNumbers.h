#pragma once

#include <QString>

#include <cstdint>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// Numbers on the screen, in the user's culture (the application's default locale).
class CultureNumbers {
public:
    // With the culture's digit grouping and no decimals ("12,408").
    static QString Grouped(std::int64_t value);
    // Without grouping ("12408"), in the culture's digits.
    static QString Plain(std::int64_t value);
    // The grouped count, a blank, and the singular word for exactly 1, else the plural.
    static QString Counted(std::int64_t value, const QString& one, const QString& many);
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
