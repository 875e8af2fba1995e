/*
 * Checks how project JSON is read, written, saved and loaded, and that a bad project is refused
 * with an exact message. Text goes through Parse, either to a project whose fields are compared or
 * to an exception whose reason and place are. In the other direction, FullOptions and
 * SqlLoginTarget supply one set of choices that is compared as exact text and then taken through a
 * save and a load. The tests that touch the disk share a fixture with a temporary folder; after a
 * save that fails they check that the old contents still stand and that no extra file was left. A
 * few of them change state of the whole process, such as the file size limit or the current
 * folder, and put it back before they check results.
 */
#include "scrambler/ObscuronProject.h"
#include "scrambler/ObscuronProjectJsonContext.h"

#include "common/FailingFileCalls.h"
#include "common/ReaderCharacters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <stop_token>

namespace Tarvelin::Obscuron {
namespace {

// Only a label for the tests that call Parse, which gets its text as an argument. It comes back in
// the exception messages and in the project's Path, so no file has to exist there.
const QString FilePath = QStringLiteral("/projects/shop.obscuron.json");

// Returns the exception by value so that a test can look at it after the handler has ended. Other
// exception types are not caught here and fail the calling test through the framework.
ObscuronProjectException ParseFailure(const QString& text) {
    try {
        ObscuronProject::Parse(text, FilePath);
    } catch (const ObscuronProjectException& e) {
        return e;
    }
    // ADD_FAILURE is used because the fatal ASSERT macros need a function that returns void. The
    // test goes on with an exception whose reason is empty, so its comparison with the expected
    // reason fails as well.
    ADD_FAILURE() << "no failure for: " << text.toStdString();
    return ObscuronProjectException(FilePath, QString());
}

QString WithTarget(const QString& rest) {
    return QStringLiteral("{ \"target\": { \"server\": \"db1\", \"database\": \"Shop\" }") + rest + QStringLiteral(" }");
}

// Name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. Line and Column are either both set or both empty: faults in the JSON text have a
// place, while values that parse but are not acceptable have none.
struct RefusalCase {
    const char* Name;
    QString Text;
    QString Reason;
    std::optional<int> Line;
    std::optional<int> Column;
};

class ObscuronProjectRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ObscuronProjectRefusal, NamesTheFileTheReasonAndThePlace) {
    const RefusalCase& c = GetParam();
    const ObscuronProjectException e = ParseFailure(c.Text);
    EXPECT_EQ(e.Reason(), c.Reason);
    EXPECT_EQ(e.Line(), c.Line);
    EXPECT_EQ(e.Column(), c.Column);
    const QString place = c.Line ? QStringLiteral(" line %1, column %2").arg(*c.Line).arg(*c.Column) : QString();
    EXPECT_EQ(e.Message(), FilePath + place + QStringLiteral(": ") + c.Reason);
}

// Shared by the cases where the target is absent or null, or where the whole document is null. A
// target that is present but lacks a server or a database gets a different reason.
const QString NoTarget =
    QStringLiteral("give the \"target\": the database to scramble, with its \"server\" and \"database\".");
// Starts with a blank because it is appended to the name of the table and column. A rule that is
// missing and a rule with an unknown word end in this same text.
const QString BadRule = QStringLiteral(" must be keep, fake, shuffle, mask, null, fixed, noise or dateShift.");

// Lines and columns count from 1, and columns count UTF-8 bytes: in ColumnCountsUtf8Bytes the x is
// the 54th character, but é and É take two bytes each, so the column is 56. A value of the wrong
// type is reported where it starts, so the quoted seed is at column 62, its opening quote. In
// UnknownRuleWord the table name is trimmed in the message but the column name keeps its blanks,
// which leaves two blanks before "must".
INSTANTIATE_TEST_SUITE_P(
    Reader, ObscuronProjectRefusal,
    ::testing::Values(
        RefusalCase{"EmptyObject", QStringLiteral("{}"), NoTarget, {}, {}},
        RefusalCase{"JsonNull", QStringLiteral("null"), NoTarget, {}, {}},
        RefusalCase{"NullTarget", QStringLiteral("{\"target\": null}"), NoTarget, {}, {}},
        RefusalCase{"ThreeBlankLines", QStringLiteral("\n  \n\t\n"),
                    QStringLiteral("the file is empty. A project file is JSON that starts with {."), 1, 1},
        RefusalCase{"NotJsonAtTheFirstByte", QStringLiteral("hello\nworld"),
                    QStringLiteral("a project file is JSON that starts with {, but this one starts with \"hello\"."), 1, 1},
        RefusalCase{"NotJsonAfterOneBlank", QStringLiteral(" hello"),
                    QStringLiteral("not valid project JSON at the start of the file."), 1, 2},
        RefusalCase{"LongFirstLineCutAt40", QString(60, QLatin1Char('x')),
                    QStringLiteral("a project file is JSON that starts with {, but this one starts with \"") +
                        QString(40, QLatin1Char('x')) + QStringLiteral("\"."),
                    1, 1},
        RefusalCase{"SyntaxErrorInsideTarget",
                    QStringLiteral("{\n  \"target\": {\n    \"server\": ,\n  }\n}"),
                    QStringLiteral("not valid project JSON at $.target.server."), 3, 15},
        RefusalCase{"ColumnCountsUtf8Bytes",
                    QStringLiteral("{\"tables\": {\"dbo.Pérson\": {\"columns\": {\"É\": {\"rule\": x}}}}}"),
                    QStringLiteral("not valid project JSON at $.tables['dbo.Pérson'].columns.É.rule."), 1, 56},
        RefusalCase{"NumberInQuotes", WithTarget(QStringLiteral(", \"seed\": \"12\"")),
                    QStringLiteral("not valid project JSON at $.seed."), 1, 62},
        RefusalCase{"NumberWithFraction", WithTarget(QStringLiteral(",\n\"batchSize\": 10.5")),
                    QStringLiteral("not valid project JSON at $.batchSize."), 2, 14},
        RefusalCase{"NumberOutOfRange", WithTarget(QStringLiteral(",\n\"seed\": 2147483648")),
                    QStringLiteral("not valid project JSON at $.seed."), 2, 9},
        RefusalCase{"FlagAsText", WithTarget(QStringLiteral(",\n\"fireTriggers\": \"true\"")),
                    QStringLiteral("not valid project JSON at $.fireTriggers."), 2, 17},
        RefusalCase{"TrailingText", WithTarget(QStringLiteral("")) + QStringLiteral("\nx"),
                    QStringLiteral("not valid project JSON at $."), 2, 1},
        RefusalCase{"BlankServer", QStringLiteral("{\"target\": {\"server\": \"  \", \"database\": \"Shop\"}}"), QStringLiteral("the target needs a \"server\" and a \"database\"."), {}, {}},
        RefusalCase{"NoDatabase", QStringLiteral("{\"target\": {\"server\": \"db1\"}}"), QStringLiteral("the target needs a \"server\" and a \"database\"."), {}, {}},
        RefusalCase{"UnknownSignIn",
                    QStringLiteral("{\"target\": {\"server\": \"db1\", \"database\": \"Shop\", \"signIn\": \"kerberos\"}}"),
                    QStringLiteral("signIn for the target must be entra, windows or sql."),
                    {},
                    {}},
        RefusalCase{"SqlWithoutUser",
                    QStringLiteral("{\"target\": {\"server\": \"db1\", \"database\": \"Shop\", \"signIn\": \"sql\", "
                                   "\"user\": \" \"}}"),
                    QStringLiteral("the target signs in with sql, so it needs a \"user\". The password is never kept in "
                                   "a project file."),
                    {},
                    {}},
        RefusalCase{"UnknownLocale", WithTarget(QStringLiteral(", \"locale\": \" xx_YY \"")), QStringLiteral("there is no language called xx_YY. Use one such as en, en_GB, de or fr."), {}, {}},
        RefusalCase{"LocaleInOtherCapitals", WithTarget(QStringLiteral(", \"locale\": \"EN\"")), QStringLiteral("there is no language called EN. Use one such as en, en_GB, de or fr."), {}, {}},
        RefusalCase{"ZeroBatchSize", WithTarget(QStringLiteral(", \"batchSize\": 0")), QStringLiteral("the batchSize, the rows changed at a time, must be 1 or more."), {}, {}},
        RefusalCase{"UnknownRuleWord",
                    WithTarget(QStringLiteral(", \"tables\": {\" dbo.Person \": {\"columns\": {\" Email \": "
                                              "{\"rule\": \"scramble\"}}}}")),
                    QStringLiteral("the rule for dbo.Person. Email ") + BadRule,
                    {},
                    {}},
        RefusalCase{"MissingRule",
                    WithTarget(QStringLiteral(", \"tables\": {\"dbo.Person\": {\"columns\": {\"Email\": {}}}}")),
                    QStringLiteral("the rule for dbo.Person.Email") + BadRule,
                    {},
                    {}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.Name); });

// LongFirstLineCutAt40 covers the plain cut after 40 characters. Here a character that would
// straddle that limit follows the x's, and it must be left out whole, so that the quote ends with
// the last x.
TEST(ObscuronProjectReader, AQuotedFirstLineIsCutBeforeACharacterItsLimitWouldSplit) {
    for (const Testing::CutAcross& cut : Testing::CutsAcross(40)) {
        const QString head(cut.Kept, u'x');
        EXPECT_EQ(ParseFailure(head + cut.Character + QStringLiteral("more")).Reason(),
                  QStringLiteral("a project file is JSON that starts with {, but this one starts with \"") + head + QStringLiteral("\"."))
            << cut.Name;
    }
}

// Member names and the words for signIn and rule are matched without regard to capitals, and
// blanks around values are trimmed. Members that are not known, such as password and extra, are
// passed over whatever they hold.
TEST(ObscuronProjectReader, TakesCapitalsCommentsAndTrailingCommas) {
    const QString text = QStringLiteral(
        "// kept for the test copy\n"
        "{\n"
        "  \"Target\": { \"SERVER\": \" db1 \", \"Database\": \"Shop \", \"SignIn\": \" SQL \", \"User\": \" bob \",\n"
        "              \"TrustServerCertificate\": true, },\n"
        "  /* a block\n comment */\n"
        "  \"Seed\": 0, \"Locale\": \" de \", \"BatchSize\": 250, \"FireTriggers\": true,\n"
        "  \"password\": \"never read\", \"extra\": [1, {\"a\": null}],\n"
        "  \"Tables\": {\n"
        "    \"dbo.Person\": { \"Columns\": { \"Email\": { \"Rule\": \"FAKE\", \"Generator\": \" email \" },\n"
        "                                 \"Born\": { \"rule\": \"Date-Shift\", \"days\": 30 },\n"
        "                                 \"Joined\": { \"rule\": \"DATESHIFT\" },\n"
        "                                 \"Notes\": { \"rule\": \"fixed\", \"value\": \"\" },\n"
        "                                 \"Gone\": null, \"  \": { \"rule\": \"bad\" }, }, },\n"
        "  },\n"
        "}\n");
    const ObscuronProject project = ObscuronProject::Parse(text, FilePath);
    EXPECT_EQ(project.Path, FilePath);
    EXPECT_EQ(project.Target.Server, QStringLiteral("db1"));
    EXPECT_EQ(project.Target.Database, QStringLiteral("Shop"));
    EXPECT_EQ(project.Target.SignIn, Sql::SqlSignIn::SqlLogin);
    EXPECT_EQ(project.Target.UserName, QStringLiteral("bob"));
    EXPECT_TRUE(project.Target.TrustServerCertificate);
    // A seed of 0 is a chosen seed and must stay apart from no seed at all, which reads as
    // nullopt.
    EXPECT_EQ(project.Options.Seed, 0);
    EXPECT_EQ(project.Options.Locale, QStringLiteral("de"));
    EXPECT_EQ(project.Options.BatchSize, 250);
    EXPECT_TRUE(project.Options.FireTriggers);
    ASSERT_EQ(project.Options.Tables->size(), 1u);
    // The lookup uses other capitals than the file's "dbo.Person", so it works only while the map
    // compares names without regard to case.
    const auto& columns = *project.Options.Tables->at(QStringLiteral("DBO.PERSON")).Columns;
    // Six columns are listed but four remain: the one set to null and the one with a blank name
    // are dropped. The blank one has a rule that does not exist, so it must be skipped before its
    // rule is checked.
    ASSERT_EQ(columns.size(), 4u);
    // Comparing the whole ColumnScramble also proves that the settings the file does not give for
    // this column stay at their defaults.
    EXPECT_EQ(columns.at(QStringLiteral("email")), (ColumnScramble{ScrambleRule::Fake, QStringLiteral("email")}));
    // The file spells this rule "Date-Shift" and the next one "DATESHIFT"; both must give the same
    // rule.
    EXPECT_EQ(columns.at(QStringLiteral("Born")), (ColumnScramble{.Rule = ScrambleRule::DateShift, .Days = 30}));
    EXPECT_EQ(columns.at(QStringLiteral("Joined")).Rule, ScrambleRule::DateShift);
    // An empty fixed value is a real value and must be kept. QString() stands for it here because
    // Qt treats a null string and an empty one as equal.
    EXPECT_EQ(columns.at(QStringLiteral("Notes")), (ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QString()}));
}

