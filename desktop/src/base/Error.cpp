/*
 * Gives each failure two readings, the full sentence for the user and a version fit for a log.
 * LogMessage gathers the withheld texts from the failure and its inner chain, then replaces them
 * in the outermost message alone; inner messages are not appended. The free functions accept any
 * std::exception and use dynamic_cast to choose between an Error's own data and what the standard
 * type offers.
 */
#include "Error.h"

#include <algorithm>
#include <typeinfo>

namespace Tarvelin {

// utf8_ is built from the member message_, which is declared first, because the parameter has
// already been moved from. Keeping the bytes as a member keeps the pointer from what() valid.
Error::Error(QString message, std::exception_ptr inner)
    : message_(std::move(message)), utf8_(message_.toUtf8()), inner_(std::move(inner)) {}

namespace {

// Each shown text replaced where it starts, longest first, in one pass over the message, so a
// logged text is never searched again.
QString ReplaceShown(const QString& message, QList<Error::LogText> texts) {
    // An empty text would match at every position and advance by zero, so the loop below would
    // never end.
    texts.removeIf([](const Error::LogText& t) { return t.Shown.isEmpty(); });
    if (texts.isEmpty()) return message;
    // With "ab" and "abc" both withheld, "abc" must be tried first or its "c" would stay in the
    // log. Equal lengths keep the order in which they were collected, outer failure first.
    std::stable_sort(texts.begin(), texts.end(),
                     [](const Error::LogText& a, const Error::LogText& b) { return a.Shown.size() > b.Shown.size(); });
    QString out;
    qsizetype i = 0;
    while (i < message.size()) {
        const auto found = std::find_if(texts.begin(), texts.end(), [&](const Error::LogText& t) {
            return QStringView(message).mid(i).startsWith(t.Shown);
        });
        if (found == texts.end()) {
            out += message[i++];
            continue;
        }
        out += found->Logged;
        i += found->Shown.size();
    }
    return out;
}

}  // namespace

QString Error::LogMessage() const {
    QList<LogText> texts = Withheld();
    std::exception_ptr inner = inner_;
    // A chain is a few failures deep; the bound only guards against a loop.
    for (int depth = 0; inner && depth < 64; ++depth) {
        try {
            std::rethrow_exception(inner);
        } catch (const std::exception& e) {
            if (auto* ours = dynamic_cast<const Error*>(&e)) texts += ours->Withheld();
            // The handler keeps e alive while inner, which pointed to it, is overwritten.
            inner = InnerOf(e);
        } catch (...) {
            inner = nullptr;
        }
    }
    return ReplaceShown(message_, std::move(texts));
}

std::exception_ptr InnerOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Error*>(&e)) return ours->Inner();
    if (auto* nested = dynamic_cast<const std::nested_exception*>(&e)) return nested->nested_ptr();
    return nullptr;
}

QString LogMessageOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Error*>(&e)) return ours->LogMessage();
    return QString::fromUtf8(e.what());
}

QString MessageOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Error*>(&e)) return ours->Message();
    return QString::fromUtf8(e.what());
}

QString TypeNameOf(const std::exception& e) {
    if (auto* ours = dynamic_cast<const Error*>(&e)) return ours->TypeName();
    return QString::fromLatin1(typeid(e).name());
}

void ThrowIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) throw OperationCancelledError(QStringLiteral("The operation was cancelled."));
}

}  // namespace Tarvelin
