#include "desktop-shell/ShortcutTip.h"

namespace Tarvelin::Desktop::ShortcutTip {

QString WithKeys(const QString& tip, const QString& keys) {
    if (tip.isEmpty() || keys.isEmpty()) return tip;
    const QString gesture = QStringLiteral(" (") + keys + u')';
    // The first full stop that ends a sentence: one before a blank or at the very end, and not
    // the last dot of an ellipsis ("Scramble...").
    for (qsizetype at = 0; at < tip.size(); ++at) {
        const bool stop = tip[at] == u'.' && (at == 0 || tip[at - 1] != u'.');
        if (stop && (at + 1 == tip.size() || tip[at + 1].isSpace())) {
            QString text = tip;
            return text.insert(at, gesture);
        }
    }
    return tip + gesture;
}

}  // namespace Tarvelin::Desktop::ShortcutTip
