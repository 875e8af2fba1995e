#pragma once

// What the diagnostic wrappers of the core library share; not for its users.

#include <QString>

#include <chrono>

namespace Tarvelin::Core::Diagnostics {

namespace Detail {

// Elapsed milliseconds rounded half away from zero, invariant digits without grouping.
QString ElapsedText(std::chrono::steady_clock::duration elapsed);

}  // namespace Detail

}  // namespace Tarvelin::Core::Diagnostics
