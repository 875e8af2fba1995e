/*
 * Holds what one table row shows: its row count, tick, planned changes, notes, columns and a tag
 * that sums up what is notable about the table. The tag's text and tip are computed on request
 * from the skip reason, the notes and the personal flag, so a change to those must be followed by
 * NotifyTag for the view to read them again. A tick also reaches the owner through the change
 * callback, unless it is set quietly.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleTableViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/CultureNumbers.h"
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScrambleColumnViewModel.h"

#include <algorithm>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

ScrambleTableViewModel::ScrambleTableViewModel(ChangeCallback changed, QString name, QObject* parent)
    : ViewModelBase(parent), changed_(std::move(changed)), name_(std::move(name)) {}

void ScrambleTableViewModel::SetRows(std::optional<std::int64_t> rows) {
    SetProperty(rows_, rows, &ScrambleTableViewModel::rowsChanged);
}

// An unknown count becomes an invalid QVariant, which keeps it distinct from 0.
QVariant ScrambleTableViewModel::RowsValue() const {
    return rows_ ? QVariant::fromValue(static_cast<qint64>(*rows_)) : QVariant();
}

QString ScrambleTableViewModel::RowsNowText() const {
    if (!rows_) return QString();
    return CultureNumbers::Counted(*rows_, QStringLiteral("row"), QStringLiteral("rows"));
}

void ScrambleTableViewModel::SetIsChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    if (!quiet_ && changed_) changed_(*this);
    emit isCheckedChanged();
    NotifyTag();
}

// Silences only the callback; the signals still go out. The earlier flag is put back rather than
// cleared, so a nested quiet call doesn't end the outer one's silence.
void ScrambleTableViewModel::SetIsCheckedQuietly(bool checked) {
    const bool wasQuiet = quiet_;
    quiet_ = true;
    SetIsChecked(checked);
    quiet_ = wasQuiet;
}

void ScrambleTableViewModel::ApplyPlan(const TablePlan* plan, const SkippedTable* skipped, bool looksPersonal) {
    QString changes;
    if (plan) {
        const std::size_t changed = plan->Changed().size();
        changes = changed == 0 ? QStringLiteral("nothing changes")
                               : CultureNumbers::Counted(static_cast<std::int64_t>(changed), QStringLiteral("column"),
                                                         QStringLiteral("columns"));
    }
    SetProperty(changesText_, changes, &ScrambleTableViewModel::changesTextChanged);

    QStringList notes;
    if (plan) {
        for (const QString& note : plan->Notes) notes << note;
    }
    bool tag = SetProperty(notes_, notes, &ScrambleTableViewModel::notesChanged);
    const std::optional<QString> why = skipped ? std::optional<QString>(skipped->Why) : std::nullopt;
    // SetProperty stands left of the || so that it runs even when tag is already true; the other
    // way round, short-circuiting would skip the update.
    tag = SetProperty(skippedWhy_, why, &ScrambleTableViewModel::skippedWhyChanged) || tag;
    tag = SetProperty(looksPersonal_, looksPersonal, &ScrambleTableViewModel::looksPersonalChanged) || tag;
    if (tag) NotifyTag();
}

void ScrambleTableViewModel::SetColumns(std::vector<ScrambleColumnViewModel*> columns) {
    if (columns == columns_) return;
    const bool had = HasColumns();
    for (ScrambleColumnViewModel* old : columns_) {
        // A column in both the old and the new list is kept; only the dropped ones are deleted.
        if (std::find(columns.begin(), columns.end(), old) == columns.end()) old->deleteLater();
    }
    for (ScrambleColumnViewModel* column : columns) column->setParent(this);
    columns_ = std::move(columns);
    emit columnsChanged();
    if (had != HasColumns()) emit hasColumnsChanged();
}

QList<QObject*> ScrambleTableViewModel::ColumnObjects() const { return QList<QObject*>(columns_.begin(), columns_.end()); }

void ScrambleTableViewModel::SetIsShown(bool shown) {
    SetProperty(shown_, shown, &ScrambleTableViewModel::isShownChanged);
}

QString ScrambleTableViewModel::TagText() const {
    if (skippedWhy_) return QStringLiteral("left out");
    // Also the answer for a row with nothing to tag, so the text counts only when the row has a
    // tag.
    if (!HasNotes()) return QStringLiteral("looks personal");
    if (notes_.size() == 1) return QStringLiteral("1 note");
    return QString::number(notes_.size()) + QStringLiteral(" notes");
}

QString ScrambleTableViewModel::TagKind() const {
    if (IsLeftOut()) return QStringLiteral("failed");
    if (IsAmber()) return QStringLiteral("differs");
    return QString();
}

// Checks in the same order as TagText, so the tip explains the tag on show; several notes get a
// line each.
std::optional<QString> ScrambleTableViewModel::TagTip() const {
    if (skippedWhy_) return skippedWhy_;
    if (HasNotes()) return notes_.join(QStringLiteral("\r\n"));
    if (ShowsPersonal()) return QStringLiteral("Its columns' names say they hold personal data. Tick it to scramble it.");
    return std::nullopt;
}

// Announces every tag property without comparing, because they are computed and no old value is
// stored to check against.
void ScrambleTableViewModel::NotifyTag() {
    emit isLeftOutChanged();
    emit hasNotesChanged();
    emit showsPersonalChanged();
    emit isAmberChanged();
    emit hasTagChanged();
    emit tagTextChanged();
    emit tagKindChanged();
    emit tagTipChanged();
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
