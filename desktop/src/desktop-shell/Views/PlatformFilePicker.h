#pragma once

#include "desktop-shell/FilePicker.h"

namespace Tarvelin::Desktop {

// The platform's file picker (Qt's, drawn in the owner window where the platform has none of its
// own), made with the engine of Windows. DesktopPlatform::Prepare installs it.
class PlatformFilePicker : public IFilePicker {
public:
    // Throws InvalidOperationError when no engine is set up or the picker cannot be made.
    QCoro::Task<std::optional<QString>> ChooseAsync(FileRequest request, QWindow* owner) override;
};

}  // namespace Tarvelin::Desktop
