/*
 * Turns a scramble project into JSON text and back, and moves that text to and from the disk.
 * Loading runs from bytes through Decode to Parse, which maps the JSON to optional fields and then
 * checks them, with ReadTarget and ReadColumns doing the nested parts. Saving goes the other way
 * through ToJson and the ToFile overloads, then runs Parse over the new text before writing, so
 * the reader's rules guard the writer too. The locale, the batch size and the two flags are left
 * out at their defaults and filled in again on reading, so both sides must agree on those
 * defaults.
 */
#include "scrambler/ObscuronProject.h"

#include "base/Text.h"
#include "core/StoreFile.h"
#include "fake-data/Faker.h"
#include "base/RecordText.h"
#include "scrambler/ObscuronProjectJsonContext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QStringDecoder>

#include <memory>

namespace Tarvelin::Obscuron {
namespace {

// LoadAsync looks at the stop token once per chunk, so this size bounds how much is read before a
// cancel is noticed.
constexpr qsizetype ChunkBytes = 64 * 1024;

// Matches a word from the file, trimmed and ignoring case, against both spellings of each rule.
// The result is none for an absent or unknown word, which ReadColumns turns into an error.
std::optional<ScrambleRule> RuleOf(const std::optional<QString>& word) {
    if (!word) return std::nullopt;
    const QString trimmed = Text::Trim(*word);
    for (ScrambleRule rule : AllScrambleRules()) {
        const ScrambleRuleTraits traits = Traits(rule);
        // Without the isEmpty test, a blank word would match a rule that has no second spelling.
        if (Text::EqualsOrdinalIgnoreCase(trimmed, traits.FileWord) ||
            (!traits.OtherFileWord.isEmpty() && Text::EqualsOrdinalIgnoreCase(trimmed, traits.OtherFileWord)))
            return rule;
    }
    return std::nullopt;
}

// "keep, fake, ... or dateShift": the words written, in the order of the rules' numbers.
QString RuleWordList() {
    const std::vector<ScrambleRule>& rules = AllScrambleRules();
    QString list;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        // For three words a, b and c, i = 1 adds ", " and i = 2, the last, adds " or ", which
        // gives "a, b or c".
        if (i > 0) list += i + 1 == rules.size() ? QStringLiteral(" or ") : QStringLiteral(", ");
        list += Traits(rules[i]).FileWord;
    }
    return list;
}

// Makes the path absolute and tidies it as text only: links are not resolved and the file need not
// exist yet.
QString FullPath(const QString& path) {
    if (path.isEmpty()) throw ArgumentError(QStringLiteral("The path of a project file can not be empty."));
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// UTF-8 unless a byte-order mark names another Unicode encoding.
QString Decode(const QByteArray& bytes) {
    auto startsWith = [&](std::initializer_list<unsigned char> mark) {
        // Tested first so that a file shorter than the mark is not read past its end.
        if (bytes.size() < static_cast<qsizetype>(mark.size())) return false;
        qsizetype i = 0;
        for (unsigned char b : mark) {
            // Plain char may be signed; 0xFF would then compare as -1 and not equal the mark's
            // 255.
            if (static_cast<unsigned char>(bytes[i++]) != b) return false;
        }
        return true;
    };
    auto decode = [&](QStringConverter::Encoding encoding, qsizetype skip) {
        QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
        // The decoder returns a lazy result that still refers to it, so the QString is made here,
        // while the local decoder is alive.
        return QString(decoder.decode(QByteArrayView(bytes).sliced(skip)));
    };
    // The four-byte marks must be tested before the two-byte ones: FF FE 00 00 also starts with FF
    // FE and would otherwise be taken for UTF-16.
    if (startsWith({0xFF, 0xFE, 0x00, 0x00})) return decode(QStringConverter::Utf32LE, 4);
    if (startsWith({0x00, 0x00, 0xFE, 0xFF})) return decode(QStringConverter::Utf32BE, 4);
    if (startsWith({0xFF, 0xFE})) return decode(QStringConverter::Utf16LE, 2);
    if (startsWith({0xFE, 0xFF})) return decode(QStringConverter::Utf16BE, 2);
    if (startsWith({0xEF, 0xBB, 0xBF})) return decode(QStringConverter::Utf8, 3);
    return decode(QStringConverter::Utf8, 0);
}

QString SignInWord(Sql::SqlSignIn signIn) {
    switch (signIn) {
        case Sql::SqlSignIn::Entra: return QStringLiteral("entra");
        case Sql::SqlSignIn::Windows: return QStringLiteral("windows");
        case Sql::SqlSignIn::SqlLogin: return QStringLiteral("sql");
    }
    // A value without a word is written as its number. ReadTarget refuses that, so SaveAsync fails
    // before it writes.
    return QString::number(static_cast<int>(signIn));
}

}  // namespace

QString ObscuronProject::ToString() const {
    return RecordText(u"ObscuronProject")
        .Field(u"Path", Path)
        .Field(u"Target", Target.ToString())
        .Field(u"Options", Options.ToString())
        .Done();
}

// Runs to the end on the calling thread and returns the finished project, despite its name.
ObscuronProject ObscuronProject::LoadAsync(const QString& path, const std::stop_token& stop) {
    const QString full = FullPath(path);
    // A folder is not a file either, so it is reported as not found too.
    if (!QFileInfo(full).isFile()) throw ProjectFileNotFoundError(QStringLiteral("Project file not found: ") + full);
    ThrowIfCancelled(stop);
    QFile file(full);
    if (!file.open(QIODevice::ReadOnly)) {
        throw IoError(QStringLiteral("The project file ") + full + QStringLiteral(" could not be read: ") +
                      file.errorString() + QLatin1Char('.'));
    }
    QByteArray bytes;
    while (!file.atEnd()) {
        ThrowIfCancelled(stop);
        const QByteArray chunk = file.read(ChunkBytes);
        // An empty read means either a failure or the end of the file. The file's error state
        // tells them apart, and the plain end leaves the loop just below.
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError) {
            throw IoError(QStringLiteral("The project file ") + full + QStringLiteral(" could not be read: ") +
                          file.errorString() + QLatin1Char('.'));
        }
        if (chunk.isEmpty()) break;
        bytes += chunk;
    }
    return Parse(Decode(bytes), full);
}