// A member set to null behaves like one that is absent, and a locale of blanks falls back to en
// instead of being refused as an unknown language.
TEST(ObscuronProjectReader, AppliesTheDefaultsOfAbsentAndNullMembers) {
    const ObscuronProject project = ObscuronProject::Parse(
        QStringLiteral("{\"target\": {\"server\": \"db1\", \"database\": \"Shop\", \"signIn\": null, \"user\": \"x\"},"
                       " \"seed\": null, \"locale\": \"  \", \"batchSize\": null, \"fireTriggers\": null, \"tables\": null}"),
        FilePath);
    EXPECT_EQ(project.Target.SignIn, Sql::SqlSignIn::Entra);
    // The file does give a user, but it is dropped because the sign-in falls back to Entra; only
    // the sql sign-in keeps one.
    EXPECT_EQ(project.Target.UserName, std::nullopt);
    EXPECT_FALSE(project.Target.TrustServerCertificate);
    EXPECT_EQ(project.Options.Seed, std::nullopt);
    EXPECT_EQ(project.Options.Locale, QStringLiteral("en"));
    EXPECT_EQ(project.Options.BatchSize, 5000);
    EXPECT_FALSE(project.Options.FireTriggers);
    EXPECT_TRUE(project.Options.Tables->empty());
}

