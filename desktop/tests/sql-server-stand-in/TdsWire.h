#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace Tarvelin::StandIn {

// A client message that breaks the protocol; the session ends without a reply.
class ProtocolViolation : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Packet types the stand-in reads and writes.
namespace Packet {
constexpr uint8_t SqlBatch = 0x01;
constexpr uint8_t Rpc = 0x03;
constexpr uint8_t Reply = 0x04;
constexpr uint8_t Attention = 0x06;
constexpr uint8_t BulkLoad = 0x07;
constexpr uint8_t FedAuthToken = 0x08;
constexpr uint8_t TransactionManager = 0x0E;
constexpr uint8_t Login7 = 0x10;
constexpr uint8_t Sspi = 0x11;
constexpr uint8_t PreLogin = 0x12;
constexpr int HeaderSize = 8;
}  // namespace Packet

// Little-endian writer of TDS fields.
class Writer {
public:
    QByteArray& Data() { return data_; }
    qsizetype Size() const { return data_.size(); }
    void U8(uint8_t v) { data_.append(static_cast<char>(v)); }
    void U16(uint16_t v);
    void U16BE(uint16_t v);
    void U32(uint32_t v);
    void U32BE(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void UIntN(uint64_t v, int count);
    void Bytes(const QByteArray& b) { data_.append(b); }
    void Utf16(const QString& s);
    void Latin1(const QString& s);     // each character as one byte; the caller knows they fit
    void BVarChar(const QString& s);   // one-byte character count
    void UsVarChar(const QString& s);  // two-byte character count
    void PatchU16(qsizetype at, uint16_t v);
    void PatchU32(qsizetype at, uint32_t v);

private:
    QByteArray data_;
};

// Checked little-endian reader over one whole message; reading past the end throws
// ProtocolViolation, so a short or lying client never makes the stand-in read out of bounds.
class Reader {
public:
    explicit Reader(QByteArray data, qsizetype pos = 0) : data_(std::move(data)), pos_(pos) {}
    bool AtEnd() const { return pos_ >= data_.size(); }
    qsizetype Pos() const { return pos_; }
    qsizetype Remaining() const { return data_.size() - pos_; }
    void Seek(qsizetype pos);
    const QByteArray& Data() const { return data_; }
    uint8_t U8();
    uint8_t PeekU8();
    uint16_t U16();
    uint16_t U16BE();
    uint32_t U32();
    uint64_t U64();
    uint64_t UIntN(int count);
    QByteArray Bytes(qsizetype n);
    void Skip(qsizetype n);
    QString Utf16(qsizetype chars);
    // n bytes of Windows-1252 text, decoded where they stand.
    QString Cp1252(qsizetype n);
    QString BVarChar() { return Utf16(U8()); }
    QString UsVarChar() { return Utf16(U16()); }

private:
    void Need(qsizetype n) const;
    QByteArray data_;
    qsizetype pos_ = 0;
};

// Windows-1252, the code page of the default collation, for varchar data.
QByteArray EncodeCp1252(const QString& s);
// Whether every character of s is one Windows-1252 writes as itself (one byte, read back the same).
bool Cp1252Keeps(const QString& s);
// Windows-1252 bytes as text.
QString DecodeCp1252(const char* data, qsizetype n);
QString DecodeCp1252(const QByteArray& b);

}  // namespace Tarvelin::StandIn
