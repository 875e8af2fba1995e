#pragma once

#include "assistant-views/AssistantBlocks.h"

#include <QColor>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <vector>

namespace Tarvelin::Assistant {

// One line of a block as the screen shows it: its plain and code runs, none holding a line end.
using AssistantLine = std::vector<AssistantSpan>;

// Draws one block into a text document: plain runs as written, code runs in the monospace families
// on the code background, each line a paragraph. A block grows many times a second while
// an answer streams in; building its whole document anew each time costs the text engine a parse,
// a layout and a redraw of every line so far. Only the lines from the first that differs from what
// the document shows are written again, so a frame costs what changed. The text is written as
// text, never read as markup: nothing from a model can make the text engine fetch anything.
class InlineCode {
public:
    InlineCode() = default;
    InlineCode(const InlineCode&) = delete;
    InlineCode& operator=(const InlineCode&) = delete;
    ~InlineCode();

    // The lines of prose: its code spans (AssistantBlocks::Spans) cut at every line end, an
    // empty line without runs. The empty text is one empty line.
    static std::vector<AssistantLine> ProseLines(const QString& text);
    // The lines of code: each one plain run, an empty line without runs.
    static std::vector<AssistantLine> PlainLines(const QString& text);
    // The families a code span asks for, the first installed one drawn: MonospaceFamily's list.
    static const QString& MonospaceFamily();
    static const QStringList& MonospaceFamilies();

    // Makes `document` show the lines, code runs in the monospace families on `codeBackground`
    // (none for an invalid colour), each line a paragraph without margins. Only the lines from the
    // first that differs from the last call's are written again; the document is written whole
    // when it is another one, the background is another, or anyone else has changed it since.
    void Show(QTextDocument& document, std::vector<AssistantLine> lines, const QColor& codeBackground);

private:
    void Write(QTextCursor& cursor, const AssistantLine& line) const;

    QPointer<QTextDocument> document_;
    QMetaObject::Connection watch_;
    bool writing_ = false;
    bool changedElsewhere_ = false;
    QColor background_;
    QTextCharFormat codeFormat_;
    std::vector<AssistantLine> shown_;
    // Where each shown line ends in the document: a line may hold a character the document takes
    // as a paragraph end (a lone CR), so its paragraphs are not counted on.
    std::vector<int> ends_;
};

}  // namespace Tarvelin::Assistant