TEST(ObscuronProjectReader, WindowsSignInDropsTheUser) {
    const ObscuronProject project = ObscuronProject::Parse(
        QStringLiteral("{\"target\": {\"server\": \"db1\", \"database\": \"Shop\", \"signIn\": \"Windows\", \"user\": \"bob\"}}"),
        FilePath);
    EXPECT_EQ(project.Target.SignIn, Sql::SqlSignIn::Windows);
    EXPECT_EQ(project.Target.UserName, std::nullopt);
}

// When names are the same apart from capitals and outer blanks, the last one in the file wins, and
// its spelling is the one kept.
TEST(ObscuronProjectReader, FoldsNamesThatDifferOnlyInCaseAndSkipsBlankOnes) {
    const ObscuronProject project = ObscuronProject::Parse(
        WithTarget(QStringLiteral(", \"tables\": {\"dbo.person\": {\"columns\": {\"A\": {\"rule\": \"null\"}}},"
                                  " \"  \": {\"columns\": {\"B\": {\"rule\": \"bad\"}}},"
                                  " \"dbo.Orders\": null,"
                                  " \"DBO.PERSON\": {\"columns\": {\"a\": {\"rule\": \"keep\"}, \"A \": {\"rule\": \"mask\"}}}}")),
        FilePath);
    const auto& tables = *project.Options.Tables;
    // Four tables are listed: the two spellings of dbo.Person become one, the blank name is
    // skipped without checking its bad rule, and dbo.Orders stays. A table set to null is kept
    // with no columns, unlike a column set to null, which is dropped.
    ASSERT_EQ(tables.size(), 2u);
    // It comes first although the file lists it second, because the map sorts by name without
    // regard to case and "orders" is before "person".
    EXPECT_EQ(tables.begin()->first, QStringLiteral("dbo.Orders"));
    EXPECT_TRUE(tables.begin()->second.Columns->empty());
    const auto person = tables.find(QStringLiteral("dbo.Person"));
    ASSERT_NE(person, tables.end());
    EXPECT_EQ(person->first, QStringLiteral("DBO.PERSON"));
    ASSERT_EQ(person->second.Columns->size(), 1u);
    // The key was written as "A " and is trimmed before it is compared, so it replaces the "a"
    // before it and the rule goes from keep to mask.
    EXPECT_EQ(person->second.Columns->begin()->first, QStringLiteral("A"));
    EXPECT_EQ(person->second.Columns->begin()->second.Rule, ScrambleRule::Mask);
}

