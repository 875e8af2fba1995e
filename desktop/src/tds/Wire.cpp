/*
 * Packs TDS fields into bytes and unpacks them again. On the writing side the fields gather in one
 * buffer; when an append would pass the hold limit, what is held goes to the spill first, so bytes
 * leave in the order they were written. On the reading side each field is made contiguous at the
 * read position before it is decoded. NeedMore does this by drawing on NextPiece, which gives the
 * rest of a piece already begun before it asks for a new one.
 */
#include "tds/Wire.h"

#include "base/Error.h"

#include <bit>
#include <cstring>

namespace Tarvelin::Tds {

void ThrowProtocolError(const QString& what) {
    throw ConnectionError(QStringLiteral("The server broke the TDS protocol: %1.").arg(what));
}

void ByteWriter::U16(uint16_t v) { UIntN(v, 2); }
void ByteWriter::U32(uint32_t v) { UIntN(v, 4); }
void ByteWriter::U64(uint64_t v) { UIntN(v, 8); }

void ByteWriter::U16BE(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
}

void ByteWriter::U32BE(uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        U8(static_cast<uint8_t>(v >> shift));
}

void ByteWriter::UIntN(uint64_t v, int count) {
    // One append for the whole field: values are written by the million in a bulk load.
    Q_ASSERT(count >= 0 && count <= 8);
    // All eight bytes are laid out and the first `count` are appended: 0x0102 with a count of 2
    // gives 02 01.
    char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
    Append(bytes, count);
}

// The new bytes are not initialised, so the caller must fill all of them, and the pointer holds
// only until the buffer next changes.
char* ByteWriter::Grow(qsizetype n) {
    const qsizetype at = data_.size();
    // resize grows the capacity by steps, so a buffer kept from row to row stops growing.
    data_.resize(at + n);
    return data_.data() + at;
}

void ByteWriter::Flush() {
    if (!spill_ || data_.isEmpty()) return;
    spill_(data_.constData(), data_.size());
    // The buffer is emptied by resize rather than clear, so that its memory can serve the next
    // fields.
    data_.resize(0);
}

void ByteWriter::AppendSpilling(const char* p, qsizetype n) {
    // What is held is older than the new field and must leave first. With a hold of 4096, a field
    // of 10000 bytes then goes straight to the spill, while one of 100 bytes starts the emptied
    // buffer.
    Flush();
    // A field as long as what is held goes on from where it lies, without a copy here.
    if (spill_ && n >= hold_) spill_(p, n);
    else std::memcpy(Grow(n), p, static_cast<std::size_t>(n));
}

void ByteWriter::Utf16(const QString& s) {
    if constexpr (std::endian::native == std::endian::little) {
        Append(reinterpret_cast<const char*>(s.constData()), s.size() * 2);
    } else {
        for (QChar c : s) U16(c.unicode());
    }
}

void ByteWriter::BVarChar(const QString& s) {
    if (s.size() > 255)
        throw ArgumentError(QStringLiteral("The name \"%1\" is longer than 255 characters.").arg(s.left(40)));
    U8(static_cast<uint8_t>(s.size()));
    Utf16(s);
}

void ByteWriter::UsVarChar(const QString& s) {
    if (s.size() > 65535)
        throw ArgumentError(QStringLiteral("A text of the request is longer than 65535 characters."));
    U16(static_cast<uint16_t>(s.size()));
    Utf16(s);
}

// The offset counts from the start of the bytes held, so a length to be patched must not have been
// flushed yet.
void ByteWriter::PatchU16(qsizetype at, uint16_t v) {
    data_[at] = static_cast<char>(v);
    data_[at + 1] = static_cast<char>(v >> 8);
}

void ByteWriter::PatchU32(qsizetype at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        data_[at + i] = static_cast<char>(v >> (8 * i));
}

WireReader::WireReader(QByteArray data, MoreFn more) : data_(std::move(data)), more_(std::move(more)) {}

bool WireReader::AtEndOfPieces() {
    // A loop, because a piece may arrive empty and does not mean the end of the message.
    while (pos_ >= data_.size()) {
        QByteArray piece;
        qsizetype at = 0;
        if (!NextPiece(piece, at)) return true;
        data_ = std::move(piece);
        pos_ = at;
    }
    return false;
}

bool WireReader::NextPiece(QByteArray& piece, qsizetype& at) {
    if (pendingAt_ < pending_.size()) {
        piece = std::move(pending_);
        at = pendingAt_;
        pending_ = {};
        pendingAt_ = 0;
        return true;
    }
    at = 0;
    if (!more_) return false;
    if (!more_(piece)) {
        // The source is dropped at its first false, so it is not called again after the end.
        more_ = {};
        return false;
    }
    return true;
}

void WireReader::ThrowEndedInsideField() {
    more_ = {};
    ThrowProtocolError(QStringLiteral("the message ended inside a field"));
}

void WireReader::NeedMore(qsizetype n) {
    if (n < 0 || n > MaxValueBytes)
        ThrowProtocolError(QStringLiteral("a length of %1 bytes is out of range").arg(n));
    if (data_.size() - pos_ >= n)
        return;
    QByteArray piece;
    qsizetype at = 0;
    // Nothing unread: the next piece becomes the buffer as it came.
    while (pos_ >= data_.size()) {
        if (!NextPiece(piece, at)) ThrowEndedInsideField();
        data_ = std::move(piece);
        pos_ = at;
    }
    if (data_.size() - pos_ >= n)
        return;
    // The field runs into the pieces after: only its own bytes are joined, and the buffer grows
    // with the bytes that arrive, never ahead of them.
    QByteArray joined = data_.mid(pos_);
    // If 8 bytes are needed, 3 are left and the next piece has 100, then 5 are joined and the
    // other 95 wait in `pending_`.
    while (joined.size() < n) {
        if (!NextPiece(piece, at)) ThrowEndedInsideField();
        const qsizetype take = std::min(n - joined.size(), piece.size() - at);
        joined.append(piece.constData() + at, take);
        at += take;
        if (at < piece.size()) {
            // Bytes are left over only once the field is complete, so the loop ends here and
            // cannot overwrite a piece that is still waiting.
            pending_ = std::move(piece);
            pendingAt_ = at;
        }
    }
    data_ = std::move(joined);
    pos_ = 0;
}

uint16_t WireReader::U16BE() {
    // The bytes 12 34 are read as 0x3412 and swapped to 0x1234.
    uint16_t v = U16();
    return static_cast<uint16_t>((v >> 8) | (v << 8));
}

uint32_t WireReader::U32BE() {
    uint32_t v = U32();
    return ((v & 0xFF) << 24) | ((v & 0xFF00) << 8) | ((v >> 8) & 0xFF00) | (v >> 24);
}

QByteArray WireReader::Bytes(qsizetype n) {
    Need(n);
    QByteArray out = data_.mid(pos_, n);
    pos_ += n;
    return out;
}

void WireReader::Skip(qsizetype n) {
    // Skipped fields may be long; consume them piece by piece.
    if (n < 0)
        ThrowProtocolError(QStringLiteral("a negative length"));
    while (n > 0) {
        // Each used-up piece is replaced by the next, so nothing is joined and the size limit of a
        // single value does not apply to the whole skip.
        if (data_.size() - pos_ == 0)
            Need(1);
        qsizetype take = std::min(n, data_.size() - pos_);
        pos_ += take;
        n -= take;
    }
}

namespace {
void CopyUtf16(QChar* to, const uint8_t* from, qsizetype chars) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(to, from, static_cast<size_t>(chars) * 2);
    } else {
        for (qsizetype i = 0; i < chars; ++i) to[i] = QChar(static_cast<char16_t>(from[2 * i] | (from[2 * i + 1] << 8)));
    }
}
}  // namespace

QString WireReader::Utf16(qsizetype chars) {
    if (chars < 0 || chars > MaxValueBytes / 2)
        ThrowProtocolError(QStringLiteral("a text length of %1 characters is out of range").arg(chars));
    // The bytes are taken before the string is allocated, so a false length fails without claiming
    // memory for it.
    const uint8_t* p = Take(chars * 2);
    QString s(chars, Qt::Uninitialized);
    CopyUtf16(s.data(), p, chars);
    return s;
}

void WireReader::Utf16Into(QString& text, qsizetype chars) {
    // An empty or shared text, or one without room, is made afresh as Utf16 makes it.
    if (chars <= 0 || !text.isDetached() || text.capacity() < chars) {
        text = Utf16(chars);
        return;
    }
    if (chars > MaxValueBytes / 2)
        ThrowProtocolError(QStringLiteral("a text length of %1 characters is out of range").arg(chars));
    // A message that ends here throws before the text is touched, so the old value stays whole.
    // The resize below stays within the capacity checked above.
    const uint8_t* p = Take(chars * 2);
    if (text.size() != chars) text.resize(chars);
    CopyUtf16(text.data(), p, chars);
}

}  // namespace Tarvelin::Tds
