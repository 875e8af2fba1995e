#pragma once

// What the X display shows of a window, read from the server rather than from Qt: a window
// manager may hold a window to its size hints whatever size Qt asked for, and only the server
// knows.
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <optional>

namespace Tarvelin::Obscuron::Desktop::Testing {

// The name of the window manager the test runs under (with-display --window-manager), or empty.
inline QString WindowManager() { return qEnvironmentVariable("TARVELIN_WINDOW_MANAGER"); }

// The window's client area on the screen as the X server has it (xwininfo); none off X.
inline std::optional<QRect> RealGeometry(const QWindow* window) {
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QStringLiteral("xcb")) return std::nullopt;
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    if (!info.waitForFinished(5000) || info.exitCode() != 0) return std::nullopt;
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    auto field = [&](const char* name) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
}

// Every shown item with an object name under the item whose box is not wholly inside the area
// (in the window's coordinates), by name: a control the window cuts off.
inline QStringList ItemsOutside(QQuickItem* root, const QRect& area) {
    QStringList outside;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible()) return;
        if (!item->objectName().isEmpty() && item->width() > 0 && item->height() > 0) {
            const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            if (!QRectF(area).adjusted(-0.5, -0.5, 0.5, 0.5).contains(box))
                outside << item->objectName() + QStringLiteral(" at ") +
                               QStringLiteral("%1,%2 %3x%4").arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
        }
        for (QQuickItem* child : item->childItems()) walk(child);
    };
    walk(root);
    return outside;
}

}  // namespace Tarvelin::Obscuron::Desktop::Testing
