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
};

}  // namespace Tarvelin::Desktop
