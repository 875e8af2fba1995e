#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Tds {

enum class EncryptionOption : uint8_t { Off = 0,
                                        On = 1,
                                        NotSupported = 2,
                                        Required = 3 };

// The PRELOGIN message's options, both ways.
struct PreLogin {
    uint32_t Version = 0;  // big-endian on the wire: major, minor, build (2 bytes)
    uint16_t SubBuild = 0;
    EncryptionOption Encryption = EncryptionOption::On;
    QByteArray Instance;  // without the terminating zero
    std::optional<uint32_t> ThreadId;
    std::optional<uint8_t> Mars = uint8_t{0};
    std::optional<QByteArray> TraceId;  // 36 bytes
    std::optional<uint8_t> FedAuthRequired;
    std::optional<QByteArray> Nonce;  // 32 bytes, from a server

    bool operator==(const PreLogin&) const = default;
};

// Options in the order VERSION, ENCRYPTION, INSTOPT, THREADID, MARS, TRACEID, FEDAUTHREQUIRED, NONCE;
// the optional ones only when set.
QByteArray EncodePreLogin(const PreLogin& p);
// Throws ConnectionError for a malformed message (offsets outside it, missing version).
PreLogin DecodePreLogin(const QByteArray& payload);

}  // namespace Tarvelin::Tds
