#pragma once

#include <QString>

namespace Tarvelin::Core::Clipboard {

// The copy action the assistant's copy commands are given.
class ClipboardWriter {
public:
    // Puts the text on the clipboard marked as secret and returns true; a failure is raised, never
    // answered with false.
    static bool SetText(const QString& text);
};

}  // namespace Tarvelin::Core::Clipboard
