#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

namespace Tarvelin::Assistant {

// A list of view-model objects for a QML list view: one role, "item", the object itself. Rows are
// inserted and removed one by one, never reset, so a view keeps its place and its delegates. The
// list does not own its objects.
class ObjectListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit ObjectListModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(items_.size()); }
    Q_INVOKABLE QObject* at(int row) const;
    const std::vector<QObject*>& Items() const { return items_; }

    void Append(QObject* item);
    void RemoveAt(int row);
    // Removes the object where it is; false when it is not in the list.
    bool Remove(QObject* item);
    void Clear();
    int IndexOf(const QObject* item) const;

signals:
    void countChanged();

private:
    std::vector<QObject*> items_;
};

}  // namespace Tarvelin::Assistant
