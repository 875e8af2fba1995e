// The exact JSON text of the program's own files.
#include "base/IndentedJsonWriter.h"

#include <gtest/gtest.h>

namespace Tarvelin {
namespace {

// The caller gives only structure and values; commas, line breaks and indentation follow from the
// nesting. Within an object each value needs its key first, and each start needs its matching end.
TEST(IndentedJsonWriter, NestsObjectsAndArraysWithTwoBlanksAndCrLfAndNoFinalLineEnd) {
    IndentedJsonWriter w;
    w.StartObject();
    w.Key(QStringLiteral("list"));
    w.StartArray();
    w.StartObject();
    w.Key(QStringLiteral("n"));
    w.Int(-42);
    w.EndObject();
    w.String(QStringLiteral("two"));
    w.Bool(true);
    w.Null();
    // An empty container closes on the same line, without a break or indentation between its
    // brackets.
    w.StartArray();
    w.EndArray();
    w.EndArray();
    w.Key(QStringLiteral("empty"));
    w.StartObject();
    w.EndObject();
    // An absent value writes nothing at all, neither key nor null nor a stray comma. Null() above
    // is how an explicit null gets in.
    w.OptionalString(QStringLiteral("absent"), std::nullopt);
    // This number is 2^53 + 1, which a double cannot hold, so it must be written as an integer.
    w.OptionalInt(QStringLiteral("big"), 9007199254740993LL);
    w.OptionalBool(QStringLiteral("off"), false);
    w.EndObject();
    EXPECT_EQ(w.Text(), QStringLiteral("{\r\n"
                                       "  \"list\": [\r\n"
                                       "    {\r\n"
                                       "      \"n\": -42\r\n"
                                       "    },\r\n"
                                       "    \"two\",\r\n"
                                       "    true,\r\n"
                                       "    null,\r\n"
                                       "    []\r\n"
                                       "  ],\r\n"
                                       "  \"empty\": {},\r\n"
                                       "  \"big\": 9007199254740993,\r\n"
                                       "  \"off\": false\r\n"
                                       "}"));
}

TEST(IndentedJsonWriter, EscapesOnlyWhatJsonRequiresInKeysAndValues) {
    IndentedJsonWriter w;
    w.StartObject();
    w.Key(QStringLiteral("a\"b\\c"));
    w.String(QStringLiteral("tab\there\r\nbell\x07 é 😀 </script>"));
    w.EndObject();
    EXPECT_EQ(w.Text(), QStringLiteral("{\r\n  \"a\\\"b\\\\c\": \"tab\\there\\r\\nbell\\u0007 é 😀 </script>\"\r\n}"));
}

TEST(IndentedJsonWriter, ATopLevelEmptyArrayIsBrackets) {
    IndentedJsonWriter w;
    w.StartArray();
    w.EndArray();
    EXPECT_EQ(w.Text(), QStringLiteral("[]"));
}

}  // namespace
}  // namespace Tarvelin
