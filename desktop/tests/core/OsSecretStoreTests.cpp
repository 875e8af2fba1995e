#include "core/Identity/OsSecretStore.h"

#include "base/Error.h"
#include "core/Identity/SecureStoreUnavailableException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <thread>
#include <vector>

namespace {

using namespace Tarvelin::Core::Identity;

// What a protected blob holds between store objects (a stand-in for the keyring item), and the
// faults it can be told to show.
struct Backing {
    std::mutex guard;
    std::optional<QByteArray> blob;
    bool failRead = false;
    bool failWrite = false;
    bool failClear = false;
    bool throwUnavailableOnWrite = false;
    bool outOfMemoryOnRead = false;
    int writes = 0;
    int clears = 0;
};

class MemoryStorage : public IProtectedStorage {
public:
    explicit MemoryStorage(std::shared_ptr<Backing> backing) : b_(std::move(backing)) {}
    QByteArray Read() override {
        std::lock_guard g(b_->guard);
        if (b_->outOfMemoryOnRead) throw std::bad_alloc();
        if (b_->failRead) throw Tarvelin::IoError(QStringLiteral("The keyring is locked."));
        return b_->blob.value_or(QByteArray());
    }
    void Write(const QByteArray& blob) override {
        std::lock_guard g(b_->guard);
        if (b_->throwUnavailableOnWrite) throw SecureStoreUnavailableException(nullptr);
        if (b_->failWrite) throw Tarvelin::IoError(QStringLiteral("The keyring refused the write."));
        ++b_->writes;
        b_->blob = blob;
    }
    void Clear() override {
        std::lock_guard g(b_->guard);
        if (b_->failClear) throw Tarvelin::IoError(QStringLiteral("The keyring refused the clear."));
        ++b_->clears;
        b_->blob.reset();
    }

private:
    std::shared_ptr<Backing> b_;
};

class OsSecretStoreTest : public testing::Test {
protected:
    std::unique_ptr<OsSecretStore> MakeStore(std::shared_ptr<std::mutex> lock = nullptr) {
        return std::make_unique<OsSecretStore>([b = backing] { return std::make_unique<MemoryStorage>(b); },
                                               std::move(lock));
    }
    QByteArray Blob() const { return backing->blob.value_or(QByteArray("<none>")); }

