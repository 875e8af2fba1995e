/*
 * Turns one scramble preview into a finished grid: column headers with widths, a before row and an
 * after row for each preview row, and a summary sentence. The constructor does the work in two
 * passes, first measuring every column over all rows, then building cells with those widths. Cells
 * get no column index here, so headers and cells must be added in the same order: key, state,
 * changed columns.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/ScramblePreviewViewModel.h"

#include "Tarvelin.Obscuron.Desktop/ViewModels/CultureNumbers.h"

#include <QVariant>

#include <algorithm>

namespace Tarvelin::Obscuron::Desktop::ViewModels {
namespace {

using Texts = Sql::Schema::SharedList<std::optional<QString>>;

// The text a cell shows for the value at a position: "NULL" for none, empty when the row has none there.
QString Shown(const Texts& texts, std::size_t index) {
    if (index >= texts.size()) return QString();
    return texts[index].value_or(QStringLiteral("NULL"));
}

// Treats a missing position like a null value, so comparing with a shorter list never reads past
// its end.
std::optional<QString> At(const Texts& texts, std::size_t index) {
    return index < texts.size() ? texts[index] : std::nullopt;
}

PreviewCellViewModel State(const QString& text) {
    return PreviewCellViewModel{text, false, false, ScramblePreviewViewModel::StateWidth, true};
}

}  // namespace

ScramblePreviewViewModel::ScramblePreviewViewModel(const ScramblePreview& preview, QObject* parent)
    : ViewModelBase(parent), table_(preview.Table) {
    for (const QString& note : preview.Notes) notes_ << note;

    // Widths are kept by position apart from the headers, because the second pass needs them for
    // each cell of the same column.
    std::vector<double> keyWidths;
    for (std::size_t k = 0; k < preview.Key.size(); ++k) {
        QStringList texts{preview.Key[k]};
        for (const ScramblePreviewRow& row : preview.Rows) texts << Shown(row.Key, k);
        keyWidths.push_back(Width(texts));
        columns_.push_back({preview.Key[k], keyWidths.back()});
    }
    // The state column's width is fixed, since its only texts are Before and After.
    columns_.push_back({QString(), StateWidth});
    std::vector<double> changedWidths;
    for (std::size_t c = 0; c < preview.Columns.size(); ++c) {
        QStringList texts{preview.Columns[c]};
        // Both versions are measured, so a column also fits a scrambled text longer than the
        // original, up to the width limit.
        for (const ScramblePreviewRow& row : preview.Rows) texts << Shown(row.Before, c) << Shown(row.After, c);
        changedWidths.push_back(Width(texts));
        columns_.push_back({preview.Columns[c], changedWidths.back()});
    }
    // A row with more texts than the header has names gets the narrowest width for the extra cells.
    const auto widthOf = [](const std::vector<double>& widths, std::size_t index) {
        return index < widths.size() ? widths[index] : Width({});
    };

    for (const ScramblePreviewRow& row : preview.Rows) {
        PreviewRowViewModel before;
        PreviewRowViewModel after;
        for (std::size_t k = 0; k < row.Key.size(); ++k) {
            before.Cells.push_back(Cell(row.Key[k], false, widthOf(keyWidths, k)));
            // The key shows once per pair of rows.
            after.Cells.push_back(PreviewCellViewModel{QString(), false, false, widthOf(keyWidths, k), false});
        }
        before.Cells.push_back(State(QStringLiteral("Before")));
        after.Cells.push_back(State(QStringLiteral("After")));
        for (std::size_t c = 0; c < row.Before.size(); ++c) {
            before.Cells.push_back(Cell(row.Before[c], false, widthOf(changedWidths, c)));
        }
        for (std::size_t c = 0; c < row.After.size(); ++c) {
            // Compared as optional values, not as shown text: a null that becomes the text NULL
            // counts as changed, while null to null doesn't.
            after.Cells.push_back(Cell(row.After[c], row.After[c] != At(row.Before, c), widthOf(changedWidths, c)));
        }
        rows_.push_back(std::move(before));
        rows_.push_back(std::move(after));
    }

    // The count is of the rows in the preview, not in the whole table.
    text_ = preview.Rows.empty()
                ? QStringLiteral("The table has no rows.")
                : QStringLiteral("The first ") +
                      CultureNumbers::Counted(static_cast<std::int64_t>(preview.Rows.size()), QStringLiteral("row"),
                                              QStringLiteral("rows")) +
                      QStringLiteral(" of ") + table_ + QStringLiteral(", before and after. Nothing is written.");
}

PreviewCellViewModel ScramblePreviewViewModel::Cell(const std::optional<QString>& text, bool changed, double width) {
    return PreviewCellViewModel{text.value_or(QStringLiteral("NULL")), !text.has_value(), changed, width, false};
}

// For example, 20 characters give 20 * 7.5 + 16 = 166; 5 give 53.5, raised to 70; 40 give 316, cut
// to 260. An empty list gives 70 as well.
double ScramblePreviewViewModel::Width(const QStringList& texts) {
    qsizetype longest = 0;
    for (const QString& text : texts) longest = std::max(longest, text.size());
    return std::clamp(static_cast<double>(longest) * 7.5 + 16, 70.0, 260.0);
}

QVariantList ScramblePreviewViewModel::ColumnList() const {
    QVariantList list;
    for (const PreviewColumnViewModel& column : columns_) list << QVariant::fromValue(column);
    return list;
}

QVariantList ScramblePreviewViewModel::RowList() const {
    QVariantList list;
    for (const PreviewRowViewModel& row : rows_) list << QVariant::fromValue(row);
    return list;
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
