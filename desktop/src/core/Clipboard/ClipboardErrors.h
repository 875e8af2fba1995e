#pragma once

#include "base/Error.h"

namespace Tarvelin::Core::Clipboard {

// The system clipboard refused the text.
TARVELIN_ERROR_KIND(ClipboardError, Error)

}  // namespace Tarvelin::Core::Clipboard
