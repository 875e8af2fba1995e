/*
 * Turns the token stream of one command's response into rows and result sets. Next is the common
 * path: it takes a token from the connection, records errors, counts and return values, and hands
 * the token to Read, EnterNextResultSet or Close, which decide what it means for the position.
 * Server errors are collected and thrown as one SqlError, after the remaining tokens have been
 * read. Start comes first, then Read and NextResult; once ended_ is set no more tokens are asked
 * for.
 */
#include "tds/Reader.h"

#include "base/Error.h"
#include "base/Text.h"
#include "tds/Connection.h"
#include "tds/ConnectionRequests.h"
#include "tds/TypeDeclarations.h"

#include <limits>

namespace Tarvelin::Tds {

namespace {
constexpr uint16_t SelectCommand = 0xC1;
}

Reader::Reader(Connection& connection, int timeoutSeconds) : connection_(connection), timeout_(timeoutSeconds) {}

// A reader dropped halfway still drains its response. Nothing may escape a destructor, hence the
// catch of everything.
Reader::~Reader() {
    try {
        Close();
    } catch (...) {
        // Errors met while draining belong to reads that were never made.
    }
}

std::optional<Token> Reader::Next(const std::stop_token& stop) {
    // One token object from the connection to the caller: every path returns `token`.
    std::optional<Token> token = ended_ ? std::nullopt : ConnectionRequests::NextToken(connection_, timeout_, stop);
    if (!token) {
        if (ended_) return token;
        ended_ = true;
        inResultSet_ = false;
        hasRow_ = false;
        // Errors with no DONE token after them are still held here and would otherwise be lost.
        ThrowErrors(stop);
        return token;
    }
    if (const auto* m = std::get_if<MessageToken>(&*token)) {
        // Held until the statement's DONE token, so that several errors of one statement go into
        // one exception.
        if (m->IsError) errors_.append(m->Info);
    } else if (const auto* d = std::get_if<DoneToken>(&*token)) {
        // Rows returned by a SELECT are not rows changed. Counts of 3 and 2 from other commands
        // take the sum from -1 to 3 and then 5.
        if (d->HasCount() && d->CurrentCommand != SelectCommand) {
            // The server's counts are unsigned 64-bit; the sum stops at the largest count we can hold.
            const int64_t before = recordsAffected_ < 0 ? 0 : recordsAffected_;
            const auto room = static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - before);
            recordsAffected_ = d->RowCount > room ? std::numeric_limits<int64_t>::max()
                                                  : before + static_cast<int64_t>(d->RowCount);
        }
        if (!errors_.isEmpty()) ThrowErrors(stop);
    } else if (const auto* s = std::get_if<ReturnStatusToken>(&*token)) {
        returnStatus_ = s->Value;
    } else if (const auto* v = std::get_if<ReturnValueToken>(&*token)) {
        returnValues_.append(*v);
    }
    return token;
}

void Reader::ThrowErrors(const std::stop_token& stop) {
    if (errors_.isEmpty()) return;
    QList<SqlErrorInfo> errors = std::move(errors_);
    errors_.clear();
    // Read the rest so the connection can take the next command, keeping later errors too.
    while (!ended_) {
        // Asks the connection directly, because Next would throw again at a later DONE token.
        // Counts, return status and return values in this remainder are therefore not recorded.
        auto token = ConnectionRequests::NextToken(connection_, timeout_, stop);
        if (!token) {
            ended_ = true;
            break;
        }
        if (const auto* m = std::get_if<MessageToken>(&*token))
            if (m->IsError) errors.append(m->Info);
    }
    inResultSet_ = false;
    hasRow_ = false;
    throw SqlError(errors);
}

// Column information is ready before the first Read. A command without result sets is read to its
// end here, and its errors are thrown from here.
void Reader::Start(const std::stop_token& stop) { EnterNextResultSet(stop); }

