/*
 * Gives the shell's commands, lists and models their names in QML through small structs that hold
 * no data and exist for Qt's type registration. The types are uncreatable: QML can use them as
 * property types and reach their members, but the instances come from C++.
 */
#pragma once

// The view models and commands of the shell as QML types, so views are checked against them.
#include "desktop-shell/AboutModel.h"
#include "desktop-shell/AsyncCommand.h"
#include "desktop-shell/Command.h"
#include "desktop-shell/CrashWindowModel.h"
#include "desktop-shell/ViewModelBase.h"
#include "desktop-shell/ViewModelList.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarvelin::Desktop {

// QML_FOREIGN puts the C++ class, not this struct, behind the QML name.
struct CommandForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::Command)
    QML_NAMED_ELEMENT(Command)
    QML_UNCREATABLE("Commands are made by view models.")
};

struct AsyncCommandForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::AsyncCommand)
    QML_NAMED_ELEMENT(AsyncCommand)
    QML_UNCREATABLE("Commands are made by view models.")
};

struct ViewModelListForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::ViewModelList)
    QML_NAMED_ELEMENT(ViewModelList)
    QML_UNCREATABLE("Lists are made by view models.")
};

// A view property of this type accepts a model of any class derived from ViewModelBase.
struct ViewModelBaseForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::ViewModelBase)
    QML_NAMED_ELEMENT(ViewModelBase)
    QML_UNCREATABLE("View models are made in C++.")
};

struct CrashWindowModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::CrashWindowModel)
    QML_NAMED_ELEMENT(CrashWindowModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct AboutModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Desktop::AboutModel)
    QML_NAMED_ELEMENT(AboutModel)
    QML_UNCREATABLE("View models are made in C++.")
};

}  // namespace Tarvelin::Desktop
