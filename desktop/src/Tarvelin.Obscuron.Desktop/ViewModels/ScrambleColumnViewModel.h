#pragma once

#include "Tarvelin.Obscuron.Desktop/ViewModels/GeneratorChoiceViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/NumberRangeViewModel.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"
#include "desktop-shell/ViewModelBase.h"
#include "scrambler/ColumnScramble.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleRule.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One column of the selected, ticked table: the rule, generator and settings the user may choose.
// The selection is loaded once, from the saved choice; every later edit by the user goes to the
// change callback, which the owner turns into new options. UI thread only.
class ScrambleColumnViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QString typeText READ TypeText CONSTANT)
    Q_PROPERTY(bool canChoose READ CanChoose CONSTANT)
    Q_PROPERTY(QString fixedText READ FixedText CONSTANT)
    Q_PROPERTY(QList<QObject*> ruleChoices READ RuleChoiceObjects CONSTANT)
    Q_PROPERTY(QList<QObject*> generatorChoices READ GeneratorChoiceObjects CONSTANT)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::RuleChoiceViewModel* selectedRule READ SelectedRule WRITE
                   SetSelectedRule NOTIFY selectedRuleChanged)
    Q_PROPERTY(int selectedRuleIndex READ SelectedRuleIndex WRITE SetSelectedRuleIndex NOTIFY selectedRuleChanged)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::GeneratorChoiceViewModel* selectedGenerator READ
                   SelectedGenerator WRITE SetSelectedGenerator NOTIFY selectedGeneratorChanged)
    Q_PROPERTY(int selectedGeneratorIndex READ SelectedGeneratorIndex WRITE SetSelectedGeneratorIndex NOTIFY
                   selectedGeneratorChanged)
    Q_PROPERTY(QString value READ Value WRITE SetValue NOTIFY valueChanged)
    Q_PROPERTY(QVariant keep READ KeepValue WRITE SetKeepValue NOTIFY keepChanged)
    Q_PROPERTY(QVariant percent READ PercentValue WRITE SetPercentValue NOTIFY percentChanged)
    Q_PROPERTY(QVariant days READ DaysValue WRITE SetDaysValue NOTIFY daysChanged)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::NumberRangeViewModel* keepRange READ KeepRange CONSTANT)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::NumberRangeViewModel* percentRange READ PercentRange CONSTANT)
    Q_PROPERTY(Tarvelin::Obscuron::Desktop::ViewModels::NumberRangeViewModel* daysRange READ DaysRange CONSTANT)
    Q_PROPERTY(QString automaticSetting READ AutomaticSetting NOTIFY automaticSettingChanged)
    Q_PROPERTY(QString why READ Why NOTIFY whyChanged)
    Q_PROPERTY(bool isChosen READ IsChosen NOTIFY isChosenChanged)
    Q_PROPERTY(bool showsGenerator READ ShowsGenerator NOTIFY showsGeneratorChanged)
    Q_PROPERTY(bool showsValue READ ShowsValue NOTIFY showsValueChanged)
    Q_PROPERTY(bool showsKeep READ ShowsKeep NOTIFY showsKeepChanged)
    Q_PROPERTY(bool showsPercent READ ShowsPercent NOTIFY showsPercentChanged)
    Q_PROPERTY(bool showsDays READ ShowsDays NOTIFY showsDaysChanged)
    Q_PROPERTY(bool showsAutomatic READ ShowsAutomatic NOTIFY showsAutomaticChanged)

