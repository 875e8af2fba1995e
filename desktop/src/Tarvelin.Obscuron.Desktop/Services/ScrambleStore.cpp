/*
 * Keeps the list in memory in step with one JSON file. Construction loads it:
 * ScrambleStoreJsonContext parses the bytes, incomplete entries are dropped, options are repaired
 * and the rest is sorted, while parse faults are logged, the file copied aside and the loss summed
 * up in loadProblem_. Save, Remove and SaveScrambleDefaults pass the full set of entries to Write,
 * which replaces the file first and the list second.
 */
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleList.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStoreJsonContext.h"
#include "base/Error.h"
#include "base/Text.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/StoreFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace Tarvelin::Obscuron::Desktop::Services {
namespace {

// Bounds the search for a free name, so KeepDamaged gives up after ".damaged-1000".
constexpr int MostDamagedCopies = 1000;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw IoError(QStringLiteral("The list of saved scrambles in ") + QDir::toNativeSeparators(path) +
                      QStringLiteral(" could not be read: ") + file.errorString() + u'.');
    }
    QByteArray bytes = file.readAll();
    // readAll reports a failure midway only through error(); unchecked, a cut-off read would pass
    // for damaged JSON.
    if (file.error() != QFileDevice::NoError) {
        throw IoError(QStringLiteral("The list of saved scrambles in ") + QDir::toNativeSeparators(path) +
                      QStringLiteral(" could not be read: ") + file.errorString() + u'.');
    }
    return bytes;
}

// Both sentences begin with a space because Load appends them to one of its own.
QString Kept(const std::optional<QString>& copy) {
    if (!copy) return QStringLiteral(" The file as it was could not be copied aside.");
    return QStringLiteral(" The file as it was is kept as ") + QDir::toNativeSeparators(*copy) + u'.';
}

void LogFaults(const QString& path, const QStringList& faults) {
    for (const QString& fault : faults) {
        Core::Diagnostics::DiagnosticLog::Write(QStringLiteral("Store"),
                                                QStringLiteral("Left out of ") + QFileInfo(path).fileName() +
                                                    QStringLiteral(": ") + fault);
    }
}

}  // namespace

// Load runs in the body, once the members are initialised, because it also sets defaults_ and
// loadProblem_.
ScrambleStore::ScrambleStore(QString path) : path_(std::move(path)) { scrambles_ = Load(); }

ScrambleStore::List ScrambleStore::Load() {
    // A missing file is no problem to report: the list is empty and the choices keep their
    // defaults.
    if (!QFileInfo::exists(path_)) return List();
    const QByteArray bytes = ReadAll(path_);
    ScrambleFileContent content;
    try {
        content = ScrambleStoreJsonContext::Read(bytes);
    } catch (const FormatError& error) {
        LogFaults(path_, {error.Message()});
        // The copy is made now because the next Write replaces the file at path_.
        loadProblem_ = QStringLiteral("The list of saved scrambles could not be read, so it starts empty.") +
                       Kept(KeepDamaged(path_));
        return List();
    }
    if (!content.Faults.isEmpty()) {
        LogFaults(path_, content.Faults);
        loadProblem_ = QStringLiteral("Part of the list of saved scrambles could not be read and was left out.") +
                       Kept(KeepDamaged(path_));
    }
    defaults_ = content.Scramble.value_or(ScrambleDefaults{});
    return List(Entries(content));
}

std::vector<SavedScramble> ScrambleStore::Entries(const ScrambleFileContent& content) {
    std::vector<SavedScramble> entries;
    if (!content.Scrambles) return entries;
    for (const std::optional<ScrambleFileEntry>& entry : *content.Scrambles) {
        // Skipped without a fault, so loadProblem_ does not mention these entries, and the next
        // write leaves them out of the file.
        if (!entry || !Whole(entry->Target)) continue;
        // Absent options start from the record's defaults; a present object with missing members
        // arrives with a null locale and batch size 0, which IgnoringCase repairs.
        entries.emplace_back(*entry->Target, SavedScramble::IgnoringCase(entry->Options.value_or(ScrambleOptions{})));
    }
    return Sorted(std::move(entries));
}

void ScrambleStore::Save(const SavedScramble& entry) {
    std::vector<SavedScramble> entries;
    for (const SavedScramble& saved : scrambles_) {
        // Sign-in and user name play no part in Same, so saving a database with another sign-in
        // replaces its entry.
        if (!Same(saved.Target, entry.Target)) entries.push_back(saved);
    }
    entries.push_back(entry);
    Write(entries);
}

void ScrambleStore::Remove(const SavedScramble& entry) {
    std::vector<SavedScramble> entries;
    for (const SavedScramble& saved : scrambles_) {
        if (!Same(saved.Target, entry.Target)) entries.push_back(saved);
    }
    Write(entries);
}

void ScrambleStore::SaveScrambleDefaults(const ScrambleDefaults& defaults) {
    // Set before the write because Write takes the choices from defaults_, not from an argument.
    defaults_ = defaults;
    Write(scrambles_.Items());
}

void ScrambleStore::Write(const std::vector<SavedScramble>& entries) {
    // Sorted works on a copy, so entries may be the list's own items, as in SaveScrambleDefaults.
    std::vector<SavedScramble> sorted = Sorted(entries);
    const QString text = ScrambleStoreJsonContext::Write(ScrambleList{sorted, defaults_});
    Core::StoreFile::Write(path_, text);
    scrambles_ = List(std::move(sorted));
}

bool ScrambleStore::Same(const Sql::SqlTarget& a, const Sql::SqlTarget& b) {
    return Text::EqualsOrdinalIgnoreCase(Text::Trim(a.Server), Text::Trim(b.Server)) &&
           Text::EqualsOrdinalIgnoreCase(Text::Trim(a.Database), Text::Trim(b.Database));
}

bool ScrambleStore::Whole(const std::optional<Sql::SqlTarget>& target) {
    return target && !Text::IsNullOrWhiteSpace(target->Server) && !Text::IsNullOrWhiteSpace(target->Database);
}

std::vector<SavedScramble> ScrambleStore::Sorted(std::vector<SavedScramble> entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const SavedScramble& a, const SavedScramble& b) {
        const int byDatabase = Text::CompareOrdinalIgnoreCase(a.Target.Database, b.Target.Database);
        if (byDatabase != 0) return byDatabase < 0;
        return Text::CompareOrdinalIgnoreCase(a.Target.Server, b.Target.Server) < 0;
    });
    return entries;
}

std::optional<QString> ScrambleStore::KeepDamaged(const QString& path) {
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = original.readAll();
    original.close();
    for (int n = 1; n <= MostDamagedCopies; ++n) {
        const QString copy = path + QStringLiteral(".damaged") + (n == 1 ? QString() : u'-' + QString::number(n));
        if (QFileInfo::exists(copy)) {
            QFile earlier(copy);
            // The same damage seen again (a start without a save in between) needs no new copy.
            if (earlier.open(QIODevice::ReadOnly) && earlier.readAll() == bytes) return copy;
            // The name is taken by different bytes or by a file that cannot be opened, so the next
            // number is tried.
            continue;
        }
        try {
            Core::StoreFile::Write(copy, bytes);
            return copy;
        } catch (const IoError&) {
            // A failed write ends the search and is not passed on, so loading still succeeds and
            // Kept says that there is no copy.
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
