#pragma once

#include "scrambler/ColumnScramble.h"
#include "scrambler/ObscuronProjectException.h"
#include "scrambler/ObscuronProjectFile.h"
#include "scrambler/ScrambleOptions.h"
#include "scrambler/TableScramble.h"
#include "sql/SqlTarget.h"

#include <QString>

#include <optional>
#include <stop_token>

namespace Tarvelin::Obscuron {

// One scramble kept outside the application: the database (without any password) and every
// choice, in a "*.obscuron.json" file.
struct ObscuronProject {
    QString Path;  // the file's full path
    Sql::SqlTarget Target;
    ScrambleOptions Options;

    QString ToString() const;
    friend bool operator==(const ObscuronProject&, const ObscuronProject&) = default;

    static inline const QString Suffix = QStringLiteral(".obscuron.json");

    // Reads a project file. Throws ProjectFileNotFoundError, ObscuronProjectException, IoError,
    // OperationCancelledError.
    static ObscuronProject LoadAsync(const QString& path, const std::stop_token& stop = {});
    // Writes the project file at exactly `path` and returns its full path. A project that would
    // not load again fails with the reader's ObscuronProjectException and touches nothing; the
    // old file is replaced only once the new one is completely written, flushed to the disk and
    // closed without error. A failed write is IoError with the system's reason, the old file kept.
    static QString SaveAsync(const QString& path, const Sql::SqlTarget& target, const ScrambleOptions& options,
                             const std::stop_token& stop = {});
    // The path with ".obscuron.json" at its end.
    static QString WithSuffix(const QString& path);

    // The reader behind LoadAsync; `path` is used only in messages and in the result.
    static ObscuronProject Parse(const QString& text, const QString& path);
    // The file's text, ending in CR LF.
    static QString ToJson(const Sql::SqlTarget& target, const ScrambleOptions& options);

    static Sql::SqlTarget ReadTarget(const std::optional<ObscuronProjectDatabase>& target, const QString& path);
    static TableScramble::ColumnMap ReadColumns(const QString& table,
                                                const std::optional<ObscuronProjectTable::ColumnList>& columns,
                                                const QString& path);
    static ObscuronProjectDatabase ToFile(const Sql::SqlTarget& target);
    static ObscuronProjectColumn ToFile(const ColumnScramble& column);
    // The word a file uses for a rule; none for a value outside the enumeration.
    static std::optional<QString> RuleName(ScrambleRule rule);
};

}  // namespace Tarvelin::Obscuron
