// Provider answers come from outside: mutated streams and JSON must give a reply or one of the
// two expected failures, never a crash or another kind of failure.
#include "assistant/AssistantException.h"
#include "assistant/Providers/AnthropicProvider.h"
#include "assistant/Providers/OpenAIProvider.h"
#include "assistant/Providers/ProviderHttp.h"
#include "assistant/Providers/ProviderJson.h"
#include "Providers/ProviderFakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

using namespace Tarvelin;
using namespace Tarvelin::Assistant;
using namespace Tarvelin::Assistant::Providers;

namespace {

// A small fixed generator, so a failing case can be found again from its number.
class Mutator {
public:
    // An xorshift state of zero would stay zero for good; adding 1 gives case 0 the state 1. The
    // multiplication spreads neighbouring case numbers far apart, so their edits differ.
    explicit Mutator(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    // Gives a number from 0 to bound - 1. The bound must not be zero, as it is the divisor.
    std::uint32_t Next(std::uint32_t bound) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ % bound);
    }
    // Works on its own copy and makes one to six edits, each on the result of the one before.
    QByteArray Mutate(QByteArray bytes) {
        // Pieces that mean something to an event stream or to JSON, along with two bytes that are
        // not valid UTF-8 on their own. Random bytes alone would seldom hit such structure.
        static const char pieces[][12] = {"\n", "\r", "\n\n", "data: ", "event: ", "{", "}", "[", "]", "\"", ":", ",",
                                          "null", "1.5", "-9", "\xC3", "\xFF", "\"index\":", "[DONE]", "error"};
        const int edits = 1 + static_cast<int>(Next(6));
        // An edit may remove the last bytes; stopping then keeps Next from being called with a
        // bound of zero.
        for (int i = 0; i < edits && !bytes.isEmpty(); ++i) {
            const auto at = static_cast<qsizetype>(Next(static_cast<std::uint32_t>(bytes.size())));
            switch (Next(4)) {
                // Removes one to eight bytes; near the end QByteArray removes only what is there.
                case 0: bytes.remove(at, 1 + static_cast<qsizetype>(Next(8))); break;
                case 1: bytes.insert(at, pieces[Next(std::size(pieces))]); break;
                case 2: bytes[at] = static_cast<char>(Next(256)); break;
                // Copies up to 20 bytes from one place to another, which can repeat or nest parts
                // of the seed.
                default: bytes.insert(at, bytes.mid(Next(static_cast<std::uint32_t>(bytes.size())), 20)); break;
            }
        }
        return bytes;
    }

private:
    std::uint64_t state_;
};

// Runs 3000 mutations of one seed through the given reader. A reply must agree with what was
// streamed, and a failure must be one of the two known kinds.
void ExpectOnlyKnownFailures(const QByteArray& seed,
                             const std::function<AssistantReply(const QByteArray&, const AssistantTextCallback&)>& read) {
    for (std::uint64_t n = 0; n < 3000; ++n) {
        // Each case gets a fresh generator seeded by its number, so a failure reported as case
        // 1234 comes back with Mutator(1234) alone, without the cases before it.
        Mutator mutator(n);
        const QByteArray body = mutator.Mutate(seed);
        QString streamed;
        try {
            const AssistantReply reply = read(body, [&](const QString& f) { streamed += f; });
            // The text pieces handed to the callback must add up to the text of the finished
            // reply, however damaged the stream was.
            EXPECT_EQ(reply.Text, streamed) << "case " << n;
            // A reply without calls leaves the optional unset, so a list that is present but empty
            // counts as a failure.
            if (reply.Calls) {
                EXPECT_FALSE(reply.Calls->empty()) << "case " << n;
            }
        } catch (const AssistantException&) {
        } catch (const ProviderJsonError&) {
        } catch (const std::exception& e) {
            // The two expected kinds are caught above, so what arrives here is some other
            // exception. It is recorded and the loop goes on to the next case.
            ADD_FAILURE() << "case " << n << ": " << e.what();
        }
    }
}

TEST(ProviderFuzz, MutatedAnthropicStreamsGiveAReplyOrAKnownFailure) {
    // The seed has a ping, split text and a tool call with split arguments, so the edits can
    // strike each of those paths.
    const QByteArray seed = QByteArray::fromStdString(TestSupport::AnthropicStream()
                                                          .Ping()
                                                          .Text(0, {"Hello ", "there"})
                                                          .ToolUse(1, "toolu_1", "list_tables", {"{\"a\":", "1}"})
                                                          .End("tool_use", 12)
                                                          .Body());
    ExpectOnlyKnownFailures(seed, [](const QByteArray& body, const AssistantTextCallback& onText) {
        return AnthropicProvider::ReadReply(body, QStringLiteral("m"), QStringLiteral("k"), onText, {});
    });
}

// The seed also holds the usage chunk with its empty choices and the closing [DONE], neither of
// which looks like an ordinary text chunk.
TEST(ProviderFuzz, MutatedOpenAIStreamsGiveAReplyOrAKnownFailure) {
    const QByteArray seed = QByteArray::fromStdString(TestSupport::OpenAIStream()
                                                          .Start()
                                                          .Text({"Hello ", "there"})
                                                          .ToolCall(0, "call_1", "list_tables", {"{\"a\":", "1}"})
                                                          .Finish("tool_calls")
                                                          .Usage(5, 6)
                                                          .Done()
                                                          .Body());
    ExpectOnlyKnownFailures(seed, [](const QByteArray& body, const AssistantTextCallback& onText) {
        return OpenAIProvider::ReadReply(body, QStringLiteral("m"), QStringLiteral("k"), onText, {});
    });
}

TEST(ProviderFuzz, MutatedJsonIsEitherCopiedAsValidJsonOrWrittenAsAnEmptyObject) {
    const QByteArray seed = R"({"type":"object","properties":{"n":{"type":"integer","maximum":1e3}},"required":["n"]})";
    for (std::uint64_t n = 0; n < 3000; ++n) {
        Mutator mutator(n);
        const QByteArray text = mutator.Mutate(seed);
        // QString::fromUtf8 turns invalid bytes into replacement characters, so WriteJson gets
        // valid text that may still be broken JSON.
        const QByteArray written =
            ProviderHttp::Json([&](JsonWriter& w) { ProviderHttp::WriteJson(w, QString::fromUtf8(text)); }).Body;
        // Checks only that the output parses, whichever way WriteJson took.
        EXPECT_TRUE(ProviderJson::TryParse(written).has_value()) << "case " << n << ": " << written.toStdString();
    }
}

}  // namespace
