#pragma once

#include "desktop-shell/ViewModelBase.h"
#include "scrambler/ScrambleRule.h"

#include <QString>

#include <optional>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One entry of a column's rule drop-down; no rule is the automatic entry.
class RuleChoiceViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString label READ Label NOTIFY labelChanged)
    Q_PROPERTY(bool isAutomatic READ IsAutomatic CONSTANT)

public:
    RuleChoiceViewModel(std::optional<ScrambleRule> rule, QString label, QObject* parent = nullptr)
        : ViewModelBase(parent), rule_(rule), label_(std::move(label)) {}

    const std::optional<ScrambleRule>& Rule() const { return rule_; }
    bool IsAutomatic() const { return !rule_; }
    const QString& Label() const { return label_; }
    void SetLabel(const QString& label) { SetProperty(label_, label, &RuleChoiceViewModel::labelChanged); }

    // The rule's entry in the drop-down ("Set to NULL").
    static QString Name(ScrambleRule rule);

signals:
    void labelChanged();

private:
    std::optional<ScrambleRule> rule_;
    QString label_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
