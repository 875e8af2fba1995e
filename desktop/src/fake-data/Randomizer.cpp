/*
 * Keeps the two failing exits of the draws out of line, so the inline draws hold just a test and a
 * call.
 */
#include "fake-data/Randomizer.h"

#include "base/Error.h"

namespace Tarvelin::FakeData {

void Randomizer::ThrowReversedRange() {
    throw ArgumentOutOfRangeError(QStringLiteral("The lowest number of a random draw can not be above the highest."));
}

void Randomizer::ThrowNothingToChoose() {
    throw ArgumentOutOfRangeError(QStringLiteral("There is nothing to choose from."));
}

}  // namespace Tarvelin::FakeData
