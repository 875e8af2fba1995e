#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>
#include <QWindow>
#include <QtQml/qqml.h>

#include <optional>

namespace Tarvelin::Obscuron::Desktop::Views {

// Where a window stands on its screen.
class Placement : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit Placement(QObject* parent = nullptr);

    // Keeps a window that grew or shrank from oldHeight to its height centred on the same point:
    // half the change, rounded to whole device pixels, goes above; the top edge never moves above
    // the top of its screen's working area. The left edge stays.
    Q_INVOKABLE static void keepCentred(QWindow* window, int oldHeight);
    // The new top edge for a height change, as keepCentred computes it; workTop is the top of the
    // working area (none: no screen known).
    static int CentredTop(int top, int oldHeight, int newHeight, double scaling, std::optional<int> workTop);

    // The first geometry (of the window's content, without the frame) of a window that wants the
    // given size: as large as wanted but with its frame inside the working area, never smaller
    // than minimum, and centred in the working area.
    static QRect FirstGeometry(QSize wanted, QSize minimum, QRect workArea, QMargins frame);
    // Places a window about to be shown for the first time by FirstGeometry on its screen, and
    // again once the window manager has framed it (the frame's size is known only then).
    static void PlaceFirst(QWindow* window);
};

}  // namespace Tarvelin::Obscuron::Desktop::Views
