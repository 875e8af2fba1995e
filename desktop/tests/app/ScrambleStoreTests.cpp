// The saved-scrambles file: its exact bytes, how it reads, and what happens when it does not.
#include "ReadOnlyFolder.h"
#include "common/QtPrinters.h"

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStore.h"
#include "Tarvelin.Obscuron.Desktop/Services/ScrambleStoreJsonContext.h"
#include "base/Error.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace Tarvelin::Obscuron::Desktop::Services {
namespace {

using Sql::SqlSignIn;
using Sql::SqlTarget;

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same here. Tests that need to tell them apart also ask QFile::exists or count the folder's
// files.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The folder must already exist, since QFile creates the file but not its parents. A failed
// ASSERT_TRUE leaves this helper and marks the test as failed, but the calling test runs on. The
// QFile closes at the end of the function, so the bytes are on disk before a store opens the same
// path.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Lists files by name and leaves out folders, so its size shows whether a load or save left an
// extra file behind.
QStringList Files(const QString& folder) { return QDir(folder).entryList(QDir::Files, QDir::Name); }

// The two fixed arguments are no trust in the server certificate and no user name, which is what
// the first entry of the golden file holds.
SqlTarget Target(const QString& server, const QString& database, SqlSignIn signIn = SqlSignIn::Entra) {
    return SqlTarget{server, database, signIn, false, std::nullopt};
}

// "database@server" for each entry, in the list's order.
QStringList Names(const ScrambleStore& store) {
    // Nothing is trimmed, so blanks in a saved name stay visible: "SHOP " on " Sql01" gives "SHOP
    // @ Sql01".
    QStringList names;
    for (const SavedScramble& saved : store.Scrambles()) names << saved.Target.Database + u'@' + saved.Target.Server;
    return names;
}

// The text must hold bare line feeds. One that already had a carriage return would come out with
// two.
QString Crlf(const char* text) { return QString::fromUtf8(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n")); }

// Entries are sorted by database, so Archive comes before Shop, and tables and columns are sorted
// without regard to case, so dbo.Person comes before Sales.Order although a capital S sorts before
// d by character code. Unset members such as seed or userName are left out, while empty maps are
// written as {}. The text ends at the last brace with no newline after it, and that is part of the
// byte comparison.
const char* const Golden = R"({
  "scrambles": [
    {
      "target": {
        "server": "x.database.windows.net",
        "database": "Archive",
        "signIn": "Entra",
        "trustServerCertificate": false
      },
      "options": {
        "tables": {},
        "locale": "en",
        "batchSize": 5000,
        "fireTriggers": false
      }
    },
    {
      "target": {
        "server": "sql01",
        "database": "Shop",
        "signIn": "SqlLogin",
        "trustServerCertificate": true,
        "userName": "app"
      },
      "options": {
        "tables": {
          "dbo.Person": {
            "columns": {
              "Code": {
                "rule": "Fixed",
                "value": "X\"1"
              },
              "Email": {
                "rule": "Fake",
                "generator": "email"
              },
              "Salary": {
                "rule": "Noise",
                "percent": 5
              },
              "Tail": {
                "rule": "Mask",
                "keep": 2
              },
              "When": {
                "rule": "DateShift",
                "days": 30
              }
            }
          },
          "Sales.Order": {
            "columns": {}
          }
        },
        "seed": 42,
        "locale": "de",
        "batchSize": 1000,
        "fireTriggers": true
      }
    }
  ],
  "scramble": {
    "backUp": true,
    "readAfter": false
  }
})";

// Builds the second golden entry. Columns and tables are put in out of order on purpose, so the
// golden comparison also proves that the maps sort their keys and not that they keep the order of
// insertion.
SavedScramble Shop() {
    TableScramble::ColumnMap columns;
    // The members are set by position: rule, generator, value, keep, percent, days. The 5 is in
    // fifth place and so becomes "percent", as the 30 in sixth place below becomes "days". A new
    // member anywhere but at the end would shift these values.
    columns.emplace(QStringLiteral("Salary"), ColumnScramble{ScrambleRule::Noise, std::nullopt, std::nullopt, std::nullopt, 5});
    columns.emplace(QStringLiteral("Email"), ColumnScramble{ScrambleRule::Fake, QStringLiteral("email")});
    columns.emplace(QStringLiteral("Code"), ColumnScramble{ScrambleRule::Fixed, std::nullopt, QStringLiteral("X\"1")});
    columns.emplace(QStringLiteral("When"), ColumnScramble{ScrambleRule::DateShift, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, 30});
    columns.emplace(QStringLiteral("Tail"), ColumnScramble{ScrambleRule::Mask, std::nullopt, std::nullopt, 2});
    ScrambleOptions::TableMap tables;
    // A table with no column map of its own is still written, as "columns": {}.
    tables.emplace(QStringLiteral("Sales.Order"), TableScramble{});
    // The map is moved into a shared constant map, so columns must not be read after this line.
    tables.emplace(QStringLiteral("dbo.Person"),
                   TableScramble{std::make_shared<const TableScramble::ColumnMap>(std::move(columns))});
    ScrambleOptions options;
    options.Tables = std::make_shared<const ScrambleOptions::TableMap>(std::move(tables));
    options.Seed = 42;
    options.Locale = QStringLiteral("de");
    options.BatchSize = 1000;
    options.FireTriggers = true;
    // The flag after the sign-in is the trust in the server certificate, and the last member is
    // the user name.
    return SavedScramble(SqlTarget{QStringLiteral("sql01"), QStringLiteral("Shop"), SqlSignIn::SqlLogin, true,
                                   QStringLiteral("app")},
                         options);
}

// Covers the whole round trip: three saves build up the file, the bytes are compared, then a
// second store reads them and its contents are turned into text again. A change to the format on
// the writing side alone or the reading side alone fails here.
TEST(ScrambleStore, WritesTheGoldenFileByteForByteAndReadsItBackTheSame) {
    QTemporaryDir dir;
    // The Tarvelin folder does not exist yet, so the first save has to create it.
    const QString path = dir.filePath(QStringLiteral("Tarvelin/obscuron-desktop.json"));
    ScrambleStore store(path);
    // Shop is saved before Archive although it stands second in the file, which shows that the
    // order comes from sorting and not from the order of saving.
    store.Save(Shop());
    store.Save(SavedScramble(Target(QStringLiteral("x.database.windows.net"), QStringLiteral("Archive"))));
    store.SaveScrambleDefaults(ScrambleDefaults{true, false});
    EXPECT_EQ(ReadAll(path), Crlf(Golden).toUtf8());

    // A new store on the same path has nothing but the file to go by, so these checks do not see
    // what the first store held in memory.
    ScrambleStore again(path);
    EXPECT_EQ(Names(again), QStringList({QStringLiteral("Archive@x.database.windows.net"), QStringLiteral("Shop@sql01")}));
    EXPECT_EQ(again.Defaults(), (ScrambleDefaults{true, false}));
    EXPECT_FALSE(again.LoadProblem());
    EXPECT_EQ(ScrambleStoreJsonContext::Write(ScrambleList{again.Scrambles().Items(), again.Defaults()}), Crlf(Golden));
    EXPECT_EQ(again.Scrambles()[1].Target, Shop().Target);
}

// One row of the reading table: what is on disk before the load and what the store must show after
// it.
struct FileCase {
    const char* Name;
    // No value and an empty array are different cases. A missing file is a normal first start,
    // while a file of zero bytes counts as damage.
    std::optional<QByteArray> File;  // none: no file
    QStringList Expected;            // database@server in list order
    ScrambleDefaults Defaults;
    bool Damaged;  // a copy was kept and the user is told
};

TEST(ScrambleStore, ReadsEachKindOfFileAsTheRulesSay) {
    // Builds one entry and puts the third argument inside its options object. For "s", "d" and
    // "seed":"42" it gives {"target":{"server":"s","database":"d"}, "options":{"seed":"42"}}. The
    // arguments go in unescaped, so they must already be valid inside JSON.
    const auto entry = [](const char* server, const char* database, const char* more = "") {
        return QByteArray(R"({"target":{"server":")") + server + R"(","database":")" + database + R"("}, "options":{)" +
               more + "}}";
    };
    // Content that cannot be read as its type is damage, even when it costs a single entry. An
    // entry with a blank or missing target is dropped without being damage. Empty braces for the
    // choices mean the defaults, back-up off and read-after on, but a "scramble" object that lacks
    // readAfter reads it as false, hence {true, false} in the "only backUp" row. In the order row,
    // b and B compare as equal, so the servers decide and a comes before x.
    const FileCase cases[] = {
        {"no file", std::nullopt, {}, {}, false},
        {"empty object", QByteArray("{}"), {}, {}, false},
        {"JSON null", QByteArray("null"), {}, {}, false},
        {"byte-order mark", QByteArray("\xEF\xBB\xBF{\"scrambles\":[") + entry("s", "d") + "]}", {"d@s"}, {}, false},
        {"empty array", QByteArray("[]"), {}, {}, true},
        {"unclosed object", QByteArray("{\"scrambles\":["), {}, {}, true},
        {"not JSON", QByteArray("hello"), {}, {}, true},
        {"empty file", QByteArray(""), {}, {}, true},
        {"comment", QByteArray("{/* c */}"), {}, {}, true},
        {"trailing comma", QByteArray("{\"scrambles\":[],}"), {}, {}, true},
        {"only backUp", QByteArray(R"({"scramble":{"backUp":true}})"), {}, {true, false}, false},
        {"scramble null", QByteArray(R"({"scramble":null})"), {}, {}, false},
        {"names are case-sensitive", QByteArray(R"({"Scrambles":[{"target":{"server":"s","database":"d"}}]})"), {}, {}, false},
        {"unknown members", QByteArray(R"({"x":1,"scrambles":[{"y":[],"target":{"server":"s","database":"d","z":{}}}]})"), {"d@s"}, {}, false},
        {"blank server dropped", QByteArray("{\"scrambles\":[") + entry(" \\t", "d") + "," + entry("s", "e") + "]}", {"e@s"}, {}, false},
        {"missing target dropped", QByteArray(R"({"scrambles":[{"options":{}}, null]})"), {}, {}, false},
        {"the order is database, then server", QByteArray("{\"scrambles\":[") + entry("x", "b") + "," + entry("a", "B") + "," + entry("z", "a") + "]}", {"a@z", "B@a", "b@x"}, {}, false},
        {"a quoted seed loses its entry only",
         QByteArray("{\"scrambles\":[") + entry("s", "d", R"("seed":"42")") + "," + entry("s", "e") +
             R"(],"scramble":{"backUp":true,"readAfter":true}})",
         {"e@s"},
         {true, true},
         true},
        {"a fraction is no whole number", QByteArray("{\"scrambles\":[") + entry("s", "d", R"("batchSize":1.5)") + "]}", {}, {}, true},
        {"an unknown rule loses its entry",
         QByteArray("{\"scrambles\":[") + entry("s", "d", R"("tables":{"t":{"columns":{"c":{"rule":"Blur"}}}})") + "]}",
         {},
         {},
         true},
        {"wrong kind of window choices", QByteArray(R"({"scramble":{"backUp":"yes"}})"), {}, {}, true},
        {"scrambles not an array", QByteArray(R"({"scrambles":{}})"), {}, {}, true},
    };
    // Every case gets its own folder, since a .damaged copy left by one case would change the file
    // count of the next.
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
        if (c.File) WriteAll(path, *c.File);
        ScrambleStore store(path);
        EXPECT_EQ(Names(store), c.Expected);
        EXPECT_EQ(store.Defaults(), c.Defaults);
        // The copy and the message come together: one without the other would either hide the
        // damage from the user or point to a file that is not there.
        EXPECT_EQ(QFile::exists(path + QStringLiteral(".damaged")), c.Damaged);
        EXPECT_EQ(store.LoadProblem().has_value(), c.Damaged);
        // Loading writes nothing.
        EXPECT_EQ(ReadAll(path), c.File.value_or(QByteArray()));
        // One file if the case had one, and one more for the copy: "no file" gives 0, "empty
        // object" 1 and "empty array" 2. A temporary file left behind would raise the count.
        EXPECT_EQ(Files(dir.path()).size(), (c.File ? 1 : 0) + (c.Damaged ? 1 : 0));
    }
}

// Files may hold an enumeration as a name in any case or as a number. The numbers are thereby part
// of the file format: here 2 must stay SqlLogin and 4 must stay Null, or existing files would
// change their meaning.
TEST(ScrambleStore, EnumerationsReadInAnyCaseOrByNumberAndAreWrittenByName) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    WriteAll(path, R"({"scrambles":[
        {"target":{"server":"s","database":"a","signIn":"sqllogin","userName":"u"},
         "options":{"tables":{"dbo.T":{"columns":{"C":{"rule":"fake"},"D":{"rule":4}}}}}},
        {"target":{"server":"s","database":"b","signIn":2}}]})");
    ScrambleStore store(path);
    // An ASSERT, since the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(store.Scrambles().size(), 2u);
    EXPECT_EQ(store.Scrambles()[0].Target.SignIn, SqlSignIn::SqlLogin);
    EXPECT_EQ(store.Scrambles()[1].Target.SignIn, SqlSignIn::SqlLogin);
    const auto& columns = *store.Scrambles()[0].Options.Tables->at(QStringLiteral("dbo.T")).Columns;
    EXPECT_EQ(columns.at(QStringLiteral("C")).Rule, ScrambleRule::Fake);
    EXPECT_EQ(columns.at(QStringLiteral("D")).Rule, ScrambleRule::Null);

    // Saving the unchanged choices writes the whole file again, entries included, which is the way
    // to see how the values just read are written.
    store.SaveScrambleDefaults(store.Defaults());
    const QString text = QString::fromUtf8(ReadAll(path));
    EXPECT_TRUE(text.contains(QStringLiteral("\"signIn\": \"SqlLogin\""))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\"rule\": \"Fake\"")));
    EXPECT_TRUE(text.contains(QStringLiteral("\"rule\": \"Null\"")));
    EXPECT_FALSE(text.contains(QStringLiteral("\"signIn\": 2")));
}

