/*
 * Serves a text as list rows without storing a string per line: SetText records only the offset
 * where each line starts, and Line cuts the row out when a view asks for it.
 */
#include "assistant-views/AssistantTextLines.h"

namespace Tarvelin::Assistant {
namespace {

constexpr int LineRole = Qt::UserRole + 1;

}  // namespace

int AssistantTextLines::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant AssistantTextLines::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count() || (role != LineRole && role != Qt::DisplayRole)) return {};
    return Line(index.row());
}

QHash<int, QByteArray> AssistantTextLines::roleNames() const { return {{LineRole, "line"}, {Qt::DisplayRole, "display"}}; }

QString AssistantTextLines::Line(int row) const {
    if (row < 0 || row >= count()) return QString();
    const auto at = static_cast<std::size_t>(row);
    const qsizetype start = starts_[at];
    // Where the line's end (LF, or CR LF) begins, or the end of a text without one.
    qsizetype end = row + 1 < count() ? starts_[at + 1] - 1 : text_.size();
    // For "a\r\nb\n" the starts are 0 and 3. Row 0 ends at 2, then steps back over the CR to give
    // "a"; row 1 ends at 5, the text's size, and steps back over the LF to give "b". A CR without
    // an LF after it stays.
    const bool ended = end < text_.size() || (end > start && text_.at(end - 1) == u'\n');
    if (end == text_.size() && ended) --end;
    if (ended && end > start && text_.at(end - 1) == u'\r') --end;
    return text_.mid(start, end - start);
}

void AssistantTextLines::SetText(const QString& text) {
    const int before = count();
    beginResetModel();
    text_ = text;
    starts_.clear();
    for (qsizetype start = 0; start < text_.size();) {
        starts_.push_back(start);
        const qsizetype newline = text_.indexOf(u'\n', start);
        if (newline < 0) break;
        start = newline + 1;
    }
    endResetModel();
    if (count() != before) emit countChanged();
}

}  // namespace Tarvelin::Assistant
