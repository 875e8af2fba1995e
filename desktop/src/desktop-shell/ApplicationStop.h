#pragma once

#include <stop_token>

class QCoreApplication;

namespace Tarvelin::Desktop {

// The one stop source of the process. It is signalled when the application quits, so every
// worker that takes its token (every async command passes it on) gives up and no worker keeps
// the process alive.
class ApplicationStop {
public:
    // The application-wide token; stop is requested once and stays requested.
    static std::stop_token Token();

    // Signals the token. Safe from any thread.
    static void Request();

    // Signals the token when the application is about to quit.
    static void StopOnQuit(QCoreApplication& application);
};

}  // namespace Tarvelin::Desktop
