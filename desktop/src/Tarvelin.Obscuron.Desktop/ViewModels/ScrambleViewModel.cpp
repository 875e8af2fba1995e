/*
 * Carries an edit of an option box into the saved options and decides when the commands may run. A
 * setter stores the box's value and signals it, its On...Changed handler copies the current
 * options with one field replaced, and Change puts them in effect, saves them and requests a plan.
 * The Can... methods compute their answers from the busy state, the selection, the plan, the
 * options and the suggestion, so code that changes one of these must also raise the commands that
 * depend on it.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/BoxNumbers.h"
#include "base/Error.h"
#include "base/RecordText.h"
#include "desktop-shell/ErrorText.h"

#include <utility>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

using Tarvelin::Desktop::AsyncCommand;
using Tarvelin::Desktop::Command;
using Tarvelin::Desktop::ErrorText;

QString ScrambleResult::ToString() const {
    // Indexed by the enum's value, so the names must stay in the order of ScrambleOutcome, and a
    // new outcome needs its name at the same position.
    static const char* const names[] = {"NotPlanned", "NotConfirmed", "NoPassword", "Cancelled", "Failed", "Done"};
    return RecordText(u"ScrambleResult")
        .Field(u"Outcome", QString::fromLatin1(names[static_cast<int>(Outcome)]))
        .Field(u"Text", Text)
        .Items(u"Scrambled", u"String", Scrambled.size())
        .Field(u"Uncertain", Uncertain)
        .Field(u"ReadError", ReadError)
        .Field(u"Backup", Backup)
        .Done();
}

// --- Construction ----------------------------------------------------------------------------

ScrambleViewModel::ScrambleViewModel(Services::ObscuronServices& services, Services::SavedScramble scramble,
                                     QObject* parent)
    : ViewModelBase(parent),
      services_(services),
      scramble_(std::move(scramble)),
      tableList_(new ScrambleTableListViewModel(
          [this](const std::vector<ScrambleTableViewModel*>& rows, bool ticked) { OnTablesTicked(rows, ticked); },
          this)),
      // Not while a preview or a scramble works on the database either: the read would replace
      // the schema and plan they work from.
      read_(new AsyncCommand([this](std::stop_token stop) { return ReadAsync(std::move(stop)); },
                             [this] { return !busy_; }, this)),
      previewCommand_(new AsyncCommand([this](std::stop_token stop) { return RunPreviewCommand(std::move(stop)); },
                                       [this] { return CanPreview(); }, this)),
      scrambleCommand_(new AsyncCommand([this](std::stop_token stop) { return RunScrambleCommand(std::move(stop)); },
                                        [this] { return CanScramble(); }, this)),
      resetColumns_(new Command([this] { ResetColumns(); }, [this] { return CanResetColumns(); }, this)),
      tickSuggested_(new Command([this] { TickSuggested(); }, [this] { return CanTickSuggested(); }, this)) {
    // The boxes are filled by writing the fields directly, without signals. While loading_ is set
    // the On...Changed handlers also return at once, so a setter called in this stretch would
    // neither save nor plan.
    loading_ = true;
    const ScrambleOptions& options = scramble_.Options;
    if (options.Seed) seed_ = *options.Seed;
    locales_ = LocaleChoice::All();
    const auto known = std::find_if(locales_.begin(), locales_.end(),
                                    [&](const LocaleChoice& choice) { return choice.Key == options.Locale; });
    // A saved locale that is not in the list is added with its key as label. Without it the index
    // would stay 0 and the box would show another locale than the one in effect. It also means
    // that locales_ holds at least one entry, which SelectedLocaleChoice relies on.
    if (known == locales_.end()) locales_.push_back(LocaleChoice{options.Locale, options.Locale});
    // Searches again by index, because push_back may have invalidated the iterator.
    for (std::size_t i = 0; i < locales_.size(); ++i) {
        if (locales_[i].Key == options.Locale) {
            selectedLocale_ = static_cast<int>(i);
            break;
        }
    }
    batchSize_ = options.BatchSize;
    fireTriggers_ = options.FireTriggers;
    loading_ = false;
}

// The table list and the commands were created with this object as parent, so QObject deletes
// them.
ScrambleViewModel::~ScrambleViewModel() = default;

// --- Plain setters ---------------------------------------------------------------------------

void ScrambleViewModel::SetScramble(Services::SavedScramble scramble) {
    SetProperty(scramble_, std::move(scramble), &ScrambleViewModel::scrambleChanged);
}

void ScrambleViewModel::SetError(std::optional<QString> value) {
    // Every new error text, also none, drops the failure kept for the one before. Code that wants
    // to keep a failure must therefore store it after calling SetError.
    failure_ = nullptr;
    SetProperty(error_, std::move(value), &ScrambleViewModel::errorChanged);
}

void ScrambleViewModel::SetMessage(std::optional<QString> value) {
    SetProperty(message_, std::move(value), &ScrambleViewModel::messageChanged);
}

void ScrambleViewModel::SetProgress(std::optional<QString> value) {
    SetProperty(progress_, std::move(value), &ScrambleViewModel::progressChanged);
}

void ScrambleViewModel::SetBusy(bool value) {
    // All five commands are off while busy, so each is told of the change: three through
    // NotifyWriteChanged, the other two here.
    if (!SetProperty(busy_, value, &ScrambleViewModel::isBusyChanged)) return;
    NotifyWriteChanged();
    tickSuggested_->RaiseCanExecuteChanged();
    read_->RaiseCanExecuteChanged();
}

void ScrambleViewModel::SetScrambling(bool value) {
    SetProperty(scrambling_, value, &ScrambleViewModel::isScramblingChanged);
}

void ScrambleViewModel::SetPreview(ScramblePreviewViewModel* preview) {
    // Without this return, setting the preview already on show would delete it.
    if (preview_ == preview) return;
    ScramblePreviewViewModel* old = preview_;
    SetProperty(preview_, preview, &ScrambleViewModel::previewChanged);
    // Deleted only after previewChanged has gone out, and then from the event loop, so a listener
    // that still holds the old preview while handling the signal does not touch a dead object.
    if (old) old->deleteLater();
}

void ScrambleViewModel::SetSummary(std::optional<QString> value) {
    SetProperty(summary_, std::move(value), &ScrambleViewModel::summaryChanged);
}

void ScrambleViewModel::SetSuggested(std::optional<QString> value) {
    // suggestedChanged also tells hasSuggested.
    if (!SetProperty(suggested_, std::move(value), &ScrambleViewModel::suggestedChanged)) return;
    tickSuggested_->RaiseCanExecuteChanged();
}

void ScrambleViewModel::SetProblems(QStringList value) {
    // problemsChanged also tells hasProblems.
    SetProperty(problems_, std::move(value), &ScrambleViewModel::problemsChanged);
}

void ScrambleViewModel::ShowStep(const QString& text) { SetProgress(text); }

void ScrambleViewModel::setDetailTab(DetailTab tab) {
    SetProperty(detailTab_, tab, &ScrambleViewModel::detailTabChanged);
}

// --- Options ---------------------------------------------------------------------------------

QVariant ScrambleViewModel::seedValue() const {
    // The box shows the whole number in use, not a fraction or a number past the range.
    return seed_ ? BoxNumbers::ToVariant(BoxNumbers::Held(*seed_)) : QVariant();
}

void ScrambleViewModel::setSeedValue(const QVariant& value) { SetSeed(BoxNumbers::FromVariant(value)); }

void ScrambleViewModel::SetSeed(std::optional<double> seed) {
    if (SetProperty(seed_, seed, &ScrambleViewModel::seedChanged)) OnSeedChanged();
}

void ScrambleViewModel::OnSeedChanged() {
    if (loading_) return;
    ScrambleOptions options = scramble_.Options;
    // seed_ keeps the number as entered and only the option gets the held whole number: 2.5 stays
    // 2.5 in seed_ and is saved as 2. An empty box clears the option.
    options.Seed = seed_ ? std::optional<std::int32_t>(BoxNumbers::Held(*seed_)) : std::nullopt;
    Change(options);
}

QStringList ScrambleViewModel::localeLabels() const {
    QStringList labels;
    for (const LocaleChoice& choice : locales_) labels << choice.Label;
    return labels;
}

void ScrambleViewModel::setSelectedLocale(int index) {
    // SelectedLocaleChoice indexes the list without a check, so an index outside it must not get
    // past here; -1 is what a combo box reports without a selection.
    if (index < 0 || index >= static_cast<int>(locales_.size())) return;  // no pick does nothing
    if (SetProperty(selectedLocale_, index, &ScrambleViewModel::selectedLocaleChanged)) {
        OnSelectedLocaleChanged();
    }
}

void ScrambleViewModel::OnSelectedLocaleChanged() {
    if (loading_) return;
    ScrambleOptions options = scramble_.Options;
    options.Locale = SelectedLocaleChoice().Key;
    Change(options);
}

QVariant ScrambleViewModel::batchSizeValue() const {
    if (!batchSize_) return {};
    // batchSizeChanged goes out before OnBatchSizeChanged corrects the value, so a listener can
    // read the rejected number here. It is returned as it is, since holding 0 to at least 1 would
    // briefly show a 1 nobody entered.
    if (!(*batchSize_ >= 1)) return QVariant(*batchSize_);  // about to become 5000
    return BoxNumbers::ToVariant(BoxNumbers::Held(*batchSize_, 1));
}

void ScrambleViewModel::setBatchSizeValue(const QVariant& value) { SetBatchSize(BoxNumbers::FromVariant(value)); }

void ScrambleViewModel::SetBatchSize(std::optional<double> batchSize) {
    if (SetProperty(batchSize_, batchSize, &ScrambleViewModel::batchSizeChanged)) OnBatchSizeChanged();
}

void ScrambleViewModel::OnBatchSizeChanged() {
    if (loading_) return;
    // Written as a negated >= so that NaN is caught too, which a plain < 1 would let through.
    // Entering 0 sets the default, the nested call saves that, and the return keeps this outer
    // call from saving as well.
    if (!batchSize_ || !(*batchSize_ >= 1)) {
        // Runs this handler again with 5000, which saves it.
        SetBatchSize(static_cast<double>(ScrambleOptions::DefaultBatchSize));
        return;
    }
    ScrambleOptions options = scramble_.Options;
    options.BatchSize = BoxNumbers::Held(*batchSize_, 1);
    Change(options);
}

void ScrambleViewModel::setFireTriggers(bool value) {
    if (SetProperty(fireTriggers_, value, &ScrambleViewModel::fireTriggersChanged)) {
        OnFireTriggersChanged();
    }
}

void ScrambleViewModel::OnFireTriggersChanged() {
    if (loading_) return;
    ScrambleOptions options = scramble_.Options;
    options.FireTriggers = fireTriggers_;
    Change(options);
}

void ScrambleViewModel::Change(const ScrambleOptions& options) {
    // Comes first, because both the save and the plan request work from scramble_. The target is
    // carried over unchanged.
    SetScramble(Services::SavedScramble(scramble_.Target, options));
    SetMessage(std::nullopt);
    try {
        services_.Store().Save(scramble_);
    } catch (const IoError& error) {
        // The new options stay in effect and are planned; the file keeps the old ones.
        SetError(QStringLiteral("Could not save the scramble: ") + ErrorText::Short(error));
    }
    // Stands after the catch, so a failed save does not keep the plan from following the new
    // options.
    RequestPlan(false);
}

// --- Commands --------------------------------------------------------------------------------

// While a plan is pending these read the plan on show; a press then acts on the pending plan,
// which the commands make first (SettlePlan).
bool ScrambleViewModel::CanPreview() const { return !busy_ && PlanChangesSelected(); }

bool ScrambleViewModel::CanScramble() const { return !busy_ && PlanCanScramble(); }

bool ScrambleViewModel::PlanChangesSelected() const {
    if (!selected_ || !plan_) return false;
    // Find gives null for a table the plan does not hold, such as one that was skipped. A planned
    // table in which no column changes is refused as well, as its preview would have nothing to
    // show.
    const TablePlan* table = plan_->Find(selected_->Name());
    return table && !table->Changed().empty();
}

bool ScrambleViewModel::PlanCanScramble() const { return plan_ && plan_->CanScramble(); }

bool ScrambleViewModel::CanResetColumns() const {
    if (busy_ || !selected_) return false;
    // Looks in the options rather than the plan, so the answer already fits the latest edit while
    // a plan is pending. A table without an entry, or with an entry but no column choices, has
    // nothing to reset.
    const auto entry = scramble_.Options.Tables->find(selected_->Name());
    return entry != scramble_.Options.Tables->end() && !entry->second.Columns->empty();
}

bool ScrambleViewModel::CanTickSuggested() const { return !busy_ && suggested_.has_value(); }

// To be called after a change of the plan, the selection or the options, which these three
// commands depend on. The read command depends on the busy state alone, and tickSuggested_ is
// raised where the suggestion or the busy state changes.
void ScrambleViewModel::NotifyWriteChanged() {
    previewCommand_->RaiseCanExecuteChanged();
    scrambleCommand_->RaiseCanExecuteChanged();
    resetColumns_->RaiseCanExecuteChanged();
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
