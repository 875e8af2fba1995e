#pragma once

#include <QString>

namespace Tarvelin::Testing::ScrubberBefore {

// What SecretScrubber::Scrub gave before its rules became one table with the program's own lines
// kept whole: the yardstick of what today's rules must still mask, and of the scrubber benchmark.
// Kept as it was; it treats an engine that gives up as a text without a match, as it always did.
QString Scrub(const QString& text);

}  // namespace Tarvelin::Testing::ScrubberBefore
