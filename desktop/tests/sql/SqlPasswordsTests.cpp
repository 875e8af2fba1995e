/*
 * Passwords for SQL logins are kept in memory and, on request, in a secret store, and these tests
 * pin how the two work together. Set, Get and Forget all reach an entry through the same
 * normalised key of server and user name. Get answers from memory first and turns to the store
 * only when memory has nothing, then keeps what it found. The fake store is shared between the
 * test and the object under test, so a test can read its values, count its calls and make it fail.
 * A second SqlPasswords over the same store plays the part of a restarted program.
 */
#include "sql/SqlPasswords.h"

#include "FakeSecretStore.h"
#include "base/Error.h"
#include "core/Identity/SecureStoreUnavailableException.h"
#include "sql/SqlPasswordRequiredException.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using Tarvelin::Sql::SqlPasswordRequiredException;
using Tarvelin::Sql::SqlPasswords;
using Tarvelin::Sql::Testing::FakeSecretStore;

// GoogleTest builds a new fixture for each test, so no password, call count or failure switch
// carries over from one test to the next.
class SqlPasswordsTest : public testing::Test {
protected:
    // Must stay declared before passwords: members are initialised in declaration order, and
    // passwords is built from this pointer.
    std::shared_ptr<FakeSecretStore> store = std::make_shared<FakeSecretStore>();
    SqlPasswords passwords{store};
};

TEST(SqlPasswordsKey, TrimsAndLowerCases) {
    struct Case {
        QString server, user, key;
    };
    // The protocol and port stay in the key, so "tcp:db.example.com,1433" and the bare host are
    // separate entries. Trimming and lower-casing work beyond ASCII: the no-break space U+00A0 is
    // removed and U+00C9 becomes U+00E9.
    const Case cases[] = {
        {QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("sql-login|db01|sa")},
        {QStringLiteral("  DB01\\SQLEXPRESS \t"), QStringLiteral(" App_User "), QStringLiteral("sql-login|db01\\sqlexpress|app_user")},
        {QStringLiteral("Tcp:Db.Example.COM,1433"), QString::fromUtf16(u"\u00C9MILE\u00A0"),
         QString::fromUtf16(u"sql-login|tcp:db.example.com,1433|\u00E9mile")},
    };
    for (const Case& c : cases) EXPECT_EQ(SqlPasswords::Key(c.server, c.user), c.key);
}

TEST(SqlPasswordsKey, BlankNamesAreArgumentErrors) {
    struct Case {
        QString server, user;
        const char* parameter;
    };
    // The server is checked before the user name: the third case has both blank and the error
    // names Server. Null, empty and white space, including the em space U+2003, count as blank
    // alike.
    const Case cases[] = {
        {QString(), QStringLiteral("sa"), "(Parameter 'Server')"},
        {QStringLiteral(""), QStringLiteral("sa"), "(Parameter 'Server')"},
        {QStringLiteral(" \t"), QString(), "(Parameter 'Server')"},
        {QStringLiteral("db01"), QStringLiteral(""), "(Parameter 'UserName')"},
        {QStringLiteral("db01"), QString(), "(Parameter 'UserName')"},
        {QStringLiteral("db01"), QString::fromUtf16(u"\u2003"), "(Parameter 'UserName')"},
    };
    for (const Case& c : cases) {
        try {
            SqlPasswords::Key(c.server, c.user);
            // Reached only if Key accepted a blank name. ADD_FAILURE records that and lets the
            // loop go on to the remaining cases.
            ADD_FAILURE() << c.parameter;
        } catch (const Tarvelin::ArgumentError& e) {
            EXPECT_TRUE(e.Message().endsWith(QString::fromLatin1(c.parameter))) << e.Message().toStdString();
        }
    }
}

