#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleDefaults.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Services {

// The whole saved-scrambles file: the list, and the remembered window choices.
struct ScrambleList {
    std::vector<SavedScramble> Scrambles;
    std::optional<ScrambleDefaults> Scramble;

    // "ScrambleList { Scrambles = SavedScramble[2], Scramble = ScrambleDefaults { ... } }"
    QString ToString() const;
    friend bool operator==(const ScrambleList&, const ScrambleList&) = default;
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
