#include "Error.h"

#include <typeinfo>

namespace Tarvelin {

Error::Error(QString message, std::exception_ptr inner)
    : message_(std::move(message)), utf8_(message_.toUtf8()), inner_(std::move(inner)) {}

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
