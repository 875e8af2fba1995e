#include "assistant-views/AssistantBlocks.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTextDocument>

namespace Tarvelin::Assistant {

void PrintTo(const AssistantBlock& block, std::ostream* os) { *os << block.ToString().toStdString(); }
void PrintTo(const AssistantSpan& span, std::ostream* os) { *os << span.ToString().toStdString(); }

namespace {

struct SplitCase {
    const char* name;
    QString text;
    std::vector<AssistantBlock> blocks;
};

AssistantBlock Prose(const QString& text) { return {false, QString(), text}; }
AssistantBlock Code(const QString& language, const QString& text) { return {true, language, text}; }

TEST(AssistantBlocks, SplitsProseAndFencedCodeByTheLineRules) {
    const std::vector<SplitCase> cases = {
        {"empty text gives no block", "", {}},
        {"blank prose is dropped", "  \n \n", {}},
        {"prose is trimmed as a whole", "\n  Hello\n world  \n", {Prose("Hello\n world")}},
        {"three backticks inside a line open nothing", "Use ``` here\nand more", {Prose("Use ``` here\nand more")}},
        {"indented backticks open nothing", "  ```sql\nSELECT 1", {Prose("```sql\nSELECT 1")}},
        {"a fence with a language", "Look:\n```sql\nSELECT 1;\n```\nDone.",
         {Prose("Look:"), Code("sql", "SELECT 1;"), Prose("Done.")}},
        {"indented backticks close a fence", "```\n  a\n   ```  \nafter", {Code("", "  a"), Prose("after")}},
        {"code keeps leading blanks and empty lines", "```py\n  x = 1\n\n    y\n```", {Code("py", "  x = 1\n\n    y")}},
        {"an unclosed fence is still code", "Text\n```json\n{ \"a\": 1 }", {Prose("Text"), Code("json", "{ \"a\": 1 }")}},
        {"a fence opened and closed at once", "```\n```", {Code("", "")}},
        {"CR LF line ends", "a\r\n```c\r\nint x;\r\n```\r\nb", {Prose("a"), Code("c", "int x;"), Prose("b")}},
        {"the language is trimmed", "```   sql  \nx\n```", {Code("sql", "x")}},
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

TEST(InlineCode, RichTextEscapesEverythingAndKeepsTheTextAsWritten) {
    const QString text = QStringLiteral(
        "See <img src=\"http://127.0.0.1:9/x.png\"> & <b>bold</b>\nnext  line `<script>` &amp;");
    const QString html = InlineCode::Html(text, QStringLiteral("#f2f2f2"));
    EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));

    // What the text engine makes of it is the text itself, without the code span's backticks.
    QTextDocument document;
    document.setHtml(html);
    EXPECT_EQ(document.toPlainText(),
              QStringLiteral("See <img src=\"http://127.0.0.1:9/x.png\"> & <b>bold</b>\nnext  line <script> &amp;"));
    EXPECT_TRUE(html.contains(QStringLiteral("background-color: #f2f2f2")));
}

TEST(InlineCode, IgnoresABackgroundThatIsNotAColourName) {
    const QString html = InlineCode::Html(QStringLiteral("`x`"), QStringLiteral("red; background-image: url(http://a)"));
    EXPECT_FALSE(html.contains(QStringLiteral("url(")));
    EXPECT_TRUE(html.contains(InlineCode::MonospaceFamily()));
}

}  // namespace
}  // namespace Tarvelin::Assistant
