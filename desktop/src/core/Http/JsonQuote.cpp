#include "core/Http/JsonQuote.h"

namespace Tarvelin::Core::Http {

QByteArray JsonQuote(QStringView text) {
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    // The least possible size, one byte per unit plus the quotation marks; escapes make it grow.
    out.reserve(text.size() + 2);
    out.append('"');
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        // Each "continue" goes on with the next character of the loop, skipping the test below.
        switch (c) {
            case u'\\': out.append("\\\\"); continue;
            case u'\n': out.append("\\n"); continue;
            case u'\r': out.append("\\r"); continue;
            case u'\t': out.append("\\t"); continue;
            case u'\b': out.append("\\b"); continue;
            case u'\f': out.append("\\f"); continue;
            default: break;
        }
        const bool plain = c >= 0x20 && c < 0x7F && c != u'"' && c != u'&' && c != u'\'' && c != u'+' && c != u'<' &&
                           c != u'>' && c != u'`';
        if (plain) {
            out.append(static_cast<char>(c));
        } else {
            out.append("\\u");
            out.append(hex[(c >> 12) & 0xF]);
            out.append(hex[(c >> 8) & 0xF]);
            out.append(hex[(c >> 4) & 0xF]);
            out.append(hex[c & 0xF]);
        }
    }
    out.append('"');
    return out;
}

}  // namespace Tarvelin::Core::Http
