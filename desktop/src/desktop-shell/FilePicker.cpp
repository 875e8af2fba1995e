/*
 * Holds the process's one installed picker: Install fills or clears a shared slot, and Current
 * reads it or falls back to a picker that finishes at once without a path.
 */
#include "desktop-shell/FilePicker.h"

namespace Tarvelin::Desktop {
namespace {

class NoPicker : public IFilePicker {
public:
    QCoro::Task<std::optional<QString>> ChooseAsync(FileRequest, QWindow*) override { co_return std::nullopt; }
};

std::shared_ptr<IFilePicker>& Installed() {
    static std::shared_ptr<IFilePicker> picker;
    return picker;
}

}  // namespace

QString FileRequest::ToString() const {
    return (Save ? QStringLiteral("save \"") : QStringLiteral("open \"")) + Title + QStringLiteral("\" [") +
           NameFilters.join(QStringLiteral("; ")) + QStringLiteral("] in \"") + Folder + QStringLiteral("\" name \"") +
           SuggestedName + QStringLiteral("\" suffix \"") + DefaultSuffix + u'"';
}

// The reference is borrowed from the slot, so it holds only until the next Install.
IFilePicker& FilePicker::Current() {
    static NoPicker none;
    IFilePicker* installed = Installed().get();
    return installed ? *installed : none;
}

void FilePicker::Install(std::shared_ptr<IFilePicker> picker) { Installed() = std::move(picker); }

}  // namespace Tarvelin::Desktop