public:
    using ChangeCallback = std::function<void(ScrambleColumnViewModel&)>;

    // Builds both lists from the plan and the offered rules (the planner's Choices, in its order;
    // a saved rule it no longer offers is added at the end), then shows the saved choice and the
    // plan. Calls no callback.
    ScrambleColumnViewModel(const ColumnPlan& plan, const std::vector<ScrambleRule>& offered,
                            const std::optional<ColumnScramble>& saved, ChangeCallback changed,
                            QObject* parent = nullptr);

    const QString& Name() const { return name_; }
    // The declared type, with " null" for a nullable column.
    const QString& TypeText() const { return typeText_; }
    // False for a locked column, which shows FixedText instead of the lists.
    bool CanChoose() const { return canChoose_; }
    static QString FixedText() { return QStringLiteral("Kept"); }

    const std::vector<RuleChoiceViewModel*>& RuleChoices() const { return ruleChoices_; }
    const std::vector<GeneratorChoiceViewModel*>& GeneratorChoices() const { return generatorChoices_; }

    RuleChoiceViewModel* SelectedRule() const { return selectedRule_; }
    // Another rule resets the generator to automatic, empties the value, clears Keep, Percent and
    // Days, and then calls the callback once.
    void SetSelectedRule(RuleChoiceViewModel* rule);
    int SelectedRuleIndex() const;
    void SetSelectedRuleIndex(int index);

    GeneratorChoiceViewModel* SelectedGenerator() const { return selectedGenerator_; }
    void SetSelectedGenerator(GeneratorChoiceViewModel* generator);
    int SelectedGeneratorIndex() const;
    void SetSelectedGeneratorIndex(int index);

    const QString& Value() const { return value_; }
    void SetValue(const QString& value);
    // Characters kept by Mask, per cent for Noise, days for DateShift; none is the planner's default.
    const std::optional<double>& Keep() const { return keep_; }
    void SetKeep(std::optional<double> keep);
    const std::optional<double>& Percent() const { return percent_; }
    void SetPercent(std::optional<double> percent);
    const std::optional<double>& Days() const { return days_; }
    void SetDays(std::optional<double> days);
    // The boxes' ranges and placeholders: the planner's limits and defaults of each setting.
    NumberRangeViewModel* KeepRange() const { return keepRange_; }
    NumberRangeViewModel* PercentRange() const { return percentRange_; }
    NumberRangeViewModel* DaysRange() const { return daysRange_; }

    const QString& AutomaticSetting() const { return automaticSetting_; }
    const QString& Why() const { return why_; }
    bool IsChosen() const { return isChosen_; }

    bool ShowsGenerator() const { return Shows(ScrambleRule::Fake); }
    bool ShowsValue() const { return Shows(ScrambleRule::Fixed); }
    bool ShowsKeep() const { return Shows(ScrambleRule::Mask); }
    bool ShowsPercent() const { return Shows(ScrambleRule::Noise); }
    bool ShowsDays() const { return Shows(ScrambleRule::DateShift); }
    bool ShowsAutomatic() const { return !canChoose_ || !selectedRule_ || selectedRule_->IsAutomatic(); }

    // Refreshes the reason, the automatic entries' labels and AutomaticSetting from a new plan of
    // the same column; the user's selection stays.
    void Apply(const ColumnPlan& plan);

    // The row's choice, or none when the automatic rule (or nothing) is selected.
    std::optional<ColumnScramble> Settings() const;

    // The plan's setting in words, by rule: the generator's label, "keeps the last 4", the fixed
    // value's display text, "up to 10 in a hundred", "up to 365 days"; empty for the rest.
    static QString SettingText(const ColumnPlan& plan);

signals:
    void selectedRuleChanged();
    void selectedGeneratorChanged();
    void valueChanged();
    void keepChanged();
    void percentChanged();
    void daysChanged();
    void automaticSettingChanged();
    void whyChanged();
    void isChosenChanged();
    void showsGeneratorChanged();
    void showsValueChanged();
    void showsKeepChanged();
    void showsPercentChanged();
    void showsDaysChanged();
    void showsAutomaticChanged();

private:
    bool Shows(ScrambleRule rule) const {
        return canChoose_ && selectedRule_ && selectedRule_->Rule() == rule;
    }
    void Load(const std::optional<ColumnScramble>& saved);
    // After a user edit: IsChosen follows Settings and the callback hears of it; nothing while loading.
    void Changed();
    bool SetNumber(std::optional<double>& field, std::optional<double> value, void (ScrambleColumnViewModel::*signal)());

    QList<QObject*> RuleChoiceObjects() const { return QList<QObject*>(ruleChoices_.begin(), ruleChoices_.end()); }
    QList<QObject*> GeneratorChoiceObjects() const {
        return QList<QObject*>(generatorChoices_.begin(), generatorChoices_.end());
    }
    // The boxes show the whole numbers the choice keeps, so a typed fraction shows as used.
    QVariant KeepValue() const;
    QVariant PercentValue() const;
    QVariant DaysValue() const;
    void SetKeepValue(const QVariant& value);
    void SetPercentValue(const QVariant& value);
    void SetDaysValue(const QVariant& value);

    ChangeCallback changed_;
    QString name_;
    QString typeText_;
    bool canChoose_ = false;
    std::vector<RuleChoiceViewModel*> ruleChoices_;
    std::vector<GeneratorChoiceViewModel*> generatorChoices_;
    RuleChoiceViewModel* selectedRule_ = nullptr;
    GeneratorChoiceViewModel* selectedGenerator_ = nullptr;
    QString value_ = QStringLiteral("");
    std::optional<double> keep_;
    std::optional<double> percent_;
    std::optional<double> days_;
    NumberRangeViewModel* keepRange_;
    NumberRangeViewModel* percentRange_;
    NumberRangeViewModel* daysRange_;
    QString automaticSetting_ = QStringLiteral("");
    QString why_ = QStringLiteral("");
    bool isChosen_ = false;
    bool loading_ = false;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
