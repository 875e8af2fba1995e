/*
 * Encodes tokens in the layouts TokenReader decodes, appending them to the caller's ByteWriter. A
 * token whose length stands before its body is built in a second ByteWriter first, because the
 * length is known only once the body is complete; LengthAndBody then joins the two. Rows carry no
 * description of themselves, so ColMetadata must be written before them, with the same columns in
 * the same order. No state is kept between calls.
 */
#include "tds/TokenWriter.h"

#include "base/Error.h"
#include "tds/ValueWriting.h"

namespace Tarvelin::Tds::TokenWriter {

namespace {
void Type(ByteWriter& w, TokenType t) { w.U8(static_cast<uint8_t>(t)); }

// Most tokens, and the routing value, carry their body after a two-byte length.
void LengthAndBody(ByteWriter& w, const QByteArray& body) {
    // The size is cut to 16 bits, so callers must keep a body within 65,535 bytes.
    w.U16(static_cast<uint16_t>(body.size()));
    w.Bytes(body);
}

// ReadTypeInfo expects a count of table name parts for these three types when it reads column
// metadata. Without the zero, the first byte of the column name would be taken for that count.
void ColumnTypeInfo(ByteWriter& w, const TypeInfo& type) {
    WriteTypeInfo(w, type);
    // Text, ntext and image columns name their table in COLMETADATA; none is named here.
    if (type.Type == TdsType::Text || type.Type == TdsType::NText || type.Type == TdsType::Image)
        w.U8(0);
}
}  // namespace

void ColMetadata(ByteWriter& w, const QList<ColumnInfo>& columns) {
    Type(w, TokenType::ColMetadata);
    if (columns.isEmpty()) {
        // An empty column list is written as the marker 0xFFFF, not as a count of 0;
        // ReadColMetadata turns it back into an empty list.
        w.U16(0xFFFF);
        return;
    }
    w.U16(static_cast<uint16_t>(columns.size()));
    for (const ColumnInfo& c : columns) {
        w.U32(c.UserType);
        w.U16(c.Flags);
        ColumnTypeInfo(w, c.Type);
        w.BVarChar(c.Name);
    }
}

void Row(ByteWriter& w, const QList<ColumnInfo>& columns, const QList<CellValue>& values) {
    // Checked before the type byte is written, so a mismatch leaves the writer as it was.
    if (values.size() != columns.size())
        throw ArgumentError(QStringLiteral("A row has %1 values for %2 columns.").arg(values.size()).arg(columns.size()));
    Type(w, TokenType::Row);
    for (qsizetype i = 0; i < columns.size(); ++i)
        WriteValue(w, columns[i].Type, values[i]);
}

void Row(ByteWriter& w, const QList<ColumnInfo>& columns, std::span<const CellValue* const> values) {
    if (values.size() != static_cast<std::size_t>(columns.size()))
        throw ArgumentError(QStringLiteral("A row has %1 values for %2 columns.").arg(values.size()).arg(columns.size()));
    Type(w, TokenType::Row);
    // The pointers are dereferenced unchecked: a null value is passed as a pointer to a null
    // CellValue, not as a null pointer.
    for (qsizetype i = 0; i < columns.size(); ++i)
        WriteValue(w, columns[i].Type, *values[static_cast<std::size_t>(i)]);
}

void NbcRow(ByteWriter& w, const QList<ColumnInfo>& columns, const QList<CellValue>& values) {
    if (values.size() != columns.size())
        throw ArgumentError(QStringLiteral("A row has %1 values for %2 columns.").arg(values.size()).arg(columns.size()));
    Type(w, TokenType::NbcRow);
    // One bit per column, lowest bit first. With 10 columns the bitmap has 2 bytes, and a null in
    // column 9 sets bit 1 of byte 1, the value 0x02.
    QByteArray bitmap((columns.size() + 7) / 8, '\0');
    for (qsizetype i = 0; i < values.size(); ++i)
        if (IsNull(values[i]))
            bitmap[i / 8] = static_cast<char>(static_cast<uint8_t>(bitmap[i / 8]) | (1u << (i % 8)));
    w.Bytes(bitmap);
    // Nulls are skipped entirely, without even the marker WriteNull gives them in a ROW; the
    // bitmap alone tells the reader.
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (!IsNull(values[i]))
            WriteValue(w, columns[i].Type, values[i]);
}

void Done(ByteWriter& w, const DoneToken& done) {
    // Kind decides which of the three DONE tokens goes out, so it must hold one of those types.
    w.U8(static_cast<uint8_t>(done.Kind));
    w.U16(done.Status);
    w.U16(done.CurrentCommand);
    w.U64(done.RowCount);
}

void Message(ByteWriter& w, const MessageToken& m) {
    Type(w, m.IsError ? TokenType::Error : TokenType::Info);
    ByteWriter body;
    body.I32(m.Info.Number);
    body.U8(m.Info.State);
    body.U8(m.Info.Class);
    body.UsVarChar(m.Info.Message);
    body.BVarChar(m.Info.Server);
    body.BVarChar(m.Info.Procedure);
    body.I32(m.Info.LineNumber);
    LengthAndBody(w, body.Data());
}

void EnvChangeText(ByteWriter& w, EnvChangeType type, const QString& newValue, const QString& oldValue) {
    Type(w, TokenType::EnvChange);
    ByteWriter body;
    body.U8(static_cast<uint8_t>(type));
    body.BVarChar(newValue);
    body.BVarChar(oldValue);
    LengthAndBody(w, body.Data());
}

// Both values have one-byte lengths and so may be at most 255 bytes long. PromoteTransaction does
// not fit this layout: ReadEnvChange expects a four-byte length for it.
void EnvChangeBytes(ByteWriter& w, EnvChangeType type, const QByteArray& newValue, const QByteArray& oldValue) {
    Type(w, TokenType::EnvChange);
    ByteWriter body;
    body.U8(static_cast<uint8_t>(type));
    body.U8(static_cast<uint8_t>(newValue.size()));
    body.Bytes(newValue);
    body.U8(static_cast<uint8_t>(oldValue.size()));
    body.Bytes(oldValue);
    LengthAndBody(w, body.Data());
}

void EnvChangeRouting(ByteWriter& w, const RoutingInfo& routing) {
    Type(w, TokenType::EnvChange);
    ByteWriter value;
    value.U8(routing.Protocol);
    value.U16(routing.Port);
    value.UsVarChar(routing.Server);
    // Two lengths are nested: the inner one covers protocol, port and server, the outer one the
    // whole change. The zero after the inner value is an empty old value.
    ByteWriter body;
    body.U8(static_cast<uint8_t>(EnvChangeType::Routing));
    LengthAndBody(body, value.Data());
    body.U16(0);
    LengthAndBody(w, body.Data());
}

void LoginAck(ByteWriter& w, const LoginAckToken& a) {
    Type(w, TokenType::LoginAck);
    ByteWriter body;
    body.U8(a.Interface);
    body.U32BE(a.TdsVersion);
    body.BVarChar(a.ProgramName);
    body.U8(a.Major);
    body.U8(a.Minor);
    body.U16BE(a.Build);
    LengthAndBody(w, body.Data());
}

void FeatureExtAck(ByteWriter& w, const QList<FeatureAck>& features) {
    Type(w, TokenType::FeatureExtAck);
    for (const FeatureAck& f : features) {
        w.U8(f.FeatureId);
        w.U32(static_cast<uint32_t>(f.Data.size()));
        w.Bytes(f.Data);
    }
    // The terminator takes the place of a count, so 0xFF cannot serve as a feature id.
    w.U8(0xFF);
}

void FedAuthInfo(ByteWriter& w, const FedAuthInfoToken& info) {
    Type(w, TokenType::FedAuthInfo);
    QList<std::pair<uint8_t, QString>> options;
    if (!info.StsUrl.isEmpty()) options.append({1, info.StsUrl});
    if (!info.Spn.isEmpty()) options.append({2, info.Spn});
    ByteWriter body;
    body.U32(static_cast<uint32_t>(options.size()));
    // Text offsets count from the start of the body, past the 4-byte count and the 9-byte headers.
    // With two options the first text starts at 4 + 18 = 22; if it has 30 characters, 60 bytes,
    // the second starts at 82.
    uint32_t offset = 4 + 9 * static_cast<uint32_t>(options.size());
    for (const auto& [id, text] : options) {
        body.U8(id);
        body.U32(static_cast<uint32_t>(text.size() * 2));
        body.U32(offset);
        offset += static_cast<uint32_t>(text.size() * 2);
    }
    // The texts must follow in the order of the headers, because the offsets were summed in that
    // order.
    for (const auto& option : options) body.Utf16(option.second);
    w.U32(static_cast<uint32_t>(body.Size()));
    w.Bytes(body.Data());
}

void ReturnStatus(ByteWriter& w, int32_t value) {
    Type(w, TokenType::ReturnStatus);
    w.I32(value);
}

void ReturnValue(ByteWriter& w, const ReturnValueToken& v) {
    Type(w, TokenType::ReturnValue);
    w.U16(v.Ordinal);
    w.BVarChar(v.Name);
    w.U8(v.Status);
    w.U32(v.Column.UserType);
    w.U16(v.Column.Flags);
    // Called directly, not through ColumnTypeInfo, as a return value has no table name.
    // Column.Name is not written; the name sent is v.Name.
    WriteTypeInfo(w, v.Column.Type);
    WriteValue(w, v.Column.Type, v.Value);
}

void Order(ByteWriter& w, const QList<uint16_t>& columns) {
    Type(w, TokenType::Order);
    // The length is in bytes, two per column number.
    w.U16(static_cast<uint16_t>(columns.size() * 2));
    for (uint16_t c : columns) w.U16(c);
}

void Sspi(ByteWriter& w, const QByteArray& data) {
    Type(w, TokenType::Sspi);
    LengthAndBody(w, data);
}

}  // namespace Tarvelin::Tds::TokenWriter
