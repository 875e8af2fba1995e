/*
 * Tracks a window's running notes and one message with its owner, and emits Changed for listeners.
 * Start and Stop maintain the notes, Doing reads the text of the latest one that has any, and Say
 * sets or clears the message. Notes and owner are watched, not owned: their destroyed signal leads
 * to Forget.
 */
#include "desktop-shell/StatusHub.h"

#include "base/Text.h"

#include <QVariant>

#include <algorithm>

namespace Tarvelin::Desktop {

StatusHub::StatusHub(QObject* window) : QObject(window) {}

StatusHub* StatusHub::Of(QObject* window) {
    if (window == nullptr) return nullptr;
    // Only direct children count, so a hub that belongs to a nested object is not taken for this
    // window's.
    if (auto* hub = window->findChild<StatusHub*>(QString(), Qt::FindDirectChildrenOnly)) return hub;
    return new StatusHub(window);
}

std::vector<QObject*> StatusHub::Notes() const {
    std::vector<QObject*> notes;
    for (const QPointer<QObject>& note : notes_) {
        if (note) notes.push_back(note.data());
    }
    return notes;
}

void StatusHub::SetHasBar() { hasBar_ = true; }

std::optional<QString> StatusHub::Doing() const {
    for (auto it = notes_.rbegin(); it != notes_.rend(); ++it) {
        if (!*it) continue;
        const QString text = (*it)->property("text").toString();
        if (!Text::IsNullOrWhiteSpace(text)) return text;
    }
    return std::nullopt;
}

void StatusHub::Start(QObject* note) {
    if (note == nullptr) return;
    // Checked before the erase, so a restarted note is not connected twice. It moves to the end:
    // with A, B, starting A gives B, A, and Doing tries A first.
    const bool known = std::any_of(notes_.begin(), notes_.end(), [note](const auto& n) { return n == note; });
    std::erase_if(notes_, [note](const QPointer<QObject>& n) { return n == note || !n; });
    notes_.emplace_back(note);
    if (!known) connect(note, &QObject::destroyed, this, &StatusHub::Forget);
    emit Changed();
}

void StatusHub::Stop(QObject* note) {
    const auto removed = std::erase_if(notes_, [note](const QPointer<QObject>& n) { return n == note; });
    if (removed == 0) return;
    disconnect(note, &QObject::destroyed, this, &StatusHub::Forget);
    emit Changed();
}

// A blank text clears the message only for its own owner: if A said it, a blank from B leaves it,
// though Changed is still emitted.
void StatusHub::Say(QObject* owner, const QString& text) {
    if (!Text::IsNullOrWhiteSpace(text)) {
        SetOwner(owner);
        message_ = text;
    } else if (owner != nullptr && ownerKey_ == owner) {
        SetOwner(nullptr);
        message_.reset();
    }
    emit Changed();
}

void StatusHub::SetOwner(QObject* owner) {
    if (ownerKey_ == owner) return;
    if (owner_) disconnect(owner_.data(), &QObject::destroyed, this, &StatusHub::Forget);
    if (owner != nullptr) connect(owner, &QObject::destroyed, this, &StatusHub::Forget);
    // owner_ reads null once the owner is destroyed; ownerKey_ keeps the address, so Forget can
    // still match it.
    owner_ = owner;
    ownerKey_ = owner;
}

void StatusHub::Forget(QObject* gone) {
    // Pointers to an object being destroyed already read null, so the dead entries are pruned.
    std::erase_if(notes_, [](const QPointer<QObject>& n) { return !n; });
    if (gone != nullptr && gone == ownerKey_) {
        ownerKey_ = nullptr;
        message_.reset();
    }
    emit Changed();
}

}  // namespace Tarvelin::Desktop
