#pragma once

// The account and settings view models as QML types, so their views are checked against them.
#include "desktop-shell/AccountViewModel.h"
#include "desktop-shell/SettingsViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarvelin::Desktop {

struct AccountViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::AccountViewModel)
    QML_NAMED_ELEMENT(AccountViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct SettingsViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::SettingsViewModel)
    QML_NAMED_ELEMENT(SettingsViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

}  // namespace Tarvelin::Desktop
