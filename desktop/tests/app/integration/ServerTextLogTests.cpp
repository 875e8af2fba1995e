// A scramble that the server refuses, with the diagnostics log on: the server's words reach the
// user's screen, but the log file, which is often sent to someone else, holds the error by its
// number with its text masked, or withheld where it may quote row values or statement text. The
// record still tells what happened to every table, in its sentence and in each inner line.
#include "WorkflowFixture.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "common/QtPrinters.h"

#include <QFile>
#include <QRegularExpression>

namespace Tarvelin::Obscuron::Desktop::Testing {
namespace {

using Core::Diagnostics::DiagnosticLog;
using Services::SavedScramble;
using ViewModels::ScrambleChoicesViewModel;
using ViewModels::ScrambleOutcome;
using ViewModels::ScrambleViewModel;

struct ServerTextCase {
    const char* name;
    int number;
    QString text;
    QStringList planted;  // row values the text quotes
    QString logged;       // what the log holds after the error's number, state, class and line
    QString shown;        // the server's words as the screen shows them
};

void PrintTo(const ServerTextCase& c, std::ostream* os) { *os << c.name; }

QString Withheld(const QString& text) {
    return QStringLiteral("its text is withheld (") + QString::number(text.size()) + QStringLiteral(" characters).");
}

class ServerTextLog : public WorkflowFixture, public testing::WithParamInterface<ServerTextCase> {
protected:
    void TearDown() override {
        DiagnosticLog::TurnOff();
        WorkflowFixture::TearDown();
    }
};

TEST_P(ServerTextLog, TheLogNamesTheErrorAndTellsWhatHappenedToEachTableButHoldsNoRowValue) {
    const ServerTextCase& c = GetParam();
    FillShop();
    CachePassword();
    ScrambleOptions options;
    options = ScrambleViewModel::WithTable(options, QStringLiteral("dbo.Customer"), true, false);
    options = ScrambleViewModel::WithTable(options, QStringLiteral("dbo.Person"), true, false);
    options.Seed = 7;
    ScrambleViewModel model(*services, SavedScramble(Target(), options));
    Await(model.ReadAsync({}));
    ASSERT_EQ(model.Error(), std::nullopt);

    const std::optional<QString> log = DiagnosticLog::TurnOn(dir.filePath(QStringLiteral("logs")));
    ASSERT_TRUE(log);
    // Backed up first, so the failure shown is the view model's sentence around the engine's.
    windows.onScramble = [](ScrambleChoicesViewModel& choices) {
        choices.setBackUp(true);
        choices.setReadAfter(false);
        choices.setTyped(QStringLiteral("Shop"));
        choices.setConfirmed(true);
    };
    server->FailStatements(QRegularExpression(QStringLiteral("UPDATE[\\s\\S]*\\[Person\\]")), c.number, 16, c.text);
    EXPECT_EQ(Await(model.ScrambleAsync({})).Outcome, ScrambleOutcome::Failed);
    ASSERT_TRUE(model.Error());
    DiagnosticLog::TurnOff();

    // The screen keeps the server's own words and tells what happened to each table.
    const QString screen = *model.Error();
    const QString left = QStringLiteral(" dbo.Person was left as it was. 1 table was scrambled before it: dbo.Customer.");
    EXPECT_TRUE(screen.startsWith(QStringLiteral("Scrambling dbo.Person failed: ") + c.shown + left)) << screen.toStdString();
    const QString outcome = screen.mid(screen.indexOf(left));

    QFile file(*log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    const QString entry = QStringLiteral("SQL Server error ") + QString::number(c.number) +
                          QStringLiteral(", state 1, class 16, line 1: ") + c.logged;
    // The record: the view model's sentence, then one line for each failure inside it (the
    // engine's sentence, then the server's error), each with the server's words told by the entry.
    const QString record = QStringLiteral(
                               "[Screen] What the screen shows failed: Tarvelin::InvalidOperationError: "
                               "Scrambling dbo.Person failed: ") +
                           entry + outcome +
                           QStringLiteral("\r\n  Inner: Tarvelin::Obscuron::ObscuronException: Scrambling dbo.Person failed: ") +
                           entry + left + QStringLiteral("\r\n  Inner: Tarvelin::Tds::SqlError: ") + entry + QStringLiteral("\r\n");
    EXPECT_TRUE(written.contains(record)) << "missing\n"
                                          << record.toStdString() << "\nin\n"
                                          << written.toStdString();
    for (const QString& value : c.planted) {
        EXPECT_FALSE(written.contains(value)) << value.toStdString() << " in\n"
                                              << written.toStdString();
    }
}

const QString kTrigger = QStringLiteral("Kunde Zephyrquokka6 (IBAN DE89370400440532013000) ist gesperrt.");
const QString kOverflow = QStringLiteral("Arithmetischer \u00dcberlauffehler f\u00fcr den smallint-Datentyp, Wert = 70417.");
const QString kConversion = QStringLiteral("Fehler beim Konvertieren des nvarchar-Werts \"Quokkazephyr7\" in den int-Datentyp.");
const QString kTruncation = QStringLiteral(
    "Zeichenfolgen- oder Bin\u00e4rdaten w\u00fcrden in der Tabelle \"Shop.dbo.Person\", Spalte \"FirstName\" "
    "abgeschnitten. Abgeschnittener Wert: \"Zorbquill8\".");
const QString kUnknown = QStringLiteral("Row 17 holds Vexlarn9 twice.");
// A French duplicate key whose value holds what an English overflow would say: the masking
// changes that much of it, but not the value phrase, which it does not know.
const QString kFrenchDuplicate = QStringLiteral(
    "Violation de la contrainte PRIMARY KEY \u00ab PK_Person \u00bb. Impossible d'ins\u00e9rer une cl\u00e9 en double "
    "dans l'objet \u00ab dbo.Person \u00bb. La valeur de cl\u00e9 dupliqu\u00e9e est (Quillfranc3, value = 5).");

// English texts that quote a value, each value holding a quote, a parenthesis, a full stop or a
// line break, so that a mask stopping early would leave part of it behind.
const QString kDuplicateLead = QStringLiteral(
    "Violation of PRIMARY KEY constraint 'PK_Person'. Cannot insert duplicate key in object 'dbo.Person'.");
const QString kDuplicate = kDuplicateLead + QStringLiteral(" The duplicate key value is (Quillzeph5). (O'Brinquark\nZarnvel3).");
const QString kUniqueLead =
    QStringLiteral("Cannot insert duplicate key row in object 'dbo.Person' with unique index 'IX_Person_Name'.");
const QString kUnique = kUniqueLead + QStringLiteral(" The duplicate key value is (Vellquorn4 (Jr.), 1).");
const QString kTruncatedLead =
    QStringLiteral("String or binary data would be truncated in table 'Shop.dbo.Person', column 'FirstName'.");
const QString kTruncated = kTruncatedLead + QStringLiteral(" Truncated value: 'Nexa'plume2'.\n'Oxbrell5'.");
const QString kConverted =
    QStringLiteral("Conversion failed when converting the nvarchar value 'Quorl' to 'Tamzik4' to data type int.");
const QString kDate =
    QStringLiteral("Conversion failed when converting date and/or time from character string '31.02. Marvtel6's'.");
// Statement text that a trigger built from a row value holding a quote.
const QString kSyntax = QStringLiteral("Incorrect syntax near 'Quarnix9'.");
const QString kProcedure = QStringLiteral("Could not find stored procedure 'sp_Zelvorn2'.");

INSTANTIATE_TEST_SUITE_P(
    ServerTexts, ServerTextLog,
    testing::Values(
        ServerTextCase{"Trigger", 50001, kTrigger, {QStringLiteral("Zephyrquokka6"), QStringLiteral("DE89370400440532013000")}, Withheld(kTrigger), kTrigger},
        ServerTextCase{"GermanOverflow", 220, kOverflow, {QStringLiteral("70417")}, Withheld(kOverflow), kOverflow},
        ServerTextCase{"GermanConversion", 245, kConversion, {QStringLiteral("Quokkazephyr7")}, Withheld(kConversion), kConversion},
        ServerTextCase{"GermanTruncation", 2628, kTruncation, {QStringLiteral("Zorbquill8")}, Withheld(kTruncation), kTruncation},
        ServerTextCase{"UnknownNumber", 8672, kUnknown, {QStringLiteral("Vexlarn9")}, Withheld(kUnknown), kUnknown},
        ServerTextCase{"FrenchDuplicateKey", 2627, kFrenchDuplicate, {QStringLiteral("Quillfranc3")}, Withheld(kFrenchDuplicate), QString(kFrenchDuplicate).replace(QStringLiteral(", value = 5"), QString())},
        ServerTextCase{"DuplicateKey", 2627, kDuplicate, {QStringLiteral("Quillzeph5"), QStringLiteral("Brinquark"), QStringLiteral("Zarnvel3")}, kDuplicateLead + QStringLiteral(" The duplicate key value is (...)."), kDuplicateLead},
        ServerTextCase{"DuplicateKeyRow", 2601, kUnique, {QStringLiteral("Vellquorn4"), QStringLiteral("Jr.")}, kUniqueLead + QStringLiteral(" The duplicate key value is (...)."), kUniqueLead},
        ServerTextCase{"TruncatedValue", 2628, kTruncated, {QStringLiteral("Nexa"), QStringLiteral("plume2"), QStringLiteral("Oxbrell5")}, kTruncatedLead + QStringLiteral(" Truncated value: '...'."), kTruncatedLead},
        ServerTextCase{"ConvertedValue", 245, kConverted, {QStringLiteral("Quorl"), QStringLiteral("Tamzik4")}, QStringLiteral("Conversion failed when converting the nvarchar value '...' to data type int."), QStringLiteral("Conversion failed when converting the nvarchar value to data type int.")},
        ServerTextCase{"DateText", 241, kDate, {QStringLiteral("Marvtel6")}, QStringLiteral("Conversion failed when converting date and/or time from character string '...'."), QStringLiteral("Conversion failed when converting date and/or time from character string.")},
        ServerTextCase{"SyntaxNearStatementText", 102, kSyntax, {QStringLiteral("Quarnix9")}, QStringLiteral("Incorrect syntax near '...'."), kSyntax},
        ServerTextCase{"ProcedureNamedByStatementText", 2812, kProcedure, {QStringLiteral("Zelvorn2")}, QStringLiteral("Could not find stored procedure '...'."), kProcedure}),
    [](const testing::TestParamInfo<ServerTextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
