#pragma once

#include <QString>

#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One language of fake values: the fake-data locale code kept in the options, and its name.
struct LocaleChoice {
    QString Key;
    QString Label;

    // "LocaleChoice { Key = en, Label = English }"
    QString ToString() const;
    friend bool operator==(const LocaleChoice&, const LocaleChoice&) = default;

    // The languages offered, English first.
    static const std::vector<LocaleChoice>& All();
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
