#include "base/ServerMessageValues.h"
#include "base/Text.h"
#include "tds/TdsErrors.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

namespace Tarvelin::Tds {
namespace {

const QString kTrigger = QStringLiteral("Kunde Zephyrquokka6 (IBAN DE89370400440532013000) ist gesperrt.");

SqlError TriggerThenAbort() {
    return SqlError({SqlErrorInfo{50001, 1, 16, kTrigger, QStringLiteral("db01"), QStringLiteral("dbo.trPerson"), 7},
                     SqlErrorInfo{3609, 1, 16, QStringLiteral("The transaction ended in the trigger. The batch has been aborted."),
                                  QStringLiteral("db01"), QString(), 1}});
}

const QString kLogged = QStringLiteral(
    "SQL Server error 50001, state 1, class 16, procedure dbo.trPerson, line 7: its text is withheld (63 characters). "
    "SQL Server error 3609, state 1, class 16, line 1: The transaction ended in the trigger. The batch has been aborted.");

TEST(SqlErrorLog, TheServersErrorsAreLoggedByNumberStateClassProcedureAndLineWithOnlyKnownTexts) {
    const SqlError error = TriggerThenAbort();
    EXPECT_EQ(error.LogMessage(), kLogged);
    // The screen still shows the server's own words.
    EXPECT_TRUE(error.Message().startsWith(kTrigger));
}

TEST(SqlErrorLog, MessagesBuiltAroundTheServersWordsLogTheErrorInTheirPlace) {
    const SqlError server = TriggerThenAbort();
    // As the scramble tells a failed table, with the server's words cut of known values, and as
    // a view model adds to that sentence.
    const InvalidOperationError table(QStringLiteral("Scrambling dbo.Person failed: ") +
                                          Text::Trim(ServerMessageValues::Cut(server.Message())) +
                                          QStringLiteral(" dbo.Person was left as it was."),
                                      std::make_exception_ptr(server));
    const InvalidOperationError outer(table.Message() + QStringLiteral(" The database was backed up first to x.bak."),
                                      std::make_exception_ptr(table));
    EXPECT_EQ(outer.LogMessage(), QStringLiteral("Scrambling dbo.Person failed: ") + kLogged +
                                      QStringLiteral(" dbo.Person was left as it was. The database was backed up first to x.bak."));
    // One error quoted alone is replaced by its own entry.
    const InvalidOperationError single(QStringLiteral("Refused: ") + kTrigger, std::make_exception_ptr(server));
    EXPECT_EQ(single.LogMessage(), QStringLiteral("Refused: SQL Server error 50001, state 1, class 16, procedure dbo.trPerson, "
                                                  "line 7: its text is withheld (63 characters)."));
    // Where the cut words end a sentence of the server's, the blank after them stays.
    const SqlError duplicate({SqlErrorInfo{2627, 1, 14,
                                           QStringLiteral("Cannot insert duplicate key in object 'dbo.P'. The duplicate key "
                                                          "value is (Ann)."),
                                           QStringLiteral("db01"), QString(), 1}});
    const InvalidOperationError around(QStringLiteral("Scrambling dbo.P failed: ") +
                                           Text::Trim(ServerMessageValues::Cut(duplicate.Message())) +
                                           QStringLiteral(" dbo.P was left as it was."),
                                       std::make_exception_ptr(duplicate));
    EXPECT_EQ(around.LogMessage(), QStringLiteral("Scrambling dbo.P failed: SQL Server error 2627, state 1, class 14, line 1: "
                                                  "Cannot insert duplicate key in object 'dbo.P'. The duplicate key value is "
                                                  "(...). dbo.P was left as it was."));
    // A failure of the program's own logs its message as it is.
    EXPECT_EQ(InvalidOperationError(QStringLiteral("Nothing to do.")).LogMessage(), QStringLiteral("Nothing to do."));
}

}  // namespace
}  // namespace Tarvelin::Tds
