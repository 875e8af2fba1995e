#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace Tarvelin::Desktop {

// A one-slot gate that lets one holder through at a time. Waiting blocks the calling thread, so it
// is taken only on workers, never on the UI thread; a stop ends the wait without taking the slot.
class CredentialGate {
public:
    // The slot while it is held; gives it back when it goes.
    class Slot {
    public:
        explicit Slot(CredentialGate& gate) : gate_(&gate) {}
        Slot(Slot&& other) noexcept : gate_(other.gate_) { other.gate_ = nullptr; }
        Slot(const Slot&) = delete;
        Slot& operator=(const Slot&) = delete;
        Slot& operator=(Slot&&) = delete;
        ~Slot() {
            if (gate_ != nullptr) gate_->Release();
        }

    private:
        CredentialGate* gate_;
    };

    // Waits for the slot and takes it. Throws OperationCancelledError when stop is requested first.
    Slot Take(std::stop_token stop);

    // Whether the slot is held now (a snapshot, for tests and diagnostics).
    bool IsHeld() const;

private:
    void Release();

    mutable std::mutex sync_;
    std::condition_variable free_;
    bool held_ = false;
};

}  // namespace Tarvelin::Desktop
