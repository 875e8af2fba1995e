/*
 * Makes QML windows, shows them modally and remembers the order in which windows opened, all
 * around one process-wide State. SetEngine must come before Create, and SetMainWindow starts the
 * application-wide event filter that tracks windows as they show. Owner reads the list from its
 * newest end to find what a new window should lie over. The list holds guarded pointers and owns
 * no window; ShowModalAsync deletes the one it showed.
 */
#include "desktop-shell/Views/Windows.h"

#include "base/Error.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

#include <qcoro/qcorosignal.h>

#include <vector>

namespace Tarvelin::Desktop {
namespace {

struct State {
    QPointer<QQmlEngine> engine;
    QPointer<QWindow> main;
    std::vector<QPointer<QWindow>> opened;  // oldest first
};

State& St() {
    static State state;
    return state;
}

// Counts every top-level window that shows as opened then, also those made by QML itself (the
// assistant's popped-out window), so a window raised while the user works there is owned by it.
class ShownWindows : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            const Qt::WindowType type = window->type();
            if (window->isTopLevel() && (type == Qt::Window || type == Qt::Dialog)) Windows::Track(window);
        }
        // The event is only watched; true would keep it from reaching the window.
        return false;
    }
};

void FollowShownWindows() {
    static QPointer<ShownWindows> filter;
    QCoreApplication* application = QCoreApplication::instance();
    // SetMainWindow may be called again, and one filter is enough. The pointer clears when the
    // application object goes, so a later one gets its own filter.
    if (filter || !application) return;
    filter = new ShownWindows(application);
    application->installEventFilter(filter);
}

void CentreOver(QWindow& window, QWindow* owner) {
    const QRect area = owner ? owner->geometry()
                             : (window.screen() ? window.screen()->availableGeometry() : QRect(0, 0, 1280, 800));
    // An owner at x 100 and 1000 wide with a window 400 wide gives x = 100 + 600 / 2 = 400. The
    // vertical offset stops at 0, so a window taller than the area keeps its title end at the
    // area's top.
    window.setPosition(area.x() + (area.width() - window.width()) / 2,
                       area.y() + std::max(0, (area.height() - window.height()) / 2));
}

}  // namespace

void Windows::SetEngine(QQmlEngine* engine) { St().engine = engine; }

QQmlEngine* Windows::Engine() { return St().engine; }

void Windows::SetMainWindow(QWindow* window) {
    St().main = window;
    FollowShownWindows();
}

QWindow* Windows::MainWindow() { return St().main; }

void Windows::Track(QWindow* window) {
    auto& opened = St().opened;
    // Drops destroyed windows and this window's earlier entry, so one shown again moves to the
    // newest end and is listed once.
    std::erase_if(opened, [window](const QPointer<QWindow>& w) { return !w || w == window; });
    opened.emplace_back(window);
}

QWindow* Windows::Owner() {
    auto& opened = St().opened;
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) {
        if (*it && (*it)->isVisible()) return *it;
    }
    return St().main;
}

QQuickWindow* Windows::Create(const QString& module, const QString& type, const QVariantMap& properties) {
    QQmlEngine* engine = Engine();
    if (!engine) throw InvalidOperationError(QStringLiteral("No QML engine is set up to make windows."));
    QQmlComponent component(engine);
    component.setData((QStringLiteral("import ") + module + u'\n' + type + QStringLiteral(" {}\n")).toUtf8(), QUrl());
    QObject* made = component.createWithInitialProperties(properties);
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        delete made;
        throw InvalidOperationError(QStringLiteral("The window ") + type + QStringLiteral(" could not be made: ") +
                                    component.errorString());
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    return window;
}

QCoro::Task<bool> Windows::ShowModalAsync(QQuickWindow* window, QWindow* owner) {
    // The window may be destroyed during the wait; the guard is then null, the loop ends and the
    // answer is false.
    QPointer<QQuickWindow> guard(window);
    window->setTransientParent(owner);
    window->setModality(Qt::ApplicationModal);
    CentreOver(*window, owner);
    // Tracked here too, because the event filter exists only once SetMainWindow has run.
    Track(window);
    window->show();
    window->requestActivate();
    while (guard && guard->isVisible()) co_await qCoro(guard.data(), &QWindow::visibleChanged);
    if (!guard) co_return false;
    const bool result = guard->property("result").toBool();
    // Deleted through the event loop, since this can resume inside the window's own visibleChanged
    // signal.
    guard->deleteLater();
    co_return result;
}

}  // namespace Tarvelin::Desktop