// The first entry has an empty locale and a batch size of 0, the second has no options at all.
// Both must end with the same cleaned values, so code that uses an entry need not check for blanks
// or zero.
TEST(ScrambleStore, MissingMembersTakeEmptyValuesThatCleaningTurnsIntoDefaults) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    WriteAll(path, R"({"scrambles":[{"target":{"server":"s","database":"d"},"options":{"locale":"","batchSize":0}},
                                    {"target":{"server":"s","database":"e"}}]})");
    ScrambleStore store(path);
    ASSERT_EQ(store.Scrambles().size(), 2u);
    for (const SavedScramble& saved : store.Scrambles()) {
        EXPECT_EQ(saved.Options.Locale, QStringLiteral("en"));
        EXPECT_EQ(saved.Options.BatchSize, 5000);
        EXPECT_TRUE(saved.Options.Tables->empty());
        EXPECT_EQ(saved.Target.SignIn, SqlSignIn::Entra);
    }
    store.SaveScrambleDefaults(store.Defaults());
    // One empty tables object for each of the two entries: a missing map is written as {} and
    // neither left out nor written as null.
    EXPECT_EQ(QString::fromUtf8(ReadAll(path)).count(QStringLiteral("\"tables\": {}")), 2);
}

// The loaded maps must compare keys without regard to case, as the lookups here use other
// spellings than the file. A map rebuilt with the default comparison would miss "DBO.PERSON".
TEST(ScrambleStore, TablesAndColumnsAreFoundInAnyLetterCase) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    WriteAll(path, R"({"scrambles":[{"target":{"server":"s","database":"d"},
        "options":{"tables":{"dbo.Person":{"columns":{"Email":{"rule":"Fake"}}},"dbo.Skip":null}}}]})");
    ScrambleStore store(path);
    const auto& tables = *store.Scrambles()[0].Options.Tables;
    ASSERT_TRUE(tables.contains(QStringLiteral("DBO.PERSON")));
    EXPECT_TRUE(tables.at(QStringLiteral("dbo.person")).Columns->contains(QStringLiteral("eMAIL")));
    // A table whose value is null is dropped on loading, so a lookup does not find a table without
    // settings behind it.
    EXPECT_FALSE(tables.contains(QStringLiteral("dbo.Skip")));
}