TEST(ObscuronProjectReader, KeepsTheJsonErrorAsTheCause) {
    const ObscuronProjectException e = ParseFailure(QStringLiteral("{\"target\": [}"));
    // This has to be a fatal check, since rethrowing a null exception pointer is undefined
    // behaviour.
    ASSERT_TRUE(e.Inner());
    try {
        std::rethrow_exception(e.Inner());
    } catch (const ObscuronProjectJsonError& json) {
        // The array is read as far as its first element, where a closing brace stands instead of a
        // value, so the path ends in [0].
        EXPECT_EQ(json.Path(), QStringLiteral("$.target[0]"));
    } catch (...) {
        ADD_FAILURE() << "the cause is not the JSON error";
    }
}

// Sets each option to something other than its default, so that the writer has to write them all.
// The names mix capitals and are added out of order, which makes the sorting visible: born, Email,
// Note, Pay, zip. Both the exact text test and the save and load test depend on these values, so a
// change here must be carried into the expected JSON.
ScrambleOptions FullOptions() {
    auto person = std::make_shared<TableScramble::ColumnMap>();
    person->emplace(QStringLiteral("zip"), ColumnScramble{.Rule = ScrambleRule::Mask, .Keep = 2});
    person->emplace(QStringLiteral("Email"), ColumnScramble{.Rule = ScrambleRule::Fake, .Generator = QStringLiteral("email")});
    person->emplace(QStringLiteral("born"), ColumnScramble{.Rule = ScrambleRule::DateShift, .Days = 30});
    // Holds characters that JSON must escape (quotes, a backslash, a line feed, a control
    // character) next to <, &, > and ', which the writer leaves as they are. The \x01 escape ends
    // at the < because that is not a hex digit.
    person->emplace(QStringLiteral("Note"),
                    ColumnScramble{.Rule = ScrambleRule::Fixed, .Value = QStringLiteral("a \"b\" \\ c\n\x01<&>'")});
    person->emplace(QStringLiteral("Pay"), ColumnScramble{.Rule = ScrambleRule::Noise, .Percent = 5});
    auto tables = std::make_shared<ScrambleOptions::TableMap>();
    tables->emplace(QStringLiteral("dbo.b"), TableScramble{});
    tables->emplace(QStringLiteral("dbo.A"), TableScramble{person});
    tables->emplace(QStringLiteral("dbo.Straße"), TableScramble{});
    ScrambleOptions options;
    options.Tables = tables;
    options.Seed = -7;
    options.Locale = QStringLiteral("de");
    options.BatchSize = 250;
    options.FireTriggers = true;
    return options;
}

