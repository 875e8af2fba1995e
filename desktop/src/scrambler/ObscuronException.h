#pragma once

#include "base/Error.h"

namespace Tarvelin::Obscuron {

// The scrambling engine's failure: one or more complete sentences for the user, nothing else.
class ObscuronException : public Error {
public:
    explicit ObscuronException(QString message) : Error(std::move(message)) {}
    QString TypeName() const override { return QStringLiteral("ObscuronException"); }
};

}  // namespace Tarvelin::Obscuron