// Server and database together identify an entry, compared trimmed and in any case, and the
// sign-in does not count. Saving " Sql01" with "SHOP " therefore removes both SQL01 entries and
// adds one, so three entries become two.
TEST(ScrambleStore, SavingTheSameDatabaseReplacesEveryEntryForItWhateverTheSignIn) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    WriteAll(path, R"({"scrambles":[{"target":{"server":"SQL01","database":"Shop"}},
                                    {"target":{"server":"sql01 ","database":" shop"}},
                                    {"target":{"server":"sql02","database":"Shop"}}]})");
    ScrambleStore store(path);
    EXPECT_EQ(store.Scrambles().size(), 3u);  // loaded as they are, not merged
    SavedScramble replacement(SqlTarget{QStringLiteral(" Sql01"), QStringLiteral("SHOP "), SqlSignIn::SqlLogin, true,
                                        QStringLiteral("me")});
    store.Save(replacement);
    // Sorting does not trim: "SHOP " comes after "Shop".
    EXPECT_EQ(Names(store), QStringList({QStringLiteral("Shop@sql02"), QStringLiteral("SHOP @ Sql01")}));
    // The new entry is kept exactly as given, blanks and sign-in included. Trimming is for
    // matching and does not change what is stored.
    EXPECT_EQ(store.Scrambles()[1], replacement);

    // Removing matches in the same way as saving, so a target in other letter case, with default
    // options, is enough to find the entry.
    store.Remove(SavedScramble(Target(QStringLiteral("SQL02"), QStringLiteral("shop"))));
    EXPECT_EQ(Names(store), QStringList({QStringLiteral("SHOP @ Sql01")}));
    // Read by a new store, which proves that the removal reached the disk.
    EXPECT_EQ(ScrambleStore(path).Scrambles().size(), 1u);
}