    std::shared_ptr<Backing> backing = std::make_shared<Backing>();
};

TEST_F(OsSecretStoreTest, FreshStoreHasNothingAndFirstSetWrites) {
    auto store = MakeStore();
    EXPECT_EQ(store->Get(QStringLiteral("k")), std::nullopt);
    EXPECT_FALSE(store->Remove(QStringLiteral("k")));
    EXPECT_EQ(backing->writes + backing->clears, 0);
    store->Set(QStringLiteral("k"), QStringLiteral("v"));
    EXPECT_EQ(Blob(), QByteArray(R"({"k":"v"})"));
    EXPECT_EQ(store->Get(QStringLiteral("k")), QStringLiteral("v"));
}

TEST_F(OsSecretStoreTest, RemovingLastKeyClearsInsteadOfWritingEmptyObject) {
    auto store = MakeStore();
    store->Set(QStringLiteral("a"), QStringLiteral("1"));
    store->Set(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_TRUE(store->Remove(QStringLiteral("a")));
    EXPECT_EQ(Blob(), QByteArray(R"({"b":"2"})"));
    EXPECT_TRUE(store->Remove(QStringLiteral("b")));
    EXPECT_FALSE(backing->blob.has_value());
    EXPECT_EQ(backing->clears, 1);
    EXPECT_FALSE(store->Remove(QStringLiteral("b")));
}

TEST_F(OsSecretStoreTest, KeysKeepTheirPlace) {
    auto store = MakeStore();
    for (const char* k : {"a", "b", "c"}) store->Set(QString::fromLatin1(k), QStringLiteral("1"));
    store->Set(QStringLiteral("a"), QStringLiteral("2"));
    EXPECT_EQ(Blob(), QByteArray(R"({"a":"2","b":"1","c":"1"})"));
    store->Remove(QStringLiteral("b"));
    store->Set(QStringLiteral("b"), QStringLiteral("3"));
    EXPECT_EQ(Blob(), QByteArray(R"({"a":"2","c":"1","b":"3"})"));
}

TEST_F(OsSecretStoreTest, KeysAreCaseSensitive) {
    auto store = MakeStore();
    store->Set(QStringLiteral("Key"), QStringLiteral("upper"));
    store->Set(QStringLiteral("key"), QStringLiteral("lower"));
    EXPECT_EQ(store->Get(QStringLiteral("Key")), QStringLiteral("upper"));
    EXPECT_EQ(store->Get(QStringLiteral("key")), QStringLiteral("lower"));
    EXPECT_EQ(store->Get(QStringLiteral("KEY")), std::nullopt);
}

TEST_F(OsSecretStoreTest, EscapesLikeTheDefaultJsonWriter) {
    auto store = MakeStore();
    const QString value = QString::fromUtf16(u"P\u00E4ss <&'+\"\\>`\n\t\u0001\U0001F600~");
    store->Set(QStringLiteral("sql-login|db01|sa"), value);
    EXPECT_EQ(Blob(), QByteArray(R"({"sql-login|db01|sa":"P\u00E4ss \u003C\u0026\u0027\u002B\u0022\\\u003E\u0060\n\t\u0001\uD83D\uDE00~"})"));
    EXPECT_EQ(store->Get(QStringLiteral("sql-login|db01|sa")), value);
    EXPECT_EQ(MakeStore()->Get(QStringLiteral("sql-login|db01|sa")), value);
}

TEST_F(OsSecretStoreTest, ReadsAnyObjectOfStringsAndNulls) {
    backing->blob = QByteArray("  {\n \"a\" : \"\\u0041\\n\",\t\"b\": null, \"c\":\"x\", \"a\":\"last\" }  ");
    auto store = MakeStore();
    EXPECT_EQ(store->Get(QStringLiteral("a")), QStringLiteral("last"));
    EXPECT_EQ(store->Get(QStringLiteral("b")), std::nullopt);
    store->Set(QStringLiteral("d"), QStringLiteral("y"));
    EXPECT_EQ(Blob(), QByteArray(R"({"a":"last","b":null,"c":"x","d":"y"})"));
}

TEST_F(OsSecretStoreTest, LiteralNullIsEmpty) {
    backing->blob = QByteArray("null");
    auto store = MakeStore();
    EXPECT_EQ(store->Get(QStringLiteral("a")), std::nullopt);
    store->Set(QStringLiteral("a"), QStringLiteral("1"));
    EXPECT_EQ(Blob(), QByteArray(R"({"a":"1"})"));
}

// Blobs the store cannot read: reads give none, removals false, writes fail and the blob stays.
class UnreadableBlob : public OsSecretStoreTest, public testing::WithParamInterface<const char*> {};

TEST_P(UnreadableBlob, IsNeverOverwritten) {
    const QByteArray damaged(GetParam());
    backing->blob = damaged;
    auto store = MakeStore();
    EXPECT_EQ(store->Get(QStringLiteral("a")), std::nullopt);
    EXPECT_FALSE(store->Remove(QStringLiteral("a")));
    try {
        store->Set(QStringLiteral("a"), QStringLiteral("1"));
        FAIL() << "Set did not fail";
    } catch (const SecureStoreUnavailableException& e) {
        EXPECT_EQ(e.Message(), SecureStoreUnavailableException::FixedMessage());
        ASSERT_TRUE(e.Inner());
        EXPECT_THROW(std::rethrow_exception(e.Inner()), Tarvelin::FormatError);
    }
    EXPECT_EQ(backing->blob, damaged);
    EXPECT_EQ(backing->writes + backing->clears, 0);
}

INSTANTIATE_TEST_SUITE_P(Blobs, UnreadableBlob,
                         testing::Values(R"({"a":"1")", "not json", R"({"a":1})", R"({"a":{"b":"c"}})", R"(["a"])",
                                         R"("text")", R"({"a":"1",})", "{\"a\":\"\xff\"}"));

TEST_F(OsSecretStoreTest, UnreachableStorage) {
    backing->blob = QByteArray(R"({"a":"1"})");
    backing->failRead = true;
    auto store = MakeStore();
    EXPECT_EQ(store->Get(QStringLiteral("a")), std::nullopt);
    EXPECT_FALSE(store->Remove(QStringLiteral("a")));
    EXPECT_THROW(store->Set(QStringLiteral("a"), QStringLiteral("2")), SecureStoreUnavailableException);
    backing->failRead = false;
    EXPECT_EQ(store->Get(QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(OsSecretStoreTest, FailedWriteRaisesUnavailable) {
    auto store = MakeStore();
    store->Set(QStringLiteral("a"), QStringLiteral("1"));
    backing->failWrite = true;
    try {
        store->Set(QStringLiteral("b"), QStringLiteral("2"));
        FAIL() << "Set did not fail";
    } catch (const SecureStoreUnavailableException& e) {
        EXPECT_THROW(std::rethrow_exception(e.Inner()), Tarvelin::IoError);
    }
    backing->failWrite = false;
    EXPECT_EQ(store->Get(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(store->Get(QStringLiteral("a")), QStringLiteral("1"));
}

TEST_F(OsSecretStoreTest, UnavailableFromStorageIsNotWrappedTwice) {
    backing->throwUnavailableOnWrite = true;
    auto store = MakeStore();
    try {
        store->Set(QStringLiteral("a"), QStringLiteral("1"));
        FAIL() << "Set did not fail";
    } catch (const SecureStoreUnavailableException& e) {
        EXPECT_FALSE(e.Inner());  // the storage's own exception, not a new one around it
    }
}

TEST_F(OsSecretStoreTest, FailedRemovalKeepsSecret) {
    auto store = MakeStore();
    store->Set(QStringLiteral("a"), QStringLiteral("1"));
    store->Set(QStringLiteral("b"), QStringLiteral("2"));
    backing->failWrite = true;
    EXPECT_FALSE(store->Remove(QStringLiteral("a")));
    backing->failWrite = false;
    backing->failClear = true;
    EXPECT_TRUE(store->Remove(QStringLiteral("a")));
    EXPECT_FALSE(store->Remove(QStringLiteral("b")));
    EXPECT_EQ(store->Get(QStringLiteral("b")), QStringLiteral("2"));
}

TEST_F(OsSecretStoreTest, TryRemoveTellsRemovedAbsentAndFailedApart) {
    auto store = MakeStore();
    store->Set(QStringLiteral("a"), QStringLiteral("1"));
    store->Set(QStringLiteral("b"), QStringLiteral("2"));
    EXPECT_EQ(store->TryRemove(QStringLiteral("a")), SecretRemoval::Removed);
    EXPECT_EQ(store->TryRemove(QStringLiteral("a")), SecretRemoval::Absent);
    backing->failClear = true;  // the last key gone clears the store
    EXPECT_EQ(store->TryRemove(QStringLiteral("b")), SecretRemoval::Failed);
    backing->failClear = false;
    backing->failRead = true;
    EXPECT_EQ(store->TryRemove(QStringLiteral("b")), SecretRemoval::Failed);
    backing->failRead = false;
    EXPECT_EQ(store->Get(QStringLiteral("b")), QStringLiteral("2"));
}

TEST_F(OsSecretStoreTest, OutOfMemoryPassesThrough) {
    backing->outOfMemoryOnRead = true;
    auto store = MakeStore();
    EXPECT_THROW(store->Get(QStringLiteral("a")), std::bad_alloc);
    EXPECT_THROW(store->Remove(QStringLiteral("a")), std::bad_alloc);
    EXPECT_THROW(store->Set(QStringLiteral("a"), QStringLiteral("1")), std::bad_alloc);
}

TEST(OsSecretStore, StorageMadeOnceAndItsFailureRemembered) {
    int made = 0;
    OsSecretStore store([&made]() -> std::unique_ptr<IProtectedStorage> {
        ++made;
        throw Tarvelin::IoError(QStringLiteral("No Secret Service is running."));
    });
    EXPECT_EQ(made, 0);  // the constructor touches nothing
    EXPECT_EQ(store.Get(QStringLiteral("a")), std::nullopt);
    EXPECT_FALSE(store.Remove(QStringLiteral("a")));
    EXPECT_THROW(store.Set(QStringLiteral("a"), QStringLiteral("1")), SecureStoreUnavailableException);
    EXPECT_EQ(made, 1);
}

TEST_F(OsSecretStoreTest, ThreadsOnOneStoreLoseNoKey) {
    auto store = MakeStore();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 50; ++i) store->Set(QStringLiteral("t%1-%2").arg(t).arg(i), QStringLiteral("v"));
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(store->Get(QStringLiteral("t%1-%2").arg(t).arg(i)));
}

TEST_F(OsSecretStoreTest, StoresSharingALockLoseNoKey) {
    const auto lock = std::make_shared<std::mutex>();
    auto passwords = MakeStore(lock);
    auto assistant = MakeStore(lock);
    std::thread a([&] {
        for (int i = 0; i < 100; ++i) passwords->Set(QStringLiteral("sql-login|s|u%1").arg(i), QStringLiteral("p"));
    });
    std::thread b([&] {
        for (int i = 0; i < 100; ++i) assistant->Set(QStringLiteral("assistant-key:p%1").arg(i), QStringLiteral("k"));
    });
    a.join();
    b.join();
    for (int i = 0; i < 100; ++i) {
        EXPECT_TRUE(assistant->Get(QStringLiteral("sql-login|s|u%1").arg(i)));
        EXPECT_TRUE(passwords->Get(QStringLiteral("assistant-key:p%1").arg(i)));
    }
}

TEST(SecureStoreUnavailableException, FixedMessageAndInner) {
    const auto inner = std::make_exception_ptr(Tarvelin::IoError(QStringLiteral("x")));
    const SecureStoreUnavailableException e(inner);
    EXPECT_EQ(e.Message(),
              QStringLiteral("Tarvelin keeps your sign-in in the system's secure store, and it cannot be reached. On "
                             "Linux, install and unlock a keyring such as gnome-keyring (libsecret), or use your az "
                             "login instead: add --cli, or turn on Tarvelin: Use Azure CLI in VS Code."));
    EXPECT_EQ(e.Inner(), inner);
}

TEST(OsSecretStore, DefaultSettings) {
    const ProtectedStorageSettings s = OsSecretStore::DefaultSettings(std::nullopt);
    EXPECT_EQ(s.FileName, QStringLiteral("secrets.bin"));
    EXPECT_TRUE(s.KeyringSchema.endsWith(QStringLiteral(".secrets")));
    EXPECT_EQ(s.KeyringCollection, QStringLiteral("default"));
    EXPECT_EQ(s.KeyringLabel, QStringLiteral("Tarvelin saved secrets"));
    EXPECT_EQ(s.FirstAttributeName + u'=' + s.FirstAttributeValue, QStringLiteral("Product=Tarvelin"));
    EXPECT_EQ(s.SecondAttributeName + u'=' + s.SecondAttributeValue, QStringLiteral("Kind=Saved secrets"));
    EXPECT_EQ(s.LockRetryDelayMs, 100);
    EXPECT_EQ(s.LockRetryAttempts, 600);
    EXPECT_EQ(OsSecretStore::DefaultSettings(QStringLiteral("/x")).Folder, QStringLiteral("/x"));
}

}  // namespace
