/*
 * Checks where the application's data folder is placed and how the support mail link is built. The
 * path tests change environment variables through a scope object that puts them back, so one
 * test's values do not reach the next. The link tests take the link without a subject as their
 * base and compare the others with it.
 */
#include "core/TarvelinLinks.h"
#include "core/TarvelinPaths.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>

namespace {

using Tarvelin::Core::TarvelinLinks;
using Tarvelin::Core::TarvelinPaths;

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied at once, because the pointer from getenv may no longer hold after setenv or
        // unsetenv.
        if (const char* old = std::getenv(name)) old_ = QByteArray(old);
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        // Null means the variable was not set. One that was set to an empty text gives an empty
        // but not null array and is set to empty again.
        if (old_.isNull()) ::unsetenv(name_);
        else ::setenv(name_, old_.constData(), 1);
    }

private:
    // Kept as a pointer and used again in the destructor, so the text has to outlive the object;
    // the tests pass literals.
    const char* name_;
    QByteArray old_;
};

TEST(TarvelinPaths, FollowsXdgDataHome) {
    ScopedEnv data("XDG_DATA_HOME", "/tmp/some-data-home");
    EXPECT_EQ(TarvelinPaths::AppDataFolder(), QStringLiteral("/tmp/some-data-home/Tarvelin"));
}

TEST(TarvelinPaths, FallsBackToLocalShare) {
    // A null value removes the variable, which leads to the path under HOME.
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/tmp/some-home");
    EXPECT_EQ(TarvelinPaths::AppDataFolder(), QStringLiteral("/tmp/some-home/.local/share/Tarvelin"));
}

TEST(TarvelinPaths, DoesNotCreateFolder) {
    ScopedEnv data("XDG_DATA_HOME", "/tmp/tarvelin-paths-test-none");
    // Asking for the path must not create it, so this relies on the folder not being there
    // beforehand.
    EXPECT_FALSE(QDir(TarvelinPaths::AppDataFolder()).exists());
}

TEST(TarvelinLinks, BlankSubjectGivesBareLink) {
    const QString bare = TarvelinLinks::SupportMail();
    EXPECT_TRUE(bare.startsWith(QStringLiteral("mailto:")));
    EXPECT_TRUE(bare.contains(u'@'));
    EXPECT_FALSE(bare.contains(u'?'));
    // A null, an empty, a space-and-tab and a no-break-space subject all count as blank.
    for (const QString& blank : {QString(), QStringLiteral(""), QStringLiteral(" \t "), QString::fromUtf16(u"\u00A0")}) {
        EXPECT_EQ(TarvelinLinks::SupportMail(blank), bare);
    }
}

TEST(TarvelinLinks, SubjectIsTrimmedAndEncoded) {
    const QString bare = TarvelinLinks::SupportMail();
    struct Case {
        QString subject;
        QString encoded;
    };
    // Bytes of the UTF-8 form are escaped one by one, so the euro sign U+20AC becomes %E2%82%AC. A
    // space becomes %20, not a plus, and letters, digits and -._~ stay as they are.
    const Case cases[] = {
        {QStringLiteral("  Tarvelin SQL Obscuron 1.2.3  "), QStringLiteral("Tarvelin%20SQL%20Obscuron%201.2.3")},
        {QStringLiteral("a+b&c=d?e/f"), QStringLiteral("a%2Bb%26c%3Dd%3Fe%2Ff")},
        {QStringLiteral("keep-._~AZaz09"), QStringLiteral("keep-._~AZaz09")},
        {QString::fromUtf16(u"Caf\u00E9 \u20AC"), QStringLiteral("Caf%C3%A9%20%E2%82%AC")},
        {QStringLiteral("line\nbreak"), QStringLiteral("line%0Abreak")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TarvelinLinks::SupportMail(c.subject), bare + QStringLiteral("?subject=") + c.encoded)
            << c.subject.toStdString();
    }
}

}  // namespace
