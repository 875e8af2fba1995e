#include "desktop-shell/AboutModel.h"

#include "core/AppInfo.h"
#include "core/TarvelinLinks.h"
#include "desktop-shell/Launcher.h"

#include <QUrl>

namespace Tarvelin::Desktop {

using Core::TarvelinLinks;

AboutModel::AboutModel(QString applicationName, QString note, QObject* parent)
    : ViewModelBase(parent), name_(std::move(applicationName)), note_(std::move(note)) {}

QString AboutModel::versionText() const { return QStringLiteral("Version ") + Core::AppInfo::Version(); }

QString AboutModel::websiteText() const { return TarvelinLinks::Website(); }

QString AboutModel::supportText() const { return TarvelinLinks::SupportAddress(); }

QString AboutModel::SupportLink() const { return TarvelinLinks::SupportMail(name_ + u' ' + Core::AppInfo::Version()); }

Command* AboutModel::openWebsiteCommand() {
    if (!openWebsite_) openWebsite_ = new Command([] { Launcher::Open(QUrl(TarvelinLinks::Website())); }, {}, this);
    return openWebsite_;
}

Command* AboutModel::openSupportCommand() {
    if (!openSupport_) openSupport_ = new Command([this] { Launcher::Open(QUrl(SupportLink())); }, {}, this);
    return openSupport_;
}

}  // namespace Tarvelin::Desktop
