#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/SavedScramble.h"
#include "desktop-shell/ViewModelBase.h"

#include <QString>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One row of the main window's list of saved scrambles: the saved scramble it was made with,
// never changed afterwards (the list is rebuilt when the store changes).
class ScrambleItemViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString description READ Description CONSTANT)

public:
    explicit ScrambleItemViewModel(Services::SavedScramble scramble, QObject* parent = nullptr);

    const Services::SavedScramble& Scramble() const { return scramble_; }
    // The target's database name.
    const QString& Name() const { return scramble_.Target.Database; }
    // The server and how it signs in.
    const QString& Description() const { return description_; }
    QString DisplayText() const override { return Name(); }

private:
    Services::SavedScramble scramble_;
    QString description_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
