/*
 * Builds the text form of a password answer, writing the same fixed mask whatever the password
 * holds.
 */
#include "Tarvelin.Obscuron.Desktop/Services/SqlPasswordAnswer.h"

#include "base/RecordText.h"

namespace Tarvelin::Obscuron::Desktop::Services {

QString SqlPasswordAnswer::ToString() const {
    return RecordText(u"SqlPasswordAnswer").Field(u"Password", "***").Field(u"Remember", Remember).Done();
}

}  // namespace Tarvelin::Obscuron::Desktop::Services
