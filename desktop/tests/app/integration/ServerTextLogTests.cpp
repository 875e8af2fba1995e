// A scramble that the server refuses, with the diagnostics log on: the server's words reach the
// user's screen, but the log file, which is often sent to someone else, holds the error by its
// number with its text masked, or withheld where it may quote row values.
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
    QString logged;       // what the log holds after the error's number, state and class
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

TEST_P(ServerTextLog, TheLogNamesTheErrorAndTheTableButNoRowValue) {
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

    QFile file(*log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    const QString error = QStringLiteral("SQL Server error ") + QString::number(c.number) + QStringLiteral(", state 1, class 16");
    EXPECT_TRUE(written.contains(QStringLiteral("[Screen] What the screen shows failed: ")));
    EXPECT_TRUE(written.contains(QStringLiteral("Scrambling dbo.Person failed: ") + error)) << written.toStdString();
    EXPECT_TRUE(written.contains(c.logged)) << written.toStdString();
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
const QString kDuplicate = QStringLiteral(
    "Violation of PRIMARY KEY constraint 'PK_Person'. Cannot insert duplicate key in object 'dbo.Person'. "
    "The duplicate key value is (Quillzeph5).");

INSTANTIATE_TEST_SUITE_P(
    ServerTexts, ServerTextLog,
    testing::Values(
        ServerTextCase{"Trigger", 50001, kTrigger, {QStringLiteral("Zephyrquokka6"), QStringLiteral("DE89370400440532013000")}, Withheld(kTrigger)},
        ServerTextCase{"GermanOverflow", 220, kOverflow, {QStringLiteral("70417")}, Withheld(kOverflow)},
        ServerTextCase{"GermanConversion", 245, kConversion, {QStringLiteral("Quokkazephyr7")}, Withheld(kConversion)},
        ServerTextCase{"GermanTruncation", 2628, kTruncation, {QStringLiteral("Zorbquill8")}, Withheld(kTruncation)},
        ServerTextCase{"UnknownNumber", 8672, kUnknown, {QStringLiteral("Vexlarn9")}, Withheld(kUnknown)},
        ServerTextCase{"KnownTextMasked", 2627, kDuplicate, {QStringLiteral("Quillzeph5")}, QStringLiteral("Cannot insert duplicate key in object 'dbo.Person'. The duplicate key value is (...).")}),
    [](const testing::TestParamInfo<ServerTextCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Tarvelin::Obscuron::Desktop::Testing
