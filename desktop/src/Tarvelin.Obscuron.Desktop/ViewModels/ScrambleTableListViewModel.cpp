/*
 * Keeps two lists over the same row objects, all rows and those matching the filter, and derives
 * the header tick from the second. Replace fills the full list and SetFilter changes the text;
 * both then run ApplyFilter, which works out the shown rows and announces the tick state. A header
 * tick sets the shown rows quietly and is reported once.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableListViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"
#include "base/Text.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

// The cast is unchecked; it relies on Replace, which fills the full list, accepting only this
// type.
std::vector<ScrambleTableViewModel*> Typed(const std::vector<QObject*>& items) {
    std::vector<ScrambleTableViewModel*> rows;
    rows.reserve(items.size());
    for (QObject* item : items) rows.push_back(static_cast<ScrambleTableViewModel*>(item));
    return rows;
}

}  // namespace

ScrambleTableListViewModel::ScrambleTableListViewModel(TicksCallback ticked, QObject* parent)
    : ViewModelBase(parent),
      ticked_(std::move(ticked)),
      rows_(new Tarvelin::Desktop::ViewModelList(this)),
      shownRows_(new Tarvelin::Desktop::ViewModelList(this)) {}

std::vector<ScrambleTableViewModel*> ScrambleTableListViewModel::Rows() const { return Typed(rows_->Items()); }

std::vector<ScrambleTableViewModel*> ScrambleTableListViewModel::ShownRows() const {
    return Typed(shownRows_->Items());
}

void ScrambleTableListViewModel::Replace(const std::vector<ScrambleTableViewModel*>& rows) {
    const std::vector<QObject*> old = rows_->Items();
    // Both lists let go of the old rows before their deletion is scheduled. The new rows must not
    // include an old one, as it would be deleted too.
    shownRows_->Clear();
    rows_->Clear();
    for (QObject* row : old) row->deleteLater();
    for (ScrambleTableViewModel* row : rows) {
        if (row->parent() != this) row->setParent(this);
    }
    rows_->Insert(0, std::vector<QObject*>(rows.begin(), rows.end()));
    ApplyFilter();
}

void ScrambleTableListViewModel::SetFilter(const QString& value) {
    if (filter_ == value) return;
    filter_ = value;
    ApplyFilter();
    emit filterChanged();
}

void ScrambleTableListViewModel::ApplyFilter() {
    // Both sides are upper-cased, so " per " finds dbo.Person; a blank filter shows every row.
    const QString wanted = Text::ToUpperInvariant(Text::Trim(filter_));
    std::vector<QObject*> shown;
    shown.reserve(rows_->Items().size());
    for (QObject* item : rows_->Items()) {
        auto* row = static_cast<ScrambleTableViewModel*>(item);
        const bool show = wanted.isEmpty() || Text::ContainsOrdinal(Text::ToUpperInvariant(row->Name()), wanted);
        row->SetIsShown(show);
        if (show) shown.push_back(row);
    }
    // Only the rows that come or go are inserted or removed; the view keeps the others.
    shownRows_->ReplaceOrdered(shown, rows_->Items());
    // The header tick covers shown rows only, so a new filter can change it without any row being
    // ticked.
    emit tickStateChanged();
}

std::optional<bool> ScrambleTableListViewModel::AllTicked() const {
    bool any = false;
    bool all = true;
    for (QObject* item : shownRows_->Items()) {
        const bool ticked = static_cast<ScrambleTableViewModel*>(item)->IsChecked();
        any = any || ticked;
        all = all && ticked;
    }
    // Tested before all, which is still true for an empty list.
    if (!any) return false;
    if (all) return true;
    return std::nullopt;
}

Qt::CheckState ScrambleTableListViewModel::TickState() const {
    const std::optional<bool> ticked = AllTicked();
    if (!ticked) return Qt::PartiallyChecked;
    return *ticked ? Qt::Checked : Qt::Unchecked;
}

void ScrambleTableListViewModel::SetAllTicked(std::optional<bool> ticked) {
    // While the shown rows are mixed, the argument is ignored and all become ticked.
    const bool tick = !AllTicked() ? true : ticked.value_or(false);
    const std::vector<ScrambleTableViewModel*> shown = ShownRows();
    for (ScrambleTableViewModel* row : shown) row->SetIsCheckedQuietly(tick);
    if (ticked_) ticked_(shown, tick);
    emit tickStateChanged();
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
