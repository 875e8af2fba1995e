#pragma once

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

private:
    QString message_;
    QByteArray utf8_;
    std::exception_ptr inner_;
};

#define TARVELIN_ERROR_KIND(Name, Base)                                        \
    class Name : public Base {                                                 \
    public:                                                                    \
        using Base::Base;                                                      \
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
// The kind's name of any exception, for logs.
QString TypeNameOf(const std::exception& e);

// Throws OperationCancelledError when a stop was requested.
void ThrowIfCancelled(const std::stop_token& stop);

}  // namespace Tarvelin
