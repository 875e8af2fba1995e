/*
 * Checks the texts ErrorText makes from exceptions and from what a user typed. One table maps
 * exceptions to the line shown on screen, another maps typed texts to their echo, which is cut to
 * a fixed length. The other tests look at the log entry written as a side effect, at which errors
 * count as a cancellation, and at cutting a typed text wherever it recurs in a message.
 */
#include "desktop-shell/ErrorText.h"

#include "base/Error.h"
#include "common/ReaderCharacters.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Http/HttpClient.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>
#include <vector>

namespace {

using Tarvelin::Core::Diagnostics::DiagnosticLog;
using Tarvelin::Core::Http::HttpRequestError;
using Tarvelin::Desktop::ErrorText;

// A kind made from the Azure failure: not the failure itself.
class DerivedRequestError : public HttpRequestError {
public:
    using HttpRequestError::HttpRequestError;
};

// An exception_ptr lets one table mix unrelated exception types, and make_exception_ptr keeps the
// exact type it is given, so a derived kind stays distinct from its base.
struct Case {
    const char* name;
    std::exception_ptr error;
    QString expected;
};

TEST(ErrorText, ShortGivesTheLineTheScreenShows) {
    // The mixed line endings, the indents and the blanks around the address must not reach the
    // screen: the expected sentence holds the bare address. The same text returns below inside an
    // IoError, where the firewall code must have no effect.
    const QString firewall =
        QStringLiteral(
            "Operation returned an invalid status 'Forbidden'\r\n  Code: ForbiddenByFirewall\n"
            "  Client address:  203.0.113.7 \nStatus: 403");
    const QString noAddress = QStringLiteral("Forbidden\nCode: ForbiddenByFirewall\nStatus: 403");
    // A plain HttpRequestError with a status must give only the first line, trimmed. The derived
    // kind and the failure without a status must give back all three lines untouched.
    const QString lines = QStringLiteral("  Resource Graph query failed (400): bad query  \r\nStatus: 400\nCode: BadRequest");
    const std::vector<Case> cases = {
        {"firewall with the caller's address", std::make_exception_ptr(HttpRequestError(firewall, 403)),
         QStringLiteral("The Azure service's firewall blocks your address 203.0.113.7. Add it to the service's allowed "
                        "addresses in the Azure portal, or use an allowed network.")},
        {"firewall without an address", std::make_exception_ptr(HttpRequestError(noAddress, 403)),
         QStringLiteral("The Azure service's firewall blocks your network. Add your address to the service's allowed "
                        "addresses in the Azure portal, or use an allowed network.")},
        {"Azure failure: first line, trimmed", std::make_exception_ptr(HttpRequestError(lines, 400)),
         QStringLiteral("Resource Graph query failed (400): bad query")},
        {"the code in lower case does not count",
         std::make_exception_ptr(HttpRequestError(QStringLiteral("Forbidden\nforbiddenbyfirewall\nClient address: 1.2.3.4"), 403)),
         QStringLiteral("Forbidden")},
        {"a derived kind keeps its whole message", std::make_exception_ptr(DerivedRequestError(lines, 400)), lines},
        {"a transport failure has no status: whole message", std::make_exception_ptr(HttpRequestError(lines)), lines},
        {"any other error: whole message, lines and all", std::make_exception_ptr(Tarvelin::IoError(firewall)), firewall},
        {"a standard exception: its what()", std::make_exception_ptr(std::runtime_error("plain failure")),
         QStringLiteral("plain failure")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorText::Short(c.error), c.expected);
    }
}

TEST(ErrorText, ShortWritesTheFailureToTheLogWhenItIsOn) {
    QTemporaryDir dir;
    const std::optional<QString> log = DiagnosticLog::TurnOn(dir.path());
    ASSERT_TRUE(log.has_value());
    // The returned text is dropped, since only the entry that Short adds to the log matters here.
    ErrorText::Short(Tarvelin::IoError(QStringLiteral("The disk is full.")));
    // The log is shared by the whole process, so it goes off before its file is read and before
    // another test runs.
    DiagnosticLog::TurnOff();
    QFile file(*log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("[Screen] What the screen shows failed: "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("The disk is full.")));
}

TEST(ErrorText, OnlyTheUsersOwnCancelCountsAsACancellation) {
    EXPECT_TRUE(ErrorText::IsCancellation(
        std::make_exception_ptr(Tarvelin::OperationCancelledError(QStringLiteral("Cancelled.")))));
    EXPECT_FALSE(ErrorText::IsCancellation(std::make_exception_ptr(Tarvelin::Error(QStringLiteral("The disk is full.")))));
    EXPECT_FALSE(ErrorText::IsCancellation(std::make_exception_ptr(std::runtime_error("boom"))));
}

}  // namespace