// Opening the store must leave no trace, not even the folder, until something is changed. The
// first save then creates both.
TEST(ScrambleStore, NothingIsWrittenUntilTheFirstChange) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tarvelin/obscuron-desktop.json"));
    ScrambleStore store(path);
    EXPECT_TRUE(store.Scrambles().empty());
    EXPECT_EQ(store.Defaults(), ScrambleDefaults{});
    EXPECT_FALSE(QFile::exists(path));
    store.Save(SavedScramble(Target(QStringLiteral("s"), QStringLiteral("d"))));
    EXPECT_TRUE(QFile::exists(path));
}

// The two kinds of save behave differently on failure. A failed Save leaves the list as it was, so
// memory and disk still agree, while a failed SaveScrambleDefaults throws but keeps the new
// choices in memory.
TEST(ScrambleStore, AWriteIntoAReadOnlyFolderFailsAndKeepsTheList) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    ScrambleStore store(path);
    // Saved while the folder can still be written to, so there is a list and a file that the
    // failed writes could harm.
    store.Save(SavedScramble(Target(QStringLiteral("s"), QStringLiteral("a"))));
    const QByteArray before = ReadAll(path);
    {
        Testing::ReadOnlyFolder readOnly(dir.path());
        // GTEST_SKIP returns from the whole test, so the checks after this block do not run
        // either.
        if (!readOnly.Active()) GTEST_SKIP() << "the folder cannot be made read-only here";
        EXPECT_THROW(store.Save(SavedScramble(Target(QStringLiteral("s"), QStringLiteral("b")))), IoError);
        EXPECT_THROW(store.SaveScrambleDefaults(ScrambleDefaults{true, true}), IoError);
    }
    EXPECT_EQ(Names(store), QStringList({QStringLiteral("a@s")}));
    // The choices stay in effect for the rest of the run although they were not written.
    EXPECT_EQ(store.Defaults(), (ScrambleDefaults{true, true}));
    // Byte for byte the same, so a failed write must not truncate or partly overwrite the existing
    // file.
    EXPECT_EQ(ReadAll(path), before);
}

