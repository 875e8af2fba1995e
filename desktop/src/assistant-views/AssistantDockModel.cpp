/*
 * Keeps the width the user chose apart from the width on show: the first comes from the file or a
 * drag, the second is derived from it by clamping to the window and, while yielding, to the
 * content's reserve. A drag needs beginDrag() first, since dragBy() and endDrag() compare against
 * the values captured there. Popping out zeroes only the shown width, so docking back can derive
 * it again.
 */
#include "assistant-views/AssistantDockModel.h"

#include "base/Text.h"
#include "core/StoreFile.h"
#include "core/TarvelinPaths.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>

namespace Tarvelin::Assistant {

AssistantDockModel::AssistantDockModel(QObject* parent) : AssistantDockModel(FilePath(), parent) {}

// Members initialise in declaration order, so Load reads path_ once the parameter has been moved
// into it.
AssistantDockModel::AssistantDockModel(QString path, QObject* parent)
    : QObject(parent), path_(std::move(path)), preferred_(Load(path_)), width_(preferred_) {}

QString AssistantDockModel::FilePath() {
    return QDir(Core::TarvelinPaths::AppDataFolder()).filePath(QStringLiteral("assistant-dock.txt"));
}

double AssistantDockModel::Load(const QString& path) {
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return DefaultWidth;
    const std::optional<double> width = Text::ParseDouble(Text::Trim(QString::fromUtf8(file.readAll())));
    // A width beyond any screen would put the handle out of reach for good.
    if (!width || !std::isfinite(*width) || *width < MinimumWidth) return DefaultWidth;
    return *width;
}

void AssistantDockModel::Save(const QString& path, double width) {
    try {
        Core::StoreFile::Write(path, Text::FormatInt(static_cast<std::int64_t>(std::nearbyint(width))));
    } catch (const std::exception&) {
        // The width is a convenience; a file that cannot be written changes nothing on screen.
    }
}

double AssistantDockModel::Clamp(double width, double windowWidth, double reserve) {
    const double room = windowWidth - std::max(reserve, WindowReserve);
    // A window of 1000 with a reserve of 500 allows up to 500; one of 600 with 360 leaves only
    // 240, so the limit rises to 300.
    double upper = windowWidth > 0 ? std::max(MinimumWidth, room) : width;
    return std::max(MinimumWidth, std::min(width, upper));
}

void AssistantDockModel::SetWidth(double width) {
    if (width_ == width) return;
    width_ = width;
    emit widthChanged();
}

double AssistantDockModel::Shown() const {
    return Clamp(preferred_, windowWidth_, yielding_ ? reserve_ : WindowReserve);
}

void AssistantDockModel::setReserve(double reserve) {
    if (reserve_ == reserve) return;
    reserve_ = reserve;
    emit reserveChanged();
    fit(windowWidth_);
}

void AssistantDockModel::open(double windowWidth) {
    yielding_ = true;
    fit(windowWidth);
}

void AssistantDockModel::fit(double windowWidth) {
    windowWidth_ = windowWidth;
    // While popped out, only the window's width is recorded, ready for dockBack().
    if (!poppedOut_) SetWidth(Shown());
}

void AssistantDockModel::beginDrag() {
    dragStart_ = width_;
    preferredAtStart_ = preferred_;
    yieldingAtStart_ = yielding_;
}

void AssistantDockModel::dragBy(double distance, double windowWidth) {
    if (poppedOut_) return;
    windowWidth_ = windowWidth;
    const double dragged = Clamp(dragStart_ - distance, windowWidth_);
    // A drag that ends where it began keeps the width the user chose before, given way or not.
    const bool moved = dragged != dragStart_;
    // With 700 chosen but 400 shown, dragging away and back to 400 restores 700 as the choice.
    preferred_ = moved ? dragged : preferredAtStart_;
    yielding_ = moved ? false : yieldingAtStart_;
    SetWidth(dragged);
}

void AssistantDockModel::endDrag() {
    if (!poppedOut_ && preferred_ != preferredAtStart_) Save(path_, width_);
}

void AssistantDockModel::popOut() {
    if (poppedOut_) return;
    poppedOut_ = true;
    // Set directly, because Clamp would not go below 300.
    SetWidth(0);
    emit poppedOutChanged();
}

void AssistantDockModel::dockBack() {
    if (!poppedOut_) return;
    poppedOut_ = false;
    yielding_ = true;
    SetWidth(Shown());
    emit poppedOutChanged();
}

}  // namespace Tarvelin::Assistant
