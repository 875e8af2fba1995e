#pragma once

#include <QString>

#include <exception>

namespace Tarvelin::Desktop {

// The one line a view model shows for a failure.
class ErrorText {
public:
    // Logs the failure under "Screen" as "What the screen shows", then gives its message. An
    // Azure service's failure status (exactly HttpRequestError with a status) gives only its
    // first line, or one sentence of our own when the service's firewall refused the caller.
    static QString Short(const std::exception& error);
    static QString Short(const std::exception_ptr& error);
    // True when the failure is the user's own cancel (OperationCancelledError), which a view
    // model shows as no error at all.
    static bool IsCancellation(const std::exception_ptr& failure);

    // A text the user typed as a message repeats it: whole up to kEchoLength characters, else
    // cut there with "..." at the end, so a pasted page never fills a window. Line breaks
    // become blanks, keeping the message's lines its own.
    static constexpr int kEchoLength = 80;
    static QString Echo(const QString& typed);
    // The message with every occurrence of the typed text in it repeated as Echo does; the
    // message as it is when the typed text is short or empty.
    static QString WithEcho(const QString& message, const QString& typed);
};

}  // namespace Tarvelin::Desktop
