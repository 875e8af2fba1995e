#include "assistant-views/InlineCode.h"

#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>

namespace Tarvelin::Assistant {
namespace {

const QColor Background(QStringLiteral("#f2f2f2"));

// What a document shows, paragraph by paragraph: each run's text, marked [code on colour] where
// it is in the monospace families, and any paragraph margin.
QStringList Shown(const QTextDocument& document) {
    QStringList paragraphs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString paragraph;
        const QTextBlockFormat format = block.blockFormat();
        if (format.topMargin() != 0 || format.bottomMargin() != 0) paragraph += QStringLiteral("[margin]");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat run = it.fragment().charFormat();
            if (run.isImageFormat() || run.isAnchor()) paragraph += QStringLiteral("[markup]");
            if (run.fontFamilies().toStringList() == InlineCode::MonospaceFamilies())
                paragraph += QStringLiteral("[code on %1]").arg(run.background().color().name());
            paragraph += it.fragment().text() + u'|';
        }
        paragraphs << paragraph;
    }
    return paragraphs;
}

QStringList ShownWhole(const QString& text, const QColor& background = Background) {
    QTextDocument document;
    InlineCode().Show(document, InlineCode::ProseLines(text), background);
    return Shown(document);
}

TEST(InlineCode, ProseShowsAsWrittenWithCodeSpansAndNoMarkupRead) {
    const QString text = QStringLiteral("See <img src=\"http://127.0.0.1:9/x.png\"> & <b>bold</b>\nnext  line `<script>` &amp;");
    QTextDocument document;
    InlineCode().Show(document, InlineCode::ProseLines(text), Background);
    EXPECT_EQ(document.toPlainText(), QStringLiteral("See <img src=\"http://127.0.0.1:9/x.png\"> & <b>bold</b>\nnext  line <script> &amp;"));
    EXPECT_EQ(Shown(document), (QStringList{QStringLiteral("See <img src=\"http://127.0.0.1:9/x.png\"> & <b>bold</b>|"),
                                            QStringLiteral("next  line |[code on #f2f2f2]<script>| &amp;|")}));

    // Every line is a paragraph of its own, empty lines and lines inside a code span included:
    // the text engine lays a paragraph out alone, and one of many lines costs it far more.
    EXPECT_EQ(ShownWhole(QStringLiteral("first `a`\n\n  indented `code\nacross` lines\n")),
              (QStringList{QStringLiteral("first |[code on #f2f2f2]a|"), QString(), QStringLiteral("  indented |[code on #f2f2f2]code|"),
                           QStringLiteral("[code on #f2f2f2]across| lines|"), QString()}));
    // Without a colour a code span keeps the page's background.
    EXPECT_EQ(ShownWhole(QStringLiteral("`x`"), QColor()), QStringList{QStringLiteral("[code on #000000]x|")});
}

// Text handed on in pieces of every size shows, after each piece, what the whole text so far
// shows written at once, however a later piece changes an earlier line.
TEST(InlineCode, TextThatGrowsAPieceAtATimeShowsWhatItWouldWrittenWhole) {
    struct Case {
        const char* name;
        QString text;
    };
    QString spanLines;
    for (int i = 0; i < 40; ++i) spanLines += QStringLiteral("Row %1: `dbo.Person%1` keeps `PersonId`.\n").arg(i);
    const Case cases[] = {
        {"lines with code spans", spanLines},
        {"a lone backtick that a later line closes", QStringLiteral("a ` b\nc d\ne ` f\n`g` h")},
        {"a lone CR and a paragraph separator inside a line", QStringLiteral("one\rtwo `x\ry` three\nfour\u2029five\n`six`")},
        {"blank lines and a trailing line end", QStringLiteral("\n\na\n\n\n`b`\n\n")},
    };
    for (const Case& c : cases) {
        for (const qsizetype piece : {1, 3, 7, 50}) {
            SCOPED_TRACE(testing::Message() << c.name << ", pieces of " << piece);
            QTextDocument document;
            InlineCode shown;
            for (qsizetype at = 0; at < c.text.size();) {
                at = std::min(at + piece, c.text.size());
                const QString sofar = c.text.left(at);
                shown.Show(document, InlineCode::ProseLines(sofar), Background);
                ASSERT_EQ(Shown(document), ShownWhole(sofar)) << "after " << at << " characters";
            }
        }
    }

    // A text replaced by a shorter one, by an empty one, and a background changed, as a final reply
    // or a switch of theme does.
    QTextDocument document;
    InlineCode shown;
    shown.Show(document, InlineCode::ProseLines(spanLines), Background);
    shown.Show(document, InlineCode::ProseLines(spanLines.left(100)), Background);
    EXPECT_EQ(Shown(document), ShownWhole(spanLines.left(100)));
    shown.Show(document, InlineCode::ProseLines(QString()), Background);
    EXPECT_EQ(document.toPlainText(), QString());
    shown.Show(document, InlineCode::ProseLines(spanLines), QColor(QStringLiteral("#202020")));
    EXPECT_EQ(Shown(document), ShownWhole(spanLines, QColor(QStringLiteral("#202020"))));
}

// A block grows many times a second: a frame must cost what changed, not the block so far.
TEST(InlineCode, AGrowingBlockWritesOnlyTheLinesThatChanged) {
    QString text;
    for (int i = 0; i < 300; ++i) text += QStringLiteral("Row %1: `dbo.Person%1` keeps `PersonId`.\n").arg(i);
    text += QStringLiteral("Row 300: `dbo.Per");
    QTextDocument document;
    document.documentLayout();  // as a text item's document has: the document tells of changes through it
    InlineCode shown;
    shown.Show(document, InlineCode::ProseLines(text), Background);
    const int lastLine = document.lastBlock().position();

    int from = -1, removed = 0;
    QObject::connect(&document, &QTextDocument::contentsChange, [&](int position, int charsRemoved, int) {
        from = from < 0 ? position : std::min(from, position);
        removed += charsRemoved;
    });
    text += QStringLiteral("son300` keeps it.\nRow 301: `x`");
    shown.Show(document, InlineCode::ProseLines(text), Background);
    EXPECT_GE(from, lastLine - 1);
    EXPECT_LE(removed, 40);
    EXPECT_EQ(Shown(document), ShownWhole(text));

    // Nothing changed, nothing written.
    from = -1;
    shown.Show(document, InlineCode::ProseLines(text), Background);
    EXPECT_EQ(from, -1);
}

// The text item's own text property writes into the same document: whatever is found there that
// was not written here is written over whole, even when it is as long as what was.
TEST(InlineCode, ADocumentChangedByOthersIsWrittenWhole) {
    const QString text = QStringLiteral("a `b`\nc\nd `e`");
    for (const QString& other : {QString(), QStringLiteral("something else"), QStringLiteral("a b\nc\nd e")}) {
        QTextDocument document;
        document.documentLayout();
        InlineCode shown;
        shown.Show(document, InlineCode::ProseLines(text), Background);
        document.setPlainText(other);
        shown.Show(document, InlineCode::ProseLines(text + QStringLiteral("\nf")), Background);
        EXPECT_EQ(Shown(document), ShownWhole(text + QStringLiteral("\nf"))) << other.toStdString();
    }
    // Code is plain text, a line a paragraph.
    QTextDocument code;
    InlineCode().Show(code, InlineCode::PlainLines(QStringLiteral("SELECT `x`\n\n<b>1</b>")), QColor());
    EXPECT_EQ(Shown(code), (QStringList{QStringLiteral("SELECT `x`|"), QString(), QStringLiteral("<b>1</b>|")}));
}

}  // namespace
}  // namespace Tarvelin::Assistant
