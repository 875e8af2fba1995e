#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <stdexcept>
#include <stop_token>

namespace Tarvelin {

// Every failure the program raises: the message is a complete sentence for the user, with an
// optional inner failure that caused it.
class Error : public std::exception {
public:
    explicit Error(QString message, std::exception_ptr inner = nullptr);
    const char* what() const noexcept override { return utf8_.constData(); }
    const QString& Message() const noexcept { return message_; }
    std::exception_ptr Inner() const noexcept { return inner_; }
    // The kind's name as logs and crash reports show it (for example "ArgumentError").
    virtual QString TypeName() const { return QStringLiteral("Error"); }

    // Texts from outside the program that this failure carries and that must stay on the user's
    // screen (a server's words may quote row values), each with the words a log holds instead.
    // Empty for the program's own failures.
    struct LogText {
        QString Shown;
        QString Logged;
        bool operator==(const LogText&) const = default;
    };
    virtual QList<LogText> Withheld() const { return {}; }

    // The message as a log file or crash report may hold it: every text that this failure or any
    // failure down its inner chain withholds is replaced where the message quotes it, so a
    // message built around a server's words leaves them out too.
    QString LogMessage() const;

private:
    QString message_;
    QByteArray utf8_;
    std::exception_ptr inner_;
};

#define TARVELIN_ERROR_KIND(Name, Base)                                     \
    class Name : public Base {                                              \
    public:                                                                 \
        using Base::Base;                                                   \
        QString TypeName() const override { return QStringLiteral(#Name); } \
    };

TARVELIN_ERROR_KIND(ArgumentError, Error)
TARVELIN_ERROR_KIND(ArgumentNullError, ArgumentError)
TARVELIN_ERROR_KIND(ArgumentOutOfRangeError, ArgumentError)
TARVELIN_ERROR_KIND(InvalidOperationError, Error)
TARVELIN_ERROR_KIND(FormatError, Error)
TARVELIN_ERROR_KIND(OverflowError, Error)
TARVELIN_ERROR_KIND(IoError, Error)
TARVELIN_ERROR_KIND(NotSupportedError, Error)
TARVELIN_ERROR_KIND(OperationCancelledError, Error)
TARVELIN_ERROR_KIND(TimeoutError, Error)

// The message of any exception: ours carry a sentence, the standard ones their what().
QString MessageOf(const std::exception& e);
// The message of any exception as a log may hold it: LogMessage for ours, what() for the rest.
QString LogMessageOf(const std::exception& e);
// The failure inside any exception: ours carry it as Inner, the standard ones as a nested
// exception; none otherwise.
std::exception_ptr InnerOf(const std::exception& e);
// The kind's name of any exception, for logs.
QString TypeNameOf(const std::exception& e);

// Throws OperationCancelledError when a stop was requested.
void ThrowIfCancelled(const std::stop_token& stop);

}  // namespace Tarvelin
