#include "desktop-shell/ViewModelBase.h"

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

}  // namespace Tarvelin::Desktop
