#pragma once

#include <QString>

namespace Tarvelin::Obscuron::Desktop::Services {

// The Scramble window's choices remembered from one scramble to the next.
struct ScrambleDefaults {
    bool BackUp = false;    // back the database up before scrambling
    bool ReadAfter = true;  // read the database again afterwards

    // "ScrambleDefaults { BackUp = False, ReadAfter = True }"
    QString ToString() const;
    friend bool operator==(const ScrambleDefaults&, const ScrambleDefaults&) = default;
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
