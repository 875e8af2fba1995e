#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <optional>

namespace Tarvelin::Tds {

// Packet types of the 8-byte header.
enum class PacketType : uint8_t {
    SqlBatch = 0x01,
    PreTds7Login = 0x02,
    Rpc = 0x03,
    TabularResult = 0x04,
    Attention = 0x06,
    BulkLoad = 0x07,
    FedAuthToken = 0x08,
    TransactionManager = 0x0E,
    Login7 = 0x10,
    Sspi = 0x11,
    PreLogin = 0x12,
};

// Status bits of the header.
namespace PacketStatus {
constexpr uint8_t Normal = 0x00;
constexpr uint8_t EndOfMessage = 0x01;
constexpr uint8_t Ignore = 0x02;
constexpr uint8_t ResetConnection = 0x08;
constexpr uint8_t ResetConnectionSkipTran = 0x10;
}  // namespace PacketStatus

struct PacketHeader {
    PacketType Type = PacketType::SqlBatch;
    uint8_t Status = PacketStatus::Normal;
    uint16_t Length = 0;  // whole packet, header included (big-endian on the wire)
    uint16_t Spid = 0;    // big-endian on the wire
    uint8_t PacketId = 1;
    uint8_t Window = 0;

    bool IsEndOfMessage() const { return (Status & PacketStatus::EndOfMessage) != 0; }
    bool operator==(const PacketHeader&) const = default;
};

constexpr int PacketHeaderSize = 8;
constexpr int DefaultPacketSize = 4096;
constexpr int MinPacketSize = 512;
constexpr int MaxPacketSize = 32767;

QByteArray EncodePacketHeader(const PacketHeader& header);
// Decodes 8 bytes; nullopt when the length is below the header size (a malformed header).
std::optional<PacketHeader> DecodePacketHeader(const char* bytes);

// Splits a message into packets of at most `packetSize` bytes each (header included), with
// packet ids counting from `firstId` (wrapping at 255) and end-of-message on the last.
QList<QByteArray> SplitMessage(PacketType type, const QByteArray& payload, int packetSize, uint8_t firstId = 1,
                               uint8_t extraStatus = 0);

}  // namespace Tarvelin::Tds
