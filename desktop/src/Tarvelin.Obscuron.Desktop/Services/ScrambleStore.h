#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleDefaults.h"
#include "sql/Schema/SharedList.h"
#include "sql/SqlTarget.h"

#include <QString>

#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::Services {

struct ScrambleFileContent;

// The user's list of saved scrambles and the remembered Scramble-window choices, kept in one file
// (obscuron-desktop.json). Read once when made; every change rewrites the whole file atomically.
// UI thread only.
class ScrambleStore {
public:
    using List = Sql::Schema::SharedList<SavedScramble>;

    // Keeps the path and loads the file at once. A file that cannot be opened or read throws
    // IoError; one that does not read as the list is kept aside (see LoadProblem).
    explicit ScrambleStore(QString path);

    const QString& Path() const { return path_; }
    // Sorted by database, then server (ordinal, ignoring case); every target is Whole.
    const List& Scrambles() const { return scrambles_; }
    const ScrambleDefaults& Defaults() const { return defaults_; }

    // Set when the file could not be read in full: one sentence for the user, saying what was lost
    // and where the file as it was is kept. Shown once at start; nothing else reports it.
    const std::optional<QString>& LoadProblem() const { return loadProblem_; }

    // Reads and cleans the file (see the constructor); sets Defaults when the file says them.
    List Load();

    // Replaces every entry for the same database (Same) by this one, or adds it.
    void Save(const SavedScramble& entry);
    // Drops every entry for the same database.
    void Remove(const SavedScramble& entry);
    // Remembers the choices (at once, even if the write then fails) and rewrites the file.
    void SaveScrambleDefaults(const ScrambleDefaults& defaults);
    // Sorts, writes, and only then makes the sorted entries the list. A failed write (IoError)
    // leaves the list as it was.
    void Write(const std::vector<SavedScramble>& entries);

    // Server and database equal once trimmed, ordinal ignoring case; nothing else counts.
    static bool Same(const Sql::SqlTarget& a, const Sql::SqlTarget& b);
    // Present, with a server and a database that are not blank.
    static bool Whole(const std::optional<Sql::SqlTarget>& target);
    // Stable sort by database, then server, ordinal ignoring case.
    static std::vector<SavedScramble> Sorted(std::vector<SavedScramble> entries);
    // The entries of a read file as the list keeps them: whole targets only, options cleaned
    // (SavedScramble::IgnoringCase), sorted.
    static std::vector<SavedScramble> Entries(const ScrambleFileContent& content);

    // Copies the file to path + ".damaged", or to ".damaged-2", "-3", ... when that name is taken,
    // so no earlier copy is ever replaced; an existing copy with the same bytes is used instead.
    // The copy's path, or none when no copy could be made.
    static std::optional<QString> KeepDamaged(const QString& path);

private:
    QString path_;
    List scrambles_;
    ScrambleDefaults defaults_;
    std::optional<QString> loadProblem_;
};

}  // namespace Tarvelin::Obscuron::Desktop::Services
