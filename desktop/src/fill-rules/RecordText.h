#pragma once

#include "base/RecordText.h"

namespace Tarvelin::Vellicor {

// The shared record text builder, under the name the rule and scramble records have used.
using RecordText = Tarvelin::RecordText;

}  // namespace Tarvelin::Vellicor
