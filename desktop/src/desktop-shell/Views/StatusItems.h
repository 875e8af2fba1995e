#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqml.h>

class QQuickWindow;

namespace Tarvelin::Desktop {

class StatusHub;

// The working parts of the status bar and the two notes (StatusBar.qml, StatusNote.qml and
// BusyNote.qml lay them out). Each finds its window's StatusHub when it enters a window and lets
// go of it when it leaves; all on the UI thread.

// A window's status bar: shows the busy state and the message of its window's hub, and tells
// the hub that the window has a bar, so the notes in the window stand back.
class StatusBarBase : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ Busy NOTIFY changed)
    Q_PROPERTY(QString doingText READ DoingText NOTIFY changed)
    Q_PROPERTY(QString messageText READ MessageText NOTIFY changed)

public:
    explicit StatusBarBase(QQuickItem* parent = nullptr);
    ~StatusBarBase() override;

    // Some busy note is shown in the window.
    bool Busy() const { return busy_; }
    // The newest shown note's text, "Working..." when none has one, empty when nothing runs.
    const QString& DoingText() const { return doing_; }
    const QString& MessageText() const { return message_; }

    static QString Working() { return QStringLiteral("Working..."); }

signals:
    void changed();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void Attach(QQuickWindow* window);
    void Update();

    QPointer<StatusHub> hub_;
    QMetaObject::Connection connection_;
    bool busy_ = false;
    QString doing_;
    QString message_;
};

// A line with the latest outcome. It hands its text to the window's hub, which a status bar
// shows; it shows itself only while its window has no bar and its text is not blank.
class StatusNoteBase : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ Text WRITE SetText NOTIFY textChanged)

public:
    explicit StatusNoteBase(QQuickItem* parent = nullptr);
    ~StatusNoteBase() override;

    const QString& Text() const { return text_; }
    void SetText(const QString& text);

signals:
    void textChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void Attach(QQuickWindow* window);
    void Detach();
    void Place();

    QPointer<StatusHub> hub_;
    QMetaObject::Connection connection_;
    QString text_;
};

// A busy indicator with a short text. While it is visible in a window it is counted there: the
// window shows the busy pointer and its hub lists the note; once the window has a status bar the
// note collapses (`collapsed`) and the bar shows it instead.
class BusyNoteBase : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ Text WRITE SetText NOTIFY textChanged)
    Q_PROPERTY(bool hasText READ HasText NOTIFY textChanged)
    Q_PROPERTY(bool collapsed READ Collapsed NOTIFY collapsedChanged)

public:
    explicit BusyNoteBase(QQuickItem* parent = nullptr);
    ~BusyNoteBase() override;

    const QString& Text() const { return text_; }
    void SetText(const QString& text);
    bool HasText() const;
    // Gave way to a status bar; stays so for the rest of its life.
    bool Collapsed() const { return collapsed_; }

    // How many busy notes are counted in the window now.
    static int Showing(const QQuickWindow* window);

signals:
    void textChanged();
    void collapsedChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // Counts the note in the window it should be counted in now, and out of the old one.
    void Recount();
    void OnHubChanged();
    static void ChangeShowing(QQuickWindow* window, int step);

    QPointer<QQuickWindow> counted_;
    QPointer<StatusHub> hub_;
    QMetaObject::Connection connection_;
    QString text_;
    bool collapsed_ = false;
};

}  // namespace Tarvelin::Desktop