QString ObscuronProject::SaveAsync(const QString& path, const Sql::SqlTarget& target, const ScrambleOptions& options,
                                   const std::stop_token& stop) {
    const QString full = FullPath(path);
    const QString text = ToJson(target, options);
    // A file that would not load again is refused before anything is written.
    Parse(text, full);
    ThrowIfCancelled(stop);

    // Written beside the old file, flushed to the disk and renamed over it only when complete
    // and closed without error, so a failed or interrupted save leaves the user's old file as it was.
    try {
        Core::StoreFile::Write(full, text.toUtf8(), stop);
    } catch (const Core::StoreFileError& e) {
        // Only the store's own error is reworded to name the project file; other exceptions pass
        // through unchanged.
        throw IoError(QStringLiteral("The project file ") + full + QStringLiteral(" could not be written: ") + e.Reason() +
                      QLatin1Char('.'));
    }
    return full;
}

// Returns "a.obscuron.json" as it is, and turns both "a.json" and "a" into "a.obscuron.json".
QString ObscuronProject::WithSuffix(const QString& path) {
    // endsWith also proves the path is long enough for right(), which must not be asked for more
    // characters than there are.
    if (path.endsWith(Suffix, Qt::CaseInsensitive) &&
        Text::EqualsOrdinalIgnoreCase(QStringView(path).right(Suffix.size()), Suffix)) {
        return path;
    }
    static const QString json = QStringLiteral(".json");
    QString stem = path;
    if (path.size() >= json.size() && Text::EqualsOrdinalIgnoreCase(QStringView(path).right(json.size()), json)) {
        stem.chop(json.size());
    }
    return stem + Suffix;
}