bool Reader::EnterNextResultSet(const std::stop_token& stop) {
    while (auto token = Next(stop)) {
        if (auto* meta = std::get_if<ColMetadataToken>(&*token)) {
            // Metadata without columns opens no result set.
            if (meta->Columns.isEmpty()) continue;
            columns_ = meta->Columns;
            inResultSet_ = true;
            return true;
        }
    }
    return false;
}

bool Reader::Read(const std::stop_token& stop) {
    if (closed_) throw InvalidOperationError(QStringLiteral("The reader is closed."));
    // Cleared first, so a read that fails or throws leaves no current row.
    hasRow_ = false;
    // Stops at the end of the set without taking tokens that belong to the next one, however often
    // Read is called.
    if (!inResultSet_) return false;
    // A row goes straight into row_, over the values of the row before.
    if (!ended_ && ConnectionRequests::NextRow(connection_, row_, timeout_, stop)) {
        hasRow_ = true;
        return true;
    }
    while (auto token = Next(stop)) {
        if (auto* row = std::get_if<RowToken>(&*token)) {
            row_ = std::move(row->Values);
            hasRow_ = true;
            return true;
        }
        if (auto* meta = std::get_if<ColMetadataToken>(&*token)) {
            inResultSet_ = false;
            // This token opens the next result set and cannot be read twice, so its columns wait
            // here for NextResult while columns_ still describes the finished set.
            if (!meta->Columns.isEmpty()) pending_ = meta->Columns;
            return false;
        }
        if (std::holds_alternative<DoneToken>(*token)) {
            inResultSet_ = false;
            return false;
        }
    }
    return false;
}

bool Reader::NextResult(const std::stop_token& stop) {
    if (closed_) throw InvalidOperationError(QStringLiteral("The reader is closed."));
    while (inResultSet_) Read(stop);
    hasRow_ = false;
    // Must come before reading on: the metadata of this set has already been taken from the
    // stream.
    if (pending_) {
        columns_ = *pending_;
        pending_.reset();
        inResultSet_ = true;
        return true;
    }
    if (EnterNextResultSet(stop)) return true;
    columns_.clear();
    return false;
}

void Reader::Close(const std::stop_token& stop) {
    if (closed_) return;
    // Set before draining, so if that throws, a second Close, such as the destructor's, returns at
    // once. Next still adds up counts while draining.
    closed_ = true;
    hasRow_ = false;
    inResultSet_ = false;
    while (!ended_) Next(stop);
}

QString Reader::GetName(int ordinal) const {
    if (ordinal < 0 || ordinal >= FieldCount()) throw ArgumentOutOfRangeError(QStringLiteral("There is no column %1.").arg(ordinal));
    return columns_[ordinal].Name;
}

int Reader::GetOrdinal(const QString& name) const {
    // The exact pass runs over all columns first. With columns "ID" and "id", the name "id" gives
    // 1, while "Id" falls to the second pass and gives 0.
    for (int i = 0; i < FieldCount(); ++i)
        if (columns_[i].Name == name) return i;
    for (int i = 0; i < FieldCount(); ++i)
        if (Text::EqualsOrdinalIgnoreCase(columns_[i].Name, name)) return i;
    throw ArgumentOutOfRangeError(name);
}

const TypeInfo& Reader::GetColumnType(int ordinal) const {
    if (ordinal < 0 || ordinal >= FieldCount()) throw ArgumentOutOfRangeError(QStringLiteral("There is no column %1.").arg(ordinal));
    return columns_[ordinal].Type;
}

// Keeps what stands before the first parenthesis, so nvarchar(50) becomes nvarchar.
QString Reader::GetDataTypeName(int ordinal) const { return TypeDeclaration(GetColumnType(ordinal)).section(QLatin1Char('('), 0, 0); }

CellKind Reader::GetFieldType(int ordinal) const { return KindOfType(GetColumnType(ordinal)); }

void Reader::ThrowNoValue(int ordinal) const {
    if (!hasRow_) throw InvalidOperationError(QStringLiteral("There is no row to read."));
    throw ArgumentOutOfRangeError(QStringLiteral("There is no column %1.").arg(ordinal));
}

}  // namespace Tarvelin::Tds
