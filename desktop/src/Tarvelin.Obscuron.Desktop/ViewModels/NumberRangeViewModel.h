#pragma once

#include "scrambler/ColumnSettingRange.h"

#include <QObject>
#include <QString>

namespace Tarvelin::Obscuron::Desktop::ViewModels {

// What a number box of a column setting may hold: the range it holds a typed number to and, as
// its placeholder, the value used when it is left empty.
class NumberRangeViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(double from READ From CONSTANT)
    Q_PROPERTY(double to READ To CONSTANT)
    Q_PROPERTY(QString placeholder READ Placeholder CONSTANT)

public:
    NumberRangeViewModel(const ColumnSettingRange& range, QObject* parent)
        : QObject(parent), range_(range) {}

    double From() const { return range_.Least; }
    double To() const { return range_.Most; }
    QString Placeholder() const { return QString::number(range_.Default); }

private:
    ColumnSettingRange range_;
};

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
