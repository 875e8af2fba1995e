/*
 * Builds the CONTEXT block sent with a question, and loads the fixed system prompt. ContextBlock
 * scrubs the context, writes the head and the task line, then shares the length that is left among
 * up to five long sections, which Fit cuts where needed. The system prompt is read once from the
 * program's resources, and ActionNames takes the action names out of that same text, so its
 * wording and line ends matter to the code.
 */
#include "assistant/AssistantPrompt.h"

#include "base/Error.h"
#include "base/Text.h"
#include "core/Diagnostics/SecretScrubber.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <utility>

namespace Tarvelin::Assistant {
namespace {

using Core::Diagnostics::SecretScrubber;

const QString kCrLf = QStringLiteral("\r\n");

bool IsBlank(const std::optional<QString>& text) { return !text || Text::IsNullOrWhiteSpace(*text); }

std::optional<QString> ScrubbedOrNone(const std::optional<QString>& text) {
    if (IsBlank(text)) return std::nullopt;
    return SecretScrubber::Scrub(*text);
}

QString Head(const AssistantContext& c) {
    // The Tool line is written even when its value is empty; the lines that go through Line are
    // left out when blank.
    QString head = QStringLiteral("CONTEXT") + kCrLf + QStringLiteral("Tool: ") + c.Tool.value_or(QString()) + kCrLf;
    AssistantPrompt::Line(head, u"Platform", c.Platform);
    AssistantPrompt::Line(head, u"Dialect", c.Dialect);
    AssistantPrompt::Line(head, u"Signed in as", c.SignedInAs);
    QStringList parts;
    // Server and database share one line, and either can stand alone: "Connection: database
    // Sales".
    if (!IsBlank(c.Server)) parts << QStringLiteral("server ") + *c.Server;
    if (!IsBlank(c.Database)) parts << QStringLiteral("database ") + *c.Database;
    if (!parts.isEmpty()) head += QStringLiteral("Connection: ") + parts.join(QStringLiteral(", ")) + kCrLf;
    AssistantPrompt::Line(head, u"Target", c.Target);
    AssistantPrompt::Line(head, u"Selection", c.Selection);
    return head;
}

}  // namespace

const QString& AssistantPrompt::TrimmedNote() {
    static const QString note = QStringLiteral(
        "(the list is trimmed here, as it was too long; it keeps the selection and what it links to; ask for a "
        "missing object rather than guess)");
    return note;
}

AssistantContext AssistantPrompt::Scrub(const AssistantContext& c) {
    AssistantContext s;
    s.Tool = SecretScrubber::Scrub(c.Tool.value_or(QString()));
    s.Platform = ScrubbedOrNone(c.Platform);
    s.Dialect = ScrubbedOrNone(c.Dialect);
    s.SignedInAs = ScrubbedOrNone(c.SignedInAs);
    s.Server = ScrubbedOrNone(c.Server);
    s.Database = ScrubbedOrNone(c.Database);
    s.Target = ScrubbedOrNone(c.Target);
    s.Selection = ScrubbedOrNone(c.Selection);
    s.Objects = ScrubbedOrNone(c.Objects);
    s.Differences = ScrubbedOrNone(c.Differences);
    s.Statistics = ScrubbedOrNone(c.Statistics);
    s.Rules = ScrubbedOrNone(c.Rules);
    s.Output = ScrubbedOrNone(c.Output);
    return s;
}

void AssistantPrompt::Line(QString& text, QStringView label, const std::optional<QString>& value) {
    if (IsBlank(value)) return;
    text += label;
    text += QStringLiteral(": ");
    text += Text::Trim(*value);
    text += kCrLf;
}

QString AssistantPrompt::Fit(const QString& text, int budget) {
    if (text.size() <= budget) return text;
    // 136 is the note's 135 characters and the line feed before it, so changing the note's wording
    // means changing this number and the 135 in ContextBlock. With a budget of 1000 the search
    // starts at 864; a line feed found at 850 gives 850 + 1 + 135 = 986.
    const qsizetype limit = std::max(budget - 136, 0);
    const qsizetype start = std::min(limit, text.size() - 1);
    const qsizetype cut = text.lastIndexOf(QLatin1Char('\n'), start);
    // In a text with CR LF ends the kept part ends in CR, which pairs with the line feed added
    // here and is made single with the others in ContextBlock.
    if (cut > 0) return text.left(cut) + QLatin1Char('\n') + TrimmedNote();
    return TrimmedNote();
}

QString AssistantPrompt::ContextBlock(const AssistantContext& context, const std::optional<QString>& task) {
    // Scrubbed before anything is measured, so the sums below count the text that is really sent.
    const AssistantContext c = Scrub(context);
    const QString head = Head(c);
    const QString tail = QStringLiteral("Task: ") + Text::Trim(SecretScrubber::Scrub(task.value_or(QString()))) +
                         QStringLiteral("\nEND CONTEXT");

    std::vector<std::pair<QString, QString>> sections;
    const std::array<std::pair<const char*, const std::optional<QString>*>, 5> all{{
        {"Objects", &c.Objects},
        {"Differences", &c.Differences},
        {"Statistics", &c.Statistics},
        {"Rules", &c.Rules},
        {"Output", &c.Output},
    }};
    for (const auto& [name, text] : all) {
        if (!IsBlank(*text)) sections.emplace_back(QString::fromLatin1(name), Text::Trim(**text));
    }

    QString written;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto& [name, text] = sections[i];
        qsizetype reserve = 0;
        // Keeps room for the later sections, so that a long early one cannot take it all. The 3 is
        // the colon and the two line feeds written around each section's text.
        for (std::size_t j = i + 1; j < sections.size(); ++j) {
            reserve += std::min<qsizetype>(sections[j].first.size() + sections[j].second.size() + 3, MaxReserve);
        }
        // With a head of 200, a tail of 100, long Objects and only a Rules section of 500 after
        // it, the reserve is 5 + 500 + 3 = 508 and the budget 32768 - 300 - 508 - 7 - 3 = 31950.
        // Room that a short section leaves unused passes to the next ones through written.
        const qsizetype budget = MaxLength - head.size() - tail.size() - written.size() - reserve - name.size() - 3;
        // Too little room even for the note and a line feed: the section is left out, name and
        // all. A short text that fits is still written, and a later section may be too.
        if (text.size() > budget && budget <= 135) continue;
        written += name + QStringLiteral(":\n") + Fit(text, static_cast<int>(budget)) + QLatin1Char('\n');
    }

