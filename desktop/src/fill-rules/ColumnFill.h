#pragma once

#include "fill-rules/ColumnRole.h"
#include "fill-rules/FillType.h"
#include "fill-rules/ValueRule.h"
#include "sql/Schema/ColumnInfo.h"

#include <QString>

namespace Tarvelin::Vellicor {

// One column to be written: what it is, how it gets its values, and why.
struct ColumnFill {
    Sql::Schema::ColumnInfo Column;
    FillType Type;
    ColumnRole Role = ColumnRole::Value;
    QString Generator;  // a catalogue key
    ValueRule Rule;
    QString Why;
    bool Chosen = false;  // the user chose the generator

    const QString& Name() const { return Column.Name; }
    // Default and Server columns are filled by the server, the rest are written.
    bool IsWritten() const;

    QString ToString() const;

    friend bool operator==(const ColumnFill&, const ColumnFill&) = default;
};

}  // namespace Tarvelin::Vellicor
