/*
 * Presents a vector of object pointers as a flat Qt list model. All changes of content go through
 * Insert and Remove, which wrap the vector change in Qt's begin and end calls and then emit
 * countChanged. ReplaceOrdered builds on these two to turn one filtered list into another with
 * small range edits.
 */
#include "desktop-shell/ViewModelList.h"

#include "desktop-shell/ViewModelBase.h"

#include <QHash>

#include <algorithm>

namespace Tarvelin::Desktop {
namespace {
constexpr int ItemRole = Qt::UserRole + 1;
}

// A flat list has rows only under the invalid root index; a valid parent is a row, which has no
// children.
int ViewModelList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ViewModelList::data(const QModelIndex& index, int role) const {
    // An index from another model, or one past the end after rows were removed, gives an empty
    // value rather than a read outside the vector.
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= count()) return {};
    QObject* item = items_[static_cast<std::size_t>(index.row())];
    if (role == ItemRole) return QVariant::fromValue(item);
    // Text, as every view and tool reading a model expects of the display role.
    if (role == Qt::DisplayRole) {
        if (const auto* model = qobject_cast<const ViewModelBase*>(item)) return model->DisplayText();
        return item->objectName();
    }
    return {};
}

QHash<int, QByteArray> ViewModelList::roleNames() const {
    return {{ItemRole, QByteArrayLiteral("item")}, {Qt::DisplayRole, QByteArrayLiteral("display")}};
}

QObject* ViewModelList::at(int row) const {
    return row >= 0 && row < count() ? items_[static_cast<std::size_t>(row)] : nullptr;
}

int ViewModelList::IndexOf(const QObject* item) const {
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

void ViewModelList::Append(QObject* item) { Insert(count(), {item}); }

void ViewModelList::Insert(int row, const std::vector<QObject*>& items) {
    if (items.empty()) return;
    // A row outside the list is moved to its nearest end: -5 inserts at the front, 10 in a list of
    // 3 appends.
    row = std::clamp(row, 0, count());
    // Qt takes the last row inclusively, so two items at row 3 announce 3 to 4. The vector may
    // change only between the begin and end calls, or views lose track of their rows.
    beginInsertRows(QModelIndex(), row, row + static_cast<int>(items.size()) - 1);
    items_.insert(items_.begin() + row, items.begin(), items.end());
    endInsertRows();
    emit countChanged();
}

void ViewModelList::Remove(int row, int count) {
    // A range that does not fit is refused whole, not cut short. Clear on an empty list ends here
    // too, without a signal. The parameter hides the method of the same name, hence this->count().
    if (row < 0 || count <= 0 || row + count > this->count()) return;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    items_.erase(items_.begin() + row, items_.begin() + row + count);
    endRemoveRows();
    emit countChanged();
}

void ViewModelList::Clear() { Remove(0, count()); }

// Walks the old and the new list together. With the sequence A B C D, the old list A B D and the
// new one A C D: A matches, B comes before C and is removed, C comes before D and is inserted, D
// matches.
void ViewModelList::ReplaceOrdered(const std::vector<QObject*>& items, const std::vector<QObject*>& sequence) {
    // Positions in the common sequence, so both lists can be walked side by side.
    QHash<const QObject*, std::size_t> position;
    position.reserve(static_cast<qsizetype>(sequence.size()));
    for (std::size_t i = 0; i < sequence.size(); ++i) position.insert(sequence[i], i);
    // An item missing from the sequence gets its size as position and so sorts after the listed
    // ones.
    const auto at = [&](const QObject* item) { return position.value(item, sequence.size()); };

    std::size_t wanted = 0;
    int row = 0;
    while (row < count() || wanted < items.size()) {
        if (row < count() && wanted < items.size() && items_[static_cast<std::size_t>(row)] == items[wanted]) {
            ++row;
            ++wanted;
            continue;
        }
        // The current row comes before the next wanted one (or nothing more is wanted): it goes,
        // together with the rows after it that go too.
        if (row < count() && (wanted == items.size() || at(items_[static_cast<std::size_t>(row)]) < at(items[wanted]))) {
            int end = row + 1;
            while (end < count() && (wanted == items.size() || at(items_[static_cast<std::size_t>(end)]) < at(items[wanted]))) ++end;
            Remove(row, end - row);
            continue;
        }
        // The wanted items that come before the current row are inserted as one range.
        std::size_t end = wanted + 1;
        while (end < items.size() && (row == count() || at(items[end]) < at(items_[static_cast<std::size_t>(row)]))) ++end;
        // Something is still wanted here, since the removal above takes the case where nothing is.
        // Each pass thus matches, removes or inserts at least one item, and the loop ends.
        Insert(row, std::vector<QObject*>(items.begin() + static_cast<std::ptrdiff_t>(wanted),
                                          items.begin() + static_cast<std::ptrdiff_t>(end)));
        // Steps over the inserted rows, so row stands again on the old row they were put before.
        row += static_cast<int>(end - wanted);
        wanted = end;
    }
}

void ViewModelList::Refresh(const QObject* item) {
    const int row = IndexOf(item);
    if (row < 0) return;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {ItemRole, Qt::DisplayRole});
}

}  // namespace Tarvelin::Desktop
