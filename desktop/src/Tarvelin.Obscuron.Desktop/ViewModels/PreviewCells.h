#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantList>

#include <vector>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// One header cell of the preview grid.
struct PreviewColumnViewModel {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER Name CONSTANT)
    Q_PROPERTY(double width MEMBER Width CONSTANT)

public:
    QString Name;
    double Width = 0;

    // "PreviewColumnViewModel { Name = Email, Width = 70 }"
    QString ToString() const;
    friend bool operator==(const PreviewColumnViewModel&, const PreviewColumnViewModel&) = default;
};

// One cell of the preview grid: a value, or the "Before" / "After" label of its row.
struct PreviewCellViewModel {
    Q_GADGET
    Q_PROPERTY(QString text MEMBER Text CONSTANT)
    Q_PROPERTY(bool isNull MEMBER IsNull CONSTANT)
    Q_PROPERTY(bool isChanged MEMBER IsChanged CONSTANT)
    Q_PROPERTY(double width MEMBER Width CONSTANT)
    Q_PROPERTY(bool isState MEMBER IsState CONSTANT)

public:
    QString Text;
    bool IsNull = false;     // the value is SQL NULL
    bool IsChanged = false;  // the after value differs from the before value
    double Width = 0;        // its column's width
    bool IsState = false;    // the row's "Before" or "After" label

    QString ToString() const;
    friend bool operator==(const PreviewCellViewModel&, const PreviewCellViewModel&) = default;
};

// One row of the preview grid, as many cells as the header has columns.
struct PreviewRowViewModel {
    Q_GADGET
    Q_PROPERTY(QVariantList cells READ CellList CONSTANT)

public:
    std::vector<PreviewCellViewModel> Cells;

    QVariantList CellList() const;
    // "PreviewRowViewModel { Cells = PreviewCellViewModel[3] }"
    QString ToString() const;
    friend bool operator==(const PreviewRowViewModel&, const PreviewRowViewModel&) = default;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
