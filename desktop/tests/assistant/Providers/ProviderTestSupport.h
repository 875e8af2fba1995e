#pragma once

// Conversations, tools and clients shared by the provider tests.
#include "assistant/AssistantRecords.h"
#include "core/Http/HttpClient.h"
#include "HttpTestSupport.h"

#include <memory>
#include <vector>

namespace TestSupport {

inline std::shared_ptr<const Tarvelin::Core::Http::HttpClient> ProviderClient(
    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    auto options = TrustingOptions(timeout);
    options.MaxResponseBytes = 16 * 1024 * 1024;
    return std::make_shared<const Tarvelin::Core::Http::HttpClient>(options);
}

// A question, an answer, two calls (one with a text before it, one with blank arguments), their
// two results and the new question.
inline std::vector<Tarvelin::Assistant::AssistantMessage> MixedTurns() {
    using Tarvelin::Assistant::AssistantRole;
    return {
        {AssistantRole::User, QStringLiteral("Which tables hold names?"), {}, {}, {}},
        {AssistantRole::Assistant, QStringLiteral("Let me look."), {}, {}, {}},
        {AssistantRole::Action, QStringLiteral("Listing \"dbo\" first."), QStringLiteral("c1"), QStringLiteral("list_tables"),
         QStringLiteral("{ \"schema\": \"dbo\", \"limit\": 50 }")},
        {AssistantRole::Action, QStringLiteral("  "), QStringLiteral("c2"), QStringLiteral("count_rows"), QStringLiteral(" ")},
        {AssistantRole::Result, QStringLiteral("Customers, Orders"), QStringLiteral("c1"), {}, {}},
        {AssistantRole::Result, QString(), QStringLiteral("c2"), {}, {}},
        {AssistantRole::User, QStringLiteral("CONTEXT\nTool: Tarvelin\nEND CONTEXT"), {}, {}, {}},
    };
}

inline std::vector<Tarvelin::Assistant::AssistantAction> TwoTools() {
    return {
        {QStringLiteral("list_tables"), QStringLiteral("Lists the tables."),
         QStringLiteral("{\"type\": \"object\", \"properties\": {\"schema\": {\"type\": \"string\"}}}"), false},
        {QStringLiteral("scramble_database"), QStringLiteral("Scrambles."), QString(), true},
    };
}

}  // namespace TestSupport
