#pragma once

#include "desktop-shell/ShortcutTip.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarvelin::Desktop {

// ShortcutTip for the views: a command action's tooltip with its keys.
class ShortcutTips : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString withKeys(const QString& tip, const QString& keys) {
        return ShortcutTip::WithKeys(tip, keys);
    }
};

}  // namespace Tarvelin::Desktop
