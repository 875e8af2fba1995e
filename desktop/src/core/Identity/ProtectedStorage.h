#pragma once

#include <QByteArray>

namespace Tarvelin::Core::Identity {

// Protected per-user storage of one byte blob, read, written and cleared whole. Every failure
// is thrown; none of the three takes a lock across processes.
class IProtectedStorage {
public:
    virtual ~IProtectedStorage() = default;

    // The blob, empty when nothing is stored.
    virtual QByteArray Read() = 0;
    // Replaces what was stored.
    virtual void Write(const QByteArray& blob) = 0;
    // Removes what is stored; nothing stored is not a failure.
    virtual void Clear() = 0;
};

}  // namespace Tarvelin::Core::Identity
