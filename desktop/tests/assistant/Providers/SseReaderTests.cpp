/*
 * Checks how SseReader turns the bytes of an event stream into named or unnamed events. Tables
 * pair a body with the events it must give, first for a body that ended normally and then for one
 * cut off by a lost connection. Further tests cover line ends, UTF-16 input, and the two ways to
 * stop early: the handler returning false, and a stop token, which ends in an exception.
 */
#include "assistant/Providers/SseReader.h"

#include "base/Error.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Tarvelin;
using Tarvelin::Assistant::Providers::SseEvent;
using Tarvelin::Assistant::Providers::SseReader;

namespace {

// Reads a body as one that ended normally, without a stop token, and collects each event; the
// handler returns true to keep going.
std::vector<SseEvent> Read(const QByteArray& body) {
    std::vector<SseEvent> events;
    SseReader::ReadAsync(body, {}, [&](const SseEvent& e) {
        events.push_back(e);
        return true;
    });
    return events;
}

SseEvent Named(const char* name, const char* data) { return {QString::fromUtf8(name), QString::fromUtf8(data)}; }
// The name is missing here, not empty. The two are different: an "event:" line with nothing after
// it gives the empty name.
SseEvent Unnamed(const char* data) { return {std::nullopt, QString::fromUtf8(data)}; }

struct SseCase {
    const char* what;
    QByteArray body;
    std::vector<SseEvent> events;
};

TEST(SseReader, ReadsEventsAsTheTableSays) {
    // When the body ends normally, an event with data counts even without its closing blank line,
    // so "data: tail" gives one event. An event with a name but no data gives nothing, and its
    // name is forgotten at the blank line.
    const std::vector<SseCase> cases = {
        {"name, two data lines (second with two blanks), blank line", "event: a\ndata: one\ndata:  two\n\n", {Named("a", "one\ntwo")}},
        {"a last data line without a line break", "data: tail", {Unnamed("tail")}},
        {"a final event with no blank line after it", "event: x\ndata: 1\n\nevent: y\ndata: 2\n", {Named("x", "1"), Named("y", "2")}},
        {"comment, blank, a lone event name, blank: nothing, and the name does not carry over",
         ": keep-alive\n\nevent: lonely\n\ndata: later\n\n",
         {Unnamed("later")}},
        {"a lone event name at the end of the stream", "event: lonely", {}},
        {"[DONE] is an ordinary event", "data: [DONE]\n\n", {Unnamed("[DONE]")}},
        {"CR LF line ends", "event: a\r\ndata: one\r\ndata: two\r\n\r\n", {Named("a", "one\ntwo")}},
        {"CR-only line ends", "event: a\rdata: one\rdata: two\r\rdata: b\r\r", {Named("a", "one\ntwo"), Unnamed("b")}},
        {"a byte-order mark before the first line",
         "\xEF\xBB\xBF"
         "event: a\ndata: x\n\n",
         {Named("a", "x")}},
        {"\"data:\" alone appends an empty line", "data:\ndata: x\n\n", {Unnamed("\nx")}},
        {"an \"event:\" line with nothing after it gives the empty name", "event:\ndata: x\n\n", {Named("", "x")}},
        {"the name is trimmed at both ends", "event:   a b  \ndata: x\n\n", {Named("a b", "x")}},
        {"id, retry, a blank before the colon and a line without a colon are ignored",
         "id: 7\nretry: 10\ndata : no\nevent : no\nnocolon\ndata: yes\n\n",
         {Unnamed("yes")}},
        {"field names are case-sensitive and must start the line", "DATA: no\n data: no\nEvent: no\ndata: yes\n\n", {Unnamed("yes")}},
        {"blank lines between events make no events", "\n\n\ndata: a\n\n\n\ndata: b\n\n", {Unnamed("a"), Unnamed("b")}},
        {"the last name before the blank line wins", "event: a\nevent: b\ndata: x\n\n", {Named("b", "x")}},
        {"multi-byte UTF-8 is decoded", "data: caf\xC3\xA9 \xE2\x9C\x93\n\n", {Unnamed("caf\xC3\xA9 \xE2\x9C\x93")}},
        {"an empty body", "", {}},
    };
    for (const SseCase& c : cases) EXPECT_EQ(Read(c.body), c.events) << c.what;
}

// The same kind of unfinished ending as in the table above, but with the last argument true: now
// an event counts only once its blank line has come. This keeps half a JSON text, such as {"b":,
// from being handed on as if it were whole.
TEST(SseReader, ABodyCutByALostConnectionGivesOnlyTheEventsClosedByTheirBlankLine) {
    const std::vector<SseCase> cases = {
        {"an event cut in its data line", "data: {\"a\":1}\n\ndata: {\"b\":", {Unnamed("{\"a\":1}")}},
        {"an event whose data line ended but not its blank line", "data: 1\n\ndata: 2\n", {Unnamed("1")}},
        {"a cut right after a blank line loses nothing", "event: a\ndata: 1\n\n", {Named("a", "1")}},
        {"CR LF line ends cut after the first CR", "data: 1\r\n\r\ndata: 2\r", {Unnamed("1")}},
        {"nothing whole", "event: a\ndata: {", {}},
    };
    for (const SseCase& c : cases) {
        std::vector<SseEvent> events;
        // Called directly, because Read leaves out the last argument and so treats the body as
        // complete.
        SseReader::ReadAsync(
            c.body, {}, [&](const SseEvent& e) {
                events.push_back(e);
                return true;
            },
            true);
        EXPECT_EQ(events, c.events) << c.what;
    }
}

TEST(SseReader, CrLfSplitAnywhereGivesTheSameEventsAsLineFeeds) {
    const QByteArray lf = "event: message_start\ndata: {\"a\":1}\n\n: ping\nevent: b\ndata: x\ndata: y\n\n";
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    EXPECT_EQ(Read(crlf), Read(lf));
    // Without this, the comparison above would also hold if both readings gave nothing. The ":
    // ping" comment makes no event, so two remain.
    EXPECT_EQ(Read(lf).size(), 2u);
}

TEST(SseReader, AUtf16ByteOrderMarkSwitchesTheDecoding) {
    const QString text = QStringLiteral("event: a\ndata: \u00e9\n\n");
    // The length is passed so that exactly the two bytes of the mark are taken. FF FE announces
    // little-endian UTF-16.
    QByteArray body("\xFF\xFE", 2);
    // Two bytes for each UTF-16 unit. The units are copied in the machine's own byte order, which
    // must be little-endian to agree with the mark.
    body.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    EXPECT_EQ(Read(body), (std::vector<SseEvent>{{QStringLiteral("a"), QStringLiteral("\u00e9")}}));
}

TEST(SseReader, StopsWhenTheHandlerSaysSo) {
    std::vector<SseEvent> seen;
    SseReader::ReadAsync("data: 1\n\ndata: 2\n\ndata: 3\n\n", {}, [&](const SseEvent& e) {
        seen.push_back(e);
        // True after the first event and false after the second. The event that brings the false
        // is still in the list, and the third is never handed over.
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<SseEvent>{Unnamed("1"), Unnamed("2")}));
}

// The handler asks for the stop yet returns true, so it is the token that ends the reading. This
// must surface as OperationCancelledError, not as a normal return that would look like a complete
// stream.
TEST(SseReader, ASignalledTokenEndsReadingWithACancellation) {
    std::stop_source stop;
    int seen = 0;
    EXPECT_THROW(SseReader::ReadAsync("data: 1\n\ndata: 2\n\n", stop.get_token(),
                                      [&](const SseEvent&) {
                                          ++seen;
                                          stop.request_stop();
                                          return true;
                                      }),
                 OperationCancelledError);
    // The second event is already in the body but must not be delivered once the stop is
    // requested.
    EXPECT_EQ(seen, 1);
}

TEST(SseEvent, TextFormAndEquality) {
    EXPECT_EQ(Named("a", "x").ToString(), QStringLiteral("SseEvent { Name = a, Data = x }"));
    // The text form prints a missing name as nothing, so it can't tell one from an empty name;
    // only the comparison below does.
    EXPECT_EQ(Unnamed("x").ToString(), QStringLiteral("SseEvent { Name = , Data = x }"));
    // Event names compare case-sensitively.
    EXPECT_NE(Named("a", "x"), Named("A", "x"));
    EXPECT_NE(Named("", "x"), Unnamed("x"));
}

}  // namespace
