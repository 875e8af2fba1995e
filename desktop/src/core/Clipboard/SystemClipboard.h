#pragma once

#include <QString>

namespace Tarvelin::Core::Clipboard {

// The desktop's clipboard through Qt, on the UI thread. The text is marked with the
// "x-kde-passwordManagerHint" = "secret" format, which clipboard managers take as "keep this
// out of the history".
class SystemClipboard {
public:
    // Replaces the clipboard's content with the text, unchanged code unit by code unit (no
    // line-break conversion). Throws InvalidOperationError without a GUI application or off its
    // thread, ClipboardError "Could not set the clipboard text." when the clipboard does not
    // take it.
    static void SetText(const QString& text);

    // The name of the format that marks the content as secret.
    static const char* SecretHintFormat();
};

}  // namespace Tarvelin::Core::Clipboard
