#pragma once

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QWindow;

namespace Tarvelin::Desktop {

// What the user is asked for: an existing file to open, or a name to save to.
struct FileRequest {
    bool Save = false;
    QString Title;
    QStringList NameFilters;  // "Rules file (*.json)"
    QString Folder;           // where the picker starts; empty: where it starts by itself
    QString SuggestedName;    // saving: the name offered in the name box
    QString DefaultSuffix;    // saving: added to a name typed without one ("json")

    bool operator==(const FileRequest&) const = default;
    QString ToString() const;
};

// Asks the user to choose a file. Windows ask through FilePicker::Current(), never a dialog of
// their own, so a test can answer in the user's place.
class IFilePicker {
public:
    virtual ~IFilePicker() = default;

    // The local path chosen, or none when the user cancelled. The picker shows over the owner;
    // with none, over the window most recently opened.
    virtual QCoro::Task<std::optional<QString>> ChooseAsync(FileRequest request, QWindow* owner) = 0;
};

// The picker the windows ask. The windows' composition root installs the platform's; until then
// (and in code without windows) every request is answered with none.
class FilePicker {
public:
    static IFilePicker& Current();

    // Puts the picker in place for every later request; null goes back to answering none.
    static void Install(std::shared_ptr<IFilePicker> picker);
};

}  // namespace Tarvelin::Desktop
