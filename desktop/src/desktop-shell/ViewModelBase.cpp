#include "desktop-shell/ViewModelBase.h"

#include <QMetaMethod>
#include <QMetaProperty>

namespace Tarvelin::Desktop {

void ViewModelBase::DeleteWhenIdle() {
    deleteWhenIdle_ = true;
    if (busy_ == 0) deleteLater();
}

void ViewModelBase::BeginWork() { ++busy_; }

void ViewModelBase::EndWork() {
    if (busy_ > 0) --busy_;
    if (busy_ == 0 && deleteWhenIdle_) deleteLater();
}

void ViewModelBase::Announce(const char* name) {
    const QMetaObject* meta = metaObject();
    const int index = meta->indexOfProperty(name);
    if (index >= 0) {
        const QMetaProperty property = meta->property(index);
        if (property.hasNotifySignal()) {
            const QMetaMethod notify = property.notifySignal();
            if (notify.parameterCount() == 0) notify.invoke(this, Qt::DirectConnection);
        }
    }
    emit propertyChanged(QString::fromLatin1(name));
}

}  // namespace Tarvelin::Desktop