namespace {

struct EchoCase {
    const char* name;
    QString typed;
    QString expected;
};

TEST(ErrorText, EchoRepeatsATypedTextWholeUpToItsLimitAndCutsALongerOneWithThreeDots) {
    // The limit includes the dots: 80 units stay whole, while 81 become 77 plus three dots, which
    // is 80 again.
    const QString eighty(80, u'a');
    // After 76 letters this fills units 77 and 78, so a cut at 77 would split it. It must be
    // dropped whole, leaving 76 letters and three dots, 79 units in all.
    const QString smile = QString::fromUtf8("\xF0\x9F\x99\x82");  // one character, two UTF-16 units
    const std::vector<EchoCase> cases = {
        {"empty", QString(), QString()},
        {"short", QStringLiteral("sqlhost\\test"), QStringLiteral("sqlhost\\test")},
        {"at the limit", eighty, eighty},
        {"one past it", eighty + u'b', QString(77, u'a') + QStringLiteral("...")},
        {"a pasted page", QString(8000, u'x'), QString(77, u'x') + QStringLiteral("...")},
        {"line breaks", QStringLiteral("a\r\nb\nc"), QStringLiteral("a b c")},
        {"never half a character", QString(76, u'a') + smile + QString(10, u'b'),
         QString(76, u'a') + QStringLiteral("...")},
    };
    for (const EchoCase& c : cases) {
        EXPECT_EQ(ErrorText::Echo(c.typed), c.expected) << c.name;
        EXPECT_LE(ErrorText::Echo(c.typed).size(), ErrorText::kEchoLength) << c.name;
    }
    // Taking the three dots off the limit leaves 77 units for text. Each case puts a character
    // after Kept letters, and the echo must end right after those letters, with nothing of the
    // character left.
    for (const Tarvelin::Testing::CutAcross& cut : Tarvelin::Testing::CutsAcross(ErrorText::kEchoLength - 3)) {
        const QString head(cut.Kept, u'a');
        EXPECT_EQ(ErrorText::Echo(head + cut.Character + QString(10, u'b')), head + QStringLiteral("...")) << cut.Name;
    }
}

TEST(ErrorText, WithEchoCutsEveryRepeatOfALongTypedTextInAMessageAndLeavesShortOnesAlone) {
    const QString server(8000, u's');
    const QString message = QStringLiteral("The server ") + server + QStringLiteral(" was not found: ") + server + u'.';
    const QString cut = QString(77, u's') + QStringLiteral("...");
    EXPECT_EQ(ErrorText::WithEcho(message, server),
              QStringLiteral("The server ") + cut + QStringLiteral(" was not found: ") + cut + u'.');
    // A typed text within the limit is its own echo, so the message must come back unchanged.
    EXPECT_EQ(ErrorText::WithEcho(QStringLiteral("The server sqlhost was not found."), QStringLiteral("sqlhost")),
              QStringLiteral("The server sqlhost was not found."));
    EXPECT_EQ(ErrorText::WithEcho(QStringLiteral("Nothing of it here."), server), QStringLiteral("Nothing of it here."));
}

}  // namespace
