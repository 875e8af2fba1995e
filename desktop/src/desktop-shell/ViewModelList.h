#pragma once

#include <QAbstractListModel>

#include <vector>

namespace Tarvelin::Desktop {

// A list of view-model objects for a QML list view: the role "item" is the object itself, which
// delegates take (`required property X item`); the display role ("display") is its text, the
// view model's DisplayText (else its objectName). Rows are inserted and removed in place, never
// reset, so a view keeps its place and its delegates even over thousands of rows. The list does
// not own its objects.
class ViewModelList : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ViewModelList(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(items_.size()); }
    Q_INVOKABLE QObject* at(int row) const;
    const std::vector<QObject*>& Items() const { return items_; }
    int IndexOf(const QObject* item) const;
    // The row of the item, or -1.
    Q_INVOKABLE int indexOf(QObject* item) const { return IndexOf(item); }

    void Append(QObject* item);
    // Inserts the items before `row` as one range.
    void Insert(int row, const std::vector<QObject*>& items);
    // Removes `count` rows from `row` as one range.
    void Remove(int row, int count);
    void Clear();
    // Replaces the whole content with as few insert and remove ranges as possible, provided the
    // old and the new list are both in the order of one common sequence (a filtered view of it).
    void ReplaceOrdered(const std::vector<QObject*>& items, const std::vector<QObject*>& sequence);
    // Announces that the item's row shows something new.
    void Refresh(const QObject* item);

signals:
    void countChanged();

private:
    std::vector<QObject*> items_;
};

}  // namespace Tarvelin::Desktop
