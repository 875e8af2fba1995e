/*
 * Renders an event as one debug-style record text from its name and data.
 */
#include "assistant/Providers/SseEvent.h"

#include "base/RecordText.h"

namespace Tarvelin::Assistant::Providers {

QString SseEvent::ToString() const {
    return RecordText(u"SseEvent").Field(u"Name", Name).Field(u"Data", Data).Done();
}

}  // namespace Tarvelin::Assistant::Providers
