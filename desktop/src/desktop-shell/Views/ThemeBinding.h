#pragma once

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarvelin::Desktop {

// The application's theme as QML sees it (Theme.dark); follows ThemeSwitcher::Instance().
class ThemeBinding : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Theme)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)

public:
    explicit ThemeBinding(QObject* parent = nullptr);
    bool dark() const;

signals:
    void darkChanged();
};

}  // namespace Tarvelin::Desktop
