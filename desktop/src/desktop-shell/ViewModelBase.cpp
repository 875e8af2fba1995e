/*
 * Delays a view model's deletion until its count of running commands reaches zero, whichever of
 * the release calls asked for it.
 */
#include "desktop-shell/ViewModelBase.h"

namespace Tarvelin::Desktop {

ViewModelBase::~ViewModelBase() {
    dismissed_.request_stop();
    for (ViewModelBase* child : findChildren<ViewModelBase*>(Qt::FindDirectChildrenOnly)) {
        if (!child->IsBusy()) continue;
        // Unparented first, since QObject's destructor would otherwise delete the busy child along
        // with the rest.
        child->setParent(nullptr);
        child->Dismiss();
    }
}

void ViewModelBase::Dismiss() {
    dismissed_.request_stop();
    DeleteWhenIdle();
}

void ViewModelBase::DeleteWhenIdle() {
    deleteWhenIdle_ = true;
    if (busy_ == 0) Delete();
}

void ViewModelBase::BeginWork() { ++busy_; }

void ViewModelBase::EndWork() {
    if (busy_ > 0) --busy_;
    if (busy_ == 0 && deleteWhenIdle_) Delete();
}

void ViewModelBase::Delete() {
    deleting_ = true;
    deleteLater();
}

}  // namespace Tarvelin::Desktop
