#include "assistant-views/AssistantBlocks.h"

#include "base/RecordText.h"
#include "base/Text.h"

#include <QRegularExpression>
#include <QStringList>

#include <rapidjson/document.h>

#include <string>

namespace Tarvelin::Assistant {
namespace {

const QString kFence = QStringLiteral("```");

void AddProse(std::vector<AssistantBlock>& blocks, QStringList& prose) {
    const QString text = Text::Trim(prose.join(u'\n'));
    if (!text.isEmpty()) blocks.push_back({false, QString(), text});
    prose.clear();
}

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

std::vector<AssistantBlock> AssistantBlocks::Split(const QString& text) {
    std::vector<AssistantBlock> blocks;
    QStringList prose;
    QStringList code;
    QString language;
    bool inFence = false;
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    for (const QString& line : lines) {
        if (!inFence && line.size() >= 3 && line.startsWith(kFence)) {
            AddProse(blocks, prose);
            language = Text::Trim(QStringView(line).mid(3));
            code.clear();
            inFence = true;
        } else if (inFence && Text::Trim(line) == kFence) {
            blocks.push_back({true, language, code.join(u'\n')});
            inFence = false;
        } else if (inFence) {
            code.append(line);
        } else {
            prose.append(line);
        }
    }
    if (inFence) blocks.push_back({true, language, code.join(u'\n')});
    AddProse(blocks, prose);
    return blocks;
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
