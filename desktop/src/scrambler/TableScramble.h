#pragma once

#include "base/Text.h"
#include "scrambler/ColumnScramble.h"

#include <QString>

#include <map>
#include <memory>

namespace Tarvelin::Obscuron {

// The choices for one table: the columns the user set by hand, by column name in any case.
// The map is compared by identity: an edit makes a new map.
struct TableScramble {
    using ColumnMap = std::map<QString, ColumnScramble, Text::OrdinalIgnoreCaseLess>;

    std::shared_ptr<const ColumnMap> Columns = std::make_shared<const ColumnMap>();  // never null

    QString ToString() const;

    friend bool operator==(const TableScramble&, const TableScramble&) = default;
};

}  // namespace Tarvelin::Obscuron
