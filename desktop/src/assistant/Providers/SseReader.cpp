/*
 * Decodes the whole body first, then walks it line by line, gathering a name and data lines until
 * an empty line hands them to the handler. Lines and events are handled synchronously on the
 * caller's thread. The pending name and data are cleared after each empty line, so nothing carries
 * over.
 */
#include "assistant/Providers/SseReader.h"

#include "base/Error.h"
#include "base/Text.h"

#include <QStringList>
#include <QStringDecoder>

namespace Tarvelin::Assistant::Providers {

namespace {

// The body as UTF-8 without its byte-order mark; a UTF-16 mark switches the decoding.
QString Decode(QByteArrayView body) {
    if (body.startsWith("\xEF\xBB\xBF")) body = body.sliced(3);
    else if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(body.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(body.sliced(2));
    }
    return QString::fromUtf8(body);
}

}  // namespace

void SseReader::ReadAsync(QByteArrayView body, std::stop_token stop, const EventHandler& handler, bool cut) {
    const QString text = Decode(body);
    std::optional<QString> name;
    QStringList data;
    // Dispatches the pending event; false when the handler asked to stop.
    auto dispatch = [&]() {
        // An event with a name but no data line never reaches the handler; a bare "data:" counts
        // as data and does.
        if (data.isEmpty()) return true;
        return handler(SseEvent{name, data.join(u'\n')});
    };

    qsizetype at = 0;
    const qsizetype length = text.size();
    while (at < length) {
        ThrowIfCancelled(stop);
        qsizetype end = at;
        while (end < length && text[end] != u'\n' && text[end] != u'\r') ++end;
        const QStringView line = QStringView(text).sliced(at, end - at);
        at = end;
        // CR LF must count as one line end, or its LF would read as an empty line and dispatch too
        // early.
        if (at < length) at += (text[at] == u'\r' && at + 1 < length && text[at + 1] == u'\n') ? 2 : 1;

        if (line.isEmpty()) {
            if (!dispatch()) return;
            data.clear();
            name.reset();
        } else if (line.front() == u':') {
            // A comment.
        } else if (line.startsWith(u"event:")) {
            name = Text::Trim(line.sliced(6));
        } else if (line.startsWith(u"data:")) {
            data.append(Text::TrimStart(line.sliced(5)));
        }
    }
    ThrowIfCancelled(stop);
    if (!cut) dispatch();
}

}  // namespace Tarvelin::Assistant::Providers