// Checks run in a fixed order and the first failure throws, so a caller gets either a complete
// project or one message.
ObscuronProject ObscuronProject::Parse(const QString& text, const QString& path) {
    if (Text::IsNullOrWhiteSpace(text)) {
        throw ObscuronProjectException(path, QStringLiteral("the file is empty. A project file is JSON that starts with {."),
                                       1, 1);
    }

    std::optional<ObscuronProjectFile> file;
    try {
        file = ObscuronProjectJsonContext::Read(text.toUtf8());
    } catch (const ObscuronProjectJsonError& e) {
        // A failure at the very first byte is taken to mean that the file is not JSON at all, so
        // the message quotes its first line instead of a JSON path.
        if (e.LineNumber() == 0 && e.BytePositionInLine() == 0) {
            const QString rest = Text::TrimStart(text);
            const qsizetype lf = rest.indexOf(QLatin1Char('\n'));
            // lf is -1 when the text has a single line. The trim also drops the CR of a CR LF
            // ending.
            QString first = Text::Trim(lf < 0 ? QStringView(rest) : QStringView(rest).left(lf));
            first.truncate(Text::CutBefore(first, 40));
            throw ObscuronProjectException(path,
                                           QStringLiteral("a project file is JSON that starts with {, but this one starts with \"") +
                                               first + QStringLiteral("\"."),
                                           1, 1, std::current_exception());
        }
        throw ObscuronProjectException(path,
                                       QStringLiteral("not valid project JSON at ") +
                                           e.Path().value_or(QStringLiteral("the start of the file")) + QLatin1Char('.'),
                                       static_cast<int>(e.LineNumber()) + 1, static_cast<int>(e.BytePositionInLine()) + 1,
                                       std::current_exception());
    }

    // ReadTarget throws when there is no target, so from here on `file` is known to hold a value
    // and is used without a test.
    const Sql::SqlTarget target = ReadTarget(file ? file->Target : std::nullopt, path);

    // A missing or blank locale means "en", the one ToJson leaves out.
    QString locale = file->Locale ? Text::Trim(*file->Locale) : QString();
    if (locale.isEmpty()) locale = QStringLiteral("en");
    if (!FakeData::Faker::HasLocale(locale)) {
        throw ObscuronProjectException(path, QStringLiteral("there is no language called ") + locale +
                                                 QStringLiteral(". Use one such as en, en_GB, de or fr."));
    }

    if (file->BatchSize && *file->BatchSize <= 0) {
        throw ObscuronProjectException(path, QStringLiteral("the batchSize, the rows changed at a time, must be 1 or more."));
    }

    auto tables = std::make_shared<ScrambleOptions::TableMap>();
    if (file->Tables) {
        for (const auto& [name, table] : *file->Tables) {
            if (Text::IsNullOrWhiteSpace(name)) continue;
            const QString key = Text::Trim(name);
            // A table that is null or lists no columns still gets an entry, with an empty column
            // map, so its name survives a load and save.
            TableScramble scramble;
            scramble.Columns = std::make_shared<const TableScramble::ColumnMap>(
                ReadColumns(key, table ? table->Columns : std::nullopt, path));
            // A later entry whose name differs only in case replaces the earlier one.
            tables->erase(key);
            tables->emplace(key, std::move(scramble));
        }
    }

    ScrambleOptions options;
    options.Tables = std::move(tables);
    options.Seed = file->Seed;
    options.Locale = locale;
    options.BatchSize = file->BatchSize.value_or(ScrambleOptions::DefaultBatchSize);
    options.FireTriggers = file->FireTriggers.value_or(false);
    return ObscuronProject{path, target, options};
}

Sql::SqlTarget ObscuronProject::ReadTarget(const std::optional<ObscuronProjectDatabase>& target, const QString& path) {
    if (!target) {
        throw ObscuronProjectException(
            path, QStringLiteral("give the \"target\": the database to scramble, with its \"server\" and \"database\"."));
    }
    const QString server = target->Server ? Text::Trim(*target->Server) : QString();
    const QString database = target->Database ? Text::Trim(*target->Database) : QString();
    if (server.isEmpty() || database.isEmpty()) {
        throw ObscuronProjectException(path, QStringLiteral("the target needs a \"server\" and a \"database\"."));
    }

    // A missing signIn means entra, but one that is present and blank trims to nothing and is
    // refused below.
    const QString word = Text::ToLowerInvariant(Text::Trim(target->SignIn.value_or(QStringLiteral("entra"))));
    Sql::SqlSignIn signIn;
    if (word == QLatin1String("entra")) signIn = Sql::SqlSignIn::Entra;
    else if (word == QLatin1String("windows")) signIn = Sql::SqlSignIn::Windows;
    else if (word == QLatin1String("sql")) signIn = Sql::SqlSignIn::SqlLogin;
    else throw ObscuronProjectException(path, QStringLiteral("signIn for the target must be entra, windows or sql."));

    // Stays none for entra and windows, so a user given with either is dropped.
    std::optional<QString> user;
    if (signIn == Sql::SqlSignIn::SqlLogin) {
        const QString trimmed = target->User ? Text::Trim(*target->User) : QString();
        if (trimmed.isEmpty()) {
            throw ObscuronProjectException(path, QStringLiteral("the target signs in with sql, so it needs a \"user\". The "
                                                                "password is never kept in a project file."));
        }
        user = trimmed;
    }

    Sql::SqlTarget result;
    result.Server = server;
    result.Database = database;
    result.SignIn = signIn;
    result.TrustServerCertificate = target->TrustServerCertificate.value_or(false);
    result.UserName = user;
    return result;
}

