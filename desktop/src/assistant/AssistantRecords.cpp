/*
 * Turns the assistant's records into text and answers two questions about a reply. Each record's
 * ToString starts a RecordText with the type's name, adds the fields in the order the header
 * declares them, and ends with Done. Lists appear only as an element type and a size, so the
 * messages of a history are not written out. A field added to a record has to be added here by
 * hand, although the defaulted comparison picks it up by itself.
 */
#include "assistant/AssistantRecords.h"

#include "base/RecordText.h"

namespace Tarvelin::Assistant {
namespace {

// An optional list shows as nothing when absent, otherwise as its element type and size.
template <class T>
RecordText& OptionalItems(RecordText& text, QStringView name, QStringView elementType,
                          const std::optional<SharedList<T>>& list) {
    // An empty list is not an absent one: it goes through Items with size 0.
    if (!list) return text.Field(name, QString());
    return text.Items(name, elementType, list->size());
}

}  // namespace

QString ToString(AssistantRole role) {
    // There is no default case, so a compiler that checks switches over enums can report a member
    // left out.
    switch (role) {
        case AssistantRole::User: return QStringLiteral("User");
        case AssistantRole::Assistant: return QStringLiteral("Assistant");
        case AssistantRole::Action: return QStringLiteral("Action");
        case AssistantRole::Result: return QStringLiteral("Result");
    }
    return QString::number(static_cast<int>(role));
}

QString ToString(AssistantProvider provider) {
    switch (provider) {
        case AssistantProvider::Anthropic: return QStringLiteral("Anthropic");
        case AssistantProvider::OpenAI: return QStringLiteral("OpenAI");
    }
    // Reached by a number cast to the enum that has no member: 2 gives "2".
    return QString::number(static_cast<int>(provider));
}

QString AssistantMessage::ToString() const {
    // The namespace is spelled out because the plain name would find this member function, which
    // takes no argument.
    return RecordText(u"AssistantMessage")
        .Field(u"Role", Assistant::ToString(Role))
        .Field(u"Text", Text)
        .Field(u"CallId", CallId)
        .Field(u"Action", Action)
        .Field(u"Arguments", Arguments)
        .Done();
}

QString AssistantAction::ToString() const {
    return RecordText(u"AssistantAction")
        .Field(u"Name", Name)
        .Field(u"Description", Description)
        .Field(u"Parameters", Parameters)
        .Field(u"Changes", Changes)
        .Done();
}

QString AssistantCall::ToString() const {
    return RecordText(u"AssistantCall").Field(u"Id", Id).Field(u"Name", Name).Field(u"Arguments", Arguments).Done();
}

QString AssistantContext::ToString() const {
    return RecordText(u"AssistantContext")
        .Field(u"Tool", Tool)
        .Field(u"Platform", Platform)
        .Field(u"Dialect", Dialect)
        .Field(u"SignedInAs", SignedInAs)
        .Field(u"Server", Server)
        .Field(u"Database", Database)
        .Field(u"Target", Target)
        .Field(u"Selection", Selection)
        .Field(u"Objects", Objects)
        .Field(u"Differences", Differences)
        .Field(u"Statistics", Statistics)
        .Field(u"Rules", Rules)
        .Field(u"Output", Output)
        .Done();
}

QString AssistantRequest::ToString() const {
    // A named object, as OptionalItems takes a non-const reference, which a temporary cannot bind
    // to.
    RecordText text(u"AssistantRequest");
    text.Field(u"Context", Context.ToString()).Items(u"History", u"AssistantMessage", History.size());
    text.Field(u"Task", Task);
    return OptionalItems(text, u"Actions", u"AssistantAction", Actions).Done();
}

bool AssistantReply::WasCut() const {
    // Anthropic sends "max_tokens" and OpenAI "length"; both are checked, since the reply does not
    // say which provider it came from. With no stop reason the answer is false.
    return StopReason && (*StopReason == u"max_tokens" || *StopReason == u"length");
}

// No list and an empty list both mean that no call was asked for.
bool AssistantReply::NeedsActions() const { return Calls && !Calls->empty(); }

QString AssistantReply::ToString() const {
    RecordText text(u"AssistantReply");
    text.Field(u"Text", Text)
        .Field(u"Model", Model)
        .Field(u"InputTokens", InputTokens)
        .Field(u"OutputTokens", OutputTokens)
        .Field(u"StopReason", StopReason)
        .Field(u"Refused", Refused);
    // WasCut and NeedsActions are worked out at this moment from StopReason and Calls, not stored,
    // so they agree with the fields written before them.
    return OptionalItems(text, u"Calls", u"AssistantCall", Calls)
        .Field(u"EndedEarly", EndedEarly)
        .Field(u"WasCut", WasCut())
        .Field(u"NeedsActions", NeedsActions())
        .Done();
}

QString AssistantModel::ToString() const {
    // A model without a release date shows an empty text for it.
    return RecordText(u"AssistantModel")
        .Field(u"Id", Id)
        .Field(u"Name", Name)
        .Field(u"Released", Released ? Released->ToRoundTripString() : QString())
        .Done();
}

}  // namespace Tarvelin::Assistant
