#pragma once

#include "assistant/AssistantRecords.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <stop_token>

namespace Tarvelin::Assistant {

// Runs one tool call on the UI thread and gives the result text handed back to the model. A
// failure is shown as the action's failure; OperationCancelledError stops the question.
using AssistantActionRunner = std::function<QCoro::Task<QString>(AssistantCall call, std::stop_token stop)>;

// The tools the application offers the model and their runner. A record: the list and the runner
// compare by identity.
struct AssistantActions {
    SharedList<AssistantAction> Offered;
    std::shared_ptr<const AssistantActionRunner> Run;

    static AssistantActions Make(std::vector<AssistantAction> offered, AssistantActionRunner run);

    QString ToString() const;
    friend bool operator==(const AssistantActions&, const AssistantActions&) = default;
};

}  // namespace Tarvelin::Assistant
