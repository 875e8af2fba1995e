#pragma once

#include "tds/TdsErrors.h"

#include <QByteArray>
#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

namespace Tarvelin::Tds {

// A server reply broke the protocol: a ConnectionError naming what was wrong.
[[noreturn]] void ThrowProtocolError(const QString& what);

// Little-endian writer of TDS fields into a growing buffer.
class ByteWriter {
public:
    // Takes bytes written, in order, from a writer that hands them on.
    using Spill = std::function<void(const char* bytes, qsizetype n)>;

    ByteWriter() = default;
    // A writer that holds at most about `hold` bytes and hands the rest to `spill` as it goes, so
    // a long message is never held whole; a long field goes to `spill` from where it lies. Data()
    // and Size() are then the bytes held; Flush hands them on too.
    ByteWriter(Spill spill, qsizetype hold) : spill_(std::move(spill)), hold_(hold) {}

    QByteArray& Data() { return data_; }
    const QByteArray& Data() const { return data_; }
    qsizetype Size() const { return data_.size(); }

    void U8(uint8_t v) {
        char c = static_cast<char>(v);
        Append(&c, 1);
    }
    void U16(uint16_t v);
    void U16BE(uint16_t v);
    void U32(uint32_t v);
    void U32BE(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    // Low `count` (0..8) bytes of v, little-endian.
    void UIntN(uint64_t v, int count);
    void Bytes(const QByteArray& b) { Append(b.constData(), b.size()); }
    void Bytes(const char* p, qsizetype n) { Append(p, n); }
    void Zeros(qsizetype n) {
        if (n > 0) std::memset(Extend(n), 0, static_cast<std::size_t>(n));
    }
    // UTF-16LE code units without a length.
    void Utf16(const QString& s);
    // B_VARCHAR: one-byte length in characters, then UTF-16LE; throws ArgumentError past 255.
    void BVarChar(const QString& s);
    // US_VARCHAR: two-byte length in characters, then UTF-16LE; throws ArgumentError past 65535.
    void UsVarChar(const QString& s);
    // Overwrites 2 or 4 bytes at an earlier offset (for lengths known only afterwards).
    void PatchU16(qsizetype at, uint16_t v);
    void PatchU32(qsizetype at, uint32_t v);
    // `n` bytes more at the end, to be written through the pointer returned.
    char* Extend(qsizetype n) {
        if (data_.size() + n > hold_) Flush();
        return Grow(n);
    }
    // Hands the bytes held to the spill (nothing without one).
    void Flush();

private:
    // Small appends are the most of a bulk load: into room already there they are a copy, not
    // QByteArray's general insert. A writer without a spill never holds too much.
    void Append(const char* p, qsizetype n) {
        if (n <= 0) return;
        if (data_.size() + n > hold_) {
            AppendSpilling(p, n);
            return;
        }
        std::memcpy(Grow(n), p, static_cast<std::size_t>(n));
    }
    void AppendSpilling(const char* p, qsizetype n);
    char* Grow(qsizetype n);

    QByteArray data_;
    Spill spill_;
    qsizetype hold_ = std::numeric_limits<qsizetype>::max();
};

// Checked little-endian reader over bytes that arrive in pieces. `more` is asked for the next
// piece of the message when the buffered bytes run out; it returns false at the end of the
// message, which makes any further read a protocol error. Nothing is read past what was
// checked to be there, and no buffer grows faster than the bytes that actually arrived.
class WireReader {
public:
    using MoreFn = std::function<bool(QByteArray& piece)>;

    explicit WireReader(QByteArray data, MoreFn more = {});

    // True when no byte is buffered and no further piece exists.
    bool AtEnd() { return pos_ < data_.size() ? false : AtEndOfPieces(); }
    // Byte count buffered now (more may arrive).
    qsizetype Buffered() const { return data_.size() - pos_ + pending_.size() - pendingAt_; }

    uint8_t U8() {
        Need(1);
        return static_cast<uint8_t>(data_.constData()[pos_++]);
    }
    uint16_t U16() { return Load<uint16_t>(Take(2)); }
    uint16_t U16BE();
    uint32_t U32() { return Load<uint32_t>(Take(4)); }
    uint32_t U32BE();
    uint64_t U64() { return Load<uint64_t>(Take(8)); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64() { return static_cast<int64_t>(U64()); }
    // Low `count` (0..8) bytes, little-endian.
    uint64_t UIntN(int count) { return LittleEndian(Take(count), count); }
    uint8_t PeekU8() {
        Need(1);
        return static_cast<uint8_t>(data_.constData()[pos_]);
    }
    // Points at the next n bytes, all buffered at once, and moves past them. The bytes stay
    // valid until the next read, so a fixed-size field is checked once and decoded in place.
    const uint8_t* Take(qsizetype n) {
        Need(n);
        const auto* p = reinterpret_cast<const uint8_t*>(data_.constData() + pos_);
        pos_ += n;
        return p;
    }
    QByteArray Bytes(qsizetype n);
    void Skip(qsizetype n);
    QString Utf16(qsizetype chars);
    // Utf16 over an existing text: its own buffer is reused when no one shares it and it has
    // room, so a column read row after row allocates only when its values grow.
    void Utf16Into(QString& text, qsizetype chars);
    QString BVarChar() { return Utf16(U8()); }
    QString UsVarChar() { return Utf16(U16()); }
    QByteArray BVarByte() { return Bytes(U8()); }

    // The most bytes one value may take in memory (PLP and long values); beyond it is an error.
    static constexpr qsizetype MaxValueBytes = qsizetype(1) << 30;

    // The unsigned little-endian number of the type's width at p.
    template <class T>
    static T Load(const uint8_t* p) {
        T v;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, p, sizeof v);
        } else {
            v = 0;
            for (size_t i = 0; i < sizeof v; ++i) v |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
        }
        return v;
    }

    // The unsigned little-endian number in the first `count` (0..8) bytes at p, taken in
    // whole loads of the widths that make up the count, never past its last byte.
    static uint64_t LittleEndian(const uint8_t* p, int count) {
        switch (count) {
            case 0: return 0;
            case 1: return p[0];
            case 2: return Load<uint16_t>(p);
            case 3: return Load<uint16_t>(p) | uint64_t(p[2]) << 16;
            case 4: return Load<uint32_t>(p);
            case 5: return Load<uint32_t>(p) | uint64_t(p[4]) << 32;
            case 6: return Load<uint32_t>(p) | uint64_t(Load<uint16_t>(p + 4)) << 32;
            case 7: return Load<uint32_t>(p) | uint64_t(Load<uint16_t>(p + 4)) << 32 | uint64_t(p[6]) << 48;
            default: return Load<uint64_t>(p);
        }
    }

private:
    // Makes n bytes readable at pos_ or throws; the common case, bytes already buffered, inline.
    void Need(qsizetype n) {
        if (n >= 0 && n <= MaxValueBytes && data_.size() - pos_ >= n) return;
        NeedMore(n);
    }
    void NeedMore(qsizetype n);
    bool AtEndOfPieces();
    // The next piece with unread bytes from `at` on: the rest of one already begun, or a new
    // one; false at the end of the message.
    bool NextPiece(QByteArray& piece, qsizetype& at);
    [[noreturn]] void ThrowEndedInsideField();

    QByteArray data_;
    qsizetype pos_ = 0;
    // A field split between two pieces is joined in data_ of its own; the rest of the piece it
    // ended in waits here, from pendingAt_ on, so that no piece is copied whole.
    QByteArray pending_;
    qsizetype pendingAt_ = 0;
    MoreFn more_;
};

}  // namespace Tarvelin::Tds