// The blanks around the server and the user are deliberate: the writer keeps them, and the reader
// trims them when the file is loaded.
Sql::SqlTarget SqlLoginTarget() {
    return Sql::SqlTarget{QStringLiteral(" db1 "), QStringLiteral("Shop"), Sql::SqlSignIn::SqlLogin, true,
                          QStringLiteral(" bob ")};
}

// Pins the layout byte for byte: CRLF line ends with one after the last brace, two blanks per
// level, and names sorted without regard to case. Each rule writes only the settings that were
// given, a table without columns becomes {}, and ß is not escaped.
TEST(ObscuronProjectWriter, WritesTheExactText) {
    const QString expected = QStringLiteral(
        "{\r\n"
        "  \"target\": {\r\n"
        "    \"server\": \" db1 \",\r\n"
        "    \"database\": \"Shop\",\r\n"
        "    \"signIn\": \"sql\",\r\n"
        "    \"user\": \" bob \",\r\n"
        "    \"trustServerCertificate\": true\r\n"
        "  },\r\n"
        "  \"seed\": -7,\r\n"
        "  \"locale\": \"de\",\r\n"
        "  \"batchSize\": 250,\r\n"
        "  \"fireTriggers\": true,\r\n"
        "  \"tables\": {\r\n"
        "    \"dbo.A\": {\r\n"
        "      \"columns\": {\r\n"
        "        \"born\": {\r\n"
        "          \"rule\": \"dateShift\",\r\n"
        "          \"days\": 30\r\n"
        "        },\r\n"
        "        \"Email\": {\r\n"
        "          \"rule\": \"fake\",\r\n"
        "          \"generator\": \"email\"\r\n"
        "        },\r\n"
        "        \"Note\": {\r\n"
        "          \"rule\": \"fixed\",\r\n"
        "          \"value\": \"a \\\"b\\\" \\\\ c\\n\\u0001<&>'\"\r\n"
        "        },\r\n"
        "        \"Pay\": {\r\n"
        "          \"rule\": \"noise\",\r\n"
        "          \"percent\": 5\r\n"
        "        },\r\n"
        "        \"zip\": {\r\n"
        "          \"rule\": \"mask\",\r\n"
        "          \"keep\": 2\r\n"
        "        }\r\n"
        "      }\r\n"
        "    },\r\n"
        "    \"dbo.b\": {},\r\n"
        "    \"dbo.Straße\": {}\r\n"
        "  }\r\n"
        "}\r\n");
    EXPECT_EQ(ObscuronProject::ToJson(SqlLoginTarget(), FullOptions()), expected);
}

// Members at their default are left out, but signIn and tables are written even so. The user is
// not written for a Windows sign-in, in line with the reader, which would drop it.
TEST(ObscuronProjectWriter, LeavesDefaultsOut) {
    const Sql::SqlTarget target{QStringLiteral("db1"), QStringLiteral("Shop"), Sql::SqlSignIn::Windows, false,
                                QStringLiteral("ignored")};
    EXPECT_EQ(ObscuronProject::ToJson(target, ScrambleOptions{}),
              QStringLiteral("{\r\n  \"target\": {\r\n    \"server\": \"db1\",\r\n    \"database\": \"Shop\",\r\n"
                             "    \"signIn\": \"windows\"\r\n  },\r\n  \"tables\": {}\r\n}\r\n"));
}

TEST(ObscuronProjectWriter, NamesEveryRuleWithAWordTheReaderTakes) {
    for (ScrambleRule rule : AllScrambleRules()) {
        const std::optional<QString> word = ObscuronProject::RuleName(rule);
        ASSERT_TRUE(word) << ToString(rule).toStdString();
        // DateShift is the one exception, because its word has a capital inside; lowering its name
        // would give "dateshift".
        EXPECT_EQ(*word, rule == ScrambleRule::DateShift ? QStringLiteral("dateShift") : ToString(rule).toLower());
        // The word goes in as capitals with a blank on each side, for instance " DATESHIFT ", so
        // the reader must trim it and ignore case to find the same rule again.
        const QString text = QStringLiteral(R"({"target":{"server":"s","database":"d"},"tables":{"dbo.T":{"columns":{"C":{"rule":" )") +
                             word->toUpper() + QStringLiteral(R"( "}}}}})");
        const ObscuronProject project = ObscuronProject::Parse(text, FilePath);
        EXPECT_EQ(project.Options.Tables->at(QStringLiteral("dbo.T")).Columns->at(QStringLiteral("C")).Rule, rule) << word->toStdString();
    }
    // The cast makes a value that is not one of the rules. It must give nullopt, not some word
    // that the reader would later take for a rule.
    EXPECT_EQ(ObscuronProject::RuleName(static_cast<ScrambleRule>(42)), std::nullopt);
}

