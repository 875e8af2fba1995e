#pragma once

#include "base/Error.h"

namespace Tarvelin::Assistant {

// A failure of the assistant whose message is a finished sentence: callers show it as it stands,
// with no prefix, and do not log it.
class AssistantException : public Error {
public:
    explicit AssistantException(QString message, std::exception_ptr inner = nullptr)
        : Error(std::move(message), std::move(inner)) {}
    QString TypeName() const override { return QStringLiteral("AssistantException"); }
};

}  // namespace Tarvelin::Assistant
