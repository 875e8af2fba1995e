#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <functional>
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

// Cuts a message into packets as its payload comes, a piece at a time, and hands them on in
// batches of whole packets, each batch at least `batchBytes` (but the last), so a long message
// is never held whole. The packets are those SplitMessage makes of the whole payload.
class PacketCutter {
public:
    using Deliver = std::function<void(const QByteArray& packets)>;

    PacketCutter(PacketType type, int packetSize, qsizetype batchBytes, Deliver deliver, uint8_t extraStatus = 0);
    // More of the payload; may hand on a batch.
    void Put(const char* bytes, qsizetype n);
    // Ends the message: the last packet, with end-of-message, goes with the rest held.
    void End();
    // Whether a batch has been handed on (its delivery begun), so the message is under way.
    bool HasDelivered() const { return delivered_; }

private:
    void StartPacket();
    void ClosePacket(bool last);
    void DeliverHeld();

    PacketType type_;
    qsizetype room_;
    qsizetype batchBytes_;
    Deliver deliver_;
    uint8_t extraStatus_;
    uint8_t nextId_ = 1;
    // Whole packets not yet handed on, then the packet being filled, from open_ on.
    QByteArray packets_;
    qsizetype open_ = 0;
    bool delivered_ = false;
};

}  // namespace Tarvelin::Tds
