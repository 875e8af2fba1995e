/*
 * Supplies the texts and commands of the crash window. The report arrives finished and is shown
 * and copied unchanged; lastRun_ only picks the wording, between a crash that ended the previous
 * run and a problem in this one. The mail link is given just a subject, so the user has to paste
 * the copied details into the message.
 */
#include "desktop-shell/CrashWindowModel.h"

#include "core/AppInfo.h"
#include "core/TarvelinLinks.h"
#include "desktop-shell/Launcher.h"
#include "desktop-shell/LogsFolder.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>

namespace Tarvelin::Desktop {

using Core::TarvelinLinks;

// The commands are children of this model: it owns them, and Command::canExecute() finds it as
// parent() and refuses them once it is going.
CrashWindowModel::CrashWindowModel(QString applicationName, QString report, bool lastRun, QObject* parent)
    : ViewModelBase(parent),
      applicationName_(std::move(applicationName)),
      report_(std::move(report)),
      lastRun_(lastRun),
      copy_(new Command([this] { Copy(); }, {}, this)),
      email_(new Command([this] { Launcher::Open(QUrl(TarvelinLinks::SupportMail(MailSubject()))); }, {}, this)),
      openLogs_(new Command([] { LogsFolder::Open(); }, {}, this)) {}

QString CrashWindowModel::headingText() const {
    return applicationName_ + (lastRun_ ? QStringLiteral(" closed unexpectedly last time")
                                        : QStringLiteral(" hit a problem it did not expect"));
}

QString CrashWindowModel::noteText() const {
    const QString send = QStringLiteral("To help us fix it, copy the details and send them to ") +
                         TarvelinLinks::SupportAddress() + u'.';
    if (lastRun_) return QStringLiteral("Here is what happened. ") + send;
    return QStringLiteral("You can keep working, but if something looks wrong, close the app and open it again. ") +
           send;
}

QString CrashWindowModel::emailToolTip() const {
    return QStringLiteral("Write to ") + TarvelinLinks::SupportAddress() + QStringLiteral(", then paste the details");
}

QString CrashWindowModel::MailSubject() const {
    return applicationName_ + u' ' + Core::AppInfo::Version() + QStringLiteral(" crash");
}

void CrashWindowModel::Copy() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    // Without a GUI application there is no clipboard to use, so nothing is copied and the status
    // stays as it was.
    if (!application || !QGuiApplication::clipboard()) return;
    QGuiApplication::clipboard()->setText(report_);
    SetProperty(statusText_, QStringLiteral("Copied."), &CrashWindowModel::statusTextChanged);
}

}  // namespace Tarvelin::Desktop
