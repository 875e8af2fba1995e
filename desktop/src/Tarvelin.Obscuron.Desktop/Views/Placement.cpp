#include "Tarvelin.Obscuron.Desktop/Views/Placement.h"

#include <QEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace Tarvelin::Obscuron::Desktop::Views {

Placement::Placement(QObject* parent) : QObject(parent) {}

int Placement::CentredTop(int top, int oldHeight, int newHeight, double scaling, std::optional<int> workTop) {
    // Device pixels first, so the window lands on a whole pixel at any scaling.
    const double devicePixels = std::round((newHeight - oldHeight) * scaling * 0.5);
    if (devicePixels == 0) return top;
    int moved = top - static_cast<int>(std::lround(devicePixels / scaling));
    if (workTop && moved < *workTop) moved = *workTop;
    return moved;
}

void Placement::keepCentred(QWindow* window, int oldHeight) {
    if (!window) return;
    std::optional<int> workTop;
    if (QScreen* screen = window->screen()) workTop = screen->availableGeometry().top();
    const int top = CentredTop(window->y(), oldHeight, window->height(), window->devicePixelRatio(), workTop);
    if (top != window->y()) window->setY(top);
}

QRect Placement::FirstGeometry(QSize wanted, QSize minimum, QRect workArea, QMargins frame) {
    const QSize room = workArea.size().shrunkBy(frame);
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    // Centred with its frame; a window larger than the room starts at the area's top left.
    const int left = workArea.left() + std::max(0, (workArea.width() - size.width() - frame.left() - frame.right()) / 2);
    const int top = workArea.top() + std::max(0, (workArea.height() - size.height() - frame.top() - frame.bottom()) / 2);
    return QRect(QPoint(left + frame.left(), top + frame.top()), size);
}

namespace {

// Waits for the first exposure of a window, when the window manager has framed it, and places the
// framed window once more, now that the frame's size is known.
class FrameFitter : public QObject {
public:
    FrameFitter(QWindow* window, QSize wanted) : QObject(window), window_(window), wanted_(wanted) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            window_->removeEventFilter(this);
            Fit();
            deleteLater();
        }
        return false;
    }

private:
    void Fit() {
        QScreen* screen = window_->screen();
        const QMargins frame = window_->frameMargins();
        if (!screen || frame.isNull()) return;
        const QRect placed = Placement::FirstGeometry(wanted_, window_->minimumSize(), screen->availableGeometry(), frame);
        if (placed != window_->geometry()) window_->setGeometry(placed);
    }

    QPointer<QWindow> window_;
    QSize wanted_;
};

}  // namespace

void Placement::PlaceFirst(QWindow* window) {
    if (!window) return;
    const QSize wanted = window->size();
    if (QScreen* screen = window->screen())
        window->setGeometry(FirstGeometry(wanted, window->minimumSize(), screen->availableGeometry(), {}));
    new FrameFitter(window, wanted);
}

}  // namespace Tarvelin::Obscuron::Desktop::Views
