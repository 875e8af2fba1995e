#pragma once

#include "Tarvelin.Obscuron.Desktop/ViewModels/PreviewCells.h"
#include "desktop-shell/ViewModelBase.h"
#include "scrambler/ScramblePreview.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>
#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// The before-and-after grid of one preview: a header of key columns, the state column and the
// changed columns, with widths computed from the texts, and two grid rows per table row. Built
// once on the UI thread and never changed; a new preview replaces it.
class ScramblePreviewViewModel : public Tarvelin::Desktop::ViewModelBase {
    Q_OBJECT
    Q_PROPERTY(QString table READ Table CONSTANT)
    Q_PROPERTY(QStringList notes READ Notes CONSTANT)
    Q_PROPERTY(QVariantList columns READ ColumnList CONSTANT)
    Q_PROPERTY(QVariantList rows READ RowList CONSTANT)
    Q_PROPERTY(QString text READ Text CONSTANT)

public:
    // The width of the state ("Before" / "After") column.
    static constexpr double StateWidth = 64;

    explicit ScramblePreviewViewModel(const ScramblePreview& preview, QObject* parent = nullptr);

    const QString& Table() const { return table_; }
    const QStringList& Notes() const { return notes_; }
    const std::vector<PreviewColumnViewModel>& Columns() const { return columns_; }
    const std::vector<PreviewRowViewModel>& Rows() const { return rows_; }
    // "The first 50 rows of dbo.Person, before and after. Nothing is written." or "The table has no rows."
    const QString& Text() const { return text_; }

    // A data cell: the text, or "NULL" marked as null for none.
    static PreviewCellViewModel Cell(const std::optional<QString>& text, bool changed, double width);
    // A column's width from every text it shows: the longest text's UTF-16 length times 7.5, plus
    // 16, kept between 70 and 260.
    static double Width(const QStringList& texts);

private:
    QVariantList ColumnList() const;
    QVariantList RowList() const;

    QString table_;
    QStringList notes_;
    std::vector<PreviewColumnViewModel> columns_;
    std::vector<PreviewRowViewModel> rows_;
    QString text_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
