/*
 * Times one blocking HTTP call and turns its outcome into a single log line. SendAsync notes the
 * start, calls the client, then logs either status and time or, through a local lambda, the
 * failure. Where and ElapsedText supply the address and the milliseconds. Nothing is kept between
 * calls.
 */
#include "core/Http/DiagnosticHttp.h"

#include "base/Error.h"
#include "core/Diagnostics/DiagnosticLog.h"
#include "core/Http/DiagnosticHttpDetail.h"

#include <cmath>

namespace Tarvelin::Core::Diagnostics {

namespace {

const QString AzureArea = QStringLiteral("Azure");

}  // namespace

namespace Detail {

QString ElapsedText(std::chrono::steady_clock::duration elapsed) {
    // Counted as a double so the fraction survives until llround: 1.5 ms gives "2", 2.4 ms gives
    // "2".
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
    return QString::number(static_cast<long long>(std::llround(ms)));
}

}  // namespace Detail

QString DiagnosticHttp::Where(const QUrl& uri) {
    // A relative address has no host to show, so its text is cut by hand: "a/b?x=1" gives "a/b".
    if (uri.isRelative()) {
        const QString text = uri.toString(QUrl::FullyEncoded);
        const qsizetype question = text.indexOf(u'?');
        return question < 0 ? text : text.left(question);
    }
    QString path = uri.path(QUrl::FullyEncoded);
    if (path.isEmpty()) path = QStringLiteral("/");
    return uri.host() + path;
}

Http::HttpResponse DiagnosticHttp::SendAsync(const Http::HttpClient& client, const Http::HttpRequest& request,
                                             std::stop_token stop) {
    const auto start = std::chrono::steady_clock::now();
    const QString method = QString::fromLatin1(request.Method.toUpper());
    auto failed = [&](const std::exception& e) {
        // Asks the token, not the exception type, so a time-out that coincides with the caller's
        // stop is not logged either.
        if (stop.stop_requested()) return;
        DiagnosticLog::Error(AzureArea,
                             method + u' ' + Where(request.Url) + QStringLiteral(" after ") +
                                 Detail::ElapsedText(std::chrono::steady_clock::now() - start) + QStringLiteral(" ms"),
                             e);
    };
    Http::HttpResponse response;
    try {
        response = client.Send(request, stop);
    } catch (const Http::HttpRequestError& e) {
        failed(e);
        // A bare throw keeps the real type, such as HttpResponseCutError, which is caught here
        // through its base.
        throw;
    } catch (const TimeoutError& e) {
        // The client's own time-out: logged, since the caller did not ask for it.
        failed(e);
        throw;
    } catch (const OperationCancelledError& e) {
        failed(e);
        throw;
    }
    // Reached for error statuses too, since Send returns a 404 like any other answer.
    DiagnosticLog::Write(AzureArea, method + u' ' + Where(request.Url) + u' ' + QString::number(response.StatusCode) +
                                        QStringLiteral(" in ") +
                                        Detail::ElapsedText(std::chrono::steady_clock::now() - start) +
                                        QStringLiteral(" ms"));
    return response;
}

}  // namespace Tarvelin::Core::Diagnostics
