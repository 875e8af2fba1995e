// A streamed provider answer: every event delivered in order, malformed lines ignored, never a
// failure.
#include "FuzzSupport.h"

#include "assistant/Providers/SseReader.h"

using namespace Tarvelin;
using namespace Tarvelin::Assistant::Providers;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t events = 0;
    SseReader::ReadAsync(QByteArrayView(data, static_cast<qsizetype>(size)), {}, [&](const SseEvent&) {
        ++events;
        return true;
    });
    if (events > size + 1) Fuzz::Finding("more events than the body has lines");
    return 0;
}
