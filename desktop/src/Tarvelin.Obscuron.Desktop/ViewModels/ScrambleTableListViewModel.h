#pragma once

#include "desktop-shell/ViewModelBase.h"
#include "desktop-shell/ViewModelList.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

class ScrambleTableViewModel;

// The scramble view's table rows: every row in display order, the rows the name filter lets
// through (list models of thousands of rows that a new filter never rebuilds), and the header
// tick over the rows on show. It writes no options: a header tick goes to the tick callback,
// which the owner turns into new options. UI thread only.
class ScrambleTableListViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(Tarvelin::Desktop::ViewModelList* rows READ RowList CONSTANT)
    Q_PROPERTY(Tarvelin::Desktop::ViewModelList* shownRows READ ShownList CONSTANT)
    Q_PROPERTY(QString filter READ Filter WRITE SetFilter NOTIFY filterChanged)
    Q_PROPERTY(Qt::CheckState tickState READ TickState NOTIFY tickStateChanged)

public:
    // Hears the shown rows and their new tick after the header tick set them all.
    using TicksCallback = std::function<void(const std::vector<ScrambleTableViewModel*>& rows, bool ticked)>;

    explicit ScrambleTableListViewModel(TicksCallback ticked, QObject* parent = nullptr);

    Tarvelin::Desktop::ViewModelList* RowList() const { return rows_; }
    Tarvelin::Desktop::ViewModelList* ShownList() const { return shownRows_; }
    std::vector<ScrambleTableViewModel*> Rows() const;
    std::vector<ScrambleTableViewModel*> ShownRows() const;
    bool IsEmpty() const { return rows_->count() == 0; }

    // Takes the rows as its children in their order, lets go of (deletes later) the ones before,
    // and filters them.
    void Replace(const std::vector<ScrambleTableViewModel*>& rows);

    const QString& Filter() const { return filter_; }
    // Shows the rows whose name holds the trimmed text (any case); rows are not rebuilt.
    void SetFilter(const QString& value);

    // The header tick over the shown rows: true all, false none (or no rows), none mixed.
    std::optional<bool> AllTicked() const;
    Qt::CheckState TickState() const;
    // Mixed counts as true; none as false. Ticks only the shown rows, then calls the callback once.
    void SetAllTicked(std::optional<bool> ticked);
    // The header box's click: every shown row ticked unless all of them are.
    Q_INVOKABLE void tickAll() { SetAllTicked(TickState() != Qt::Checked); }
    // Tells the view the header tick may have changed (after a row's tick).
    void RefreshTickState() { emit tickStateChanged(); }

signals:
    void filterChanged();
    void tickStateChanged();

private:
    void ApplyFilter();

    TicksCallback ticked_;
    Tarvelin::Desktop::ViewModelList* rows_;
    Tarvelin::Desktop::ViewModelList* shownRows_;
    QString filter_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
