#pragma once

#include "fill-rules/GeneratorOutput.h"

#include <QString>

namespace Tarvelin::Vellicor {

// One entry of the generator catalogue.
struct GeneratorInfo {
    QString Key;    // short lower-case key, such as "email"
    QString Label;  // shown to the user
    QString Group;  // the heading the picker groups it under
    GeneratorOutput Output = GeneratorOutput::Text;

    QString ToString() const;

    friend bool operator==(const GeneratorInfo&, const GeneratorInfo&) = default;
};

}  // namespace Tarvelin::Vellicor
