#pragma once

#include <QAbstractListModel>
#include <QString>

#include <vector>

namespace Tarvelin::Assistant {

// The lines of a text for a list view, so a scroll box makes and lays out only the lines in view:
// a text item lays out all of its text at once, which holds the screen for a result of a few
// hundred lines. The role "line" is a line without its line end (CR LF read as one).
class AssistantTextLines : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit AssistantTextLines(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(starts_.size()); }
    // The line at the row, or the empty text.
    QString Line(int row) const;
    // Takes a new text: the empty text has no line, and a line end at the end starts no line.
    void SetText(const QString& text);

signals:
    void countChanged();

private:
    QString text_;
    std::vector<qsizetype> starts_;
};

}  // namespace Tarvelin::Assistant