TEST_F(SqlPasswordsTest, RememberedPasswordFoundByAnySpellingAndAfterRestart) {
    passwords.Set(QStringLiteral("  DB01  "), QStringLiteral("SA"), QStringLiteral("Secret1"), true);
    EXPECT_EQ(store->values.value(QStringLiteral("sql-login|db01|sa")), QStringLiteral("Secret1"));
    // Taken after Set and compared as a difference, so the test does not depend on whether Set
    // reads the store itself.
    const int getsBefore = store->gets;
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("Secret1"));
    EXPECT_EQ(store->gets, getsBefore);  // from memory

    // Same store but empty memory, so the first Get has to read the store and raises the count by
    // one.
    SqlPasswords restarted(store);
    EXPECT_EQ(restarted.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("Secret1"));
    EXPECT_EQ(store->gets, getsBefore + 1);  // from the store
    // With the store emptied, the next Get can succeed only if the previous one kept the password
    // in memory.
    store->values.clear();
    EXPECT_EQ(restarted.Get(QStringLiteral("DB01"), QStringLiteral("Sa")), QStringLiteral("Secret1"));  // and kept
}

TEST_F(SqlPasswordsTest, NotRememberingForgetsStoredButKeepsInMemory) {
    passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("old"), true);
    // Set without remembering must also delete the stored copy. If "old" were left there, the next
    // start of the program would bring back a password the user has replaced.
    passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("new"), false);
    EXPECT_FALSE(store->values.contains(QStringLiteral("sql-login|db01|sa")));
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("new"));
    // A fresh instance has no memory of "new" and finds nothing in the store.
    EXPECT_EQ(SqlPasswords(store).Get(QStringLiteral("db01"), QStringLiteral("sa")), std::nullopt);
}

// Without remembering, failing to clear the store is no error for the caller, since the password
// can still be used from memory. Remembering on an unusable store does throw, as a later test
// shows.
TEST_F(SqlPasswordsTest, NotRememberingOnUnusableStoreIsQuiet) {
    store->unusable = true;
    EXPECT_NO_THROW(passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("p"), false));
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("p"));
}

// A store that cannot be reached gives "no password" for this call alone. If that answer were
// cached, the value would stay hidden after the store came back, as when a keyring is unlocked
// later.
TEST_F(SqlPasswordsTest, UnknownOnUnusableStoreIsNotCached) {
    store->unusable = true;
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), std::nullopt);
    store->unusable = false;
    store->values.insert(QStringLiteral("sql-login|db01|sa"), QStringLiteral("later"));
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("later"));
}

TEST_F(SqlPasswordsTest, ForgetRemovesFromMemoryAndStore) {
    passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("p"), true);
    EXPECT_TRUE(passwords.Forget(QStringLiteral(" DB01"), QStringLiteral("SA ")));
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), std::nullopt);
    // The result is false when there was nothing to forget, so a second call for the same login
    // differs from the first.
    EXPECT_FALSE(passwords.Forget(QStringLiteral("db01"), QStringLiteral("sa")));
}

TEST_F(SqlPasswordsTest, ForgetWithFailedRemovalFindsStoredAgain) {
    passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("p"), true);
    store->failRemove = true;
    // False also stands for a removal that failed. The stored copy is still there, so the login is
    // found again by the next Get.
    EXPECT_FALSE(passwords.Forget(QStringLiteral("db01"), QStringLiteral("sa")));
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("p"));
    // Emptying the store shows that the Get above put the password back into memory.
    store->values.clear();
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("p"));  // cached again
}

TEST_F(SqlPasswordsTest, EmptyPasswordFailsBeforeAnythingIsKept) {
    // A null QString and an empty one are both refused.
    for (const QString& empty : {QString(), QStringLiteral("")}) {
        try {
            passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), empty, true);
            ADD_FAILURE() << "no error";
        } catch (const Tarvelin::ArgumentError& e) {
            EXPECT_TRUE(e.Message().endsWith(QStringLiteral("(Parameter 'Password')")));
        }
    }
    // Checked before the names, too.
    EXPECT_THROW(passwords.Set(QString(), QString(), QString(), true), Tarvelin::ArgumentError);
    // Asserted before the Get below, which may itself read the store. A sum of zero shows that the
    // refused calls stopped before reaching it.
    EXPECT_EQ(store->sets + store->removes + store->gets, 0);
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), std::nullopt);

    // Passwords are not trimmed, unlike server and user names: a single blank is a valid password
    // and is stored as it is.
    passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral(" "), true);
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral(" "));
    EXPECT_EQ(store->values.value(QStringLiteral("sql-login|db01|sa")), QStringLiteral(" "));
}

