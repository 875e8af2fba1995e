// A server's PRELOGIN reply: decoded into options or refused with our error; what decodes
// encodes and decodes again to the same options.
#include "FuzzSupport.h"

#include "base/Error.h"
#include "tds/PreLogin.h"

using namespace Tarvelin;
using namespace Tarvelin::Tds;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    PreLogin decoded;
    try {
        decoded = DecodePreLogin(Fuzz::Bytes(data, size));
    } catch (const Error&) {
        return 0;
    }
    try {
        if (!(DecodePreLogin(EncodePreLogin(decoded)) == decoded)) Fuzz::Finding("a PRELOGIN reply does not survive a round trip");
    } catch (const Error&) {
        Fuzz::Finding("a decoded PRELOGIN reply encodes to bytes that do not decode");
    }
    return 0;
}