// A final .json in any capitals is replaced, so x.JSON becomes x.obscuron.json, while another
// ending such as .txt is kept and added to. A path that already ends in the whole suffix is
// returned with its capitals unchanged.
TEST(ObscuronProjectSuffix, EndsEveryPathInTheProjectSuffix) {
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("x"), QStringLiteral("x.obscuron.json")},
        {QStringLiteral("x.json"), QStringLiteral("x.obscuron.json")},
        {QStringLiteral("x.JSON"), QStringLiteral("x.obscuron.json")},
        {QStringLiteral("x.OBSCURON.json"), QStringLiteral("x.OBSCURON.json")},
        {QStringLiteral("x.txt"), QStringLiteral("x.txt.obscuron.json")},
        {QStringLiteral("/a/b.obscuron.json"), QStringLiteral("/a/b.obscuron.json")},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(ObscuronProject::WithSuffix(path), expected) << path.toStdString();
}

// The framework builds a new fixture object for each test, so every test starts with its own empty
// folder, which QTemporaryDir removes again at the end.
class ObscuronProjectFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString PathOf(const QString& name) const { return dir.filePath(name); }

    // Gives empty bytes when the file cannot be opened, so a missing file and an empty one look
    // alike. The tests compare with contents that are not empty, which makes either one fail.
    static QByteArray ReadBytes(const QString& path) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll();
    }

    // Opening with WriteOnly cuts an existing file to nothing first, and the QFile closes on
    // return, so the bytes are in place before the next step. A failed ASSERT leaves only this
    // helper, not the test that called it.
    static void WriteBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Hidden files are included so that a leftover temporary file with a leading dot would be
    // seen. Folders are not listed.
    QStringList Entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
};

TEST_F(ObscuronProjectFiles, SavingThenLoadingGivesTheSameChoices) {
    const QString path = PathOf(QStringLiteral("shop.obscuron.json"));
    const ScrambleOptions options = FullOptions();
    EXPECT_EQ(ObscuronProject::SaveAsync(path, SqlLoginTarget(), options), path);

    const QByteArray bytes = ReadBytes(path);
    // The file must start with the JSON itself, without a UTF-8 byte order mark.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("}\r\n"));
    EXPECT_EQ(bytes, ObscuronProject::ToJson(SqlLoginTarget(), options).toUtf8());

    const ObscuronProject loaded = ObscuronProject::LoadAsync(path);
    EXPECT_EQ(loaded.Path, path);
    // The server and user were saved with blanks around them, so the loaded target equals the
    // trimmed one and not the one passed to the save.
    EXPECT_EQ(loaded.Target, (Sql::SqlTarget{QStringLiteral("db1"), QStringLiteral("Shop"), Sql::SqlSignIn::SqlLogin, true,
                                             QStringLiteral("bob")}));
    // The maps are new objects: compare them entry by entry, and the rest through a copy that
    // shares the loaded map.
    ScrambleOptions expected = options;
    expected.Tables = loaded.Options.Tables;
    EXPECT_EQ(loaded.Options, expected);
    ASSERT_EQ(loaded.Options.Tables->size(), options.Tables->size());
    for (const auto& [name, table] : *options.Tables) {
        const auto found = loaded.Options.Tables->find(name);
        ASSERT_NE(found, loaded.Options.Tables->end()) << name.toStdString();
        // find ignores capitals, so the spelling of the stored name needs a check of its own.
        EXPECT_EQ(found->first, name);
        ASSERT_EQ(found->second.Columns->size(), table.Columns->size());
        for (const auto& [column, choice] : *table.Columns) EXPECT_EQ(found->second.Columns->at(column), choice);
    }
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("shop.obscuron.json")});
}

