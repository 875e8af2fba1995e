#pragma once

#include "sql-server-stand-in/Catalog.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Tarvelin::StandIn {

struct Token {
    enum Kind { Word,
                Quoted,
                Variable,
                Number,
                String,
                Symbol,
                End } K = End;
    QString Text;  // identifier (unquoted), variable with @, number text, string value, symbol
    bool Unicode = false;
    qsizetype Pos = 0;
    qsizetype EndPos = 0;
};

// Splits T-SQL text into tokens; a broken string or bracket throws error 105 or 102.
std::vector<Token> Tokenize(const QString& sql);

struct Expr {
    enum Kind { Column,
                Param,
                Literal,
                Convert,
                Function,
                Global,
                Star } K = Literal;
    QString Qualifier;  // alias or table of a column
    QString Name;       // column, parameter (with @), function or global (with @@)
    CellValue Value;
    SqlType Type;
    std::vector<Expr> Args;
};

struct Condition {
    enum Kind { And,
                Or,
                Not,
                Compare,
                IsNull,
                In } K = Compare;
    QString Op;
    std::vector<Condition> Children;
    Expr Left;
    Expr Right;
    std::vector<Expr> List;
    bool Negated = false;
};

struct ObjectName {
    QString Database;
    QString Schema;
    QString Name;
    QString Written;  // as the statement wrote it, without brackets, for messages
};

struct SelectItem {
    Expr Value;
    QString Alias;
};

struct Statement {
    enum Kind {
        Set,
        Select,
        Update,
        JoinedUpdate,
        Insert,
        InsertBulk,
        Delete,
        DropTable,
        Trigger,
        Begin,
        Commit,
        Rollback,
        Backup,
        Use,
    } K = Set;
    QString Text;
    // SET
    std::vector<std::pair<QString, QString>> Options;
    // SELECT
    std::optional<Expr> Top;
    std::vector<SelectItem> Items;
    std::optional<ObjectName> From;
    std::optional<ObjectName> Into;
    std::optional<Condition> Where;
    std::vector<std::pair<Expr, bool>> OrderBy;  // descending flag
    // UPDATE / INSERT / DELETE
    ObjectName Target;
    QString TargetAlias;
    ObjectName Source;
    QString SourceAlias;
    std::vector<std::pair<QString, Expr>> Sets;
    std::optional<Condition> On;
    QStringList Columns;
    std::vector<std::vector<Expr>> Values;
    // INSERT BULK
    std::vector<ColumnDef> BulkColumns;
    QStringList BulkOptions;
    // triggers
    bool Enable = false;
    std::optional<ObjectName> TriggerName;  // none: ALL
    // BACKUP / USE
    QString Database;
    std::optional<Expr> Disk;
    QStringList BackupOptions;
};

// Parses a batch into statements; a shape outside the understood ones throws error 102
// ("Incorrect syntax near '...'.") before anything runs, as SQL Server compiles a batch first.
std::vector<Statement> ParseBatch(const QString& sql);

}  // namespace Tarvelin::StandIn