    QString block = head + written + tail;
    // This can only shorten the block, so the length worked out above still holds.
    block.replace(kCrLf, QStringLiteral("\n"));
    return block;
}

const QString& AssistantPrompt::SystemPrompt() {
    // Runs on the first call only. If it throws, the static stays unset and the next call tries
    // again.
    static const QString prompt = [] {
        QFile file(QStringLiteral(":/assistant/SystemPrompt.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            throw InvalidOperationError(QStringLiteral("The assistant's system prompt is missing from the program."));
        }
        return QString::fromUtf8(file.readAll());
    }();
    return prompt;
}

QStringList AssistantPrompt::ActionNames() {
    QStringList names;
    // The prompt is stored with CR LF ends; with plain line feeds it would come back as a single
    // line.
    for (const QString& line : SystemPrompt().split(kCrLf)) {
        if (!line.startsWith(u"- SQL Obscuron ")) continue;
        const qsizetype actions = line.indexOf(u"Its actions:");
        if (actions < 0) break;
        // Lower-case words joined by at least one underscore: "list_tables" matches, "tables" does
        // not.
        static const QRegularExpression name(QStringLiteral("\\b[a-z]+(?:_[a-z]+)+\\b"));
        // Matching starts at "Its actions:", so names earlier in the bullet are not taken.
        for (auto it = name.globalMatch(line, actions); it.hasNext();) {
            const QString found = it.next().captured();
            if (!names.contains(found)) names << found;
        }
    }
    return names;
}

}  // namespace Tarvelin::Assistant
