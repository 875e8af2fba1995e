#pragma once

#include "assistant/AssistantRecords.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Tarvelin::Assistant {

// The two texts sent with every question besides the conversation: the fixed system prompt and
// the CONTEXT block, which tells the model what the user is looking at and carries the question.
class AssistantPrompt {
public:
    // The block's whole length before its line breaks are made single, in UTF-16 code units.
    static constexpr int MaxLength = 32768;
    // The most a section after the current one keeps back for itself.
    static constexpr int MaxReserve = 2048;

    // The note ending a cut section.
    static const QString& TrimmedNote();

    // "CONTEXT", the head lines, the sections that fit, the task line and "END CONTEXT", joined
    // by line feeds only; every value scrubbed of secrets first. Head and task are never cut.
    static QString ContextBlock(const AssistantContext& context, const std::optional<QString>& task);
    // A copy with every field scrubbed: Tool always (none becomes empty), the others none when
    // blank.
    static AssistantContext Scrub(const AssistantContext& context);
    // Appends label, ": ", the trimmed value and CR LF, unless the value is blank.
    static void Line(QString& text, QStringView label, const std::optional<QString>& value);
    // The text when it fits the budget; otherwise its head cut at a line feed and the note, or
    // the note alone. Never longer than a budget above 135.
    static QString Fit(const QString& text, int budget);

    // The fixed system prompt, byte for byte as stored (CR LF line ends).
    static const QString& SystemPrompt();
    // The action names the prompt's SQL Obscuron bullet tells the model about, in its order.
    static QStringList ActionNames();
};

}  // namespace Tarvelin::Assistant
