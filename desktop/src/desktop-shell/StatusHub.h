#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace Tarvelin::Desktop {

// The status of one top-level window: the busy notes shown in it (oldest first) and the current
// message with the status note that set it. A window's status bar shows them; its notes hide
// themselves once the window has a bar. The hub is a child of its window, so it lives and dies
// with the window; a note destroyed while counted simply drops out. UI thread only.
class StatusHub : public QObject {
    Q_OBJECT

public:
    // The window's hub, made on first use; none for no window.
    static StatusHub* Of(QObject* window);

    // The busy notes shown now, in the order they were started (most recent last). A note's
    // text is its "text" property.
    std::vector<QObject*> Notes() const;
    const std::optional<QString>& Message() const { return message_; }
    QObject* MessageOwner() const { return owner_.data(); }
    // A status bar has been attached in the window; never turns off.
    bool HasBar() const { return hasBar_; }
    void SetHasBar();

    // The text of the most recently started note whose text is not blank, or none.
    std::optional<QString> Doing() const;

    // Moves the note to the end of Notes (adding it when missing) and raises Changed.
    void Start(QObject* note);
    // Takes the note out of Notes; raises Changed when it was there.
    void Stop(QObject* note);
    // A text that is not blank becomes the message, owned by `owner`; a blank one clears the
    // message only when `owner` set it. Raises Changed in every case.
    void Say(QObject* owner, const QString& text);
    void Raise() { emit Changed(); }

signals:
    void Changed();

private:
    explicit StatusHub(QObject* window);
    void SetOwner(QObject* owner);
    void Forget(QObject* gone);

    std::vector<QPointer<QObject>> notes_;
    std::optional<QString> message_;
    QPointer<QObject> owner_;
    const QObject* ownerKey_ = nullptr;  // identity only: tells the owner's destroyed signal apart
    bool hasBar_ = false;
};

}  // namespace Tarvelin::Desktop
