#pragma once

#include "base/Error.h"

#include <QList>
#include <QString>

#include <cstdint>

namespace Tarvelin::Tds {

// One ERROR (or INFO) token the server sent.
struct SqlErrorInfo {
    int32_t Number = 0;
    uint8_t State = 0;
    uint8_t Class = 0;
    QString Message;
    QString Server;
    QString Procedure;
    int32_t LineNumber = 0;

    bool operator==(const SqlErrorInfo&) const = default;
};

// The server answered a request with one or more errors (class 11 and above).
class SqlError : public Error {
public:
    explicit SqlError(QList<SqlErrorInfo> errors, std::exception_ptr inner = nullptr)
        : Error(JoinMessages(errors), inner), errors_(std::move(errors)) {}

    const QList<SqlErrorInfo>& Errors() const noexcept { return errors_; }
    // The first error's number and class, as callers usually test only those.
    int32_t Number() const noexcept { return errors_.isEmpty() ? 0 : errors_.front().Number; }
    uint8_t Class() const noexcept { return errors_.isEmpty() ? 0 : errors_.front().Class; }
    uint8_t State() const noexcept { return errors_.isEmpty() ? 0 : errors_.front().State; }
    QString TypeName() const override { return QStringLiteral("SqlError"); }
    // Each error's text, as shown and as the server's message holds them all, logged as its
    // number, state, class, procedure and line with the text that the log may hold: masked
    // where the text is known, else withheld with only its length told.
    QList<LogText> Withheld() const override;
    // One error as a log holds it.
    static QString LogEntry(const SqlErrorInfo& error);

private:
    static QString JoinMessages(const QList<SqlErrorInfo>& errors) {
        QString text;
        for (const SqlErrorInfo& e : errors) {
            if (!text.isEmpty())
                text += QLatin1Char('\n');
            text += e.Message;
        }
        return text.isEmpty() ? QStringLiteral("The server reported an error.") : text;
    }

    QList<SqlErrorInfo> errors_;
};

// The connection to the server failed or the server broke the protocol.
TARVELIN_ERROR_KIND(ConnectionError, Error)
// The server certificate failed validation (chain or host name).
TARVELIN_ERROR_KIND(CertificateError, ConnectionError)

}  // namespace Tarvelin::Tds
