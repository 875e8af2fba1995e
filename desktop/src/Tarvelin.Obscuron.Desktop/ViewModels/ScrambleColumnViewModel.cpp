/*
 * Models one column's scramble choice: a rule, the generator for fakes, and the text or number
 * that some rules take. The constructor builds both drop-down lists, loads the saved choice and
 * then writes the plan's automatic result into the first entries. Later edits run through the
 * setters, which meet in Changed; it works out Settings afresh and passes the column to the
 * callback. loading_ is the shared switch: while it is true the setters still store and signal,
 * but nothing is reported as an edit.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/BoxNumbers.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/CultureNumbers.h"
#include "base/Text.h"
#include "fill-rules/FillValues.h"
#include "fill-rules/Generators.h"
#include "scrambler/ScrambleValues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

const QString Automatic = QStringLiteral("Automatic");

// The catalogue's label for a key, or the key itself.
QString GeneratorLabel(const QString& key) {
    const Vellicor::GeneratorInfo* info = Vellicor::Generators::Find(key);
    return info ? info->Label : key;
}

}  // namespace

// plan.Column must not be null, as its name and type are read here. The choices and ranges get
// this object as their Qt parent, which ties their lifetime to the column's.
ScrambleColumnViewModel::ScrambleColumnViewModel(const ColumnPlan& plan, const std::vector<ScrambleRule>& offered,
                                                 const std::optional<ColumnScramble>& saved, ChangeCallback changed,
                                                 QObject* parent)
    : ViewModelBase(parent),
      changed_(std::move(changed)),
      name_(plan.Column->Name),
      typeText_(plan.Column->Type + (plan.Column->Nullable ? QStringLiteral(" null") : QString())),
      canChoose_(!plan.Locked),
      keepRange_(new NumberRangeViewModel(MaskKeepRange, this)),
      percentRange_(new NumberRangeViewModel(NoisePercentRange, this)),
      daysRange_(new NumberRangeViewModel(DateShiftDaysRange, this)) {
    std::vector<ScrambleRule> rules = offered;
    // A saved rule that is not among the offered ones still gets an entry, at the end; otherwise
    // Load would fall back to automatic and lose it. Mask and Noise offered with Fixed saved gives
    // Automatic, Mask, Noise, Fixed.
    if (saved && std::find(rules.begin(), rules.end(), saved->Rule) == rules.end()) rules.push_back(saved->Rule);
    // The automatic entry has to come first in both lists, because Load, Apply and SetSelectedRule
    // reach it through front().
    ruleChoices_.push_back(new RuleChoiceViewModel(std::nullopt, Automatic, this));
    for (ScrambleRule rule : rules) ruleChoices_.push_back(new RuleChoiceViewModel(rule, RuleChoiceViewModel::Name(rule), this));

    generatorChoices_.push_back(new GeneratorChoiceViewModel(std::nullopt, QString(), Automatic, this));
    for (const Vellicor::GeneratorInfo& generator : Vellicor::Generators::All()) {
        if (!ScrambleValues::IsFakeable(generator.Key) || !Vellicor::Generators::Fits(generator.Key, plan.Type)) continue;
        generatorChoices_.push_back(new GeneratorChoiceViewModel(generator.Key, generator.Group, generator.Label, this));
    }

    // Load comes before Apply because Apply words the automatic labels by what is selected. Both
    // run with loading_ on, so filling in the saved choice does not reach the callback.
    loading_ = true;
    Load(saved);
    Apply(plan);
    loading_ = false;
}

// Expects loading_ to be on; otherwise the setters would report the saved choice as edits. Without
// a saved choice both lists stand on automatic and the boxes are empty.
void ScrambleColumnViewModel::Load(const std::optional<ColumnScramble>& saved) {
    RuleChoiceViewModel* rule = ruleChoices_.front();
    GeneratorChoiceViewModel* generator = generatorChoices_.front();
    if (saved) {
        const auto sameRule = std::find_if(ruleChoices_.begin(), ruleChoices_.end(),
                                           [&](RuleChoiceViewModel* choice) { return choice->Rule() == saved->Rule; });
        if (sameRule != ruleChoices_.end()) rule = *sameRule;
        if (saved->Generator) {
            // The automatic entry has no key and is passed over. A saved key without an entry
            // leaves the generator on automatic.
            const auto sameKey = std::find_if(generatorChoices_.begin(), generatorChoices_.end(), [&](GeneratorChoiceViewModel* c) {
                return c->Key() && Text::EqualsOrdinalIgnoreCase(*c->Key(), *saved->Generator);
            });
            if (sameKey != generatorChoices_.end()) generator = *sameKey;
        }
    }
    SetSelectedRule(rule);
    SetSelectedGenerator(generator);
    SetValue(saved ? saved->Value.value_or(QString()) : QString());
    const auto number = [](const std::optional<std::int32_t>& whole) {
        return whole ? std::optional<double>(*whole) : std::nullopt;
    };
    SetKeep(saved ? number(saved->Keep) : std::nullopt);
    SetPercent(saved ? number(saved->Percent) : std::nullopt);
    SetDays(saved ? number(saved->Days) : std::nullopt);
    // Set directly, since Changed does nothing while loading.
    SetProperty(isChosen_, saved.has_value(), &ScrambleColumnViewModel::isChosenChanged);
}

// Shows a plan's outcome and leaves the selections alone. The earlier loading_ is put back at the
// end, so the call inside the constructor does not switch reporting on early.
void ScrambleColumnViewModel::Apply(const ColumnPlan& plan) {
    const bool wasLoading = loading_;
    loading_ = true;
    SetProperty(why_, plan.Why, &ScrambleColumnViewModel::whyChanged);

    // The plan's rule is added to the label only while no rule is picked here; after a pick the
    // entry reads plain Automatic.
    const bool namesRule = selectedRule_ && !selectedRule_->IsAutomatic();
    ruleChoices_.front()->SetLabel(namesRule ? Automatic
                                             : QStringLiteral("Automatic: ") + RuleChoiceViewModel::Name(plan.Rule));

    const bool automaticGenerator = !selectedGenerator_ || selectedGenerator_->IsAutomatic();
    if (automaticGenerator && plan.Rule == ScrambleRule::Fake && plan.Generator) {
        generatorChoices_.front()->SetLabel(QStringLiteral("Automatic: ") + GeneratorLabel(*plan.Generator));
    } else {
        generatorChoices_.front()->SetLabel(Automatic);
    }

    SetProperty(automaticSetting_, SettingText(plan), &ScrambleColumnViewModel::automaticSettingChanged);
    loading_ = wasLoading;
}

void ScrambleColumnViewModel::SetSelectedRule(RuleChoiceViewModel* rule) {
    if (!SetProperty(selectedRule_, rule, &ScrambleColumnViewModel::selectedRuleChanged)) return;
    // Which boxes show depends on the rule, so these signals go out during loading too, ahead of
    // the early return.
    emit showsGeneratorChanged();
    emit showsValueChanged();
    emit showsKeepChanged();
    emit showsPercentChanged();
    emit showsDaysChanged();
    emit showsAutomaticChanged();
    if (loading_) return;
    // A new rule never carries the previous rule's generator or settings.
    loading_ = true;
    // Each reset would call Changed; with loading_ on they stay silent, and the callback runs once
    // at the end, with the new rule and cleared settings. Going from Mask with 4 kept to Noise
    // empties keep_ and reports one edit.
    SetSelectedGenerator(generatorChoices_.front());
    SetValue(QString());
    SetDays(std::nullopt);
    SetPercent(std::nullopt);
    SetKeep(std::nullopt);
    loading_ = false;
    Changed();
}

// Counts the automatic entry: 0 is automatic, 1 the first rule, -1 no selection.
int ScrambleColumnViewModel::SelectedRuleIndex() const {
    const auto it = std::find(ruleChoices_.begin(), ruleChoices_.end(), selectedRule_);
    return it == ruleChoices_.end() ? -1 : static_cast<int>(it - ruleChoices_.begin());
}

// An index outside the list, such as -1, selects nothing, which Settings treats like automatic.
void ScrambleColumnViewModel::SetSelectedRuleIndex(int index) {
    SetSelectedRule(index >= 0 && index < static_cast<int>(ruleChoices_.size()) ? ruleChoices_[index] : nullptr);
}

void ScrambleColumnViewModel::SetSelectedGenerator(GeneratorChoiceViewModel* generator) {
    if (SetProperty(selectedGenerator_, generator, &ScrambleColumnViewModel::selectedGeneratorChanged)) {
        Changed();
    }
}

int ScrambleColumnViewModel::SelectedGeneratorIndex() const {
    const auto it = std::find(generatorChoices_.begin(), generatorChoices_.end(), selectedGenerator_);
    return it == generatorChoices_.end() ? -1 : static_cast<int>(it - generatorChoices_.begin());
}

void ScrambleColumnViewModel::SetSelectedGeneratorIndex(int index) {
    SetSelectedGenerator(index >= 0 && index < static_cast<int>(generatorChoices_.size()) ? generatorChoices_[index]
                                                                                          : nullptr);
}

void ScrambleColumnViewModel::SetValue(const QString& value) {
    // An empty text and a null one are the same empty box.
    const QString text = value.isNull() ? QStringLiteral("") : value;
    if (SetProperty(value_, text, &ScrambleColumnViewModel::valueChanged)) Changed();
}

bool ScrambleColumnViewModel::SetNumber(std::optional<double>& field, std::optional<double> value,
                                        void (ScrambleColumnViewModel::*signal)()) {
    // NaN does not compare equal even to itself, so it is kept as no value and the field can still
    // be compared with a new one.
    if (value && std::isnan(*value)) value.reset();
    if (!SetProperty(field, value, signal)) return false;
    Changed();
    return true;
}

void ScrambleColumnViewModel::SetKeep(std::optional<double> keep) {
    SetNumber(keep_, keep, &ScrambleColumnViewModel::keepChanged);
}

void ScrambleColumnViewModel::SetPercent(std::optional<double> percent) {
    SetNumber(percent_, percent, &ScrambleColumnViewModel::percentChanged);
}

void ScrambleColumnViewModel::SetDays(std::optional<double> days) {
    SetNumber(days_, days, &ScrambleColumnViewModel::daysChanged);
}

// Goes through the same BoxNumbers::Whole as Settings, so the box and the saved choice agree on
// the number.
QVariant ScrambleColumnViewModel::KeepValue() const { return BoxNumbers::ToVariant(BoxNumbers::Whole(keep_)); }

QVariant ScrambleColumnViewModel::PercentValue() const { return BoxNumbers::ToVariant(BoxNumbers::Whole(percent_)); }

QVariant ScrambleColumnViewModel::DaysValue() const { return BoxNumbers::ToVariant(BoxNumbers::Whole(days_)); }

void ScrambleColumnViewModel::SetKeepValue(const QVariant& value) { SetKeep(BoxNumbers::FromVariant(value)); }

void ScrambleColumnViewModel::SetPercentValue(const QVariant& value) { SetPercent(BoxNumbers::FromVariant(value)); }

void ScrambleColumnViewModel::SetDaysValue(const QVariant& value) { SetDays(BoxNumbers::FromVariant(value)); }

void ScrambleColumnViewModel::Changed() {
    if (loading_) return;
    // Brought up to date before the callback, which may read it from the column.
    SetProperty(isChosen_, Settings().has_value(), &ScrambleColumnViewModel::isChosenChanged);
    if (changed_) changed_(*this);
}

// Gives nothing for automatic or no selection. Otherwise only the setting that belongs to the rule
// is copied: Mask with 4 kept gives Rule Mask and Keep 4, with Generator, Value, Percent and Days
// unset.
std::optional<ColumnScramble> ScrambleColumnViewModel::Settings() const {
    if (!selectedRule_ || selectedRule_->IsAutomatic()) return std::nullopt;
    const ScrambleRule rule = *selectedRule_->Rule();
    ColumnScramble choice;
    choice.Rule = rule;
    if (rule == ScrambleRule::Fake && selectedGenerator_) choice.Generator = selectedGenerator_->Key();
    // An empty box leaves Value unset, so a fixed empty text is not stored as a value of its own.
    if (rule == ScrambleRule::Fixed && !value_.isEmpty()) choice.Value = value_;
    if (rule == ScrambleRule::Mask) choice.Keep = BoxNumbers::Whole(keep_);
    if (rule == ScrambleRule::Noise) choice.Percent = BoxNumbers::Whole(percent_);
    if (rule == ScrambleRule::DateShift) choice.Days = BoxNumbers::Whole(days_);
    return choice;
}

// Words the plan's setting for display: a Mask plan with Keep 4 reads "keeps the last 4". Rules
// without a case here give an empty text.
QString ScrambleColumnViewModel::SettingText(const ColumnPlan& plan) {
    switch (plan.Rule) {
        case ScrambleRule::Fake:
            return plan.Generator ? GeneratorLabel(*plan.Generator) : QString();
        case ScrambleRule::Mask:
            return QStringLiteral("keeps the last ") + CultureNumbers::Plain(plan.Keep);
        case ScrambleRule::Fixed: {
            // A missing value and one that Display gives no text for both read NULL.
            const std::optional<QString> shown =
                plan.Value ? Vellicor::FillValues::Display(*plan.Value) : std::optional<QString>();
            return shown.value_or(QStringLiteral("NULL"));
        }
        case ScrambleRule::Noise:
            return QStringLiteral("up to ") + CultureNumbers::Plain(plan.Percent) + QStringLiteral(" in a hundred");
        case ScrambleRule::DateShift:
            return QStringLiteral("up to ") + CultureNumbers::Grouped(plan.Days) + QStringLiteral(" days");
        default:
            return QString();
    }
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
