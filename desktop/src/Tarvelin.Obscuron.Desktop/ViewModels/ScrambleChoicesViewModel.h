#pragma once

#include "Tarvelin.Obscuron.Desktop/Services/ScrambleDefaults.h"
#include "desktop-shell/ViewModelBase.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// The scramble confirmation: what changes, the back-up and read-after choices, and the typed
// database name that enables Scramble. Filled by the scramble command, shown once, read back
// after the window closed.
class ScrambleChoicesViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString database READ database CONSTANT)
    Q_PROPERTY(bool canBackUp READ canBackUp CONSTANT)
    Q_PROPERTY(bool backUp READ backUp WRITE setBackUp NOTIFY backUpChanged)
    Q_PROPERTY(bool readAfter READ readAfter WRITE setReadAfter NOTIFY readAfterChanged)
    Q_PROPERTY(QString typed READ typed WRITE setTyped NOTIFY typedChanged)
    Q_PROPERTY(QString typePrompt READ typePrompt CONSTANT)
    Q_PROPERTY(QString backUpNote READ backUpNote CONSTANT)
    Q_PROPERTY(bool canScramble READ canScramble NOTIFY canScrambleChanged)
    Q_PROPERTY(bool confirmed READ confirmed WRITE setConfirmed NOTIFY confirmedChanged)

public:
    struct Setup {
        QString Title;
        QString Detail;
        QString Database;
        bool CanBackUp = false;
        bool IsAzure = false;  // the server is Azure SQL, which keeps backups of its own
        Services::ScrambleDefaults Defaults;
    };

    // Back-up starts as the remembered choice only when the server can back up; Typed is empty.
    explicit ScrambleChoicesViewModel(Setup setup, QObject* parent = nullptr);

    QString title() const { return setup_.Title; }
    QString detail() const { return setup_.Detail; }
    QString database() const { return setup_.Database; }
    bool canBackUp() const { return setup_.CanBackUp; }
    bool backUp() const { return backUp_; }
    // Stays false when the server cannot back up.
    void setBackUp(bool value);
    bool readAfter() const { return readAfter_; }
    void setReadAfter(bool value);
    QString typed() const { return typed_; }
    void setTyped(const QString& value);
    QString typePrompt() const;
    // The Azure sentence only for Azure SQL; a neutral one for any other server that cannot back up.
    QString backUpNote() const;
    // The typed text, trimmed, is the database's name in any case.
    bool canScramble() const;
    bool confirmed() const { return confirmed_; }
    // Set by the window when Scramble was pressed; refused while canScramble is false.
    void setConfirmed(bool value);
    // The choices as they stand, to remember for the next scramble.
    Services::ScrambleDefaults Defaults() const { return {backUp_, readAfter_}; }

signals:
    void backUpChanged();
    void readAfterChanged();
    void typedChanged();
    void canScrambleChanged();
    void confirmedChanged();

private:
    Setup setup_;
    bool backUp_ = false;
    bool readAfter_ = true;
    QString typed_;
    bool confirmed_ = false;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