TEST_F(SqlPasswordsTest, UnusableStoreWhileRememberingKeepsPasswordInMemory) {
    store->unusable = true;
    try {
        passwords.Set(QStringLiteral("db01"), QStringLiteral("sa"), QStringLiteral("p@ss"), true);
        // FAIL leaves the test at once, so the check after the catch block runs only when Set has
        // thrown.
        FAIL() << "no error";
    } catch (const Tarvelin::InvalidOperationError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Tarvelin keeps the password until it closes, but cannot remember it: the system's "
                                 "secure store cannot be reached. On Linux, install and unlock a keyring such as "
                                 "gnome-keyring."));
        // The cause is held as an exception_ptr, whose type can be seen only by throwing it again.
        EXPECT_THROW(std::rethrow_exception(e.Inner()), Tarvelin::Core::Identity::SecureStoreUnavailableException);
    }
    // Although Set threw, the password is usable: memory is filled even when storing fails, so the
    // user can still connect in this session.
    EXPECT_EQ(passwords.Get(QStringLiteral("db01"), QStringLiteral("sa")), QStringLiteral("p@ss"));
}

TEST_F(SqlPasswordsTest, ThreadsSetAndGetTogether) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The threads share one SqlPasswords but use separate user names such as u3-17, so each
        // can expect to read back exactly what it wrote while the others change the same
        // containers.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 100; ++i) {
                const QString user = QStringLiteral("u%1-%2").arg(t).arg(i);
                passwords.Set(QStringLiteral("db01"), user, user + QStringLiteral("-pw"), i % 2 == 0);
                EXPECT_EQ(passwords.Get(QStringLiteral("DB01"), user), user + QStringLiteral("-pw"));
            }
        });
    }
    // Joining comes before the store is read without a lock, and a std::thread destroyed while
    // still joinable would end the process.
    for (auto& th : threads) th.join();
    // Even values of i are remembered, 50 of each thread's 100, which makes 400 entries. A lost
    // write would lower the count.
    EXPECT_EQ(store->values.size(), 8 * 50);
}

TEST(SqlPasswordRequiredException, MessagesNameUserThenServer) {
    // The constructor takes the server first and the user second, while the message names them the
    // other way round; swapped arguments would show in the text.
    const SqlPasswordRequiredException missing(QStringLiteral("db01"), QStringLiteral("sa"), false);
    EXPECT_EQ(missing.Message(), QStringLiteral("Enter the password for sa on db01."));
    EXPECT_FALSE(missing.Refused());
    const auto inner = std::make_exception_ptr(Tarvelin::Error(QStringLiteral("Login failed for user 'sa'.")));
    const SqlPasswordRequiredException refused(QStringLiteral("db01"), QStringLiteral("sa"), true, inner);
    EXPECT_EQ(refused.Message(), QStringLiteral("SQL Server refused the password for sa on db01. Enter it again."));
    EXPECT_TRUE(refused.Refused());
    EXPECT_EQ(refused.Server(), QStringLiteral("db01"));
    EXPECT_EQ(refused.UserName(), QStringLiteral("sa"));
    // Two exception_ptr values are equal when they refer to the same exception object, so the
    // cause is passed on, not rebuilt.
    EXPECT_EQ(refused.Inner(), inner);
}

}  // namespace

namespace {

// Comparing addresses shows that both calls give one object, which callers need in order to see
// the passwords others have set.
TEST(SqlPasswordsShared, OneInstancePerProcess) {
    // Making it touches no storage: the store is reached only by the first Get, Set or Forget.
    EXPECT_EQ(&SqlPasswords::Shared(), &SqlPasswords::Shared());
}

}  // namespace
