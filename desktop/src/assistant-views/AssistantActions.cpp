/*
 * Bundles the offered tools with their runner and describes the bundle as record text.
 */
#include "assistant-views/AssistantActions.h"

#include "base/RecordText.h"

namespace Tarvelin::Assistant {

// The runner moves into a new shared object, so two calls never give equal values, while copies of
// one result do compare equal.
AssistantActions AssistantActions::Make(std::vector<AssistantAction> offered, AssistantActionRunner run) {
    return {SharedList<AssistantAction>(std::move(offered)),
            std::make_shared<const AssistantActionRunner>(std::move(run))};
}

QString AssistantActions::ToString() const {
    return RecordText(u"AssistantActions")
        .Items(u"Offered", u"AssistantAction", Offered.size())
        .Field(u"Run", Run ? QStringLiteral("Func`3") : QString())
        .Done();
}

}  // namespace Tarvelin::Assistant
