#pragma once

#include <QString>

namespace Tarvelin::Assistant {

// Who a conversation entry belongs to.
enum class AssistantRole {
    User = 0,       // a question, or the context block that carries the new question
    Assistant = 1,  // an answer of the model
    Action = 2,     // one tool call the model made
    Result = 3,     // the result text the application gave back for one tool call
};

// The member's name ("User", "Assistant", "Action", "Result"); the number for any other value.
QString ToString(AssistantRole role);

}  // namespace Tarvelin::Assistant
