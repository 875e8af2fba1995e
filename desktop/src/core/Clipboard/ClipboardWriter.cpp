/*
 * Hands the text to SystemClipboard and reaches true only if that call threw nothing.
 */
#include "core/Clipboard/ClipboardWriter.h"

#include "core/Clipboard/SystemClipboard.h"

namespace Tarvelin::Core::Clipboard {

bool ClipboardWriter::SetText(const QString& text) {
    SystemClipboard::SetText(text);
    return true;
}

}  // namespace Tarvelin::Core::Clipboard