// A damaged list is never lost silently: the original is copied aside under a name no later
// damage reuses, the user is told where, and every entry that reads is kept.
TEST(ScrambleStore, DamageKeepsWhatReadsAndNeverOverwritesAnEarlierCopy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    // Entry b has its seed as a quoted string, which does not read as a number. It stands between
    // two good entries to show that reading goes on after it.
    const QByteArray first = R"({"scrambles":[{"target":{"server":"s","database":"a"}},
        {"target":{"server":"s","database":"b"},"options":{"seed":"7"}},
        {"target":{"server":"s","database":"c"}}]})";
    WriteAll(path, first);
    {
        ScrambleStore store(path);
        EXPECT_EQ(Names(store), QStringList({QStringLiteral("a@s"), QStringLiteral("c@s")}));
        ASSERT_TRUE(store.LoadProblem());
        EXPECT_EQ(*store.LoadProblem(), QStringLiteral("Part of the list of saved scrambles could not be read and was "
                                                       "left out. The file as it was is kept as ") +
                                            QDir::toNativeSeparators(path) + QStringLiteral(".damaged."));
        // This save overwrites the damaged file with a, c and d. From here on entry b exists in
        // the .damaged copy alone, which is why the copy has to be made on loading, before any
        // save.
        store.Save(SavedScramble(Target(QStringLiteral("s"), QStringLiteral("d"))));
    }
    EXPECT_EQ(ReadAll(path + QStringLiteral(".damaged")), first);
    EXPECT_EQ(Names(ScrambleStore(path)),
              QStringList({QStringLiteral("a@s"), QStringLiteral("c@s"), QStringLiteral("d@s")}));

    // The same damage seen twice gives one copy; a new damage a second one.
    WriteAll(path, "{broken");
    // The name .damaged is taken by other bytes, so the copy gets the next number. The second and
    // third stores find a copy with the same bytes and name it again, so opening the program
    // repeatedly does not pile up copies.
    EXPECT_TRUE(ScrambleStore(path).LoadProblem()->endsWith(QStringLiteral(".damaged-2.")));
    EXPECT_TRUE(ScrambleStore(path).LoadProblem()->endsWith(QStringLiteral(".damaged-2.")));
    // When nothing could be read the message says that the list starts empty, unlike the one above
    // for a partly read list.
    EXPECT_EQ(*ScrambleStore(path).LoadProblem(),
              QStringLiteral("The list of saved scrambles could not be read, so it starts empty. The file as it was is "
                             "kept as ") +
                  QDir::toNativeSeparators(path) + QStringLiteral(".damaged-2."));
    EXPECT_EQ(ReadAll(path + QStringLiteral(".damaged")), first);
    EXPECT_EQ(ReadAll(path + QStringLiteral(".damaged-2")), QByteArray("{broken"));
    // The list itself, .damaged and .damaged-2.
    EXPECT_EQ(Files(dir.path()).size(), 3);
}

