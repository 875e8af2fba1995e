#pragma once

#include <QUrlQuery>

#include <stop_token>

namespace Tarvelin::Core::Identity {

// Listens on a free loopback port while a browser sign-in is open and takes the one redirect
// that carries the authorization code (or the error) back from the browser.
class LoopbackRedirectListener {
public:
    // Binds 127.0.0.1 on a free port, and ::1 on the same port when it can, since browsers may
    // try either for "localhost". Throws AuthenticationFailedError when no port can be had.
    LoopbackRedirectListener();
    ~LoopbackRedirectListener();
    LoopbackRedirectListener(const LoopbackRedirectListener&) = delete;
    LoopbackRedirectListener& operator=(const LoopbackRedirectListener&) = delete;

    int Port() const { return port_; }

    // Blocks until a request for "/" arrives with a "code" or "error" parameter, answers it with
    // a short page and returns its parameters. Other requests get 404 and are ignored. Throws
    // OperationCancelledError when the token is signalled (seen within about 100 ms).
    QUrlQuery WaitForRedirect(std::stop_token stop);

private:
    int v4_ = -1;
    int v6_ = -1;
    int port_ = 0;
};

}  // namespace Tarvelin::Core::Identity
