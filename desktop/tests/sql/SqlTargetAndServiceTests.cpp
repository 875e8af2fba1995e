/*
 * A SqlTarget says where and how to connect, and these tests follow it through SqlService into a
 * connection string, a description and a login credential. The connection string carries neither
 * user name nor password; those travel apart in the credential, which takes its password from
 * SqlPasswords. Names are trimmed when a connection is prepared, while the target itself compares
 * and prints them as typed. The last tests cover SqlErrors, which searches a whole chain of
 * exceptions for a certificate problem.
 */
#include "sql/SqlErrors.h"
#include "sql/SqlPasswordRequiredException.h"
#include "sql/SqlService.h"
#include "sql/SqlTarget.h"

#include "FakeSecretStore.h"
#include "base/Error.h"
#include "tds/TdsErrors.h"

#include <gtest/gtest.h>

#include <QSet>

#include <stdexcept>
#include <unordered_set>

namespace {

using namespace Tarvelin::Sql;

// The defaults are a SQL login without trust or user name, so a test spells out only the fields it
// cares about.
SqlTarget Target(QString server, QString database, SqlSignIn signIn = SqlSignIn::SqlLogin, bool trust = false,
                 std::optional<QString> user = std::nullopt) {
    return SqlTarget{std::move(server), std::move(database), signIn, trust, std::move(user)};
}

TEST(SqlTarget, EqualityIsExact) {
    const SqlTarget a = Target(QStringLiteral("db01"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, true, QStringLiteral("sa"));
    EXPECT_EQ(a, Target(QStringLiteral("db01"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, true, QStringLiteral("sa")));
    // The copy is reset from a before each change, so one field differs at a time and an equality
    // that skipped that field would fail here. Case and blanks count, unlike in the keys of
    // SqlPasswords, where "SA" and "sa" are one login.
    SqlTarget other = a;
    other.Database = QStringLiteral("sales");
    EXPECT_NE(a, other);
    other = a;
    other.Server = QStringLiteral("db01 ");
    EXPECT_NE(a, other);
    other = a;
    other.UserName = QStringLiteral("SA");
    EXPECT_NE(a, other);
    other = a;
    other.TrustServerCertificate = false;
    EXPECT_NE(a, other);
    other = a;
    other.SignIn = SqlSignIn::Windows;
    EXPECT_NE(a, other);
    // No user name and an empty user name are different targets, although both print as nothing in
    // the text form.
    EXPECT_NE(Target(QStringLiteral("s"), QStringLiteral("d"), SqlSignIn::Entra, false, std::nullopt),
              Target(QStringLiteral("s"), QStringLiteral("d"), SqlSignIn::Entra, false, QStringLiteral("")));
}

// Hashed containers need equal targets to have equal hashes. Both qHash and std::hash are defined,
// for Qt and standard containers, so a new field that takes part in equality must be considered in
// both.
TEST(SqlTarget, HashAgreesWithEquality) {
    const SqlTarget a = Target(QStringLiteral("db01"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, true, QStringLiteral("sa"));
    SqlTarget copy = a;
    EXPECT_EQ(qHash(a), qHash(copy));
    EXPECT_EQ(std::hash<SqlTarget>()(a), std::hash<SqlTarget>()(copy));
    // The copy merges with a, while the target with "sales" remains separate, which leaves two.
    // Its trust flag and user differ from a as well.
    std::unordered_set<SqlTarget> set{a, copy, Target(QStringLiteral("db01"), QStringLiteral("sales"))};
    EXPECT_EQ(set.size(), 2u);
    QSet<SqlTarget> qset{a, copy};
    EXPECT_EQ(qset.size(), 1);
}

TEST(SqlTarget, TextForm) {
    EXPECT_EQ(Target(QStringLiteral("db01"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, true, QStringLiteral("sa")).ToString(),
              QStringLiteral("SqlTarget { Server = db01, Database = Sales, SignIn = SqlLogin, TrustServerCertificate = "
                             "True, UserName = sa }"));
    // Blanks around the server are printed unchanged, and a missing user name leaves nothing
    // between the equals sign and the closing brace.
    EXPECT_EQ(Target(QStringLiteral(" db01 "), QStringLiteral("Sales"), SqlSignIn::Entra).ToString(),
              QStringLiteral("SqlTarget { Server =  db01 , Database = Sales, SignIn = Entra, TrustServerCertificate = "
                             "False, UserName =  }"));
    EXPECT_EQ(ToString(SqlSignIn::Windows), QStringLiteral("Windows"));
    // The numbers are fixed by these checks, so reordering the enumerators or putting a new one
    // between them fails here.
    EXPECT_EQ(static_cast<int>(SqlSignIn::Entra), 0);
    EXPECT_EQ(static_cast<int>(SqlSignIn::Windows), 1);
    EXPECT_EQ(static_cast<int>(SqlSignIn::SqlLogin), 2);
}

// For one way of signing in, holds the expected Integrated Security setting and the words Describe
// should use.
struct SignInCase {
    SqlSignIn signIn;
    bool integrated;
    const char* words;
};

TEST(SqlServiceConnectionString, SettingsPerSignIn) {
    const SignInCase cases[] = {
        {SqlSignIn::Entra, false, "Entra"},
        {SqlSignIn::Windows, true, "Windows sign-in"},
        {SqlSignIn::SqlLogin, false, "a SQL login"},
    };
    for (const SignInCase& c : cases) {
        // The user name is set for all three sign-ins on purpose, so that a leak into the
        // connection string would show whichever is used. The blanks and the tab test trimming.
        const SqlTarget target =
            Target(QStringLiteral("  db01  "), QStringLiteral("\tSales "), c.signIn, false, QStringLiteral("planted-user"));
        const SqlConnectionString s = SqlService::BuildConnectionString(target);
        EXPECT_EQ(s.DataSource, QStringLiteral("db01"));
        EXPECT_EQ(s.InitialCatalog, QStringLiteral("Sales"));
        EXPECT_TRUE(s.Encrypt);
        EXPECT_FALSE(s.TrustServerCertificate);
        EXPECT_EQ(s.IntegratedSecurity, c.integrated);
        EXPECT_EQ(s.ApplicationName, QStringLiteral("Tarvelin"));
        EXPECT_EQ(s.ConnectTimeout, 60);
        const QString text = s.ToString();
        // Compares the full text, so the order of the settings and the spelling of their names are
        // pinned as well as their values.
        EXPECT_EQ(text, QStringLiteral("Data Source=db01;Initial Catalog=Sales;Encrypt=True;Trust Server Certificate=False;"
                                       "Integrated Security=") +
                            (c.integrated ? QStringLiteral("True") : QStringLiteral("False")) +
                            QStringLiteral(";Application Name=Tarvelin;Connect Timeout=60"));
        EXPECT_FALSE(text.contains(QStringLiteral("planted-user")));
        // Looks for the setting names in any case, which would catch an empty user or password
        // setting that the search for the value would miss.
        EXPECT_FALSE(text.contains(QStringLiteral("User"), Qt::CaseInsensitive));
        EXPECT_FALSE(text.contains(QStringLiteral("Password"), Qt::CaseInsensitive));
        // Describe does not trim: the tab and the blanks of the target reappear, while
        // BuildConnectionString removed them from the same values.
        EXPECT_EQ(SqlService::Describe(target), QStringLiteral("\tSales  on   db01   with ") + QString::fromLatin1(c.words));
    }
}

TEST(SqlServiceConnectionString, TrustAndDescription) {
    const SqlTarget target = Target(QStringLiteral("db01"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, true, QStringLiteral("sa"));
    EXPECT_TRUE(SqlService::BuildConnectionString(target).TrustServerCertificate);
    // The semicolons on both sides make sure that the whole setting matches.
    EXPECT_TRUE(SqlService::BuildConnectionString(target).ToString().contains(QStringLiteral(";Trust Server Certificate=True;")));
    EXPECT_EQ(SqlService::Describe(target), QStringLiteral("Sales on db01 with a SQL login, trusting its certificate"));
    // The number 7 is no named sign-in. Describe falls back to the Entra wording instead of
    // failing, and a target without trust gets no remark about the certificate.
    EXPECT_EQ(SqlService::Describe(Target(QStringLiteral("s"), QStringLiteral("d"), static_cast<SqlSignIn>(7))),
              QStringLiteral("d on s with Entra"));
}

// Server and database come from the user: a separator or quote in them must not add a setting.
TEST(SqlServiceConnectionString, ValuesCannotAddSettings) {
    struct Case {
        QString database;
        QString expected;
    };
    // A value with a semicolon, an equals sign, a double quote or a blank inside is quoted. Double
    // quotes are the usual choice; a value that contains them, but no single quote, is put in
    // single quotes. With both kinds inside, double quotes are used and the inner ones doubled, so
    // "x" becomes ""x"". A backslash or comma needs no quoting.
    const Case cases[] = {
        {QStringLiteral("Sales;Integrated Security=True"), QStringLiteral("\"Sales;Integrated Security=True\"")},
        {QStringLiteral("My \"Db\""), QStringLiteral("'My \"Db\"'")},
        {QStringLiteral("it's \"x\";y"), QStringLiteral("\"it's \"\"x\"\";y\"")},
        {QStringLiteral("a=b"), QStringLiteral("\"a=b\"")},
        {QStringLiteral("Sales Db"), QStringLiteral("\"Sales Db\"")},
        {QStringLiteral("db01\\SQLEXPRESS,1433"), QStringLiteral("db01\\SQLEXPRESS,1433")},
    };
    for (const Case& c : cases) {
        const QString text =
            SqlService::BuildConnectionString(Target(QStringLiteral("db01"), c.database)).ToString();
        EXPECT_TRUE(text.contains(QStringLiteral(";Initial Catalog=") + c.expected + QStringLiteral(";Encrypt=True;")))
            << text.toStdString();
        // Outside the quoted value the settings are the usual seven.
        QString rest = text;
        // Takes the database value out of the text, so that separators inside it are not counted
        // below.
        rest.remove(c.expected);
        // Seven settings are joined by six semicolons; a seventh would mean that the value had
        // broken out of its place.
        EXPECT_EQ(rest.count(u';'), 6) << text.toStdString();
        // The first case has this setting's name inside the database value. Once that is removed,
        // the one real setting must be left.
        EXPECT_EQ(rest.count(QStringLiteral("Integrated Security=")), 1);
    }
}

TEST(SqlServiceConnectionString, BlankServerOrDatabase) {
    struct Case {
        QString server, database;
        const char* parameter;
        bool null;
    };
    // The server is checked first: both names are blank in the first case and the error is about
    // the server. A null value and a blank one are told apart by the type of error.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("  "), "(Parameter 'Target.Server')", false},
        {QString(), QStringLiteral("Sales"), "(Parameter 'Target.Server')", true},
        {QStringLiteral("db01"), QStringLiteral(""), "(Parameter 'Target.Database')", false},
        {QStringLiteral("db01"), QString(), "(Parameter 'Target.Database')", true},
    };
    for (const Case& c : cases) {
        try {
            SqlService::BuildConnectionString(Target(c.server, c.database));
            ADD_FAILURE() << c.parameter;
        } catch (const Tarvelin::ArgumentError& e) {
            EXPECT_TRUE(e.Message().endsWith(QString::fromLatin1(c.parameter))) << e.Message().toStdString();
            // ArgumentNullError is caught by the ArgumentError handler too, so the cast finds out
            // which of them was thrown. It must be the null kind exactly when the value was a null
            // QString.
            EXPECT_EQ(dynamic_cast<const Tarvelin::ArgumentNullError*>(&e) != nullptr, c.null);
            if (!c.null) {
                EXPECT_TRUE(e.Message().startsWith(
                    QStringLiteral("The value cannot be an empty string or composed entirely of whitespace.")));
            }
        }
    }
}

class LoginCredentialTest : public testing::Test {
protected:
    // Declared before passwords, which is built from it. The test keeps its own pointer to count
    // the reads.
    std::shared_ptr<Testing::FakeSecretStore> store = std::make_shared<Testing::FakeSecretStore>();
    SqlPasswords passwords{store};
};

TEST_F(LoginCredentialTest, TrimmedUserAndRememberedPassword) {
    // Saved under "DB01" and "App" and later asked for as " db01 " and "  app  ": both lead to the
    // same key. Since the password is not remembered, it comes from memory.
    passwords.Set(QStringLiteral("DB01"), QStringLiteral("App"), QStringLiteral(" pw; with blanks "), false);
    const SqlLoginCredential credential = SqlService::CreateLoginCredential(
        Target(QStringLiteral(" db01 "), QStringLiteral("Sales"), SqlSignIn::SqlLogin, false, QStringLiteral("  app  ")),
        passwords);
    // The user name is trimmed, but the password keeps its blanks and semicolon, as changing
    // either would make the login fail.
    EXPECT_EQ(credential.UserName(), QStringLiteral("app"));
    EXPECT_EQ(credential.Password(), QStringLiteral(" pw; with blanks "));
}

// The exception carries what a prompt needs. Its names are trimmed but keep their letter case, so
// the user sees "App" and not the lower-case form used in the key. Refused is false because no
// sign-in has been tried.
TEST_F(LoginCredentialTest, NoPasswordRequiresOne) {
    try {
        SqlService::CreateLoginCredential(
            Target(QStringLiteral("  db01 "), QStringLiteral("Sales"), SqlSignIn::SqlLogin, false, QStringLiteral(" App ")),
            passwords);
        FAIL() << "no error";
    } catch (const SqlPasswordRequiredException& e) {
        EXPECT_EQ(e.Server(), QStringLiteral("db01"));
        EXPECT_EQ(e.UserName(), QStringLiteral("App"));
        EXPECT_FALSE(e.Refused());
        EXPECT_EQ(e.Message(), QStringLiteral("Enter the password for App on db01."));
    }
}

TEST_F(LoginCredentialTest, UserNameRequired) {
    // A missing, an empty and a blank user name all give the same error, which names the whole
    // target as the wrong argument.
    for (const std::optional<QString>& user : {std::optional<QString>(), std::optional<QString>(QStringLiteral("")),
                                               std::optional<QString>(QStringLiteral(" \t "))}) {
        try {
            SqlService::CreateLoginCredential(Target(QStringLiteral("db01"), QStringLiteral("Sales"), SqlSignIn::SqlLogin, false, user),
                                              passwords);
            ADD_FAILURE() << "no error";
        } catch (const Tarvelin::ArgumentError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("A SQL login needs a user name. (Parameter 'Target')"));
        }
    }
    // The user name is checked before the password is looked up, so the store was not read in any
    // of the three cases.
    EXPECT_EQ(store->gets, 0);
}

// Builds nested errors from the inside out. For the messages A and B it walks backwards, making B
// with no inner error and then A around B, so A is the outermost. An empty list would give a null
// pointer.
std::exception_ptr Chain(std::initializer_list<QString> messagesOuterFirst) {
    std::exception_ptr inner;
    std::vector<QString> messages(messagesOuterFirst);
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        inner = std::make_exception_ptr(Tarvelin::Error(*it, inner));
    }
    return inner;
}

// Two things count as a certificate problem, at any depth: an error of type CertificateError, or a
// message with the word "certificate" in any letter case. The first chain has the word only in its
// innermost message, so stopping early would miss it.
TEST(SqlErrors, CertificateProblems) {
    // The third inner error mentions the word.
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(
        Chain({QStringLiteral("A connection was not made."), QStringLiteral("The handshake failed."),
               QStringLiteral("The remote side closed."), QStringLiteral("The CertiFICATE chain is untrusted.")})));
    // A certificate rejection whatever its message says.
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(std::make_exception_ptr(
        Tarvelin::Error(QStringLiteral("Could not connect."),
                        std::make_exception_ptr(Tarvelin::Tds::CertificateError(QStringLiteral("Handshake rejected.")))))));
    // Passes the error itself instead of an exception_ptr. The message "x" holds no clue, so the
    // type alone must decide.
    EXPECT_TRUE(SqlErrors::IsCertificateProblem(Tarvelin::Tds::CertificateError(QStringLiteral("x"))));
    // Standard exceptions and nested chains count too.
    try {
        try {
            throw std::runtime_error("self-signed certificate in chain");
        } catch (...) {
            // Standard C++ nesting keeps the inner exception in a different way from Error, so it
            // has to be followed separately. The outer text "connect failed" lacks the word, so
            // the answer must come from the inner one.
            std::throw_with_nested(std::runtime_error("connect failed"));
        }
    } catch (const std::exception& e) {
        EXPECT_TRUE(SqlErrors::IsCertificateProblem(e));
        // Inside the handler, current_exception refers to the exception just caught, so both ways
        // of passing it must agree.
        EXPECT_TRUE(SqlErrors::IsCertificateProblem(std::current_exception()));
    }
    // Not a certificate problem.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(
        Chain({QStringLiteral("Login failed for user 'sa'."), QStringLiteral("The connection was closed.")})));
    // A connection error is not enough by itself: neither its type nor its text points to a
    // certificate.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(
        std::make_exception_ptr(Tarvelin::Tds::ConnectionError(QStringLiteral("The server did not answer.")))));
    // A null pointer means there is no error, and the answer is false.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(std::exception_ptr()));
    // An int can be thrown but has no message or inner error to search. The answer is false, and
    // the int must not escape from the check.
    EXPECT_FALSE(SqlErrors::IsCertificateProblem(std::make_exception_ptr(42)));
}

}  // namespace
