#pragma once

#include "base/Text.h"
#include "fill-rules/FillType.h"
#include "fill-rules/GeneratorInfo.h"

#include <QString>
#include <QStringView>

#include <map>
#include <vector>

namespace Tarvelin::Vellicor {

// The one fixed catalogue of value generators, known by their keys.
class Generators {
public:
    using KeyMap = std::map<QString, GeneratorInfo, Text::OrdinalIgnoreCaseLess>;

    // Every entry, in catalogue order.
    static const std::vector<GeneratorInfo>& All();
    // The same entries by key, in any letter case.
    static const KeyMap& ByKey();
    // The entry of `key` in any letter case, or null when the catalogue has none.
    static const GeneratorInfo* Find(QStringView key);
    // Whether the generator's values can go into a column of `type`; an unknown key fits nothing.
    static bool Fits(QStringView key, const FillType& type);
};

}  // namespace Tarvelin::Vellicor
