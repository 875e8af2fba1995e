#include "desktop-shell/CredentialGate.h"

#include "base/Error.h"

namespace Tarvelin::Desktop {

CredentialGate::Slot CredentialGate::Take(std::stop_token stop) {
    // Wakes the wait on a stop; made before the lock is taken, because it runs at once (on this
    // thread) when stop was requested already, and it is gone only after the lock is let go.
    std::stop_callback wake(stop, [this] {
        std::lock_guard lock(sync_);
        free_.notify_all();
    });
    std::unique_lock lock(sync_);
    while (held_ && !stop.stop_requested()) free_.wait(lock);
    if (held_) throw OperationCancelledError(QStringLiteral("The operation was cancelled."));
    held_ = true;
    return Slot(*this);
}

bool CredentialGate::IsHeld() const {
    std::lock_guard lock(sync_);
    return held_;
}

void CredentialGate::Release() {
    {
        std::lock_guard lock(sync_);
        held_ = false;
    }
    free_.notify_all();
}

}  // namespace Tarvelin::Desktop
