#pragma once

#include <QString>

namespace Tarvelin::Desktop::ShortcutTip {

// A command's tooltip with its key gesture, so the keys are written once, where the action takes
// them: "(keys)" closes the tip's first sentence ("Read again (F5). This only reads."), or ends a
// tip of one phrase ("New scramble (Ctrl+N)"). No keys leave the tip as it is; no tip gives no
// tooltip, keys or not.
QString WithKeys(const QString& tip, const QString& keys);

}  // namespace Tarvelin::Desktop::ShortcutTip