// Content that does not parse is copied aside and the store goes on, but a file whose content
// cannot be fetched at all must throw. Starting empty instead would let the next save replace a
// list that nobody has seen.
TEST(ScrambleStore, AFileThatCannotBeReadFailsTheConstruction) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("obscuron-desktop.json"));
    ASSERT_TRUE(QDir().mkpath(path));  // a folder where the file should be
    EXPECT_THROW(ScrambleStore store(path), IoError);
}

// Unset values print as nothing, which is why two blanks follow "UserName =" and a comma follows
// "Seed = " directly. Tables appear as a type name with their count, and Name repeats the
// database.
TEST(SavedScramble, TextFormNamesTargetOptionsAndName) {
    const SavedScramble saved(Target(QStringLiteral("s"), QStringLiteral("Shop")));
    EXPECT_EQ(saved.ToString(),
              QStringLiteral("SavedScramble { Target = SqlTarget { Server = s, Database = Shop, SignIn = Entra, "
                             "TrustServerCertificate = False, UserName =  }, Options = ScrambleOptions { Tables = "
                             "TableScramble[0], Seed = , Locale = en, BatchSize = 5000, FireTriggers = False }, Name = Shop }"));
    EXPECT_EQ(ScrambleDefaults{}.ToString(), QStringLiteral("ScrambleDefaults { BackUp = False, ReadAfter = True }"));
}

// A target is whole when it is present and neither name is blank. The no-break space counts as
// blank too, so a name made of it does not pass.
TEST(ScrambleStore, WholeWantsAServerAndADatabase) {
    EXPECT_FALSE(ScrambleStore::Whole(std::nullopt));
    EXPECT_FALSE(ScrambleStore::Whole(Target(QString(), QStringLiteral("d"))));
    EXPECT_FALSE(ScrambleStore::Whole(Target(QStringLiteral("s"), QStringLiteral(" \u00A0"))));
    EXPECT_TRUE(ScrambleStore::Whole(Target(QStringLiteral("s"), QStringLiteral("d"))));
}

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Services
