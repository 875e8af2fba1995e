/*
 * Gives the preview grid's value types their readable record text and hands a row's cells to Qt as
 * a list of variants.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/PreviewCells.h"

#include "base/RecordText.h"
#include "base/Text.h"

#include <QVariant>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

QString PreviewColumnViewModel::ToString() const {
    return RecordText(u"PreviewColumnViewModel").Field(u"Name", Name).Field(u"Width", Text::FormatDouble(Width)).Done();
}

QString PreviewCellViewModel::ToString() const {
    return RecordText(u"PreviewCellViewModel")
        .Field(u"Text", Text)
        .Field(u"IsNull", IsNull)
        .Field(u"IsChanged", IsChanged)
        .Field(u"Width", Text::FormatDouble(Width))
        .Field(u"IsState", IsState)
        .Done();
}

// Copies each cell into its own QVariant, in the order of Cells, so the list does not follow later
// changes to the row. A row without cells gives an empty list.
QVariantList PreviewRowViewModel::CellList() const {
    QVariantList cells;
    cells.reserve(static_cast<qsizetype>(Cells.size()));
    for (const PreviewCellViewModel& cell : Cells) cells << QVariant::fromValue(cell);
    return cells;
}

QString PreviewRowViewModel::ToString() const {
    return RecordText(u"PreviewRowViewModel").Items(u"Cells", u"PreviewCellViewModel", Cells.size()).Done();
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
