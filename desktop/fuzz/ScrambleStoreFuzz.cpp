// The saved-scrambles file (obscuron-desktop.json): read or refused with FormatError; whatever
// reads is kept as the list keeps it, and the text written from that reads back without a fault
// to the same entries and writes the very same text again.
#include "FuzzSupport.h"

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleList.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStoreJsonContext.h"
#include "base/Error.h"

using namespace Tarvelin;
using namespace Tarvelin::Obscuron::Desktop::Services;

namespace {

// The list a store keeps from what it read.
ScrambleList Kept(const ScrambleFileContent& content) {
    return ScrambleList{ScrambleStore::Entries(content), content.Scramble.value_or(ScrambleDefaults{})};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ScrambleFileContent content;
    try {
        content = ScrambleStoreJsonContext::Read(Fuzz::Bytes(data, size));
    } catch (const FormatError&) {
        return 0;
    }
    const ScrambleList first = Kept(content);
    const QString written = ScrambleStoreJsonContext::Write(first);

    ScrambleFileContent again;
    try {
        again = ScrambleStoreJsonContext::Read(written.toUtf8());
    } catch (const FormatError&) {
        Fuzz::Finding("the written file does not read");
    }
    if (!again.Faults.isEmpty()) Fuzz::Finding("the written file reads with faults");
    const ScrambleList second = Kept(again);
    if (second.Scrambles.size() != first.Scrambles.size()) Fuzz::Finding("the written file reads to other entries");
    for (std::size_t i = 0; i < first.Scrambles.size(); ++i) {
        if (!(second.Scrambles[i].Target == first.Scrambles[i].Target)) Fuzz::Finding("a target does not survive a round trip");
    }
    if (second.Scramble != first.Scramble) Fuzz::Finding("the window choices do not survive a round trip");
    if (ScrambleStoreJsonContext::Write(second) != written) Fuzz::Finding("the file does not write back the same");
    return 0;
}
