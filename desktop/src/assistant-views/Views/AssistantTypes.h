/*
 * Makes seven C++ classes known to QML through one small gadget struct each. The struct holds no
 * data: it only carries the macros, and QML_FOREIGN points the registration at the real class. Six
 * of the types can be named in a view, for instance as the type of a property, but declaring one
 * there fails with the text given; the dock model is the one a view creates itself.
 */
#pragma once

// The assistant's view models as QML types, so views are checked against them.
#include "assistant-views/AssistantBlockViewModel.h"
#include "assistant-views/AssistantDockModel.h"
#include "assistant-views/AssistantMessageViewModel.h"
#include "assistant-views/AssistantSettingsViewModel.h"
#include "assistant-views/AssistantTextLines.h"
#include "assistant-views/AssistantViewModel.h"
#include "assistant-views/ParameterCommand.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarvelin::Assistant {

struct AssistantViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::AssistantViewModel)
    QML_NAMED_ELEMENT(AssistantViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct AssistantMessageViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::AssistantMessageViewModel)
    QML_NAMED_ELEMENT(AssistantMessageViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct AssistantBlockViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::AssistantBlockViewModel)
    QML_NAMED_ELEMENT(AssistantBlockViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct AssistantTextLinesForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::AssistantTextLines)
    QML_NAMED_ELEMENT(AssistantTextLines)
    QML_UNCREATABLE("Models are made by view models.")
};

struct AssistantSettingsViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::AssistantSettingsViewModel)
    QML_NAMED_ELEMENT(AssistantSettingsViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

// QML can hold a command as a typed property and call its invokable executeWith, while the action
// behind it is still set in C++.
struct ParameterCommandForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::ParameterCommand)
    QML_NAMED_ELEMENT(ParameterCommand)
    QML_UNCREATABLE("Commands are made by view models.")
};

// The dock's width and pop-out rules; each dock makes its own.
struct AssistantDockModelForeign {
    // Without QML_UNCREATABLE the engine constructs the object itself, so the class must stay
    // default constructible.
    Q_GADGET
    QML_FOREIGN(Tarvelin::Assistant::AssistantDockModel)
    QML_NAMED_ELEMENT(AssistantDockModel)
};

}  // namespace Tarvelin::Assistant