TableScramble::ColumnMap ObscuronProject::ReadColumns(const QString& table,
                                                      const std::optional<ObscuronProjectTable::ColumnList>& columns,
                                                      const QString& path) {
    TableScramble::ColumnMap map;
    if (!columns) return map;
    for (const auto& [name, column] : *columns) {
        // Entries with a blank name or a null column are skipped, whereas a column that is there
        // without a known rule stops the load.
        if (Text::IsNullOrWhiteSpace(name) || !column) continue;
        const std::optional<ScrambleRule> rule = RuleOf(column->Rule);
        if (!rule) {
            throw ObscuronProjectException(path, QStringLiteral("the rule for ") + table + QLatin1Char('.') + name +
                                                     QStringLiteral(" must be ") + RuleWordList() + u'.');
        }
        ColumnScramble choice;
        choice.Rule = *rule;
        if (column->Generator && !Text::IsNullOrWhiteSpace(*column->Generator)) choice.Generator = Text::Trim(*column->Generator);
        // Kept exactly as written, spaces and empty text included, unlike the generator, where
        // blank counts as absent.
        choice.Value = column->Value;
        choice.Keep = column->Keep;
        choice.Percent = column->Percent;
        choice.Days = column->Days;
        const QString key = Text::Trim(name);
        // emplace leaves an existing entry alone, so without the erase the earlier of "Name" and
        // "name" would win. Erasing also makes the later spelling the key.
        map.erase(key);
        map.emplace(key, std::move(choice));
    }
    return map;
}

ObscuronProjectDatabase ObscuronProject::ToFile(const Sql::SqlTarget& target) {
    ObscuronProjectDatabase file;
    file.Server = target.Server;
    file.Database = target.Database;
    file.SignIn = SignInWord(target.SignIn);
    // The same condition under which ReadTarget reads a user, so a name left over from another
    // sign-in is not written.
    if (target.SignIn == Sql::SqlSignIn::SqlLogin) file.User = target.UserName;
    if (target.TrustServerCertificate) file.TrustServerCertificate = true;
    return file;
}

ObscuronProjectColumn ObscuronProject::ToFile(const ColumnScramble& column) {
    ObscuronProjectColumn file;
    file.Rule = RuleName(column.Rule);
    file.Generator = column.Generator;
    file.Value = column.Value;
    file.Keep = column.Keep;
    file.Percent = column.Percent;
    file.Days = column.Days;
    return file;
}

std::optional<QString> ObscuronProject::RuleName(ScrambleRule rule) {
    const QStringView word = Traits(rule).FileWord;
    // With no word the column is saved without a rule, which ReadColumns refuses, so SaveAsync
    // throws before the old file is touched.
    if (word.isEmpty()) return std::nullopt;
    return word.toString();
}

QString ObscuronProject::ToJson(const Sql::SqlTarget& target, const ScrambleOptions& options) {
    ObscuronProjectFile file;
    file.Target = ToFile(target);
    file.Seed = options.Seed;
    // This literal must match the fallback in Parse; if only one changed, a project saved with the
    // default would load in another language.
    if (options.Locale != QLatin1String("en")) file.Locale = options.Locale;
    if (options.BatchSize != ScrambleOptions::DefaultBatchSize) file.BatchSize = options.BatchSize;
    if (options.FireTriggers) file.FireTriggers = true;
    ObscuronProjectFile::TableList tables;
    if (options.Tables) {
        // The maps order their names ordinally ignoring case already.
        for (const auto& [name, table] : *options.Tables) {
            ObscuronProjectTable entry;
            // Columns stays absent for a table without any, and reads back as an empty map.
            if (table.Columns && !table.Columns->empty()) {
                ObscuronProjectTable::ColumnList columns;
                for (const auto& [columnName, column] : *table.Columns) columns.emplace_back(columnName, ToFile(column));
                entry.Columns = std::move(columns);
            }
            tables.emplace_back(name, std::move(entry));
        }
    }
    file.Tables = std::move(tables);
    return ObscuronProjectJsonContext::Write(file) + QStringLiteral("\r\n");
}

}  // namespace Tarvelin::Obscuron
