/*
 * Registers the view models with QML from outside their own classes. Each struct carries only
 * registration macros: it points at one view model, gives it a QML name and bars QML from creating
 * it. Views can then name these types in typed properties, while the instances come from C++. A
 * further view model needs its header included here and a struct of the same shape.
 */
#pragma once

// The workflow's view models as QML types, so views are checked against them.
#include "Tarvelin.Obscuron.Desktop/ViewModels/DatabaseChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/GeneratorChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/MainViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/NumberRangeViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/PickDatabaseViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleChoicesViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleItemViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableListViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace Tarvelin::Obscuron::Desktop::Views {

// The foreign type is written with its full namespace because the macro also records the name as
// text for the type registration, where this file's enclosing namespace should not be relied on.
// The QML name is given explicitly and is the view model's own, without the struct's suffix.
struct MainViewModelForeign {
    // Gives the struct the meta-object in which the QML macros below store their entries; without
    // it there would be nothing for the registration to read.
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::MainViewModel)
    QML_NAMED_ELEMENT(MainViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

// Uncreatable bars only creation from QML: a view can still declare a property of this type and
// bind to its members. The message is what QML reports when a document tries to instantiate it.
struct ScrambleItemViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleItemViewModel)
    QML_NAMED_ELEMENT(ScrambleItemViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct ScrambleChoicesViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleChoicesViewModel)
    QML_NAMED_ELEMENT(ScrambleChoicesViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct PickDatabaseViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::PickDatabaseViewModel)
    QML_NAMED_ELEMENT(PickDatabaseViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct DatabaseChoiceViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::DatabaseChoiceViewModel)
    QML_NAMED_ELEMENT(DatabaseChoiceViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct ScrambleViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleViewModel)
    QML_NAMED_ELEMENT(ScrambleViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct ScrambleTableViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTableViewModel)
    QML_NAMED_ELEMENT(ScrambleTableViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct ScrambleColumnViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleColumnViewModel)
    QML_NAMED_ELEMENT(ScrambleColumnViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct RuleChoiceViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::RuleChoiceViewModel)
    QML_NAMED_ELEMENT(RuleChoiceViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct GeneratorChoiceViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::GeneratorChoiceViewModel)
    QML_NAMED_ELEMENT(GeneratorChoiceViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct ScramblePreviewViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScramblePreviewViewModel)
    QML_NAMED_ELEMENT(ScramblePreviewViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

struct ScrambleTableListViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::ScrambleTableListViewModel)
    QML_NAMED_ELEMENT(ScrambleTableListViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

// The struct adds no state and does not wrap the view model, so QML works with the
// NumberRangeViewModel object itself.
struct NumberRangeViewModelForeign {
    Q_GADGET
    QML_FOREIGN(Tarvelin::Obscuron::Desktop::ViewModels::NumberRangeViewModel)
    QML_NAMED_ELEMENT(NumberRangeViewModel)
    QML_UNCREATABLE("View models are made in C++.")
};

}  // namespace Tarvelin::Obscuron::Desktop::Views
