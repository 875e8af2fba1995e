#include "assistant-views/AssistantBlocks.h"

#include "base/RecordText.h"
#include "base/Text.h"

#include <QStringList>

#include <rapidjson/document.h>

#include <algorithm>
#include <string>

namespace Tarvelin::Assistant {
namespace {

// The end of the JSON value that starts at `at` in a text already known to be valid JSON.
std::size_t SkipValue(const std::string& json, std::size_t at) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = at; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') {
                inString = false;
                if (depth == 0) return i + 1;
            }
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '{':
            case '[': ++depth; break;
            case '}':
            case ']':
                if (depth == 0) return i;  // the end of the enclosing object
                if (--depth == 0) return i + 1;
                break;
            case ',':
                if (depth == 0) return i;
                break;
            case ' ':
            case '\t':
            case '\r':
            case '\n':
                if (depth == 0) return i;
                break;
            default: break;
        }
    }
    return json.size();
}

std::size_t SkipBlanks(const std::string& json, std::size_t at) {
    while (at < json.size() && (json[at] == ' ' || json[at] == '\t' || json[at] == '\r' || json[at] == '\n')) ++at;
    return at;
}

// The text of a JSON string token, such as "\"a\\nb\"".
QString Unquote(const std::string& token) {
    rapidjson::Document d;
    d.Parse(token.c_str(), token.size());
    if (d.HasParseError() || !d.IsString()) return QString::fromStdString(token);
    return QString::fromUtf8(d.GetString(), static_cast<qsizetype>(d.GetStringLength()));
}

// One line of a text, without its line end.
struct Line {
    QStringView Text;
    bool Complete = false;  // its line end has come
    qsizetype Next = 0;     // where the next line begins
};

// The line that begins at `start`. A CR belongs to the line end only once its LF has come, so a
// text that grows reads the same lines as the whole text.
Line LineAt(const QString& text, qsizetype start) {
    const qsizetype newline = text.indexOf(u'\n', start);
    const bool complete = newline >= 0;
    const qsizetype end = complete ? newline : text.size();
    QStringView line = QStringView(text).sliced(start, end - start);
    if (complete && line.endsWith(u'\r')) line.chop(1);
    return {line, complete, end + 1};
}

bool IsFenceEnd(QStringView line) { return Text::Trim(line) == u"```"; }

}  // namespace

QString AssistantBlock::ToString() const {
    return RecordText(u"AssistantBlock").Field(u"IsCode", IsCode).Field(u"Language", Language).Field(u"Text", Text).Done();
}

QString AssistantSpan::ToString() const {
    return RecordText(u"AssistantSpan").Field(u"IsCode", IsCode).Field(u"Text", Text).Done();
}

QString AssistantExcerpt::ToString() const {
    return RecordText(u"AssistantExcerpt")
        .Field(u"Shown", Shown)
        .Field(u"ShownChars", static_cast<std::int64_t>(ShownChars))
        .Field(u"Total", static_cast<std::int64_t>(Total))
        .Done();
}

const QString& AssistantBlocks::LineCutNote() {
    static const QString note = QStringLiteral(" ... (this line is too long to show whole; Copy gives all of it)");
    return note;
}

std::vector<AssistantBlock> AssistantBlocks::Split(const QString& text) { return SplitFrom(text, {}).Blocks; }

AssistantSplit AssistantBlocks::SplitFrom(const QString& text, const AssistantSplitState& from) {
    AssistantSplit split;
    split.Resume = from;
    QStringList prose;
    qsizetype proseChars = 0;
    QStringList code;
    qsizetype codeChars = 0;
    bool inFence = from.InFence;
    QString language = from.Language;
    qsizetype codeAt = from.CodeAt;
    // The open fence has given a piece already: what is left of it may be nothing.
    bool continued = from.Continued;

    const auto add = [&](AssistantBlock block, qsizetype at) {
        split.Blocks.push_back(std::move(block));
        split.CodeAt.push_back(at);
    };
    const auto addProse = [&] {
        const QString joined = Text::Trim(prose.join(u'\n'));
        if (!joined.isEmpty()) add({false, QString(), joined}, -1);
        prose.clear();
        proseChars = 0;
    };
    const auto addCode = [&] {
        QString joined = code.join(u'\n');
        if (!joined.isEmpty() || !continued) add({true, language, std::move(joined)}, codeAt);
        code.clear();
        codeChars = 0;
    };
    // Nothing before `at` can change any more: the blocks so far are settled.
    const auto settle = [&](qsizetype at) {
        split.Settled = split.Blocks.size();
        split.Resume = inFence ? AssistantSplitState{at, true, language, codeAt, continued} : AssistantSplitState{at};
    };
    const auto shown = [](QStringView line) {
        return line.size() <= MaxLine ? line.toString() : line.left(Text::CutBefore(line, MaxLine)).toString() + LineCutNote();
    };

    qsizetype start = from.At;
    while (start <= text.size()) {
        const Line line = LineAt(text, start);
        if (!inFence && line.Text.size() >= 3 && line.Text.startsWith(u"```")) {
            addProse();
            settle(start);
            language = Text::Trim(line.Text.mid(3));
            inFence = true;
            codeAt = line.Next;
            continued = false;
            code.clear();
            codeChars = 0;
        } else if (inFence && IsFenceEnd(line.Text)) {
            addCode();
            inFence = false;
            if (line.Complete) settle(line.Next);
        } else if (inFence) {
            code.append(shown(line.Text));
            codeChars += line.Text.size() + 1;
            if (line.Complete && codeChars >= MaxCode) {
                addCode();
                continued = true;
                settle(line.Next);
            }
        } else if (Text::IsNullOrWhiteSpace(line.Text.toString())) {
            // Long prose goes on in a new block at a paragraph break; nothing pending, nothing to keep.
            if (line.Complete && (proseChars >= MaxProse || prose.isEmpty())) {
                addProse();
                settle(line.Next);
            } else {
                prose.append(line.Text.toString());
                proseChars += line.Text.size() + 1;
            }
        } else {
            prose.append(shown(line.Text));
            proseChars += line.Text.size() + 1;
            // Prose without paragraph breaks goes on in a new block at a line break.
            if (line.Complete && proseChars >= 2 * MaxProse) {
                addProse();
                settle(line.Next);
            }
        }
        if (!line.Complete) break;
        start = line.Next;
    }
    if (inFence) addCode();
    addProse();
    return split;
}

