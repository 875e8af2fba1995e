/*
 * Loads rows from a source into a server table over one connection. The destination name is quoted
 * first, then an empty query tells which columns the table has, and source columns are paired with
 * them. The resulting column list shapes both the INSERT BULK statement and the row stream that
 * follows it, so the two agree on columns and order. The steps run strictly one after another: the
 * statement must go out before the stream, and the stream must end before the server's answer is
 * read. Options decide how identity columns are treated and which hints the statement carries.
 */
#include "tds/BulkCopy.h"

#include "base/Error.h"
#include "base/Text.h"
#include "tds/Command.h"
#include "tds/Connection.h"
#include "tds/ConnectionRequests.h"
#include "tds/TokenWriter.h"
#include "tds/TypeDeclarations.h"
#include "tds/Transaction.h"

#include <algorithm>
#include <functional>

namespace Tarvelin::Tds {

namespace {
// Doubling the closing bracket keeps a name from ending its own quotes early: a]b becomes [a]]b].
QString QuotePart(const QString& part) {
    QString p = part;
    p.replace(QStringLiteral("]"), QStringLiteral("]]"));
    return QLatin1Char('[') + p + QLatin1Char(']');
}

// Tested against ColumnInfo::Flags when columns are paired by position, to pass over computed
// columns.
constexpr uint16_t ComputedFlag = 0x20;
// The server makes timestamp values itself, so pairing by position passes over such a column too.
constexpr uint32_t TimestampUserType = 0x50;
}  // namespace

BulkCopy::BulkCopy(Connection& connection, int options, Transaction* transaction)
    : connection_(connection), options_(options), transaction_(transaction) {}

// Walks the name once, splitting at dots outside brackets, and then quotes the bare parts again. A
// dot inside brackets belongs to the name: [a.b].c gives [a.b].[c]. A bracket opens a quoted part
// only as its first character; later in a part it is an ordinary character.
QString BulkCopy::QuoteTableName(const QString& name) {
    QStringList parts;
    QString current;
    bool inBracket = false;
    const QString s = name.trimmed();
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (inBracket) {
            if (c == QLatin1Char(']')) {
                // A doubled bracket inside quotes stands for one character, so the second is
                // skipped. [a]]b] is read as a]b, and QuotePart doubles the bracket again.
                if (i + 1 < s.size() && s[i + 1] == QLatin1Char(']')) {
                    current += c;
                    ++i;
                } else {
                    inBracket = false;
                }
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('[') && current.isEmpty()) {
            inBracket = true;
        } else if (c == QLatin1Char('.')) {
            parts << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (inBracket) throw ArgumentError(QStringLiteral("The table name \"%1\" has an unclosed bracket.").arg(name));
    parts << current;
    // A full name has at most four parts: server, database, schema and table. Only the last is
    // checked for being blank.
    if (parts.size() > 4 || parts.back().trimmed().isEmpty())
        throw ArgumentError(QStringLiteral("\"%1\" is not a table name.").arg(name));
    QStringList quoted;
    for (const QString& p : parts) quoted << QuotePart(p);
    return quoted.join(QLatin1Char('.'));
}

int64_t BulkCopy::WriteToServer(BulkRowSource& rows, const std::stop_token& stop) {
    const QString table = QuoteTableName(DestinationTableName);
    const QList<ColumnInfo> destination = ReadDestinationColumns(table, stop);
    const QList<ColumnPair> pairs = PairColumns(destination, rows, table);
    QList<ColumnInfo> columns;
    // From here columns[i] describes the destination of pairs[i]. StreamRows relies on the two
    // lists having the same length and order.
    for (const ColumnPair& pair : pairs) columns.append(destination[pair.second]);

    // The server numbers an identity column itself during a bulk load unless IDENTITY_INSERT is on
    // for the table, as the reference bulk-copy tools do; the staged keys must stay as read.
    const bool identityInsert = (options_ & BulkCopyOptions::KeepIdentity) &&
                                std::any_of(columns.begin(), columns.end(), [](const ColumnInfo& c) { return c.IsIdentity(); });
    const QString identityInsertStatement = QStringLiteral("SET IDENTITY_INSERT ") + table;
    // Runs before the guard below exists, so when switching on fails no OFF is sent.
    if (identityInsert) Execute(identityInsertStatement + QStringLiteral(" ON;"), stop);
    // Only one table per session may have IDENTITY_INSERT on: switch it off on every way out.
    struct IdentityInsertOff {
        std::function<void()> off;
        bool done = false;
        // Covers the ways out by exception. An error from OFF is swallowed, because a second
        // exception leaving a destructor during unwinding would end the program and the first one
        // is what the caller needs.
        ~IdentityInsertOff() {
            if (!done && off) {
                try {
                    off();
                } catch (...) {
                }
            }
        }
    } identityGuard{identityInsert ? std::function<void()>([&] { Execute(identityInsertStatement + QStringLiteral(" OFF;"), stop); })
                                   : std::function<void()>()};

    Execute(InsertBulkStatement(table, columns), stop);
    const int64_t sent = StreamRows(rows, columns, pairs, stop);
    // The server's answer comes after the whole stream, and errors it found in the rows surface
    // here and not while sending.
    const int64_t counted = ConnectionRequests::ReadToEnd(connection_, TimeoutSeconds, stop);
    if (identityInsert) {
        // Set before the statement runs: if OFF fails here, its error reaches the caller and the
        // guard does not try again.
        identityGuard.done = true;
        Execute(identityInsertStatement + QStringLiteral(" OFF;"), stop);
    }
    // A negative count means the answer gave none, so the number of rows sent stands in for it.
    return counted >= 0 ? counted : sent;
}

QList<ColumnInfo> BulkCopy::ReadDestinationColumns(const QString& table, const std::stop_token& stop) {
    // TOP (0) brings back the column descriptions without reading a row.
    Command query(connection_, QStringLiteral("SELECT TOP (0) * FROM ") + table + QLatin1Char(';'), transaction_);
    query.TimeoutSeconds = TimeoutSeconds;
    auto reader = query.ExecuteReader(stop);
    QList<ColumnInfo> destination = reader->Columns();
    // The list above is a copy of its own, so it outlives the reader, which is closed before the
    // next request uses the connection.
    reader->Close(stop);
    if (destination.isEmpty()) throw InvalidOperationError(QStringLiteral("The destination table %1 has no columns.").arg(table));
    return destination;
}

// With mappings, both names must be found or the copy fails before a row is sent. Without them,
// source columns are handed out from left to right to the destination columns that can take a
// value, until either side runs out.
QList<BulkCopy::ColumnPair> BulkCopy::PairColumns(const QList<ColumnInfo>& destination, const BulkRowSource& rows,
                                                  const QString& table) const {
    auto findDestination = [&](const QString& name) -> int {
        for (int i = 0; i < destination.size(); ++i)
            if (Text::EqualsOrdinalIgnoreCase(destination[i].Name, name)) return i;
        return -1;
    };
    auto findSource = [&](const QString& name) -> int {
        for (int i = 0; i < rows.FieldCount(); ++i)
            if (Text::EqualsOrdinalIgnoreCase(rows.GetName(i), name)) return i;
        return -1;
    };

    QList<ColumnPair> pairs;
    if (ColumnMappings.isEmpty()) {
        int source = 0;
        for (int d = 0; d < destination.size() && source < rows.FieldCount(); ++d) {
            const ColumnInfo& c = destination[d];
            if ((c.Flags & ComputedFlag) || c.UserType == TimestampUserType) continue;
            if (c.IsIdentity() && !(options_ & BulkCopyOptions::KeepIdentity)) continue;
            // The source ordinal advances only when a destination column takes it. For a table of
            // identity Id, A and B and a two-column source without KeepIdentity, Id is skipped and
            // the pairs are (0, 1) and (1, 2).
            pairs.append({source++, d});
        }
    } else {
        for (const BulkCopyColumnMapping& m : ColumnMappings) {
            const int s = findSource(m.SourceColumn);
            const int d = findDestination(m.DestinationColumn);
            if (s < 0 || d < 0)
                throw InvalidOperationError(QStringLiteral("The column mapping from \"%1\" to \"%2\" matches no column of the source or the destination.")
                                                .arg(m.SourceColumn, m.DestinationColumn));
            // The mapping is dropped without an error and the server numbers the column. The names
            // were checked above, so a misspelt one still fails.
            if (destination[d].IsIdentity() && !(options_ & BulkCopyOptions::KeepIdentity)) continue;
            pairs.append({s, d});
        }
        // Mappings may come in any order; sorting by destination index puts them in table order,
        // as pairing by position does by itself.
        std::sort(pairs.begin(), pairs.end(), [](auto a, auto b) { return a.second < b.second; });
    }
    if (pairs.isEmpty()) throw InvalidOperationError(QStringLiteral("No column of the source maps to %1.").arg(table));
    return pairs;
}

// The declarations follow the order of the columns in the stream's metadata. Options 0x12,
// KeepNulls with TableLock, end the statement with WITH (KEEP_NULLS, TABLOCK). KeepIdentity adds
// no hint, since WriteToServer handles it with SET IDENTITY_INSERT.
QString BulkCopy::InsertBulkStatement(const QString& table, const QList<ColumnInfo>& columns) const {
    QStringList declarations;
    for (const ColumnInfo& c : columns) declarations << QuotePart(c.Name) + QLatin1Char(' ') + TypeDeclaration(c.Type);
    QStringList hints;
    if (options_ & BulkCopyOptions::KeepNulls) hints << QStringLiteral("KEEP_NULLS");
    if (options_ & BulkCopyOptions::CheckConstraints) hints << QStringLiteral("CHECK_CONSTRAINTS");
    if (options_ & BulkCopyOptions::FireTriggers) hints << QStringLiteral("FIRE_TRIGGERS");
    if (options_ & BulkCopyOptions::TableLock) hints << QStringLiteral("TABLOCK");
    QString statement = QStringLiteral("INSERT BULK ") + table + QStringLiteral(" (") + declarations.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!hints.isEmpty()) statement += QStringLiteral(" WITH (") + hints.join(QStringLiteral(", ")) + QLatin1Char(')');
    return statement;
}

void BulkCopy::Execute(const QString& statement, const std::stop_token& stop) {
    Command command(connection_, statement, transaction_);
    command.TimeoutSeconds = TimeoutSeconds;
    command.ExecuteNonQuery(stop);
}

// Sends metadata, rows and a closing DONE as one message between BeginStream and EndStream. A
// failure in between, whether from the source, a value's encoding, the connection or a stop,
// aborts the stream and is passed on.
int64_t BulkCopy::StreamRows(BulkRowSource& rows, const QList<ColumnInfo>& columns, const QList<ColumnPair>& pairs,
                             const std::stop_token& stop) {
    ConnectionRequests::BeginStream(connection_, PacketType::BulkLoad, TimeoutSeconds);
    int64_t sent = 0;
    try {
        ByteWriter w;
        TokenWriter::ColMetadata(w, columns);
        ConnectionRequests::StreamWrite(connection_, w.Data(), stop);
        // Values the source keeps are written where they lie; the rest are copied into `values`.
        QList<CellValue> values(columns.size());
        std::vector<const CellValue*> inPlace(static_cast<std::size_t>(columns.size()));
        // Rows are built one after another into one buffer, kept from batch to batch, and handed
        // on about a packet's worth at a time: one hand-over per row cost as much as building it.
        constexpr qsizetype kBatchBytes = 16 * 1024;
        ByteWriter batch;
        // The extra 4096 bytes make room for the row that crosses the limit; a longer one makes
        // the buffer grow.
        batch.Data().reserve(kBatchBytes + 4096);
        while (rows.Read()) {
            ThrowIfCancelled(stop);
            for (int i = 0; i < pairs.size(); ++i) {
                const CellValue* value = rows.ValueAt(pairs[i].first);
                if (value == nullptr) {
                    values[i] = rows.GetValue(pairs[i].first);
                    value = &values[i];
                }
                inPlace[static_cast<std::size_t>(i)] = value;
            }
            // The row must be encoded before the next Read, which may invalidate the pointers in
            // inPlace.
            TokenWriter::Row(batch, columns, inPlace);
            ++sent;
            // Checked after a whole row, so a batch can pass the limit: 16,300 bytes held plus a
            // row of 200 makes 16,500, which is sent.
            if (batch.Size() >= kBatchBytes) {
                ConnectionRequests::StreamWrite(connection_, batch.Data(), stop);
                batch.Data().resize(0);
            }
        }
        // The rows left over after the last full batch; an empty source sends none.
        if (batch.Size() > 0) ConnectionRequests::StreamWrite(connection_, batch.Data(), stop);
        ByteWriter done;
        TokenWriter::Done(done, DoneToken{TokenType::Done, DoneStatus::Final, 0, 0});
        ConnectionRequests::StreamWrite(connection_, done.Data(), stop);
        // The last chance to give up: a stop seen here aborts the stream before EndStream
        // completes the message.
        ThrowIfCancelled(stop);
    } catch (...) {
        ConnectionRequests::AbortStream(connection_, stop);
        throw;
    }
    ConnectionRequests::EndStream(connection_, stop);
    return sent;
}

}  // namespace Tarvelin::Tds
