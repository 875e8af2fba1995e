/*
 * Holds the answers of the scramble confirmation and guards them in the setters. The setup fixes
 * the wording and whether a back-up is possible; the typed name then decides canScramble, which
 * setConfirmed checks before it accepts a yes.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"

#include "base/Text.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// setup_ is initialised first, so the later members must read it and not the moved-from parameter.
ScrambleChoicesViewModel::ScrambleChoicesViewModel(Setup setup, QObject* parent)
    : ViewModelBase(parent),
      setup_(std::move(setup)),
      backUp_(setup_.CanBackUp && setup_.Defaults.BackUp),
      readAfter_(setup_.Defaults.ReadAfter) {}

void ScrambleChoicesViewModel::setBackUp(bool value) {
    SetProperty(backUp_, value && setup_.CanBackUp, &ScrambleChoicesViewModel::backUpChanged);
}

void ScrambleChoicesViewModel::setReadAfter(bool value) {
    SetProperty(readAfter_, value, &ScrambleChoicesViewModel::readAfterChanged);
}

// canScramble is computed from the typed text, so its signal has to follow each change of that
// text.
void ScrambleChoicesViewModel::setTyped(const QString& value) {
    if (SetProperty(typed_, value, &ScrambleChoicesViewModel::typedChanged)) emit canScrambleChanged();
}

QString ScrambleChoicesViewModel::typePrompt() const {
    return QStringLiteral("Type ") + setup_.Database + QStringLiteral(" to confirm. Its personal data is changed for good.");
}

QString ScrambleChoicesViewModel::backUpNote() const {
    if (setup_.CanBackUp) {
        return QStringLiteral(
            "A copy-only backup, in the server's default backup folder, so your own backups are not affected. If it "
            "fails, nothing is scrambled.");
    }
    if (setup_.IsAzure) {
        return QStringLiteral("Azure SQL keeps its own point-in-time backups, so Tarvelin does not back it up.");
    }
    return QStringLiteral("This server's edition cannot make a copy-only backup, so Tarvelin does not back it up.");
}

// For a database named Sales, " sales " passes and "Sale" does not.
bool ScrambleChoicesViewModel::canScramble() const {
    return Text::EqualsOrdinalIgnoreCase(Text::Trim(typed_), setup_.Database);
}

// Only a yes is checked; taking the confirmation back works whatever is typed.
void ScrambleChoicesViewModel::setConfirmed(bool value) {
    if (value && !canScramble()) return;
    SetProperty(confirmed_, value, &ScrambleChoicesViewModel::confirmedChanged);
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