QString AssistantBlocks::FenceCode(const QString& text, qsizetype codeAt) {
    QStringList lines;
    for (qsizetype start = codeAt; start >= 0 && start <= text.size();) {
        const Line line = LineAt(text, start);
        if (IsFenceEnd(line.Text)) break;
        lines.append(line.Text.toString());
        if (!line.Complete) break;
        start = line.Next;
    }
    return lines.join(u'\n');
}

std::vector<AssistantSpan> AssistantBlocks::Spans(const QString& text) {
    std::vector<AssistantSpan> spans;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype open = text.indexOf(u'`', position);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u'`', open + 1);
        if (open < 0 || close < 0) {
            spans.push_back({false, text.mid(position)});
            break;
        }
        if (open > position) spans.push_back({false, text.mid(position, open - position)});
        if (close == open + 1) spans.push_back({false, QStringLiteral("``")});
        else spans.push_back({true, text.mid(open + 1, close - open - 1)});
        position = close + 1;
    }
    return spans;
}

QString AssistantBlocks::ArgumentLines(const QString& json) {
    const QString source = Text::IsNullOrWhiteSpace(json) ? QStringLiteral("{}") : json;
    const std::string utf8 = source.toStdString();
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag>(utf8.c_str(), utf8.size());
    if (document.HasParseError() || !document.IsObject()) return json;

    // Walk the object's members over the text itself, so each value shows exactly as written.
    QStringList lines;
    std::size_t at = SkipBlanks(utf8, 0) + 1;  // after '{'
    for (;;) {
        at = SkipBlanks(utf8, at);
        if (at >= utf8.size() || utf8[at] == '}') break;
        const std::size_t keyEnd = SkipValue(utf8, at);
        const QString name = Unquote(utf8.substr(at, keyEnd - at));
        at = SkipBlanks(utf8, keyEnd) + 1;  // after ':'
        at = SkipBlanks(utf8, at);
        const std::size_t valueEnd = SkipValue(utf8, at);
        const std::string raw = utf8.substr(at, valueEnd - at);
        const QString value = raw.starts_with('"') ? Unquote(raw) : QString::fromStdString(raw);
        lines.append(name + QStringLiteral(": ") + value);
        at = SkipBlanks(utf8, valueEnd);
        if (at < utf8.size() && utf8[at] == ',') ++at;
    }
    return lines.join(u'\n');
}

QString AssistantBlocks::ArgumentsText(const QString& json) {
    return json.size() <= MaxLinedArguments ? ArgumentLines(json) : json;
}

AssistantExcerpt AssistantBlocks::Excerpt(const QString& text) { return Excerpt(text, ExcerptLimits()); }

AssistantExcerpt AssistantBlocks::Excerpt(const QString& text, const AssistantExcerptLimits& limits) {
    AssistantExcerpt excerpt;
    excerpt.Total = text.size();
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size() && lines.size() < limits.Lines && excerpt.ShownChars < limits.Chars) {
        // Looks no further than the line could be shown, so one enormous line costs no more.
        const qsizetype room = std::min(limits.LineChars, limits.Chars - excerpt.ShownChars);
        const QStringView ahead = QStringView(text).sliced(start, std::min(room + 1, text.size() - start));
        const qsizetype newline = ahead.indexOf(u'\n');
        if (newline >= 0 && newline <= room) {
            lines.append(ahead.left(newline).toString());
            excerpt.ShownChars += newline + 1;
            start += newline + 1;
            continue;
        }
        // Cut by the limit of the whole: nothing more is shown, even when a character kept whole
        // leaves a unit of room.
        const bool lastRoom = limits.Chars - excerpt.ShownChars <= limits.LineChars;
        const qsizetype taken = Text::CutBefore(QStringView(text).sliced(start), std::min(room, ahead.size()));
        excerpt.ShownChars += taken;
        start += taken;
        // The rest of a cut line is not shown: the next line shown is a line of the text.
        lines.append(ahead.left(taken).toString() + (start < text.size() ? QStringLiteral("\u2026") : QString()));
        if (start >= text.size() || lastRoom) break;
        const qsizetype lineEnd = text.indexOf(u'\n', start);
        if (lineEnd < 0) break;
        start = lineEnd + 1;
    }
    excerpt.Shown = lines.join(u'\n');
    return excerpt;
}

AssistantExcerpt AssistantBlocks::ResultExcerpt(const QString& text) { return Excerpt(text, ResultLimits()); }

QString AssistantBlocks::ExcerptNote(const AssistantExcerpt& excerpt) {
    if (excerpt.IsWhole()) return QString();
    return QStringLiteral("Shows %1 of %2 characters; Copy gives all of them.")
        .arg(Text::FormatCount(excerpt.ShownChars), Text::FormatCount(excerpt.Total));
}

}  // namespace Tarvelin::Assistant
