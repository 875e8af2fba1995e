#pragma once

// Whether an item is in sight in its window, and the tooltip that a rest of the pointer on it
// shows: the checks of the screens tests that look at a window as its user does.
#include "QmlHarness.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QStringList>
#include <QTest>

#include <functional>
#include <string>

namespace Tarvelin::Obscuron::Desktop::Testing {

inline QRectF SceneBox(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Where the item can be seen: the window, cut by every item above it that clips.
inline QRectF SeenArea(QQuickItem* item) {
    QRectF area(0, 0, item->window()->width(), item->window()->height());
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
        if (up->clip()) area &= SceneBox(up);
    }
    return area;
}

// Empty when the item is shown whole, else why not.
inline std::string Unseen(QQuickItem* item, const std::string& what) {
    if (!item) return what + " is missing";
    if (!item->isVisible()) return what + " is hidden";
    const QRectF box = SceneBox(item);
    const QRectF area = SeenArea(item);
    if (area.adjusted(-0.5, -0.5, 0.5, 0.5).contains(box)) return {};
    return what + QStringLiteral(" at %1,%2 %3x%4 is cut by the area %5,%6 %7x%8")
                      .arg(box.x())
                      .arg(box.y())
                      .arg(box.width())
                      .arg(box.height())
                      .arg(area.x())
                      .arg(area.y())
                      .arg(area.width())
                      .arg(area.height())
                      .toStdString();
}

// Every shown, named item under the root that is not shown whole.
inline QStringList UnseenUnder(QQuickItem* root) {
    QStringList unseen;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (!item->objectName().isEmpty() && item->width() > 0 && item->height() > 0) {
            const std::string why = Unseen(item, item->objectName().toStdString());
            if (!why.empty()) unseen << QString::fromStdString(why);
        }
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(root);
    return unseen;
}

// The attached ToolTip of the item, when it has one: the attached object is the item's child.
inline QObject* TipOf(QQuickItem* item) {
    for (QObject* child : item->children()) {
        if (child->inherits("QQuickToolTipAttached")) return child;
    }
    return nullptr;
}

// The text of the tooltip that shows while the pointer rests on the item, or empty when none does.
// The tooltip is the item's own or, given, one of the item that holds it.
inline QString HoverTip(QQuickWindow* window, QQuickItem* item, QQuickItem* tipHolder = nullptr) {
    using Tarvelin::Desktop::Testing::QmlHarness;
    QObject* tip = TipOf(tipHolder ? tipHolder : item);
    if (!tip) return {};
    tip->setProperty("delay", 0);
    auto* shared = tip->property("toolTip").value<QObject*>();
    if (!shared) return {};
    QTest::mouseMove(window, QPoint(2, window->height() - 2));
    QTest::mouseMove(window, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    if (!QmlHarness::WaitFor([&] { return shared->property("visible").toBool(); }, 2000)) return {};
    const QString text = shared->property("text").toString();
    QTest::mouseMove(window, QPoint(2, window->height() - 2));
    QmlHarness::WaitFor([&] { return !shared->property("visible").toBool(); }, 2000);
    return text;
}

}  // namespace Tarvelin::Obscuron::Desktop::Testing
