#pragma once

#include "sql-server-stand-in/Catalog.h"

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace Tarvelin::StandIn {

struct ColumnMeta {
    QString Name;
    SqlType Type;
    bool Nullable = true;
    bool Identity = false;
};

struct ResultSet {
    std::vector<ColumnMeta> Columns;
    std::vector<Row> Rows;
};

namespace DoneStatus {
constexpr uint16_t More = 0x01;
constexpr uint16_t Error = 0x02;
constexpr uint16_t InTransaction = 0x04;
constexpr uint16_t Count = 0x10;
constexpr uint16_t Attention = 0x20;
constexpr uint16_t ServerError = 0x100;
}  // namespace DoneStatus

struct DoneOutput {
    uint16_t Status = 0;
    uint16_t Command = 0;
    uint64_t Count = 0;
};

// An ERROR token (IsError) or an INFO token.
struct MessageOutput {
    int Number = 0;
    int Class = 0;
    int State = 1;
    QString Text;
    bool IsError = true;
};

// ENVCHANGE: the database (1) with names, transaction begin (8), commit (9), rollback (10)
// with descriptors.
struct EnvChangeOutput {
    uint8_t Type = 0;
    QString NewText;
    QString OldText;
    QByteArray NewBytes;
    QByteArray OldBytes;
};

using Output = std::variant<ResultSet, DoneOutput, MessageOutput, EnvChangeOutput>;

struct Parameter {
    QString Name;  // with the leading @
    CellValue Value;
    SqlType Type;
};

// What the server answers about itself.
struct ServerProperties {
    QString ServerName = QStringLiteral("STANDIN");
    QString ProductVersion = QStringLiteral("16.0.4135.4");
    QString Edition = QStringLiteral("Developer Edition (64-bit)");
    int EngineEdition = 3;
    QString ProductLevel = QStringLiteral("RTM");
    QString ProductUpdateLevel = QStringLiteral("CU12");
    QString Collation = QStringLiteral("SQL_Latin1_General_CP1_CI_AS");
    std::optional<QString> DefaultBackupPath = QStringLiteral("/var/opt/mssql/data");
    bool LoginNameVisible = true;
    // sys.configurations rows the server query reads (name, value_in_use as text).
    std::vector<std::pair<QString, QString>> Settings = {
        {QStringLiteral("max server memory (MB)"), QStringLiteral("2147483647")},
        {QStringLiteral("max degree of parallelism"), QStringLiteral("0")},
        {QStringLiteral("cost threshold for parallelism"), QStringLiteral("5")},
        {QStringLiteral("backup compression default"), QStringLiteral("0")},
        {QStringLiteral("clr enabled"), QStringLiteral("0")},
        {QStringLiteral("xp_cmdshell"), QStringLiteral("0")},
    };
};

// A backup the server was asked to make (nothing is written).
struct BackupRecord {
    QString Database;
    QString Path;
    QStringList Options;
    friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

// An INSERT BULK statement waiting for its BULK LOAD message.
struct PendingBulk {
    std::shared_ptr<Table> Target;
    std::vector<ColumnDef> Columns;  // as the statement declared them
    QStringList Options;             // upper-case: KEEP_IDENTITY, KEEP_NULLS, FIRE_TRIGGERS, ...
};

// A bulk load the server took in, for the tests to inspect.
struct BulkRecord {
    QString Table;
    QStringList Columns;
    QStringList Options;
    int Rows = 0;
    friend bool operator==(const BulkRecord&, const BulkRecord&) = default;
};

// Hooks the server passes to the statement engine.
struct EngineHooks {
    // Called with each statement's text before it runs; an error fails the statement.
    std::function<std::optional<ServerError>(const QString& statement)> Fault;
    std::function<void(const BackupRecord&)> Backup;
    std::function<void(const BulkRecord&)> Bulk;
};

// Runs the statement shapes the product sends against the catalog, for one session.
class Engine {
public:
    Engine(Catalog& catalog, SessionData& session, const ServerProperties& properties, EngineHooks hooks = {});

    // A SQL batch, or the statement of sp_executesql with its parameters (inProc: answers with
    // DONEINPROC as inside a procedure).
    std::vector<Output> Execute(const QString& sql, const std::vector<Parameter>& parameters = {}, bool inProc = false);
    // Transaction manager requests.
    std::vector<Output> BeginTransaction();
    std::vector<Output> CommitTransaction(bool beginAnother);
    std::vector<Output> RollbackTransaction(bool beginAnother);
    // The BULK LOAD message after INSERT BULK: the client's column metadata and rows.
    std::vector<Output> BulkLoad(const std::vector<QString>& columnNames, std::vector<Row> rows);
    bool BulkPending() const { return pending_.has_value(); }
    void CancelBulk() { pending_.reset(); }

    SessionData& Session() { return session_; }

private:
    Catalog& catalog_;
    SessionData& session_;
    const ServerProperties& properties_;
    EngineHooks hooks_;
    std::optional<PendingBulk> pending_;
    friend class Executor;
};

// Descriptor bytes of a transaction id (8 bytes, little-endian).
QByteArray DescriptorBytes(std::uint64_t id);

}  // namespace Tarvelin::StandIn
