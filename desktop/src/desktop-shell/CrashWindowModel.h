#pragma once

#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"

namespace Tarvelin::Desktop {

// What the crash window shows and does: the report, copying it, mailing support, the logs folder.
class CrashWindowModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString headingText READ headingText CONSTANT)
    Q_PROPERTY(QString noteText READ noteText CONSTANT)
    Q_PROPERTY(QString detailsText READ detailsText CONSTANT)
    Q_PROPERTY(QString emailToolTip READ emailToolTip CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(Tarvelin::Desktop::Command* copyCommand READ copyCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* emailCommand READ emailCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* openLogsCommand READ openLogsCommand CONSTANT)

public:
    // lastRun: the failure ended the previous run (else it happened in this one).
    CrashWindowModel(QString applicationName, QString report, bool lastRun, QObject* parent = nullptr);

    QString title() const { return applicationName_; }
    QString headingText() const;
    QString noteText() const;
    QString detailsText() const { return report_; }
    QString emailToolTip() const;
    QString statusText() const { return statusText_; }
    // The subject of the support mail: name, version and " crash".
    QString MailSubject() const;

    Command* copyCommand() const { return copy_; }
    Command* emailCommand() const { return email_; }
    Command* openLogsCommand() const { return openLogs_; }

signals:
    void statusTextChanged();

private:
    // Puts the report on the clipboard and says so.
    void Copy();

    QString applicationName_;
    QString report_;
    bool lastRun_;
    QString statusText_;
    Command* copy_;
    Command* email_;
    Command* openLogs_;
};

}  // namespace Tarvelin::Desktop
