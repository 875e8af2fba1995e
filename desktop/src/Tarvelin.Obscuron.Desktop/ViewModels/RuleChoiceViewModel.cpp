#include "Tarvelin.Obscuron.Desktop/ViewModels/RuleChoiceViewModel.h"

#include "scrambler/ScramblePlanner.h"

namespace Tarvelin::Obscuron::Desktop::ViewModels {

QString RuleChoiceViewModel::Name(ScrambleRule rule) {
    if (rule == ScrambleRule::Null) return QStringLiteral("Set to NULL");
    if (rule == ScrambleRule::Fixed) return QStringLiteral("One value");
    return ScramblePlanner::Rule(rule);
}

}  // namespace Tarvelin::Obscuron::Desktop::ViewModels