// A save applies the reader's rules to the target and the options before it touches the file, and
// refuses with the same reasons. Otherwise a good project could be replaced by one that can no
// longer be opened.
TEST_F(ObscuronProjectFiles, ASaveThatWouldNotLoadWritesNothing) {
    const QString path = PathOf(QStringLiteral("shop.obscuron.json"));
    WriteBytes(path, "old contents");
    struct Case {
        Sql::SqlTarget Target;
        ScrambleOptions Options;
        QString Reason;
    };
    ScrambleOptions capitals;
    capitals.Locale = QStringLiteral("EN");
    ScrambleOptions zeroBatch;
    zeroBatch.BatchSize = 0;
    auto badRule = std::make_shared<TableScramble::ColumnMap>();
    // No rule has this value, so there is no word to write for it, and the save reports it as the
    // reader reports a missing rule.
    badRule->emplace(QStringLiteral("Email"), ColumnScramble{.Rule = static_cast<ScrambleRule>(42)});
    auto badTables = std::make_shared<ScrambleOptions::TableMap>();
    badTables->emplace(QStringLiteral("dbo.Person"), TableScramble{badRule});
    ScrambleOptions unknownRule;
    unknownRule.Tables = badTables;
    const Sql::SqlTarget good{QStringLiteral("db1"), QStringLiteral("Shop")};
    const std::vector<Case> cases{
        {good, capitals, QStringLiteral("there is no language called EN. Use one such as en, en_GB, de or fr.")},
        {good, zeroBatch, QStringLiteral("the batchSize, the rows changed at a time, must be 1 or more.")},
        {Sql::SqlTarget{QStringLiteral("db1"), QStringLiteral("Shop"), Sql::SqlSignIn::SqlLogin},
         ScrambleOptions{},
         QStringLiteral("the target signs in with sql, so it needs a \"user\". The password is never kept in a project file.")},
        {Sql::SqlTarget{QStringLiteral(" "), QStringLiteral("Shop")}, ScrambleOptions{},
         QStringLiteral("the target needs a \"server\" and a \"database\".")},
        {good, unknownRule, QStringLiteral("the rule for dbo.Person.Email") + BadRule},
    };
    for (const Case& c : cases) {
        try {
            ObscuronProject::SaveAsync(path, c.Target, c.Options);
            ADD_FAILURE() << "saved " << c.Reason.toStdString();
        } catch (const ObscuronProjectException& e) {
            EXPECT_EQ(e.Reason(), c.Reason);
            EXPECT_TRUE(e.Message().startsWith(path + QStringLiteral(": ")));
        }
        EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("shop.obscuron.json")});
    }
}

// The stop is requested before the call, so the save must notice it before it replaces the file.
TEST_F(ObscuronProjectFiles, AnInterruptedSaveKeepsTheOldFile) {
    const QString path = PathOf(QStringLiteral("shop.obscuron.json"));
    WriteBytes(path, "old contents");
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(ObscuronProject::SaveAsync(path, SqlLoginTarget(), FullOptions(), stop.get_token()),
                 OperationCancelledError);
    EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("shop.obscuron.json")});
}

