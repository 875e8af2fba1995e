/*
 * Checks that locale data is loaded once, shared and searchable. LocaleData::Get takes a locale
 * name and returns a handle to shared data; Find on it follows a dotted path to a DataNode, or
 * gives null. The tests compare addresses to show sharing, then read a node's list flag, items and
 * weights.
 */
#include "base/Error.h"
#include "fake-data/Faker.h"
#include "fake-data/LocaleData.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Tarvelin::FakeData {
namespace {

TEST(LocaleDataTest, IsReadOnceAndShared) {
    const auto first = LocaleData::Get(u"de"_qs);
    const auto second = LocaleData::Get(u"de"_qs);
    // Both handles are still alive here, so equal addresses cannot come from memory that was freed
    // and reused.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(first->Name(), u"de"_qs);
}

TEST(LocaleDataTest, ConcurrentFirstReadsShareOneCopy) {
    // Sized before the threads start: each thread writes its own slot, so no lock is needed.
    std::vector<const LocaleData*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { seen[i] = LocaleData::Get(u"pt_PT"_qs).get(); });
    }
    // Joining makes the threads' writes visible before they are compared.
    for (auto& t : threads) t.join();
    for (const LocaleData* p : seen) EXPECT_EQ(p, seen.front());
}

TEST(LocaleDataTest, EveryOfferedLocaleAndTheCommonListsAreEmbedded) {
    for (const QString& name : Faker::LocaleNames()) EXPECT_NO_THROW(LocaleData::Get(name)) << name.toStdString();
    EXPECT_NO_THROW(LocaleData::Get(u"base"_qs));
    EXPECT_THROW(LocaleData::Get(u"xx"_qs), InvalidOperationError);
}

TEST(LocaleDataTest, FindsEntriesByDottedPath) {
    const auto en = LocaleData::Get(u"en"_qs);
    struct Case {
        const char16_t* path;
        bool found;
        bool list;
    };
    // A group is found but is no list. Going past a list, or giving an empty path or segment,
    // yields null.
    const Case cases[] = {
        {u"person.first_name.generic", true, true},
        {u"person.first_name", true, false},
        {u"person", true, false},
        {u"person.name", true, true},
        {u"person.no_such", false, false},
        {u"person.first_name.generic.more", false, false},
        {u"", false, false},
        {u"person..first_name", false, false},
        {u"Person.first_name", false, false},  // names are exact
    };
    for (const auto& c : cases) {
        const DataNode* node = en->Find(QStringView(c.path));
        EXPECT_EQ(node != nullptr, c.found) << QString::fromUtf16(c.path).toStdString();
        if (node != nullptr) {
            EXPECT_EQ(node->IsList, c.list) << QString::fromUtf16(c.path).toStdString();
        }
    }
}

TEST(LocaleDataTest, KeepsWeightsOfWeightedLists) {
    const DataNode* pattern = LocaleData::Get(u"en"_qs)->Find(u"person.last_name_pattern.generic");
    ASSERT_NE(pattern, nullptr);
    ASSERT_EQ(pattern->Items.size(), 2);
    // Stops the test on a wrong size, because the next check indexes both weights.
    ASSERT_EQ(pattern->Weights.size(), 2u);
    EXPECT_EQ(pattern->Weights[0] + pattern->Weights[1], 100);
    const DataNode* plain = LocaleData::Get(u"en"_qs)->Find(u"lorem.word");
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->Weights.empty());
}

}  // namespace
}  // namespace Tarvelin::FakeData
