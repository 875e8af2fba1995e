#include "Tarvelin.Obscuron.Desktop/Views/Placement.h"

#include <QScreen>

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

}  // namespace Tarvelin::Obscuron::Desktop::Views
