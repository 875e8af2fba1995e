/*
 * Builds a one-line text for a record from chained calls, each adding a name and a value in call
 * order, until Done closes the braces and returns the result.
 */
#include "base/RecordText.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Tarvelin;

TEST(RecordText, ShowsEachKindOfField) {
    const std::optional<int> absent;
    const std::optional<bool> present = true;
    // "Raw" passes a plain C string, which C++ would readily convert to bool; it must appear as x,
    // not True.
    const QString text = RecordText(u"Sample")
                             .Field(u"Name", QStringLiteral("Ann"))
                             .Field(u"Raw", "x")
                             .Field(u"On", false)
                             .Field(u"Count", -12)
                             .Field(u"Big", std::int64_t{9007199254740993})
                             .Field(u"Price", Decimal(5))
                             .Field(u"Missing", absent)
                             .Field(u"Flag", present)
                             .Items(u"Tags", u"String", 2)
                             .Done();
    // An absent optional keeps its name with nothing after the equals sign.
    EXPECT_EQ(text,
              "Sample { Name = Ann, Raw = x, On = False, Count = -12, Big = 9007199254740993, Price = 5, "
              "Missing = , Flag = True, Tags = String[2] }");
}

TEST(RecordText, RecordWithoutFieldsKeepsItsBraces) {
    EXPECT_EQ(RecordText(u"Empty").Done(), "Empty { }");
    // A list shows only its element type and count, never its contents.
    EXPECT_EQ(RecordText(u"One").Items(u"Rows", u"Row", 0).Done(), "One { Rows = Row[0] }");
}
