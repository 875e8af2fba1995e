// Random and mutated bytes through the token-stream parser: every outcome is tokens or one of
// our errors, never a crash, a hang or a runaway allocation.
#include "Hex.h"

#include "base/Error.h"
#include "tds/TokenReader.h"
#include "tds/TokenWriter.h"

#include <gtest/gtest.h>

#include <random>

using namespace Tarvelin;
using namespace Tarvelin::Tds;

namespace {

// A valid response with most token kinds, to mutate.
QByteArray SeedResponse() {
    ByteWriter w;
    TokenWriter::EnvChangeText(w, EnvChangeType::Database, QStringLiteral("Sales"), QStringLiteral("master"));
    TokenWriter::EnvChangeBytes(w, EnvChangeType::BeginTransaction, QByteArray(8, '\x01'), {});
    TokenWriter::Message(w, {false, {5701, 2, 0, QStringLiteral("Changed database context."), QStringLiteral("srv"), {}, 1}});
    TokenWriter::LoginAck(w, {1, 0x74000004, QStringLiteral("Server"), 16, 0, 4135});
    TokenWriter::FeatureExtAck(w, {{2, QByteArray()}});
    TokenWriter::FedAuthInfo(w, {QStringLiteral("https://sts/tenant"), QStringLiteral("https://db/")});
    const QList<ColumnInfo> columns = {
        {0, 1, Types::Int(), QStringLiteral("id")},
        {0, 1, Types::NVarChar(0), QStringLiteral("name")},
        {0, 1, Types::Decimal(18, 2), QStringLiteral("amount")},
        {0, 1, Types::DateTimeOffset(7), QStringLiteral("at")},
        {0, 1, Types::Variant(), QStringLiteral("v")},
        {0, 1, Types::VarChar(10), QStringLiteral("code")},
        {0, 1, TypeInfo{TdsType::NText, 0x7FFFFFFE, 0, 0, DefaultCollation}, QStringLiteral("old")},
    };
    TokenWriter::ColMetadata(w, columns);
    TokenWriter::Row(w, columns, {int32_t{1}, QStringLiteral("Ann"), *Decimal::Parse(u"12.50"), DateTimeOffset(DateTime::FromParts(2024, 1, 2, 3, 4, 5), 60), int64_t{9}, QStringLiteral("AB"), QStringLiteral("text")});
    TokenWriter::NbcRow(w, columns, {CellValue{}, QStringLiteral("Bo"), CellValue{}, CellValue{}, CellValue{}, CellValue{}, CellValue{}});
    TokenWriter::Order(w, {1});
    TokenWriter::ReturnStatus(w, 0);
    TokenWriter::ReturnValue(w, {1, QStringLiteral("@out"), 1, {0, 1, Types::Int(), {}}, int32_t{5}});
    TokenWriter::Message(w, {true, {208, 1, 16, QStringLiteral("Invalid object name 'x'."), QStringLiteral("srv"), {}, 1}});
    TokenWriter::EnvChangeRouting(w, {0, 1433, QStringLiteral("other.host")});
    TokenWriter::Done(w, {TokenType::Done, DoneStatus::Count, 0xC1, 2});
    return w.Data();
}

// Any other exception type (std::bad_alloc, std::out_of_range, ...) escapes and fails the test.
void ParseSafely(const QByteArray& bytes) {
    try {
        ParseTokens(bytes);
    } catch (const Error&) {
        // ConnectionError for malformed input, NotSupportedError for an unknown code page.
    }
}

TEST(TokenFuzz, TheSeedParses) {
    const QList<Token> tokens = ParseTokens(SeedResponse());
    EXPECT_EQ(tokens.size(), 15);
}

TEST(TokenFuzz, MutatedResponsesFailCleanly) {
    std::mt19937 random(20240601);
    const QByteArray seed = SeedResponse();
    for (int iteration = 0; iteration < 20000; ++iteration) {
        QByteArray bytes = seed;
        const int mutations = 1 + static_cast<int>(random() % 8);
        for (int m = 0; m < mutations; ++m) {
            const auto at = static_cast<qsizetype>(random() % static_cast<uint32_t>(bytes.size()));
            switch (random() % 4) {
                case 0: bytes[at] = static_cast<char>(random()); break;
                case 1: bytes[at] = static_cast<char>(0xFF); break;
                case 2: bytes.truncate(at); break;
                default: bytes.insert(at, static_cast<char>(random())); break;
            }
            if (bytes.isEmpty()) break;
        }
        ParseSafely(bytes);
    }
}

TEST(TokenFuzz, RandomBytesFailCleanly) {
    std::mt19937 random(7);
    for (int iteration = 0; iteration < 20000; ++iteration) {
        QByteArray bytes(static_cast<qsizetype>(random() % 64), '\0');
        for (auto& b : bytes) b = static_cast<char>(random());
        // Start with a real token byte more often than chance would.
        static const uint8_t starts[] = {0x81, 0xD1, 0xD2, 0xFD, 0xAA, 0xE3, 0xAD, 0xAE, 0xEE, 0xAC, 0xA9};
        if (!bytes.isEmpty() && iteration % 2 == 0) bytes[0] = static_cast<char>(starts[random() % std::size(starts)]);
        ParseSafely(bytes);
    }
}

TEST(TokenFuzz, TruncationAtEveryByteIsAConnectionError) {
    const QByteArray seed = SeedResponse();
    const qsizetype whole = ParseTokens(seed).size();
    int errors = 0;
    for (qsizetype length = 1; length < seed.size(); ++length) {
        try {
            // A cut exactly between two tokens parses as a shorter stream; that is the only other outcome.
            EXPECT_LT(ParseTokens(seed.left(length)).size(), whole) << length;
        } catch (const ConnectionError&) {
            ++errors;
        }
    }
    EXPECT_GT(errors, seed.size() / 2);
}

TEST(TokenFuzz, HugeDeclaredLengthsDoNotAllocate) {
    // COLMETADATA for one nvarchar(max) column, then a row whose PLP chunk claims 1 GiB.
    ByteWriter w;
    TokenWriter::ColMetadata(w, {{0, 1, Types::NVarChar(0), QStringLiteral("c")}});
    w.U8(0xD1);
    w.U64(0x40000000);
    w.U32(0x40000000);
    w.Bytes(QByteArray(16, 'a'));
    EXPECT_THROW(ParseTokens(w.Data()), ConnectionError);
    // A FEDAUTHINFO claiming billions of options.
    EXPECT_THROW(ParseTokens(Hex("EE 08 00 00 00 FF FF FF FF 00 00 00 00")), ConnectionError);
    // A row before any metadata.
    EXPECT_THROW(ParseTokens(Hex("D1 00")), ConnectionError);
    // An unknown token.
    EXPECT_THROW(ParseTokens(Hex("42")), ConnectionError);
}

}  // namespace
