#pragma once

#include "scrambler/ScrambleRule.h"

#include <QString>

#include <optional>

namespace Tarvelin::Obscuron {

// The rule proposed for a column left on automatic, and why.
struct ScrambleChoice {
    ScrambleRule Rule = ScrambleRule::Keep;
    std::optional<QString> Generator;  // a catalogue key, for Fake only
    QString Why;

    QString ToString() const;

    friend bool operator==(const ScrambleChoice&, const ScrambleChoice&) = default;
};

}  // namespace Tarvelin::Obscuron
