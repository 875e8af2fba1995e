#pragma once

#include "base/Error.h"

namespace Tarvelin::Core::Identity {

// The system's secure store cannot be reached; carries the failure that showed it.
class SecureStoreUnavailableException : public Error {
public:
    explicit SecureStoreUnavailableException(std::exception_ptr inner);
    QString TypeName() const override { return QStringLiteral("SecureStoreUnavailableException"); }

    static QString FixedMessage();
};

}  // namespace Tarvelin::Core::Identity
