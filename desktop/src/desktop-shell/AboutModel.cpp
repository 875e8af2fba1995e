/*
 * Reads the About window's version, web site and support texts from the build's values, and gives
 * the two link commands their actions through Launcher.
 */
#include "desktop-shell/AboutModel.h"

#include "core/AppInfo.h"
#include "core/TarvelinLinks.h"
#include "desktop-shell/Launcher.h"

#include <QUrl>

namespace Tarvelin::Desktop {

using Core::TarvelinLinks;

// The links are built when a command runs, not here; the support one captures this because its
// subject needs name_.
AboutModel::AboutModel(QString applicationName, QString note, QObject* parent)
    : ViewModelBase(parent),
      name_(std::move(applicationName)),
      note_(std::move(note)),
      openWebsite_(new Command([] { Launcher::Open(QUrl(TarvelinLinks::Website())); }, {}, this)),
      openSupport_(new Command([this] { Launcher::Open(QUrl(SupportLink())); }, {}, this)) {}

QString AboutModel::versionText() const { return QStringLiteral("Version ") + Core::AppInfo::Version(); }

QString AboutModel::websiteText() const { return TarvelinLinks::Website(); }

QString AboutModel::supportText() const { return TarvelinLinks::SupportAddress(); }

// With version 1.2.3, a name_ of "App" gives a link ending in "?subject=App%201.2.3".
QString AboutModel::SupportLink() const { return TarvelinLinks::SupportMail(name_ + u' ' + Core::AppInfo::Version()); }

}  // namespace Tarvelin::Desktop
