/*
 * Keeps a window's status bar, message notes and busy notes in step through that window's
 * StatusHub. Notes push their state into the hub, and its Changed signal calls back into the
 * items, which then read what they need from it. Items change hubs as they move between windows,
 * and each keeps one connection, to be cut before it follows another hub. The number of shown busy
 * notes is kept apart from the hub, as a property on the window, and decides the busy pointer.
 */
#include "desktop-shell/Views/StatusItems.h"

#include "base/Text.h"
#include "desktop-shell/StatusHub.h"

#include <QCursor>
#include <QQuickWindow>

namespace Tarvelin::Desktop {
namespace {

// Where a window keeps its count of shown busy notes.
constexpr char kShowing[] = "tarvelinBusyNotesShowing";

}  // namespace

// ---- StatusBarBase

StatusBarBase::StatusBarBase(QQuickItem* parent) : QQuickItem(parent) {}

StatusBarBase::~StatusBarBase() { disconnect(connection_); }

void StatusBarBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) Attach(value.window);
}

void StatusBarBase::Attach(QQuickWindow* window) {
    // Cut first, or a bar moved to another window would still be updated by its old hub.
    disconnect(connection_);
    hub_ = StatusHub::Of(window);
    if (!hub_) return;
    connection_ = connect(hub_.data(), &StatusHub::Changed, this, &StatusBarBase::Update);
    hub_->SetHasBar();
    hub_->Raise();
}

void StatusBarBase::Update() {
    if (!hub_) return;
    busy_ = !hub_->Notes().empty();
    // Busy without a text from the hub gives "Working..."; not busy gives an empty text whatever
    // the hub holds.
    doing_ = busy_ ? hub_->Doing().value_or(Working()) : QString();
    message_ = hub_->Message().value_or(QString());
    emit changed();
}

// ---- StatusNoteBase

StatusNoteBase::StatusNoteBase(QQuickItem* parent) : QQuickItem(parent) { setVisible(false); }

StatusNoteBase::~StatusNoteBase() { Detach(); }

void StatusNoteBase::SetText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
    if (hub_) hub_->Say(this, text_);
    Place();
}

void StatusNoteBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange) {
        Detach();
        Attach(value.window);
    }
}

void StatusNoteBase::Attach(QQuickWindow* window) {
    hub_ = StatusHub::Of(window);
    if (!hub_) return;
    connection_ = connect(hub_.data(), &StatusHub::Changed, this, &StatusNoteBase::Place);
    hub_->Say(this, text_);
}

void StatusNoteBase::Detach() {
    disconnect(connection_);
    if (StatusHub* hub = hub_.data()) {
        hub_ = nullptr;
        // The message is blanked only when it is this note's own, so a leaving note does not wipe
        // out another's.
        if (hub->MessageOwner() == this) hub->Say(this, QString());
        else hub->Raise();
    }
}

// Without a hub the text alone decides; blank text hides the note in either case.
void StatusNoteBase::Place() { setVisible(!Text::IsNullOrWhiteSpace(text_) && (!hub_ || !hub_->HasBar())); }

// ---- BusyNoteBase

BusyNoteBase::BusyNoteBase(QQuickItem* parent) : QQuickItem(parent) {}

BusyNoteBase::~BusyNoteBase() {
    disconnect(connection_);
    // Out of the window's count; the hub drops the note by itself when it is destroyed.
    if (counted_) ChangeShowing(counted_, -1);
}

void BusyNoteBase::SetText(const QString& text) {
    if (text_ == text) return;
    text_ = text;
    emit textChanged();
    if (counted_ && hub_) hub_->Raise();
}

bool BusyNoteBase::HasText() const { return !Text::IsNullOrWhiteSpace(text_); }

void BusyNoteBase::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged) Recount();
}

void BusyNoteBase::Recount() {
    // A hidden note has no target, so hiding it and taking it out of its window follow the same
    // path.
    QQuickWindow* target = isVisible() ? window() : nullptr;
    // Scene and visibility changes can both arrive for one move; the second must not count the
    // note again.
    if (target == counted_) return;
    if (QQuickWindow* old = counted_.data()) {
        ChangeShowing(old, -1);
        disconnect(connection_);
        if (hub_) hub_->Stop(this);
        hub_ = nullptr;
    }
    counted_ = target;
    if (target != nullptr) {
        ChangeShowing(target, +1);
        hub_ = StatusHub::Of(target);
        connection_ = connect(hub_.data(), &StatusHub::Changed, this, &BusyNoteBase::OnHubChanged);
        hub_->Start(this);
    }
}

void BusyNoteBase::OnHubChanged() {
    if (collapsed_ || !hub_ || !hub_->HasBar()) return;
    collapsed_ = true;
    emit collapsedChanged();
}

int BusyNoteBase::Showing(const QQuickWindow* window) {
    return window ? window->property(kShowing).toInt() : 0;
}

void BusyNoteBase::ChangeShowing(QQuickWindow* window, int step) {
    // From 2 a step of -1 leaves 1 and the busy pointer stays; from 1 it leaves 0 and the pointer
    // is given back.
    const int count = Showing(window) + step;
    QQuickItem* content = window->contentItem();
    if (count <= 0) {
        window->setProperty(kShowing, 0);
        if (content) content->unsetCursor();
    } else {
        window->setProperty(kShowing, count);
        // On the window's content, so items with a pointer of their own (text boxes) keep theirs.
        if (content) content->setCursor(QCursor(Qt::BusyCursor));
    }
}

}  // namespace Tarvelin::Desktop
