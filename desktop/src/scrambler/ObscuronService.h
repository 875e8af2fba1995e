#pragma once

#include "base/CellValue.h"
#include "scrambler/ScramblePlan.h"
#include "scrambler/ScrambleValues.h"
#include "scrambler/UniqueResults.h"

#include <cstdint>
#include <vector>

namespace Tarvelin::Obscuron {

class ObscuronService {
public:
    static std::vector<std::vector<CellValue>> Scramble(const std::vector<std::vector<CellValue>>& rows,
                                                        const TablePlan& table, const std::vector<ColumnPlan>& columns,
                                                        ScrambleValues& values, std::int32_t page,
                                                        UniqueResults* unique);
};

}  // namespace Tarvelin::Obscuron