TEST_F(ObscuronProjectFiles, AFailedWriteKeepsWhatStoodThere) {
    // A folder where the file should go: the write fails and the folder and its file stay.
    const QString path = PathOf(QStringLiteral("taken.obscuron.json"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken.obscuron.json")));
    WriteBytes(path + QStringLiteral("/inside.txt"), "kept");
    EXPECT_THROW(ObscuronProject::SaveAsync(path, SqlLoginTarget(), FullOptions()), IoError);
    EXPECT_EQ(ReadBytes(path + QStringLiteral("/inside.txt")), QByteArray("kept"));
    // The folder that blocks the path is not in this list, so anything found here would be a file
    // the failed save left behind.
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(QLatin1Char(' ')).toStdString();
}

TEST_F(ObscuronProjectFiles, AWriteCutShortFailsWithTheSystemsReasonAndKeepsTheOldFile) {
    // The process may write files of at most 100 bytes: the write stops short as on a full disk.
    const QString path = PathOf(QStringLiteral("big.obscuron.json"));
    WriteBytes(path, "old contents");
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Going over the size limit raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, so this must come before the limit is lowered.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process can raise the
    // soft one again without special rights. The JSON from FullOptions is far longer than 100
    // bytes.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        ObscuronProject::SaveAsync(path, SqlLoginTarget(), FullOptions());
    } catch (const IoError& e) {
        message = e.Message();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    // The handler comes back after the limit, so that a low limit never meets the default action
    // of the signal. Both are settings of the whole process and are restored before the checks,
    // whose output would fall under the same limit if it went to a file.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(message, QStringLiteral("The project file ") + path + QStringLiteral(" could not be written: ") +
                           QString::fromLocal8Bit(std::strerror(EFBIG)) + QLatin1Char('.'));
    EXPECT_EQ(ReadBytes(path), QByteArray("old contents"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("big.obscuron.json")});
}

TEST_F(ObscuronProjectFiles, AFlushOrCloseThatFailsIsReportedWithTheSystemsReasonAndKeepsTheOldFile) {
    using TestSupport::FailingFileCalls;
    const QString path = PathOf(QStringLiteral("shop.obscuron.json"));
    // Two calls with two errors each make four rounds. The old contents are written anew in each,
    // before the fault is set up, so that every round starts from the same state.
    for (const auto call : {FailingFileCalls::Call::Sync, FailingFileCalls::Call::Close}) {
        for (const int error : {EIO, ENOSPC}) {
            WriteBytes(path, "old contents");
            QString message = QStringLiteral("no failure");
            int failures = 0;
            {
                FailingFileCalls fault(dir.path(), call, error);
                try {
                    ObscuronProject::SaveAsync(path, SqlLoginTarget(), FullOptions());
                } catch (const IoError& e) {
                    message = e.Message();
                }
                // The count is read while the object still exists; the block then ends it, so the
                // file reads below run without it.
                failures = fault.Failures();
            }
            const char* what = TestSupport::NameOf(call);
            // Proves that the fault was really reached. Without this, a save that never made the
            // call would show only as a wrong message.
            EXPECT_GE(failures, 1) << what;
            EXPECT_EQ(message, QStringLiteral("The project file ") + path + QStringLiteral(" could not be written: ") +
                                   QString::fromLocal8Bit(std::strerror(error)) + QLatin1Char('.'))
                << what;
            EXPECT_EQ(ReadBytes(path), QByteArray("old contents")) << what;
            EXPECT_EQ(Entries(), QStringList{QStringLiteral("shop.obscuron.json")}) << what;
        }
    }
}

TEST_F(ObscuronProjectFiles, ReplacesAnOldFileWhole) {
    const QString path = PathOf(QStringLiteral("shop.obscuron.json"));
    // Far longer than the new JSON, so any old bytes left after its end would show in the
    // comparison.
    WriteBytes(path, QByteArray(100000, 'x'));
    ObscuronProject::SaveAsync(path, Sql::SqlTarget{QStringLiteral("db1"), QStringLiteral("Shop")}, ScrambleOptions{});
    EXPECT_EQ(ReadBytes(path),
              ObscuronProject::ToJson(Sql::SqlTarget{QStringLiteral("db1"), QStringLiteral("Shop")}, ScrambleOptions{})
                  .toUtf8());
}

TEST_F(ObscuronProjectFiles, AMissingFileIsNotFound) {
    const QString path = PathOf(QStringLiteral("gone.obscuron.json"));
    try {
        ObscuronProject::LoadAsync(path);
        ADD_FAILURE() << "loaded a missing file";
    } catch (const ProjectFileNotFoundError& e) {
        // A missing file has its own exception type and message, apart from the refusals for a
        // file whose contents are bad.
        EXPECT_EQ(e.Message(), QStringLiteral("Project file not found: ") + path);
    }
}

TEST_F(ObscuronProjectFiles, ARelativePathIsMadeFull) {
    // The current folder belongs to the whole process, so it is remembered here and set back
    // before the checks, where a failure can no longer leave it changed for later tests.
    const QString old = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString written =
        ObscuronProject::SaveAsync(QStringLiteral("./sub/../rel.obscuron.json"),
                                   Sql::SqlTarget{QStringLiteral("db1"), QStringLiteral("Shop")}, ScrambleOptions{});
    const ObscuronProject loaded = ObscuronProject::LoadAsync(QStringLiteral("rel.obscuron.json"));
    QDir::setCurrent(old);
    EXPECT_EQ(written, QDir(dir.path()).absoluteFilePath(QStringLiteral("rel.obscuron.json")));
    EXPECT_EQ(loaded.Path, written);
}

TEST_F(ObscuronProjectFiles, ReadsTheEncodingAByteOrderMarkNames) {
    // The é makes a wrong decoding visible: it is two bytes in UTF-8 and one 16-bit unit in
    // UTF-16.
    const QString text = QStringLiteral("{\"target\": {\"server\": \"sérvér\", \"database\": \"Shop\"}}");
    struct Case {
        const char* Name;
        QByteArray Bytes;
    };
    QByteArray utf16le("\xFF\xFE", 2);
    // size() counts 16-bit units, hence the factor of 2 for bytes. The units are copied in the
    // machine's own order, which matches the FF FE mark on a little-endian machine.
    utf16le.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    const std::vector<Case> cases{
        {"utf8", text.toUtf8()},
        {"utf8-bom", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"utf16le-bom", utf16le},
    };
    for (const Case& c : cases) {
        const QString path = PathOf(QString::fromLatin1(c.Name) + QStringLiteral(".obscuron.json"));
        WriteBytes(path, c.Bytes);
        EXPECT_EQ(ObscuronProject::LoadAsync(path).Target.Server, QStringLiteral("sérvér")) << c.Name;
    }
}

}  // namespace
}  // namespace Tarvelin::Obscuron
