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

// Where splitting may start again: a line start with nothing pending, inside a fence or not.
// Inside a fence it also keeps where the fence's code begins and whether the fence has already
// given a piece of its code.
struct AssistantSplitState {
    qsizetype At = 0;
    bool InFence = false;
    QString Language;
    qsizetype CodeAt = -1;
    bool Continued = false;

    friend bool operator==(const AssistantSplitState&, const AssistantSplitState&) = default;
};

// The blocks of a text from a state on: the first Settled of them no longer change however the
// text grows, and Resume is where to split again from once more text is appended.
struct AssistantSplit {
    std::vector<AssistantBlock> Blocks;
    // For each block, where the code of its fence begins in the text (-1 for prose): every piece
    // of one fence names the same place, so that a copy can take the fence's code whole.
    std::vector<qsizetype> CodeAt;
    std::size_t Settled = 0;
    AssistantSplitState Resume;
};

// The part of a long text on show: Shown is what the screen gets, ShownChars how many characters
// of the text it holds (markers of cut lines aside), Total the length of the whole text.
struct AssistantExcerpt {
    QString Shown;
    qsizetype ShownChars = 0;
    qsizetype Total = 0;

    bool IsWhole() const { return ShownChars == Total; }
    QString ToString() const;
    friend bool operator==(const AssistantExcerpt&, const AssistantExcerpt&) = default;
};

// How much of a long text an excerpt shows at most: characters in all, lines, and characters of
// one line (a longer line is cut and marked with an ellipsis).
struct AssistantExcerptLimits {
    qsizetype Chars = 0;
    qsizetype Lines = 0;
    qsizetype LineChars = 0;
};

// How message text is cut up for the screen.
class AssistantBlocks {
public:
    // Prose and fenced code blocks in order. A fence is a line starting with ``` (the rest of the
    // line, trimmed, is the language); a line that is ``` once trimmed closes it; an unclosed
    // fence still gives its code block. Code keeps its lines as written; prose is trimmed as a
    // whole and blank prose is dropped. So that a long answer is drawn a piece at a time, prose
    // past MaxProse characters goes on in a new block at the next paragraph break (at the next
    // line past twice that), a code block past MaxCode characters at the next line, and a line
    // past MaxLine characters is shown cut with LineCutNote (never inside a character). A
    // fence gives an empty code block only when it holds no code at all: its pieces are never
    // empty.
    static std::vector<AssistantBlock> Split(const QString& text);
    // Split from a state on, for a text that grows at its end: splitting again from Resume after
    // an append gives the blocks after the settled ones, as Split of the whole text would.
    static AssistantSplit SplitFrom(const QString& text, const AssistantSplitState& from);

    static constexpr qsizetype MaxProse = 3000;
    static constexpr qsizetype MaxCode = 8000;
    static constexpr qsizetype MaxLine = 10000;
    static const QString& LineCutNote();
    // The code of the fence whose code begins at `codeAt` in the text, whole and uncut: its lines
    // up to the closing fence line or the end of the text, joined with "\n" (CR LF read as one
    // line end), as Split reads them. This is what a copy of any piece of that fence gives.
    static QString FenceCode(const QString& text, qsizetype codeAt);
    // Plain and code spans of prose. A lone backtick stays in the plain text; two adjacent
    // backticks are the plain span "``". The empty text gives no spans.
    static std::vector<AssistantSpan> Spans(const QString& text);
    // A tool call's JSON arguments, one "name: value" line per property in document order: a
    // string unquoted, anything else as written. Blank arguments give the empty text; a root
    // that is not an object, or text that is not JSON, is given back unchanged.
    static QString ArgumentLines(const QString& json);
    // What a tool-call card shows of its arguments: the argument lines, or for arguments longer
    // than MaxLinedArguments, which no one reads line by line, the text as written (reading it as
    // JSON would hold the screen's thread).
    static QString ArgumentsText(const QString& json);
    static constexpr qsizetype MaxLinedArguments = 64 * 1024;

    // The start of a text of any size that is cheap to lay out: at most MaxExcerpt characters in
    // at most MaxExcerptLines lines, each cut after MaxExcerptLine characters and then marked
    // with an ellipsis. It reads no more of the text than it shows, but for a few characters past
    // a cut and the search for the end of a line it cut. A cut never splits a character: it falls
    // before the character.
    static AssistantExcerpt Excerpt(const QString& text);
    static AssistantExcerpt Excerpt(const QString& text, const AssistantExcerptLimits& limits);
    static constexpr qsizetype MaxExcerpt = 4000;
    static constexpr qsizetype MaxExcerptLines = 60;
    static constexpr qsizetype MaxExcerptLine = 400;
    static constexpr AssistantExcerptLimits ExcerptLimits() { return {MaxExcerpt, MaxExcerptLines, MaxExcerptLine}; }
    // What an action's card shows of its result: the whole result up to the size a scroll box of
    // its lines still shows without holding the screen (measured: 20,000 lines hold it about as
    // long as 20), an excerpt of a larger one. Lines past MaxResultLine characters are cut.
    static AssistantExcerpt ResultExcerpt(const QString& text);
    static constexpr qsizetype MaxResult = 1024 * 1024;
    static constexpr qsizetype MaxResultLines = 20000;
    static constexpr qsizetype MaxResultLine = 4000;
    static constexpr AssistantExcerptLimits ResultLimits() { return {MaxResult, MaxResultLines, MaxResultLine}; }
    // The note under an excerpt that is not the whole text ("Shows 4,000 of 1,048,576 characters;
    // Copy gives all of them."); empty for a whole text.
    static QString ExcerptNote(const AssistantExcerpt& excerpt);
};

}  // namespace Tarvelin::Assistant
