#include "assistant-views/AssistantBlocks.h"

#include "base/RecordText.h"
#include "base/Text.h"

#include <QRegularExpression>
#include <QStringList>

#include <rapidjson/document.h>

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

}  // namespace

QString AssistantBlock::ToString() const {
    return RecordText(u"AssistantBlock").Field(u"IsCode", IsCode).Field(u"Language", Language).Field(u"Text", Text).Done();
}

QString AssistantSpan::ToString() const {
    return RecordText(u"AssistantSpan").Field(u"IsCode", IsCode).Field(u"Text", Text).Done();
}

const QString& AssistantBlocks::LineCutNote() {
    static const QString note = QStringLiteral(" ... (this line is too long to show whole; Copy gives all of it)");
    return note;
}

std::vector<AssistantBlock> AssistantBlocks::Split(const QString& text) { return SplitFrom(text, {}).Blocks; }

AssistantSplit AssistantBlocks::SplitFrom(const QString& text, const AssistantSplitState& from) {
    AssistantSplit split;
    split.Resume = from;
    std::vector<AssistantBlock>& blocks = split.Blocks;
    QStringList prose;
    qsizetype proseChars = 0;
    QStringList code;
    qsizetype codeChars = 0;
    bool inFence = from.InFence;
    QString language = from.Language;

    const auto addProse = [&] {
        const QString joined = Text::Trim(prose.join(u'\n'));
        if (!joined.isEmpty()) blocks.push_back({false, QString(), joined});
        prose.clear();
        proseChars = 0;
    };
    const auto addCode = [&] {
        blocks.push_back({true, language, code.join(u'\n')});
        code.clear();
        codeChars = 0;
    };
    // Nothing before `at` can change any more: the blocks so far are settled.
    const auto settle = [&](qsizetype at) {
        split.Settled = blocks.size();
        split.Resume = {at, inFence, inFence ? language : QString()};
    };
    const auto shown = [](QStringView line) {
        return line.size() <= MaxLine ? line.toString() : line.left(MaxLine).toString() + LineCutNote();
    };

    qsizetype start = from.At;
    while (start <= text.size()) {
        const qsizetype newline = text.indexOf(u'\n', start);
        const bool complete = newline >= 0;
        const qsizetype end = complete ? newline : text.size();
        QStringView line = QStringView(text).sliced(start, end - start);
        // A CR belongs to the line end only once its LF has come.
        if (complete && line.endsWith(u'\r')) line.chop(1);
        const qsizetype next = end + 1;

        if (!inFence && line.size() >= 3 && line.startsWith(u"```")) {
            addProse();
            settle(start);
            language = Text::Trim(line.mid(3));
            inFence = true;
            code.clear();
            codeChars = 0;
        } else if (inFence && Text::Trim(line) == u"```") {
            addCode();
            inFence = false;
            if (complete) settle(next);
        } else if (inFence) {
            code.append(shown(line));
            codeChars += line.size() + 1;
            if (complete && codeChars >= MaxCode) {
                addCode();
                settle(next);
            }
        } else if (Text::IsNullOrWhiteSpace(line.toString())) {
            // Long prose goes on in a new block at a paragraph break; nothing pending, nothing to keep.
            if (complete && (proseChars >= MaxProse || prose.isEmpty())) {
                addProse();
                settle(next);
            } else {
                prose.append(line.toString());
                proseChars += line.size() + 1;
            }
        } else {
            prose.append(shown(line));
            proseChars += line.size() + 1;
            // Prose without paragraph breaks goes on in a new block at a line break.
            if (complete && proseChars >= 2 * MaxProse) {
                addProse();
                settle(next);
            }
        }
        if (!complete) break;
        start = next;
    }
    if (inFence) addCode();
    addProse();
    return split;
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

const QString& InlineCode::MonospaceFamily() {
    static const QString family = QStringLiteral("Cascadia Mono, Consolas, Menlo, DejaVu Sans Mono, monospace");
    return family;
}

QString InlineCode::Html(const QString& text, const QString& codeBackground) {
    static const QRegularExpression colour(QStringLiteral("^#[0-9A-Fa-f]{6}([0-9A-Fa-f]{2})?$"));
    const bool hasColour = colour.match(codeBackground).hasMatch();
    auto escaped = [](const QString& piece) {
        return piece.toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
    };
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const AssistantSpan& span : AssistantBlocks::Spans(text)) {
        if (!span.IsCode) {
            html += escaped(span.Text);
            continue;
        }
        html += QStringLiteral("<span style=\"font-family: ") + MonospaceFamily();
        if (hasColour) html += QStringLiteral("; background-color: ") + codeBackground;
        html += QStringLiteral("\">") + escaped(span.Text) + QStringLiteral("</span>");
    }
    return html + QStringLiteral("</span>");
}

}  // namespace Tarvelin::Assistant
