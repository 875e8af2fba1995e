// A SQL Browser's SVR_RESP datagram, read for the TCP port of an instance: a port or 0, nothing
// else.
#include "FuzzSupport.h"

#include "tds/Socket.h"

using namespace Tarvelin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte picks the instance asked for, the rest is the reply.
    static const QString instances[] = {QStringLiteral("SQLEXPRESS"), QStringLiteral("MSSQLSERVER"), QStringLiteral("A"),
                                        QString()};
    const QString& instance = instances[data[0] % 4];
    Tds::ParseBrowserResponse(Fuzz::Bytes(data + 1, size - 1), instance);
    return 0;
}
