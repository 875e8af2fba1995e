/*
 * Runs one HTTP exchange on a curl easy handle, driven by a multi handle so that a stop can
 * interrupt the wait. Send sets the options, loops until the transfer ends, then maps curl's
 * result to a response or one of the error types. Meanwhile curl calls OnHeader, OnBody and
 * OnProgress, which share one Transfer on Send's stack. Each call makes its own handles, so calls
 * on several threads share only the client's options and the one-time curl set-up.
 */
#include "core/Http/HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace Tarvelin::Core::Http {

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    // The once flag matters because clients may be constructed on several threads, while curl's
    // global set-up is not thread-safe in every build.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What the callbacks reach through their user pointer. It must stay at the same address for as
// long as curl may call them.
struct Transfer {
    HttpResponse response;
    std::stop_token stop;
    // 0 switches the check in OnBody off.
    qint64 maxBody = 0;
    bool tooLarge = false;
    bool headersDone = false;  // the blank line after a final status's headers came
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const auto length = static_cast<qsizetype>(size * count);
    // Tested before appending, so Body never exceeds the limit: with a limit of 10 and 8 bytes
    // held, 4 more are refused, while 2 more still fit.
    if (transfer->maxBody > 0 && transfer->response.Body.size() + length > transfer->maxBody) {
        // Returning short makes curl stop the transfer with a write error.
        transfer->tooLarge = true;
        return 0;
    }
    transfer->response.Body.append(data, length);
    return size * count;
}

// Curl hands over one header line at a time, with its line ending and no terminating zero, hence
// the copy by length. Any return value other than the full length would fail the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t length = size * count;
    QByteArray line(data, static_cast<qsizetype>(length));
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new status line (after 100 Continue, or a proxy's CONNECT reply): start over.
        transfer->response.Headers.clear();
        transfer->response.ReasonPhrase.clear();
        transfer->headersDone = false;
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12, so the reason starts at 13.
        // "HTTP/1.1 200" has no second space and leaves the reason empty.
        const qsizetype first = line.indexOf(' ');
        const qsizetype second = first < 0 ? -1 : line.indexOf(' ', first + 1);
        if (second > 0) transfer->response.ReasonPhrase = QString::fromLatin1(line.mid(second + 1)).trimmed();
        return length;
    }
    if (line.isEmpty()) {
        transfer->headersDone = true;
        return length;
    }
    const qsizetype colon = line.indexOf(':');
    // Splits at the first colon only, so a value that holds colons, such as an address, stays
    // whole. A line without a name before the colon is dropped.
    if (colon > 0) transfer->response.Headers.push_back({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return length;
}

// Also lets a stop end a transfer from inside curl's own loop.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    // Anything but 0 makes curl end the transfer with CURLE_ABORTED_BY_CALLBACK, which Send turns
    // into a cancellation.
    return transfer->stop.stop_requested() ? 1 : 0;
}

// With this and ListDeleter, curl's handles and lists are freed on every path out of Send, throws
// included.
struct EasyDeleter {
    void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Removes the easy handle before the multi handle goes.
class MultiGuard {
public:
    // Owns the multi handle but only borrows the easy one, which its own unique_ptr frees later.
    MultiGuard(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) { curl_multi_add_handle(multi_, easy_); }
    ~MultiGuard() {
        curl_multi_remove_handle(multi_, easy_);
        curl_multi_cleanup(multi_);
    }
    MultiGuard(const MultiGuard&) = delete;
    MultiGuard& operator=(const MultiGuard&) = delete;
    CURLM* get() const { return multi_; }

private:
    CURLM* multi_;
    CURL* easy_;
};

[[noreturn]] void ThrowCancelled() {
    throw OperationCancelledError(QStringLiteral("The operation was cancelled."));
}

}  // namespace

std::optional<QByteArray> HttpResponse::Header(const QByteArray& name) const {
    // A header that is present but empty gives an empty array; only a missing one gives nullopt.
    for (const auto& header : Headers)
        if (header.Name.compare(name, Qt::CaseInsensitive) == 0) return header.Value;
    return std::nullopt;
}

HttpClient::HttpClient(HttpClientOptions options) : options_(std::move(options)) { InitCurlOnce(); }

