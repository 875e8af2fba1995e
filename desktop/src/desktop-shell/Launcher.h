#pragma once

#include <QUrl>

#include <functional>

namespace Tarvelin::Desktop {

// Opens folders, mail links and web addresses with the desktop's own programs. Replaceable, so
// tests see what would have been opened instead of starting programs.
class Launcher {
public:
    using Opener = std::function<bool(const QUrl&)>;

    // True when the desktop took the address.
    static bool Open(const QUrl& url);

    // Replaces the opener; an empty one restores the desktop's.
    static void SetOpener(Opener opener);
};

}  // namespace Tarvelin::Desktop
