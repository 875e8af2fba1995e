/*
 * Checks how assistant text is prepared for display: split into prose and code blocks, prose split
 * into plain and code spans, JSON arguments laid out as lines, and long text cut to an excerpt.
 * Most tests run a table of inputs through one static function of AssistantBlocks and compare the
 * whole result, so a missing, extra or reordered part fails too. Limits are taken from the class's
 * constants, and inputs are built to end just before, at or across them. Lengths count UTF-16
 * units, which is why many cases put an emoji or another multi-unit character at a cut.
 */
#include "assistant-views/AssistantBlocks.h"

#include "common/QtPrinters.h"
#include "common/ReaderCharacters.h"

#include <gtest/gtest.h>

#include <functional>

namespace Tarvelin::Assistant {

// GoogleTest finds these printers by argument-dependent lookup, which does not look into an
// unnamed namespace, so they have to stay outside the one below.
void PrintTo(const AssistantBlock& block, std::ostream* os) { *os << block.ToString().toStdString(); }
void PrintTo(const AssistantSpan& span, std::ostream* os) { *os << span.ToString().toStdString(); }
// An excerpt can run to thousands of characters; the first 300 keep a failure message readable.
void PrintTo(const AssistantExcerpt& excerpt, std::ostream* os) { *os << excerpt.ToString().left(300).toStdString(); }

namespace {

struct SplitCase {
    const char* name;
    QString text;
    std::vector<AssistantBlock> blocks;
};

// Prose has the code flag off and an empty language. A fence without a language also has an empty
// one, so only the flag tells the two apart.
AssistantBlock Prose(const QString& text) { return {false, QString(), text}; }

// No half of a surrogate pair stands alone.
bool IsWholeCharacters(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The test for the end comes first, so a high half in the last place is rejected without
        // reading past the text.
        if (text[i].isHighSurrogate() && (i + 1 == text.size() || !text[i + 1].isLowSurrogate())) return false;
        // The mirror check: a low half needs a high half before it, and at index 0 there is
        // nothing before it to read.
        if (text[i].isLowSurrogate() && (i == 0 || !text[i - 1].isHighSurrogate())) return false;
    }
    return true;
}
// The language is what follows the opening backticks, trimmed, and may be empty.
AssistantBlock Code(const QString& language, const QString& text) { return {true, language, text}; }

TEST(AssistantBlocks, SplitsProseAndFencedCodeByTheLineRules) {
    // 79 lines of 101 characters stay under the size of a piece of code; a long line after them
    // takes the fence past it.
    const QString lines = (QString(100, u'x') + u'\n').repeated(79);
    // The 79 lines make 79 * 101 = 7979 characters, and these 500 bring the fence to 8479. A piece
    // ends only at a line end, so this line stays whole in the first piece.
    const QString longLast = QString(500, u'y');
    // The emoji takes the units at MaxLine - 1 and MaxLine, so a cut at exactly MaxLine would
    // halve it. The expected text stops one unit short of the limit.
    const QString tooLong = QString(AssistantBlocks::MaxLine - 1, u'x') + QStringLiteral("\U0001F600 and more");
    // Opening and closing differ: backticks open a fence only at the very start of a line, but
    // close one even with blanks around them. Prose is trimmed at its outer ends only, while code
    // keeps its blanks. A fence with nothing in it gives one empty block, yet a full piece
    // followed directly by the closing fence or the end of the text gives no empty block after it.
    // The line end between two pieces belongs to neither.
    const std::vector<SplitCase> cases = {
        {"empty text gives no block", "", {}},
        {"blank prose is dropped", "  \n \n", {}},
        {"prose is trimmed as a whole", "\n  Hello\n world  \n", {Prose("Hello\n world")}},
        {"three backticks inside a line open nothing", "Use ``` here\nand more", {Prose("Use ``` here\nand more")}},
        {"indented backticks open nothing", "  ```sql\nSELECT 1", {Prose("```sql\nSELECT 1")}},
        {"a fence with a language", "Look:\n```sql\nSELECT 1;\n```\nDone.", {Prose("Look:"), Code("sql", "SELECT 1;"), Prose("Done.")}},
        {"indented backticks close a fence", "```\n  a\n   ```  \nafter", {Code("", "  a"), Prose("after")}},
        {"code keeps leading blanks and empty lines", "```py\n  x = 1\n\n    y\n```", {Code("py", "  x = 1\n\n    y")}},
        {"an unclosed fence is still code", "Text\n```json\n{ \"a\": 1 }", {Prose("Text"), Code("json", "{ \"a\": 1 }")}},
        {"a fence opened and closed at once", "```\n```", {Code("", "")}},
        {"CR LF line ends", "a\r\n```c\r\nint x;\r\n```\r\nb", {Prose("a"), Code("c", "int x;"), Prose("b")}},
        {"the language is trimmed", "```   sql  \nx\n```", {Code("sql", "x")}},
        {"a long last line before the closing fence adds no empty piece",
         "```sql\n" + lines + longLast + "\n```\nAfter",
         {Code("sql", lines + longLast), Prose("After")}},
        {"an unclosed fence ending at a piece's end adds no empty piece", "```\n" + lines + longLast + "\n", {Code("", lines + longLast)}},
        {"a fence past the size of a piece goes on at the next line", "```\n" + lines + longLast + "\nz\n```", {Code("", lines + longLast), Code("", "z")}},
        // A line too long to show is cut before an emoji that its limit would split.
        {"a prose line cut at its limit keeps an emoji whole", tooLong, {Prose(QString(AssistantBlocks::MaxLine - 1, u'x') + AssistantBlocks::LineCutNote())}},
        {"a code line cut at its limit keeps an emoji whole", "```\n" + tooLong + "\n```", {Code("", QString(AssistantBlocks::MaxLine - 1, u'x') + AssistantBlocks::LineCutNote())}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(AssistantBlocks::Split(c.text), c.blocks) << c.name;
    }
}

TEST(AssistantBlocks, SplitsProseIntoPlainAndCodeSpans) {
    struct Case {
        QString text;
        std::vector<AssistantSpan> spans;
    };
    // A span is code only between two single backticks with something between them, and its blanks
    // are kept. An empty pair comes back as a plain span of its own, so that text gives three
    // plain spans in a row. A backtick without a partner stays in the plain text around it, as in
    // the last case, where only the first pair counts.
    const std::vector<Case> cases = {
        {"", {}},
        {"plain", {{false, "plain"}}},
        {"Tick `dbo.Person` and `Email` now",
         {{false, "Tick "}, {true, "dbo.Person"}, {false, " and "}, {true, "Email"}, {false, " now"}}},
        {"a lone ` stays", {{false, "a lone ` stays"}}},
        {"two `` together", {{false, "two "}, {false, "``"}, {false, " together"}}},
        {"`code` at the start", {{true, "code"}, {false, " at the start"}}},
        {"ends with `code`", {{false, "ends with "}, {true, "code"}}},
        {"` not trimmed `", {{true, " not trimmed "}}},
        {"`a` then `b", {{true, "a"}, {false, " then `b"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssistantBlocks::Spans(c.text), c.spans) << c.text.toStdString();
    }
}

TEST(AssistantBlocks, ArgumentLinesShowEachPropertyAsWritten) {
    struct Case {
        QString json;
        QString lines;
    };
    // Values are taken from the source text, not from parsed numbers: 1.50 keeps its zero, and
    // lists and objects keep their spacing and quotes. Only a string directly under the outer
    // object is unescaped, so its \n becomes a real line break, and a brace inside it does not end
    // the object. A repeated name gives a line each time. Text that is not one complete object
    // comes back unchanged, while an empty object or blank text gives nothing.
    const std::vector<Case> cases = {
        {R"({"table": "dbo.Person", "ticked": true})", "table: dbo.Person\nticked: true"},
        {R"({"rows": 1.50, "limit": 1e3, "none": null})", "rows: 1.50\nlimit: 1e3\nnone: null"},
        {R"({"list": [1, 2,  "x"], "obj": {"a" : [ ]}})", "list: [1, 2,  \"x\"]\nobj: {\"a\" : [ ]}"},
        {R"({ "quote": "say \"hi\"\nnow", "brace": "}" , "z": 0 })", "quote: say \"hi\"\nnow\nbrace: }\nz: 0"},
        {R"({"a": 1, "a": 2})", "a: 1\na: 2"},
        {"{}", ""},
        {"", ""},
        {"   ", ""},
        {"[1, 2]", "[1, 2]"},
        {"\"text\"", "\"text\""},
        {"{\"a\": ", "{\"a\": "},
        {"{\"a\": 1} trailing", "{\"a\": 1} trailing"},
        {"not json", "not json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AssistantBlocks::ArgumentLines(c.json), c.lines) << c.json.toStdString();
    }
}

TEST(AssistantBlocks, AnExcerptIsBoundedInCharactersLinesAndLineLength) {
    // 1 << 20 is 1,048,576, the total named in the note at the end of this test.
    const QString huge = QString(1 << 20, u'x');
    const QString longLine = QString(AssistantBlocks::MaxExcerptLine + 100, u'a');
    const QString ellipsis = QStringLiteral("\u2026");
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString text;
        // The numbers are the characters covered and the characters in all. A line end after a
        // whole line counts even when it is not shown, so "a\n" is 2 of 2. The ellipsis does not
        // count, nor does the line end after a cut line: a line of 500 cut at 400 and followed by
        // "next" gives 404 of 505.
        AssistantExcerpt excerpt;
    };
    // The character limit is 4000. Thirteen lines of 301 use 3913, which leaves 87 for the
    // fourteenth, well below the line limit of 400. Reaching the character limit ends the excerpt,
    // while a line cut at its own limit is followed by the next line.
    const std::vector<Case> cases = {
        {"the empty text", "", {"", 0, 0}},
        {"a short text is whole", "a\nb", {"a\nb", 3, 3}},
        {"a line end at the end is whole", "a\n", {"a", 2, 2}},
        {"one enormous line shows its start", huge, {QString(AssistantBlocks::MaxExcerptLine, u'x') + ellipsis, AssistantBlocks::MaxExcerptLine, huge.size()}},
        {"a line cut goes on with the next line", longLine + "\nnext", {longLine.left(AssistantBlocks::MaxExcerptLine) + ellipsis + "\nnext", AssistantBlocks::MaxExcerptLine + 4, longLine.size() + 5}},
        {"a line that fits exactly is whole", QString(AssistantBlocks::MaxExcerptLine, u'b'), {QString(AssistantBlocks::MaxExcerptLine, u'b'), AssistantBlocks::MaxExcerptLine, AssistantBlocks::MaxExcerptLine}},
        {"many short lines stop at the line limit", QStringLiteral("line\n").repeated(1000), {QStringLiteral("line\n").repeated(AssistantBlocks::MaxExcerptLines).chopped(1), AssistantBlocks::MaxExcerptLines * 5, 5000}},
        {"long lines stop at the character limit", (QString(300, u'c') + u'\n').repeated(100), {(QString(300, u'c') + u'\n').repeated(13) + QString(AssistantBlocks::MaxExcerpt - 13 * 301, u'c') + ellipsis, AssistantBlocks::MaxExcerpt, 30100}},
        // An emoji is two UTF-16 units: a cut falls before it, never between its halves.
        {"an emoji across the line limit is left out whole", QString(AssistantBlocks::MaxExcerptLine - 1, u'a') + emoji + "z\nnext", {QString(AssistantBlocks::MaxExcerptLine - 1, u'a') + ellipsis + "\nnext", AssistantBlocks::MaxExcerptLine - 1 + 4, AssistantBlocks::MaxExcerptLine + 7}},
        {"an emoji that ends at the line limit is kept", QString(AssistantBlocks::MaxExcerptLine - 2, u'a') + emoji + "z", {QString(AssistantBlocks::MaxExcerptLine - 2, u'a') + emoji + ellipsis, AssistantBlocks::MaxExcerptLine, AssistantBlocks::MaxExcerptLine + 1}},
        {"an emoji across the character limit is left out whole and ends the excerpt", (QString(300, u'c') + u'\n').repeated(13) + QString(AssistantBlocks::MaxExcerpt - 13 * 301 - 1, u'c') + emoji + "\nnext\nmore", {(QString(300, u'c') + u'\n').repeated(13) + QString(AssistantBlocks::MaxExcerpt - 13 * 301 - 1, u'c') + ellipsis, AssistantBlocks::MaxExcerpt - 1, 13 * 301 + 86 + 2 + 10}},
        {"a line of emoji is cut between two of them", emoji.repeated(3000), {emoji.repeated(AssistantBlocks::MaxExcerptLine / 2) + ellipsis, AssistantBlocks::MaxExcerptLine, 6000}},
    };
    for (const Case& c : cases) {
        const AssistantExcerpt excerpt = AssistantBlocks::Excerpt(c.text);
        EXPECT_EQ(excerpt, c.excerpt) << c.name;
        EXPECT_TRUE(IsWholeCharacters(excerpt.Shown)) << c.name;
        // The note is there exactly when something was left out, so a text whose only hidden
        // character is its last line end has none.
        EXPECT_EQ(AssistantBlocks::ExcerptNote(excerpt).isEmpty(), excerpt.IsWhole()) << c.name;
    }
    EXPECT_EQ(AssistantBlocks::ExcerptNote(AssistantBlocks::Excerpt(huge)),
              QStringLiteral("Shows 400 of 1,048,576 characters; Copy gives all of them."));
}

TEST(AssistantBlocks, EveryLimitCutsBeforeACharacterAsAReaderSeesIt) {
    const QString ellipsis = QStringLiteral("\u2026");
    const QString fullLines = (QString(300, u'c') + u'\n').repeated(13);  // leaves less than a line's room
    // A wrong number of blocks turns into a text such as "(2 blocks)", which fails the comparison
    // and shows the count, instead of reading an element that may not exist.
    const auto onlyBlock = [](const std::vector<AssistantBlock>& blocks) {
        return blocks.size() == 1 ? blocks[0].Text : QStringLiteral("(%1 blocks)").arg(blocks.size());
    };
    // A site shows prefix + filler + character + suffix: cut, it shows what comes before the
    // character and then `mark`.
    struct Site {
        const char* name;
        // The limit counts from the start of the prefix, so the filler is shorter by the prefix's
        // length.
        qsizetype limit;
        QString prefix, suffix, mark;
        std::function<QString(const QString&)> shown;
    };
    // The whole excerpt needs the thirteen full lines in front, or the line limit would cut first.
    // Its mark is the bare ellipsis because nothing follows that cut, while the marks for the line
    // limits of excerpts go on with the next line. For code, the fence is added around the text
    // and does not use up the line's limit.
    const std::vector<Site> sites = {
        {"an excerpt's line", AssistantBlocks::MaxExcerptLine, "", "z\nnext", ellipsis + "\nnext",
         [](const QString& t) { return AssistantBlocks::Excerpt(t).Shown; }},
        {"an excerpt's whole", AssistantBlocks::MaxExcerpt, fullLines, "z\nnext", ellipsis,
         [](const QString& t) { return AssistantBlocks::Excerpt(t).Shown; }},
        {"a result's line", AssistantBlocks::MaxResultLine, "", "z\nnext", ellipsis + "\nnext",
         [](const QString& t) { return AssistantBlocks::ResultExcerpt(t).Shown; }},
        {"a line of prose", AssistantBlocks::MaxLine, "", " and more", AssistantBlocks::LineCutNote(),
         [&](const QString& t) { return onlyBlock(AssistantBlocks::Split(t)); }},
        {"a line of code", AssistantBlocks::MaxLine, "", " and more", AssistantBlocks::LineCutNote(),
         [&](const QString& t) { return onlyBlock(AssistantBlocks::Split("```\n" + t + "\n```")); }},
    };
    for (const Site& site : sites) {
        for (const Tarvelin::Testing::CutAcross& cut : Tarvelin::Testing::CutsAcross(site.limit)) {
            // Kept is where the cut has to fall, with the character reaching over the limit, so
            // none of the character may show.
            const QString before = site.prefix + QString(cut.Kept - site.prefix.size(), u'x');
            EXPECT_EQ(site.shown(before + cut.Character + site.suffix), before + site.mark) << site.name << ": " << cut.Name;
        }
        for (const Tarvelin::Testing::ReaderCharacter& c : Tarvelin::Testing::ReaderCharacters()) {
            // Here the character ends exactly at the limit and has to stay. For one of two units
            // in the whole excerpt, the filler is 4000 - 2 - 3913 = 85. The suffix still lies past
            // the limit, so the mark follows.
            const QString before = site.prefix + QString(site.limit - c.Text.size() - site.prefix.size(), u'x');
            EXPECT_EQ(site.shown(before + c.Text + site.suffix), before + c.Text + site.mark)
                << site.name << ": " << c.Name << " ending at the limit";
        }
    }
}

TEST(AssistantBlocks, ArgumentsTooLongToReadAsLinesAreShownAsWritten) {
    const QString property = QStringLiteral("\"p\": 1, ");
    QString small = QStringLiteral("{") + property.repeated(100) + QStringLiteral("\"end\": 2}");
    EXPECT_EQ(AssistantBlocks::ArgumentsText(small), AssistantBlocks::ArgumentLines(small));
    // The equality above would also hold if both functions returned the JSON untouched; this shows
    // that it really became lines.
    EXPECT_TRUE(AssistantBlocks::ArgumentsText(small).startsWith(QStringLiteral("p: 1\np: 1\n")));
    // A property is 8 characters, so the division loses at most 7, and the brace and the last
    // property add 10. The text is therefore 3 to 10 characters over the limit, just enough to
    // pass it. It is still a valid object, so its length alone keeps it from becoming lines.
    const QString large = QStringLiteral("{") + property.repeated(AssistantBlocks::MaxLinedArguments / property.size()) +
                          QStringLiteral("\"end\": 2}");
    EXPECT_EQ(AssistantBlocks::ArgumentsText(large), large);
}

}  // namespace
}  // namespace Tarvelin::Assistant
