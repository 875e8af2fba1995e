#pragma once

#include "desktop-shell/ViewModelBase.h"
#include "scrambler/ScramblePlan.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

class ScrambleColumnViewModel;

// One table of the read database in the scramble view's list: its tick, row count, the plan's
// verdict on it and its tag. It never writes options: a tick by the user goes to the change
// callback, and the owner turns it into new options and plans again. UI thread only.
class ScrambleTableViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString name READ Name CONSTANT)
    Q_PROPERTY(QVariant rows READ RowsValue NOTIFY rowsChanged)
    Q_PROPERTY(QString rowsNowText READ RowsNowText NOTIFY rowsChanged)
    Q_PROPERTY(bool isChecked READ IsChecked WRITE SetIsChecked NOTIFY isCheckedChanged)
    Q_PROPERTY(QString changesText READ ChangesText NOTIFY changesTextChanged)
    Q_PROPERTY(QString skippedWhy READ SkippedWhyText NOTIFY skippedWhyChanged)
    Q_PROPERTY(QStringList notes READ Notes NOTIFY notesChanged)
    Q_PROPERTY(bool looksPersonal READ LooksPersonal NOTIFY looksPersonalChanged)
    Q_PROPERTY(QList<QObject*> columns READ ColumnObjects NOTIFY columnsChanged)
    Q_PROPERTY(bool isShown READ IsShown NOTIFY isShownChanged)
    Q_PROPERTY(bool isLeftOut READ IsLeftOut NOTIFY isLeftOutChanged)
    Q_PROPERTY(bool hasNotes READ HasNotes NOTIFY hasNotesChanged)
    Q_PROPERTY(bool showsPersonal READ ShowsPersonal NOTIFY showsPersonalChanged)
    Q_PROPERTY(bool isAmber READ IsAmber NOTIFY isAmberChanged)
    Q_PROPERTY(bool hasTag READ HasTag NOTIFY hasTagChanged)
    Q_PROPERTY(bool hasColumns READ HasColumns NOTIFY hasColumnsChanged)
    Q_PROPERTY(QString tagText READ TagText NOTIFY tagTextChanged)
    Q_PROPERTY(QString tagKind READ TagKind NOTIFY tagKindChanged)
    Q_PROPERTY(QString tagTip READ TagTipText NOTIFY tagTipChanged)

public:
    using ChangeCallback = std::function<void(ScrambleTableViewModel&)>;

    // The callback hears every tick the user makes; the name is the table's full name.
    ScrambleTableViewModel(ChangeCallback changed, QString name, QObject* parent = nullptr);

    const QString& Name() const { return name_; }
    QString DisplayText() const override { return name_; }

    // The row count read with the schema; none when unknown.
    const std::optional<std::int64_t>& Rows() const { return rows_; }
    void SetRows(std::optional<std::int64_t> rows);
    // Empty without a count, else the grouped count and "row" or "rows".
    QString RowsNowText() const;

    bool IsChecked() const { return checked_; }
    // The tick: stores it, then (unless set quietly) calls the change callback, then announces it.
    void SetIsChecked(bool checked);
    // The owner's tick, which calls no callback.
    void SetIsCheckedQuietly(bool checked);

    const QString& ChangesText() const { return changesText_; }
    const std::optional<QString>& SkippedWhy() const { return skippedWhy_; }
    const QStringList& Notes() const { return notes_; }
    bool LooksPersonal() const { return looksPersonal_; }

    // One plan's verdict on the table: its table plan (none when not ticked or not planned), its
    // skipped entry (none when planned) and whether the plan suggests ticking it.
    void ApplyPlan(const TablePlan* plan, const SkippedTable* skipped, bool looksPersonal);

    // The column rows, only for the selected, ticked table. Written by the owner: the row takes
    // the new rows as its children and lets go of (deletes later) the ones no longer listed.
    const std::vector<ScrambleColumnViewModel*>& Columns() const { return columns_; }
    void SetColumns(std::vector<ScrambleColumnViewModel*> columns);

    bool IsShown() const { return shown_; }
    void SetIsShown(bool shown);

    bool IsLeftOut() const { return skippedWhy_.has_value(); }
    bool HasNotes() const { return !skippedWhy_ && !notes_.isEmpty(); }
    bool ShowsPersonal() const { return !skippedWhy_ && !HasNotes() && !checked_ && looksPersonal_; }
    bool IsAmber() const { return HasNotes() || ShowsPersonal(); }
    bool HasTag() const { return IsLeftOut() || HasNotes() || ShowsPersonal(); }
    bool HasColumns() const { return !columns_.empty(); }
    // "left out", "looks personal", "1 note" or "N notes".
    QString TagText() const;
    // The tag's colour as the Tag control names it: "failed" when left out, "differs" when amber,
    // else empty.
    QString TagKind() const;
    // The reason it was left out, the notes on lines of their own, or why it looks personal.
    std::optional<QString> TagTip() const;

signals:
    void rowsChanged();
    void isCheckedChanged();
    void changesTextChanged();
    void skippedWhyChanged();
    void notesChanged();
    void looksPersonalChanged();
    void columnsChanged();
    void isShownChanged();
    void isLeftOutChanged();
    void hasNotesChanged();
    void showsPersonalChanged();
    void isAmberChanged();
    void hasTagChanged();
    void hasColumnsChanged();
    void tagTextChanged();
    void tagKindChanged();
    void tagTipChanged();

private:
    QVariant RowsValue() const;
    QString SkippedWhyText() const { return skippedWhy_.value_or(QString()); }
    QString TagTipText() const { return TagTip().value_or(QString()); }
    QList<QObject*> ColumnObjects() const;
    // The computed properties that follow the tick, the reason, the notes and the suggestion.
    void NotifyTag();

    ChangeCallback changed_;
    QString name_;
    std::optional<std::int64_t> rows_;
    bool checked_ = false;
    bool quiet_ = false;
    QString changesText_;
    std::optional<QString> skippedWhy_;
    QStringList notes_;
    bool looksPersonal_ = false;
    std::vector<ScrambleColumnViewModel*> columns_;
    bool shown_ = true;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
