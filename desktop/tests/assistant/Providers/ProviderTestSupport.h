#pragma once

// Conversations, tools and clients shared by the provider tests.
#include "assistant/AssistantException.h"
#include "assistant/AssistantRecords.h"
#include "assistant/Providers/ProviderJson.h"
#include "core/Http/HttpClient.h"
#include "HttpTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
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

// A stream the provider must refuse: the message the user reads, and whether the answer could not
// be read at all (ProviderJsonError) rather than the provider reporting an error.
struct RefusedStream {
    const char* what;
    std::string body;
    QString message;
    bool readError;
};

// Serves each case's stream and asks: each must fail with its message and kind.
template <std::size_t N>
void ExpectEachRefused(const RefusedStream (&cases)[N], const std::function<void(const std::string&)>& stream,
                       const std::function<void()>& ask) {
    for (const RefusedStream& c : cases) {
        stream(c.body);
        try {
            ask();
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const Tarvelin::Assistant::AssistantException& e) {
            EXPECT_FALSE(c.readError) << c.what;
            EXPECT_EQ(e.Message(), c.message) << c.what;
        } catch (const Tarvelin::Assistant::Providers::ProviderJsonError& e) {
            EXPECT_TRUE(c.readError) << c.what;
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
}

}  // namespace TestSupport
