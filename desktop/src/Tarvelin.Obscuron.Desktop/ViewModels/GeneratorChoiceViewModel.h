/*
 * Holds one generator choice for a drop-down: key and group are fixed at construction, while the
 * label can change later and is announced through labelChanged.
 */
#pragma once

#include "desktop-shell/ViewModelBase.h"

#include <QString>

#include <optional>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One entry of a column's generator drop-down; no key is the automatic entry.
class GeneratorChoiceViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString label READ Label NOTIFY labelChanged)
    Q_PROPERTY(QString group READ Group CONSTANT)
    Q_PROPERTY(bool isAutomatic READ IsAutomatic CONSTANT)

public:
    GeneratorChoiceViewModel(std::optional<QString> key, QString group, QString label, QObject* parent = nullptr)
        : ViewModelBase(parent), key_(std::move(key)), group_(std::move(group)), label_(std::move(label)) {}

    const std::optional<QString>& Key() const { return key_; }
    // Only an absent key means automatic; an empty string still counts as a key.
    bool IsAutomatic() const { return !key_; }
    const QString& Group() const { return group_; }
    const QString& Label() const { return label_; }
    // The label is the one part that changes after construction, which is why its property
    // notifies and the other two are constant.
    void SetLabel(const QString& label) { SetProperty(label_, label, &GeneratorChoiceViewModel::labelChanged); }

signals:
    void labelChanged();

private:
    std::optional<QString> key_;
    QString group_;
    QString label_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
