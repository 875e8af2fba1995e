/*
 * Holds a vector of object pointers and presents it to Qt views as a flat list. Each change to the
 * vector sits between the base class's begin and end calls, and countChanged comes after them, so
 * a handler reads the new count. Rows out of range give an empty result or no change.
 */
#include "assistant-views/ObjectListModel.h"

#include <algorithm>

namespace Tarvelin::Assistant {
namespace {
constexpr int kItemRole = Qt::UserRole + 1;
}

int ObjectListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant ObjectListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
    if (role != kItemRole && role != Qt::DisplayRole) return {};
    return QVariant::fromValue(items_[static_cast<std::size_t>(index.row())]);
}

QHash<int, QByteArray> ObjectListModel::roleNames() const { return {{kItemRole, QByteArrayLiteral("item")}}; }

QObject* ObjectListModel::at(int row) const {
    return row >= 0 && row < count() ? items_[static_cast<std::size_t>(row)] : nullptr;
}

void ObjectListModel::Append(QObject* item) {
    // The new row's index is the old count: with 3 items it is row 3, first and last alike.
    beginInsertRows(QModelIndex(), count(), count());
    items_.push_back(item);
    endInsertRows();
    emit countChanged();
}

void ObjectListModel::RemoveAt(int row) {
    if (row < 0 || row >= count()) return;
    beginRemoveRows(QModelIndex(), row, row);
    items_.erase(items_.begin() + row);
    endRemoveRows();
    emit countChanged();
}

bool ObjectListModel::Remove(QObject* item) {
    const int row = IndexOf(item);
    if (row < 0) return false;
    RemoveAt(row);
    return true;
}

void ObjectListModel::Clear() {
    // An empty list has no last row: count() - 1 would be -1.
    if (items_.empty()) return;
    beginRemoveRows(QModelIndex(), 0, count() - 1);
    items_.clear();
    endRemoveRows();
    emit countChanged();
}

int ObjectListModel::IndexOf(const QObject* item) const {
    // Finds the first match, so Remove takes out one entry of an object appended twice.
    const auto found = std::find(items_.begin(), items_.end(), item);
    return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

}  // namespace Tarvelin::Assistant
