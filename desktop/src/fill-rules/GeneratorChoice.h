#pragma once

#include "fill-rules/ValueRule.h"

#include <QString>

namespace Tarvelin::Vellicor {

// A generator picked for a column, what bounds its values, and why, in words.
struct GeneratorChoice {
    QString Generator;  // a catalogue key
    ValueRule Rule;
    QString Why;

    QString ToString() const;

    friend bool operator==(const GeneratorChoice&, const GeneratorChoice&) = default;
};

}  // namespace Tarvelin::Vellicor
