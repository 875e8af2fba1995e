#pragma once

#include <QString>

namespace Tarvelin::Benchmarks::ScrubberBefore {

// What SecretScrubber::Scrub gave before its rules became one table with the program's own lines
// kept whole: the yardstick the scrubber benchmark sets the scrubber of this build beside.
QString Scrub(const QString& text);

}  // namespace Tarvelin::Benchmarks::ScrubberBefore
