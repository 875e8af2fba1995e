#pragma once

#include <QString>

#include <vector>

namespace Tarvelin::Assistant {

// One rendered piece of a message: prose, or a fenced code block with its language.
struct AssistantBlock {
    bool IsCode = false;
    QString Language;  // empty for prose
    QString Text;

    QString ToString() const;
    friend bool operator==(const AssistantBlock&, const AssistantBlock&) = default;
};

// One run of prose: plain text, or a backtick-quoted code span without its backticks.
struct AssistantSpan {
    bool IsCode = false;
    QString Text;

    QString ToString() const;
    friend bool operator==(const AssistantSpan&, const AssistantSpan&) = default;
};

// How message text is cut up for the screen.
class AssistantBlocks {
public:
    // Prose and fenced code blocks in order. A fence is a line starting with ``` (the rest of the
    // line, trimmed, is the language); a line that is ``` once trimmed closes it; an unclosed
    // fence still gives its code block. Code keeps its lines as written; prose is trimmed as a
    // whole and blank prose is dropped.
    static std::vector<AssistantBlock> Split(const QString& text);
    // Plain and code spans of prose. A lone backtick stays in the plain text; two adjacent
    // backticks are the plain span "``". The empty text gives no spans.
    static std::vector<AssistantSpan> Spans(const QString& text);
    // A tool call's JSON arguments, one "name: value" line per property in document order: a
    // string unquoted, anything else as written. Blank arguments give the empty text; a root
    // that is not an object, or text that is not JSON, is given back unchanged.
    static QString ArgumentLines(const QString& json);
};

// The rich text of a prose block, built here so that nothing from a model reaches the text
// engine unescaped: every character of the text is escaped, and the only markup is our own (code
// spans in the monospace family on the given background, line breaks kept). Nothing in the
// result can make the text engine fetch anything.
class InlineCode {
public:
    static const QString& MonospaceFamily();
    // `codeBackground` is a colour name such as "#f2f2f2"; anything but a colour name is ignored.
    static QString Html(const QString& text, const QString& codeBackground);
};

}  // namespace Tarvelin::Assistant
