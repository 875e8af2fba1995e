// The state files read back at start: the assistant's settings and the desktop settings. Each
// is read or refused as none; what reads writes back to text that reads the same.
#include "FuzzSupport.h"

#include "assistant/AssistantSettingsStore.h"
#include "desktop-shell/SettingsStore.h"

using namespace Tarvelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = Fuzz::Bytes(data, size);
    if (const auto assistant = Assistant::AssistantJsonContext::Parse(bytes)) {
        const auto again = Assistant::AssistantJsonContext::Parse(Assistant::AssistantJsonContext::Write(*assistant));
        if (!again || !(*again == *assistant)) Fuzz::Finding("assistant settings do not survive a round trip");
    }
    if (const auto desktop = Desktop::SettingsStore::Parse(bytes)) {
        const auto again = Desktop::SettingsStore::Parse(Desktop::SettingsStore::Serialize(*desktop));
        if (!again || !(*again == *desktop)) Fuzz::Finding("desktop settings do not survive a round trip");
    }
    return 0;
}
