#pragma once

// The data carriers that travel between the application, the assistant service, the context
// block and the provider clients. Plain records: value equality over the fields in order, texts
// compared ordinally, lists by the identity of the list object.

#include "assistant/AssistantProvider.h"
#include "assistant/AssistantRole.h"
#include "base/DateTime.h"
#include "sql/Schema/SharedList.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace Tarvelin::Assistant {

using Sql::Schema::SharedList;

// One entry of the conversation sent to a provider.
struct AssistantMessage {
    AssistantRole Role = AssistantRole::User;
    QString Text;                      // question, context block, answer, text before a call, or result
    std::optional<QString> CallId;     // Action and Result: the provider's id of the call
    std::optional<QString> Action;     // Action: the tool's name
    std::optional<QString> Arguments;  // Action: the call's arguments as JSON text

    QString ToString() const;
    friend bool operator==(const AssistantMessage&, const AssistantMessage&) = default;
};

// One tool the application offers to the model.
struct AssistantAction {
    QString Name;          // lower case with underscores, such as "list_tables"
    QString Description;   // told to the model
    QString Parameters;    // a JSON object schema
    bool Changes = false;  // running it changes data: the user is asked first

    QString ToString() const;
    friend bool operator==(const AssistantAction&, const AssistantAction&) = default;
};

// One tool call the model asked for in a reply.
struct AssistantCall {
    QString Id;
    QString Name;
    QString Arguments;  // JSON text as the model wrote it

    QString ToString() const;
    friend bool operator==(const AssistantCall&, const AssistantCall&) = default;
};

// What the user is looking at, told to the model in the context block. None or blank means not
// given.
struct AssistantContext {
    std::optional<QString> Tool;
    std::optional<QString> Platform;
    std::optional<QString> Dialect;
    std::optional<QString> SignedInAs;
    std::optional<QString> Server;
    std::optional<QString> Database;
    std::optional<QString> Target;
    std::optional<QString> Selection;
    std::optional<QString> Objects;
    std::optional<QString> Differences;
    std::optional<QString> Statistics;
    std::optional<QString> Rules;
    std::optional<QString> Output;

    QString ToString() const;
    friend bool operator==(const AssistantContext&, const AssistantContext&) = default;
};

// One question for the assistant service.
struct AssistantRequest {
    AssistantContext Context;
    SharedList<AssistantMessage> History;                // oldest first
    QString Task;                                        // may be blank when only results go back
    std::optional<SharedList<AssistantAction>> Actions;  // none: no tools

    QString ToString() const;
    friend bool operator==(const AssistantRequest&, const AssistantRequest&) = default;
};

// The answer of a provider.
struct AssistantReply {
    QString Text;
    QString Model;
    std::int64_t InputTokens = 0;
    std::int64_t OutputTokens = 0;
    std::optional<QString> StopReason;  // the provider's own word, as sent
    bool Refused = false;
    std::optional<SharedList<AssistantCall>> Calls;  // none when the model asked for none
    // For the user: the answer ended before the provider said it was complete (the stream closed
    // or the connection was lost), so the text may stop mid-way; none when it was complete.
    std::optional<QString> EndedEarly;

    // The answer stopped at the output limit: the stop reason is exactly "max_tokens" or "length".
    bool WasCut() const;
    // The model asked for at least one tool call.
    bool NeedsActions() const;

    QString ToString() const;
    friend bool operator==(const AssistantReply&, const AssistantReply&) = default;
};

// One entry of a provider's model list.
struct AssistantModel {
    QString Id;    // what the settings keep
    QString Name;  // the provider's display name
    std::optional<DateTimeOffset> Released;

    QString ToString() const;
    friend bool operator==(const AssistantModel&, const AssistantModel&) = default;
};

}  // namespace Tarvelin::Assistant
