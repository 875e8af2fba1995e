/*
 * Offers the About window its texts and two link commands as properties, formed from the name and
 * note given at construction and from values of the build. All properties are CONSTANT and have no
 * change signal, so what they return must stay the same for the life of the model, or bindings
 * would go on showing the old value.
 */
#pragma once

#include "desktop-shell/Command.h"
#include "desktop-shell/ViewModelBase.h"

namespace Tarvelin::Desktop {

// The About window's texts and links.
class AboutModel : public ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString nameText READ nameText CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString noteText READ noteText CONSTANT)
    Q_PROPERTY(QString websiteText READ websiteText CONSTANT)
    Q_PROPERTY(QString supportText READ supportText CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* openWebsiteCommand READ openWebsiteCommand CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::Command* openSupportCommand READ openSupportCommand CONSTANT)

public:
    AboutModel(QString applicationName, QString note, QObject* parent = nullptr);

    QString title() const { return QStringLiteral("About ") + name_; }
    QString nameText() const { return name_; }
    // "Version " and major.minor.build, or "Version unknown".
    QString versionText() const;
    QString noteText() const { return note_; }
    QString websiteText() const;
    QString supportText() const;
    // The mail link to support with the subject: name and version.
    QString SupportLink() const;

    Command* openWebsiteCommand() const { return openWebsite_; }
    Command* openSupportCommand() const { return openSupport_; }

private:
    QString name_;
    QString note_;
    // Both pointers are set in the constructor's initializer list and not reassigned, as their
    // CONSTANT properties require.
    Command* openWebsite_;
    Command* openSupport_;
};

}  // namespace Tarvelin::Desktop
