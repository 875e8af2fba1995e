#pragma once

#include "desktop-shell/ViewModelBase.h"
#include "sql/SqlTarget.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One database the picker found: its full target, its name and a line saying where it is.
class DatabaseChoiceViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)

public:
    DatabaseChoiceViewModel(Sql::SqlTarget target, QString detail, QObject* parent = nullptr)
        : ViewModelBase(parent), target_(std::move(target)), detail_(std::move(detail)) {}

    const Sql::SqlTarget& Target() const { return target_; }
    QString label() const { return target_.Database; }
    QString detail() const { return detail_; }
    QString DisplayText() const override { return label(); }

private:
    Sql::SqlTarget target_;
    QString detail_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
