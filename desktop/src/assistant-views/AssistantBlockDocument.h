#pragma once

#include "assistant-views/AssistantBlocks.h"

#include <QColor>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextDocument>

#include <vector>

namespace Tarvelin::Assistant {

// One line of a block as the screen shows it: its plain and code runs, none holding a line end.
using AssistantLine = std::vector<AssistantSpan>;

// Keeps a text document showing the lines of one block. A block grows many times a second while
// an answer streams in; building its whole document anew each time costs the text engine a parse,
// a layout and a redraw of every line so far. Only the lines from the first that differs from what
// the document shows are written again, so a frame costs what changed. The text is written as
// text, never read as markup: nothing from a model can make the text engine fetch anything.
class AssistantBlockDocument {
public:
    AssistantBlockDocument() = default;
    AssistantBlockDocument(const AssistantBlockDocument&) = delete;
    AssistantBlockDocument& operator=(const AssistantBlockDocument&) = delete;
    ~AssistantBlockDocument();

    // The lines of prose: its code spans (AssistantBlocks::Spans) cut at every line end, an
    // empty line without runs. The empty text is one empty line.
    static std::vector<AssistantLine> ProseLines(const QString& text);
    // The lines of code: each one plain run, an empty line without runs.
    static std::vector<AssistantLine> PlainLines(const QString& text);
    // The families a code span asks for, the first installed one drawn.
    static const QStringList& MonospaceFamilies();

    // Makes `document` show the lines, code runs in the monospace families on `codeBackground`
    // (none for an invalid colour), each line a paragraph without margins. The document must hold
    // what the last call wrote, or it is written whole: as is a document changed by anyone else
    // since, another document, or another background.
    void Show(QTextDocument& document, std::vector<AssistantLine> lines, const QColor& codeBackground);

private:
    void Write(class QTextCursor& cursor, const AssistantLine& line) const;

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
