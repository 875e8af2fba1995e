#pragma once

#include "core/Http/HttpClient.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <stop_token>

namespace Tarvelin::Core::Diagnostics {

// Sends one HTTP request and writes one "Azure" line for it: method, host and path, status and
// time, or the failure. The response and any failure pass through unchanged.
class DiagnosticHttp {
public:
    // Returns once the whole body is buffered, whatever the status. Failures of the client are
    // logged unless the caller's token was signalled, then rethrown as they are.
    static Http::HttpResponse SendAsync(const Http::HttpClient& client, const Http::HttpRequest& request,
                                        std::stop_token stop);

    // What stands for an address in a line: host and path of an absolute address, the text
    // before "?" of a relative one. Never the query.
    static QString Where(const QUrl& uri);
};

}  // namespace Tarvelin::Core::Diagnostics
