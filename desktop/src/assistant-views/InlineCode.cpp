/*
 * Splits text into lines of plain and code runs and keeps a text document in step with them. Lines
 * built by ProseLines or PlainLines go to Show, which compares them with shown_, cuts the document
 * after the last line that still matches and writes the rest through Write. shown_ and ends_ hold
 * one entry per line and describe the document only until someone else edits it.
 */
#include "assistant-views/InlineCode.h"

#include <QTextBlockFormat>

namespace Tarvelin::Assistant {

std::vector<AssistantLine> InlineCode::ProseLines(const QString& text) {
    // A span boundary does not end a line: a plain "a\nb" followed by a code "c" gives the lines
    // [a] and [b, c].
    std::vector<AssistantLine> lines(1);
    for (const AssistantSpan& span : AssistantBlocks::Spans(text)) {
        const QStringList parts = span.Text.split(u'\n');
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0) lines.emplace_back();
            if (!parts[i].isEmpty()) lines.back().push_back({span.IsCode, parts[i]});
        }
    }
    return lines;
}

std::vector<AssistantLine> InlineCode::PlainLines(const QString& text) {
    std::vector<AssistantLine> lines;
    for (const QString& part : text.split(u'\n')) {
        lines.emplace_back();
        if (!part.isEmpty()) lines.back().push_back({false, part});
    }
    return lines;
}

const QString& InlineCode::MonospaceFamily() {
    static const QString family = QStringLiteral("Cascadia Mono, Consolas, Menlo, DejaVu Sans Mono, monospace");
    return family;
}

const QStringList& InlineCode::MonospaceFamilies() {
    static const QStringList families = [] {
        QStringList list = MonospaceFamily().split(u',');
        for (QString& family : list) family = family.trimmed();
        return list;
    }();
    return families;
}

// The connected lambda captures this, and the document may outlive it.
InlineCode::~InlineCode() { QObject::disconnect(watch_); }

void InlineCode::Show(QTextDocument& document, std::vector<AssistantLine> lines, const QColor& codeBackground) {
    const bool whole = document_ != &document || background_ != codeBackground || changedElsewhere_;
    std::size_t same = 0;
    if (!whole) {
        while (same < lines.size() && same < shown_.size() && lines[same] == shown_[same]) ++same;
        // Fewer lines than before is still a change: the tail must be cut.
        if (same == lines.size() && same == shown_.size()) return;
    }
    if (whole) {
        QObject::disconnect(watch_);
        watch_ = QObject::connect(&document, &QTextDocument::contentsChange, [this] {
            if (!writing_) changedElsewhere_ = true;
        });
        changedElsewhere_ = false;
        document_ = &document;
        background_ = codeBackground;
        codeFormat_ = QTextCharFormat();
        codeFormat_.setFontFamilies(MonospaceFamilies());
        codeFormat_.setFontStyleHint(QFont::Monospace);
        if (codeBackground.isValid()) codeFormat_.setBackground(codeBackground);
        // A block is written many times while it grows; nobody undoes it.
        document.setUndoRedoEnabled(false);
    }

    writing_ = true;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    ends_.resize(same);
    if (same == 0) {
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setBlockFormat(QTextBlockFormat());
        cursor.setBlockCharFormat(QTextCharFormat());
    } else {
        // From the end of the last line kept: its paragraph end goes with the lines after it.
        cursor.setPosition(ends_.back());
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    for (std::size_t i = same; i < lines.size(); ++i) {
        if (i > 0) cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        Write(cursor, lines[i]);
        // Lines "ab" and "c" end at 2 and 4; if "c" grows to "cd", the cut is at 2 and the new end
        // is 5.
        ends_.push_back(cursor.position());
    }
    cursor.endEditBlock();
    // Cleared only after the edit block closes, since contentsChange is emitted then and would
    // otherwise count as a foreign edit.
    writing_ = false;
    shown_ = std::move(lines);
}

void InlineCode::Write(QTextCursor& cursor, const AssistantLine& line) const {
    for (const AssistantSpan& span : line) cursor.insertText(span.Text, span.IsCode ? codeFormat_ : QTextCharFormat());
}

}  // namespace Tarvelin::Assistant
