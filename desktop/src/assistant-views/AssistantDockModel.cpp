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

double AssistantDockModel::Clamp(double width, double windowWidth) {
    double upper = windowWidth > 0 ? std::max(MinimumWidth, windowWidth - WindowReserve) : width;
    return std::max(MinimumWidth, std::min(width, upper));
}

void AssistantDockModel::SetWidth(double width) {
    if (width_ == width) return;
    width_ = width;
    emit widthChanged();
}

void AssistantDockModel::fit(double windowWidth) {
    windowWidth_ = windowWidth;
    if (!poppedOut_) SetWidth(Clamp(preferred_, windowWidth_));
}

void AssistantDockModel::beginDrag() { dragStart_ = width_; }

void AssistantDockModel::dragBy(double distance, double windowWidth) {
    if (poppedOut_) return;
    windowWidth_ = windowWidth;
    preferred_ = Clamp(dragStart_ - distance, windowWidth_);
    SetWidth(preferred_);
}

void AssistantDockModel::endDrag() {
    if (!poppedOut_) Save(path_, width_);
}

void AssistantDockModel::popOut() {
    if (poppedOut_) return;
    poppedOut_ = true;
    SetWidth(0);
    emit poppedOutChanged();
}

void AssistantDockModel::dockBack() {
    if (!poppedOut_) return;
    poppedOut_ = false;
    SetWidth(Clamp(preferred_, windowWidth_));
    emit poppedOutChanged();
}

}  // namespace Tarvelin::Assistant
