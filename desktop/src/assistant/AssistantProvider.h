#pragma once

#include <QString>

namespace Tarvelin::Assistant {

// The AI provider the assistant talks to. Any value other than OpenAI is treated as Anthropic.
enum class AssistantProvider {
    Anthropic = 0,
    OpenAI = 1,
};

// The member's name ("Anthropic", "OpenAI"); the number for any other value.
QString ToString(AssistantProvider provider);

}  // namespace Tarvelin::Assistant
