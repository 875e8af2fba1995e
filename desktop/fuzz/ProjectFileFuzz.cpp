// A project file's text: read into a project or refused with the reader's error.
#include "FuzzSupport.h"

#include "base/Error.h"
#include "scrambler/ObscuronProject.h"

using namespace Tarvelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        Obscuron::ObscuronProject::Parse(QString::fromUtf8(Fuzz::Bytes(data, size)), QStringLiteral("/fuzz/p.obscuron.json"));
    } catch (const Error&) {
    }
    return 0;
}
