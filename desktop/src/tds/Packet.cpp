/*
 * Lays TDS messages out as packets, each an 8-byte header followed by payload. SplitMessage does
 * it in one go for a payload already in memory, while PacketCutter takes the payload in pieces
 * through Put and passes batches to its callback. Both build headers with EncodePacketHeader and
 * number packets with a byte that goes from 255 to 0. A PacketCutter needs End as its last call,
 * since no packet is open after it.
 */
#include "tds/Packet.h"

#include <algorithm>

namespace Tarvelin::Tds {

QByteArray EncodePacketHeader(const PacketHeader& h) {
    QByteArray b(PacketHeaderSize, '\0');
    b[0] = static_cast<char>(h.Type);
    b[1] = static_cast<char>(h.Status);
    b[2] = static_cast<char>(h.Length >> 8);
    b[3] = static_cast<char>(h.Length);
    b[4] = static_cast<char>(h.Spid >> 8);
    b[5] = static_cast<char>(h.Spid);
    b[6] = static_cast<char>(h.PacketId);
    b[7] = static_cast<char>(h.Window);
    return b;
}

// The caller must supply at least 8 readable bytes. Type and status are taken as they come; only
// the length is checked, so bytes 0x10 0x00 give 4096 and 0x00 0x07 gives nullopt.
std::optional<PacketHeader> DecodePacketHeader(const char* bytes) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    PacketHeader h;
    h.Type = static_cast<PacketType>(p[0]);
    h.Status = p[1];
    h.Length = static_cast<uint16_t>((p[2] << 8) | p[3]);
    h.Spid = static_cast<uint16_t>((p[4] << 8) | p[5]);
    h.PacketId = p[6];
    h.Window = p[7];
    if (h.Length < PacketHeaderSize)
        return std::nullopt;
    return h;
}

QList<QByteArray> SplitMessage(PacketType type, const QByteArray& payload, int packetSize, uint8_t firstId,
                               uint8_t extraStatus) {
    const int room = std::clamp(packetSize, MinPacketSize, MaxPacketSize) - PacketHeaderSize;
    QList<QByteArray> packets;
    qsizetype offset = 0;
    uint8_t id = firstId;
    // The body runs once even for an empty payload, giving a lone header with end-of-message. At
    // packet size 4096 the room is 4088, so 5000 bytes become packets of 4096 and 920 bytes.
    do {
        const qsizetype take = std::min<qsizetype>(room, payload.size() - offset);
        const bool last = offset + take >= payload.size();
        PacketHeader h;
        h.Type = type;
        h.Status = static_cast<uint8_t>((last ? PacketStatus::EndOfMessage : 0) | extraStatus);
        h.Length = static_cast<uint16_t>(PacketHeaderSize + take);
        h.PacketId = id++;
        QByteArray packet = EncodePacketHeader(h);
        packet.append(payload.constData() + offset, take);
        packets.append(packet);
        offset += take;
    } while (offset < payload.size());
    return packets;
}

PacketCutter::PacketCutter(PacketType type, int packetSize, qsizetype batchBytes, Deliver deliver, uint8_t extraStatus)
    : type_(type),
      room_(std::clamp(packetSize, MinPacketSize, MaxPacketSize) - PacketHeaderSize),
      batchBytes_(batchBytes),
      deliver_(std::move(deliver)),
      extraStatus_(extraStatus) {
    // Fewer than batchBytes_ are held whenever another packet is opened, so one packet more than a
    // batch is enough room.
    packets_.reserve(batchBytes_ + room_ + PacketHeaderSize);
    StartPacket();
}

void PacketCutter::StartPacket() {
    // The header's bytes are only reserved here; ClosePacket fills them in once the length is
    // known.
    open_ = packets_.size();
    packets_.resize(open_ + PacketHeaderSize);
}

void PacketCutter::ClosePacket(bool last) {
    PacketHeader h;
    h.Type = type_;
    h.Status = static_cast<uint8_t>((last ? PacketStatus::EndOfMessage : 0) | extraStatus_);
    h.Length = static_cast<uint16_t>(packets_.size() - open_);
    h.PacketId = nextId_++;
    const QByteArray header = EncodePacketHeader(h);
    std::copy(header.begin(), header.end(), packets_.begin() + open_);
}

void PacketCutter::DeliverHeld() {
    // Set before the call, so a delivery that throws still counts as begun.
    delivered_ = true;
    deliver_(packets_);
    packets_.resize(0);
}

void PacketCutter::Put(const char* bytes, qsizetype n) {
    while (n > 0) {
        qsizetype filled = packets_.size() - open_ - PacketHeaderSize;
        // A full packet is closed only when more comes: the last one carries end-of-message.
        if (filled == room_) {
            ClosePacket(false);
            if (packets_.size() >= batchBytes_) DeliverHeld();
            StartPacket();
            filled = 0;
        }
        const qsizetype take = std::min(n, room_ - filled);
        packets_.append(bytes, take);
        bytes += take;
        n -= take;
    }
}

void PacketCutter::End() {
    ClosePacket(true);
    DeliverHeld();
}

}  // namespace Tarvelin::Tds