HttpResponse HttpClient::Send(const HttpRequest& request, std::stop_token stop) const {
    if (!request.Url.isValid() || request.Url.isRelative())
        throw ArgumentError(QStringLiteral("An HTTP request needs an absolute address."));
    if (stop.stop_requested()) ThrowCancelled();

    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) throw HttpRequestError(QStringLiteral("The HTTP client could not be started."));
    CURL* e = easy.get();

    Transfer transfer;
    transfer.stop = stop;
    transfer.maxBody = options_.MaxResponseBytes;
    // Starts empty, so that "curl wrote no text" can be recognised after a failure. Curl keeps the
    // pointer, so the buffer has to last as long as the transfer.
    char errorText[CURL_ERROR_SIZE] = {0};
    const QByteArray url = request.Url.toEncoded();

    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    // Keeps curl from using signals for time-outs, which would not work with transfers on several
    // threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.Timeout.count()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    // Curl calls the progress function only when this is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // HTTP/1.1 as other clients default to: replies keep their reason phrase, which error texts use.
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    const QByteArray caFile = options_.CaFile.toLocal8Bit();
    if (!caFile.isEmpty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile.constData());
    // Refuses a body whose announced length is already too long; OnBody catches the rest.
    if (options_.MaxResponseBytes > 0)
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.MaxResponseBytes));

    const QByteArray method = request.Method.toUpper();
    if (method == "GET") {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        // The answer to HEAD announces a length but carries no body; without this curl would wait
        // for one.
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    // These three methods take this path even with an empty body, so that a length of 0 is sent.
    if (!request.Body.isEmpty() || method == "POST" || method == "PUT" || method == "PATCH") {
        // The explicit size lets the body contain zero bytes. Curl does not copy the data, which
        // is fine here because the caller's request outlives the call.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.Body.constData());
    }

    std::unique_ptr<curl_slist, ListDeleter> headers;
    auto addHeader = [&headers](const QByteArray& line) {
        // On failure the append returns null and leaves the old list intact, still owned by the
        // unique_ptr. On success it returns the head, which is the same pointer from the second
        // header on, so the old one must be released first or reset would free the live list.
        curl_slist* next = curl_slist_append(headers.get(), line.constData());
        if (!next) throw HttpRequestError(QStringLiteral("The HTTP request could not be prepared."));
        (void)headers.release();
        headers.reset(next);
    };
    for (const auto& header : request.Headers) addHeader(header.Name + ": " + header.Value);
    // Send the body at once instead of waiting for a 100 Continue.
    addHeader("Expect:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());

    CURLM* multiHandle = curl_multi_init();
    if (!multiHandle) throw HttpRequestError(QStringLiteral("The HTTP client could not be started."));
    // Locals go in reverse order: first the stop callback, whose destructor waits for a running
    // wake-up, then this guard, then the header list, and the easy handle last. Moving these
    // declarations could wake or use a freed handle.
    MultiGuard multi(multiHandle, e);
    // Wakes the wait below at once when the caller stops.
    std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });

    int running = 1;
    while (true) {
        const CURLMcode code = curl_multi_perform(multi.get(), &running);
        // Checked straight after each step, so a stop wins over a failure and even over a response
        // that has just finished.
        if (stop.stop_requested()) ThrowCancelled();
        if (code != CURLM_OK)
            throw HttpRequestError(QString::fromUtf8(curl_multi_strerror(code)));
        if (running == 0) break;
        // Returns on socket activity, on a wake-up or after 100 ms at the latest.
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }

    // The code from curl_multi_perform covers the multi handle only; how the transfer itself ended
    // comes through the message queue.
    CURLcode result = CURLE_OK;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == e) result = message->data.result;

    if (result == CURLE_ABORTED_BY_CALLBACK && stop.stop_requested()) ThrowCancelled();
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // 1500 ms reads as "1.5" in the message.
        const double seconds = static_cast<double>(options_.Timeout.count()) / 1000.0;
        throw TimeoutError(QStringLiteral("The request was cancelled because the time-out of %1 seconds elapsed.")
                               .arg(seconds));
    }
    // Either OnBody refused the data, which curl reports as a write error, or the announced length
    // was too long. This has to come before the general failure below, which would report a lost
    // connection.
    if (transfer.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw HttpResponseTooLargeError(
            QStringLiteral("The response was larger than %1 bytes, so it was not read.").arg(options_.MaxResponseBytes));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.StatusCode = static_cast<int>(status);
    if (result != CURLE_OK) {
        QString detail = QString::fromUtf8(errorText).trimmed();
        if (detail.isEmpty()) detail = QString::fromUtf8(curl_easy_strerror(result));
        // A 1xx status leaves the headers open: only a final answer counts as begun.
        if (transfer.headersDone && status >= 200)
            throw HttpResponseCutError(
                QStringLiteral("The connection was lost while the response came: %1").arg(detail),
                std::move(transfer.response));
        throw HttpRequestError(QStringLiteral("An error occurred while sending the request: %1").arg(detail));
    }
    // The response is a member, not a local, so without the move it would be copied, body
    // included.
    return std::move(transfer.response);
}

}  // namespace Tarvelin::Core::Http
