#pragma once

#include "base/Error.h"

namespace Tarvelin::Vellicor {

// The fill-rules library's failure: a complete sentence for the user and nothing else.
class VellicorException : public Error {
public:
    explicit VellicorException(QString message) : Error(std::move(message)) {}
    QString TypeName() const override { return QStringLiteral("VellicorException"); }
};

}  // namespace Tarvelin::Vellicor
