#include "scrambler/ScrambleProgress.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>

namespace Tarvelin::Obscuron {

ScrambleProgress PostedTo(QObject* receiver, std::function<void(const QString&)> show) {
    auto shared = std::make_shared<const std::function<void(const QString&)>>(std::move(show));
    return [target = QPointer<QObject>(receiver), shared](const QString& line) {
        // A queued call to a destroyed receiver is discarded by Qt; checking here saves posting it.
        QObject* receiver = target.data();
        if (receiver == nullptr) return;
        QMetaObject::invokeMethod(
            receiver, [shared, line] { (*shared)(line); }, Qt::QueuedConnection);
    };
}

}  // namespace Tarvelin::Obscuron
