/*
 * Takes a rule's drop-down wording from the traits kept for that rule.
 */
#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

QString RuleChoiceViewModel::Name(ScrambleRule rule) { return Traits(rule).Choice.toString(); }

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
