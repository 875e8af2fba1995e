/*
 * Decodes the token stream of one TDS server message. Next reads a type byte and dispatches on it;
 * several tokens with a declared length are cut out into a WireReader of their own, so decoding
 * stays inside them even when fields are left unread. Column metadata must come before rows:
 * ReadColMetadata stores the columns and how they decode, and DecodeRow relies on both, for Next
 * and NextRow alike. Recycle feeds a finished list through spare_ to the next ReadRow. The
 * WireReader is borrowed and must outlive the TokenReader.
 */
#include "tds/TokenReader.h"

#include "tds/ValueReading.h"

#include <QVarLengthArray>

#include <utility>

namespace Tarvelin::Tds {

std::optional<Token> TokenReader::Next() {
    if (r_.AtEnd())
        return std::nullopt;
    const uint8_t type = r_.U8();
    switch (static_cast<TokenType>(type)) {
        case TokenType::ColMetadata: return ReadColMetadata();
        case TokenType::Row: return ReadRow(false);
        case TokenType::NbcRow: return ReadRow(true);
        case TokenType::Done:
        case TokenType::DoneProc:
        case TokenType::DoneInProc: {
            DoneToken d;
            // DONE, DONEPROC and DONEINPROC share one layout, so Kind keeps which of them arrived.
            d.Kind = static_cast<TokenType>(type);
            d.Status = r_.U16();
            d.CurrentCommand = r_.U16();
            d.RowCount = r_.U64();
            return d;
        }
        case TokenType::Error:
        case TokenType::Info: {
            const uint16_t length = r_.U16();
            MessageToken m;
            m.IsError = type == static_cast<uint8_t>(TokenType::Error);
            // Read inside a copy of the declared length so a wrong inner length cannot run past it.
            WireReader body(r_.Bytes(length));
            m.Info.Number = body.I32();
            m.Info.State = body.U8();
            m.Info.Class = body.U8();
            m.Info.Message = body.UsVarChar();
            m.Info.Server = body.BVarChar();
            m.Info.Procedure = body.BVarChar();
            m.Info.LineNumber = body.I32();
            return m;
        }
        case TokenType::EnvChange: return ReadEnvChange();
        case TokenType::LoginAck: {
            // U16 gives the body length and Bytes then takes that many bytes, so the stream stands
            // at the next token whatever the fields below use.
            WireReader body(r_.Bytes(r_.U16()));
            LoginAckToken a;
            a.Interface = body.U8();
            a.TdsVersion = body.U32BE();
            a.ProgramName = body.BVarChar();
            a.Major = body.U8();
            a.Minor = body.U8();
            a.Build = body.U16BE();
            return a;
        }
        case TokenType::FeatureExtAck: {
            FeatureExtAckToken f;
            for (;;) {
                const uint8_t id = r_.U8();
                // The list has no overall length or count; the id 0xFF ends it and has no length
                // or data after it.
                if (id == 0xFF) break;
                const uint32_t len = r_.U32();
                // Checked before Bytes is asked for the data, so a wrong length fails here: 65,536
                // bytes pass, 65,537 do not.
                if (len > 0x10000) ThrowProtocolError(QStringLiteral("a feature acknowledgement of %1 bytes").arg(len));
                f.Features.append({id, r_.Bytes(len)});
            }
            return f;
        }
        case TokenType::FedAuthInfo: return ReadFedAuthInfo();
        case TokenType::ReturnStatus: return ReturnStatusToken{r_.I32()};
        case TokenType::ReturnValue: {
            ReturnValueToken v;
            v.Ordinal = r_.U16();
            v.Name = r_.BVarChar();
            v.Status = r_.U8();
            v.Column.UserType = r_.U32();
            v.Column.Flags = r_.U16();
            v.Column.Type = ReadTypeInfo(r_);
            // The name is on the wire once; the column gets a copy so that it can be used like one
            // from COLMETADATA.
            v.Column.Name = v.Name;
            v.Value = ReadValue(r_, v.Column.Type);
            return v;
        }
        case TokenType::Order: {
            const uint16_t len = r_.U16();
            // The length counts bytes, two per column number: 6 gives three columns.
            if (len % 2) ThrowProtocolError(QStringLiteral("an ORDER token of odd length"));
            OrderToken o;
            for (int i = 0; i < len / 2; ++i) o.Columns.append(r_.U16());
            return o;
        }
        case TokenType::Sspi: return SspiToken{r_.Bytes(r_.U16())};
        case TokenType::TabName:
        case TokenType::ColInfo:
            r_.Skip(r_.U16());
            return SkippedToken{type};
        case TokenType::SessionState:
        case TokenType::DataClassification:
            r_.Skip(static_cast<qsizetype>(r_.U32()));
            return SkippedToken{type};
        case TokenType::Offset:
            r_.Skip(4);
            return SkippedToken{type};
        default:
            ThrowProtocolError(QStringLiteral("an unknown token 0x%1").arg(type, 2, 16, QLatin1Char('0')));
    }
}

ColMetadataToken TokenReader::ReadColMetadata() {
    ColMetadataToken t;
    const uint16_t count = r_.U16();
    // 0xFFFF means no metadata follows. The column list then stays empty, yet haveColumns_ is
    // still set below.
    if (count != 0xFFFF) {
        for (int i = 0; i < count; ++i) {
            ColumnInfo c;
            c.UserType = r_.U32();
            c.Flags = r_.U16();
            c.Type = ReadTypeInfo(r_, true);
            c.Name = r_.BVarChar();
            t.Columns.append(std::move(c));
        }
    }
    columns_ = t.Columns;
    haveColumns_ = true;
    // rowColumns_ must stay in step with columns_, entry for entry, because DecodeRow takes both
    // the row's size and its decoding from it.
    rowColumns_.clear();
    rowColumns_.reserve(static_cast<std::size_t>(columns_.size()));
    for (const ColumnInfo& c : columns_) rowColumns_.push_back(RowColumnOf(c.Type));
    return t;
}

bool TokenReader::NextRow(QList<CellValue>& row) {
    if (r_.AtEnd()) return false;
    // Peeking leaves the type byte in place when the token is no row, so a following call of Next
    // can read that token from its start.
    const auto type = static_cast<TokenType>(r_.PeekU8());
    if (type != TokenType::Row && type != TokenType::NbcRow) return false;
    r_.U8();
    DecodeRow(type == TokenType::NbcRow, row);
    return true;
}

// The exchange leaves spare_ empty, so one recycled list is not handed to two rows.
RowToken TokenReader::ReadRow(bool nullBitmap) {
    RowToken row;
    // The values of a row handed back, when no one else holds them, are decoded over.
    row.Values = std::exchange(spare_, QList<CellValue>());
    DecodeRow(nullBitmap, row.Values);
    return row;
}

void TokenReader::DecodeRow(bool nullBitmap, QList<CellValue>& list) {
    if (!haveColumns_) ThrowProtocolError(QStringLiteral("a row before its column metadata"));
    const auto n = static_cast<qsizetype>(rowColumns_.size());
    // A shared list is replaced instead of resized, since writing through data() would first copy
    // values that are about to be overwritten.
    if (!list.isDetached()) list = QList<CellValue>(n);
    else if (list.size() != n) list.resize(n);
    if (!nullBitmap) {
        ReadRowInto(r_, rowColumns_.data(), n, nullptr, list.data());
        return;
    }
    // The bitmap is copied: the bytes Take points at hold only until the next read.
    QVarLengthArray<uint8_t, 64> bitmap;
    // One bit per column, rounded up to whole bytes: 8 columns take 1 byte, 9 take 2.
    const qsizetype bytes = (n + 7) / 8;
    bitmap.append(r_.Take(bytes), bytes);
    ReadRowInto(r_, rowColumns_.data(), n, bitmap.constData(), list.data());
}

// One list is kept at a time, so a second call before the next ReadRow replaces the first list.
void TokenReader::Recycle(QList<CellValue>&& values) { spare_ = std::move(values); }

EnvChangeToken TokenReader::ReadEnvChange() {
    const uint16_t length = r_.U16();
    WireReader b(r_.Bytes(length));
    EnvChangeToken e;
    e.Type = static_cast<EnvChangeType>(b.U8());
    switch (e.Type) {
        case EnvChangeType::Database:
        case EnvChangeType::Language:
        case EnvChangeType::CharacterSet:
        case EnvChangeType::PacketSize:
        case EnvChangeType::DatabaseMirroringPartner:
        case EnvChangeType::UserInstance:
            e.NewText = b.BVarChar();
            e.OldText = b.BVarChar();
            break;
        case EnvChangeType::SqlCollation:
        case EnvChangeType::BeginTransaction:
        case EnvChangeType::CommitTransaction:
        case EnvChangeType::RollbackTransaction:
        case EnvChangeType::EnlistDtcTransaction:
        case EnvChangeType::DefectTransaction:
        case EnvChangeType::TransactionEnded:
        case EnvChangeType::ResetConnectionAck:
        case EnvChangeType::TransactionManagerAddress:
            e.NewBytes = b.BVarByte();
            e.OldBytes = b.BVarByte();
            break;
        case EnvChangeType::PromoteTransaction:
            // This change has a four-byte length and no old value, unlike the byte changes above
            // with their one-byte lengths.
            e.NewBytes = b.Bytes(static_cast<qsizetype>(b.U32()));
            break;
        case EnvChangeType::Routing: {
            // The new value has its own two-byte length. The old value after it is left unread in
            // b, which does no harm as the token was taken whole.
            WireReader v(b.Bytes(b.U16()));
            e.Routing.Protocol = v.U8();
            e.Routing.Port = v.U16();
            e.Routing.Server = v.UsVarChar();
            break;
        }
        default: break;  // an unknown change: its bytes were taken whole above
    }
    return e;
}

FedAuthInfoToken TokenReader::ReadFedAuthInfo() {
    const uint32_t length = r_.U32();
    // The option count alone takes 4 bytes, so a shorter body cannot be valid; the upper limit is
    // 1 MiB.
    if (length < 4 || length > 0x100000) ThrowProtocolError(QStringLiteral("a FEDAUTHINFO token of %1 bytes").arg(length));
    const QByteArray body = r_.Bytes(length);
    WireReader b(body);
    const uint32_t count = b.U32();
    // An option header is 9 bytes: id, data length and offset. A body of 22 bytes has room for (22
    // - 4) / 9 = 2 headers, so a count of 3 is refused before the loop.
    if (count > (length - 4) / 9) ThrowProtocolError(QStringLiteral("too many FEDAUTHINFO options"));
    FedAuthInfoToken t;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t id = b.U8();
        const uint32_t dataLen = b.U32();
        const uint32_t offset = b.U32();
        // Offsets count from the start of the body. Comparing with length - offset avoids the wrap
        // that offset + dataLen could have in 32 bits: with length 40 and offset 30, at most 10
        // bytes are accepted.
        if (offset > length || dataLen > length - offset || dataLen % 2)
            ThrowProtocolError(QStringLiteral("a FEDAUTHINFO option outside the token"));
        WireReader text(body.mid(offset, dataLen));
        const QString value = text.Utf16(dataLen / 2);
        // Options with other ids are checked and decoded like these, then dropped. A repeated id
        // overwrites the earlier text.
        if (id == 1) t.StsUrl = value;
        else if (id == 2) t.Spn = value;
    }
    return t;
}

// No list is recycled here, so the row tokens keep their own values. An exception from Next leaves
// no partial result.
QList<Token> ParseTokens(const QByteArray& message) {
    WireReader wire(message);
    TokenReader reader(wire);
    QList<Token> tokens;
    while (auto t = reader.Next())
        tokens.append(std::move(*t));
    return tokens;
}

}  // namespace Tarvelin::Tds
