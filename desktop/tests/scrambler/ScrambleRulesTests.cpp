/*
 * Checks which scramble rule is proposed for a column, judged from its table name, its own name
 * and its type, together with the generator and the reason shown for it. The large case table goes
 * through Ask and compares all three parts at once. A second test runs the word lists themselves
 * through the same choice, and the last pins down how a ScrambleChoice is compared and written as
 * text.
 */
#include "scrambler/ScrambleRules.h"

#include "fill-rules/Generators.h"

#include <gtest/gtest.h>

#include <optional>

namespace Tarvelin::Obscuron {
namespace {

using Sql::Schema::ColumnInfo;
using Sql::Schema::TableInfo;

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// A fixed day, so that no result can depend on when the tests run.
const DateTime kToday = DateTime::FromParts(2026, 3, 15);

// Builds the least that a choice needs: a table in dbo and a column with no base type. The type
// text is both stored on the column and parsed, so the two agree.
ScrambleChoice Ask(const char16_t* table, const char16_t* column, const char16_t* type) {
    TableInfo t;
    t.Schema = S(u"dbo");
    t.Name = S(table);
    ColumnInfo c;
    c.Name = S(column);
    c.Type = S(type);
    return ScrambleRules::Choose(t, c, Vellicor::FillType::Parse(S(type)), kToday);
}

// The expected reasons are compared in full, so a change of wording in the rules has to be
// repeated here. Secrets and ID numbers both get Mask, which leaves the reason as the only thing
// that tells those two apart.
const char16_t* const kSecret = u"A secret, from the column's name: every letter and digit changes";
const char16_t* const kId =
    u"An account, card or ID number, from the column's name: all but the last few letters and digits change";
const char16_t* const kPay = u"Pay, from the column's name: moved up or down a little";
const char16_t* const kBirth = u"A date of birth, from the column's name: moved by up to a year";
const char16_t* const kKept = u"Kept: nothing in its name says it is personal";

// One column and the choice expected for it. The texts are plain pointers to literals and are
// turned into strings only when the test runs.
struct Case {
    const char16_t* table;
    const char16_t* column;
    const char16_t* type;
    ScrambleRule rule;
    const char16_t* generator;  // null for none
    const char16_t* why;
};

// Found by GoogleTest through the type's namespace and used when it prints a case, giving for
// example "People.Salary decimal(10,2)" in place of raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << QString::fromUtf16(c.table).toStdString() << "." << QString::fromUtf16(c.column).toStdString() << " "
        << QString::fromUtf16(c.type).toStdString();
}

class ScrambleRulesChoose : public ::testing::TestWithParam<Case> {};

TEST_P(ScrambleRulesChoose, ProposesTheRule) {
    const Case& c = GetParam();
    // A null generator has to become an absent value. Passing it through S would give a string
    // that is present but empty, which is not equal to none.
    const ScrambleChoice expected{c.rule, c.generator ? std::optional<QString>(S(c.generator)) : std::nullopt,
                                  S(c.why)};
    const ScrambleChoice got = Ask(c.table, c.column, c.type);
    EXPECT_EQ(got, expected) << got.ToString().toStdString();
}

// The empty u"" in front makes the whole joined literal UTF-16, so label can be written as an
// ordinary literal, and it must be a literal. FAKE("Email") gives "Email, from the column's name:
// a fake one".
#define FAKE(label) u"" label ", from the column's name: a fake one"

// The cases come in groups, many with near misses that show the name alone does not decide. Salary
// is given Noise as decimal(10,2) but kept as varchar(20); AccountNumber is masked as varchar(20)
// but kept as bigint; Email is faked as xml but kept as uniqueidentifier. The table counts as
// well: Name is a full name in Customers and kept in Regions. Api_Key and "Passport No" cover
// names split by an underscore or a space. A column kept for its type carries the same reason as
// one kept for its name.
INSTANTIATE_TEST_SUITE_P(
    Columns, ScrambleRulesChoose,
    ::testing::Values(
        // 1 secrets in text columns
        Case{u"Users", u"PasswordHash", u"varchar(100)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Users", u"Passcode", u"nvarchar(10)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Apps", u"ClientSecret", u"nvarchar(100)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Apps", u"AccessToken", u"nvarchar(max)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Apps", u"Api_Key", u"nvarchar(100)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Cards", u"CVV", u"char(3)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Cards", u"CVC", u"char(3)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Cards", u"SecurityCode", u"char(4)", ScrambleRule::Mask, nullptr, kSecret},
        Case{u"Cards", u"Pin", u"char(4)", ScrambleRule::Mask, nullptr, kSecret},
        // ... but not outside the text family
        Case{u"Users", u"PasswordHash", u"varbinary(64)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Cards", u"Pin", u"int", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Apps", u"Token", u"xml", ScrambleRule::Keep, nullptr, kKept},
        // 2 identity and account numbers in text columns
        Case{u"People", u"SSN", u"char(11)", ScrambleRule::Mask, nullptr, kId},
        Case{u"Cards", u"CreditCardNumber", u"varchar(19)", ScrambleRule::Mask, nullptr, kId},
        Case{u"Accounts", u"IBAN", u"varchar(34)", ScrambleRule::Mask, nullptr, kId},
        Case{u"People", u"NI_Number", u"varchar(9)", ScrambleRule::Mask, nullptr, kId},
        Case{u"People", u"Passport No", u"varchar(9)", ScrambleRule::Mask, nullptr, kId},
        Case{u"Accounts", u"AccountNumber", u"varchar(20)", ScrambleRule::Mask, nullptr, kId},
        Case{u"Accounts", u"AccountNumber", u"bigint", ScrambleRule::Keep, nullptr, kKept},
        // 3 pay in number columns
        Case{u"People", u"Salary", u"decimal(10,2)", ScrambleRule::Noise, nullptr, kPay},
        Case{u"People", u"Bonus", u"int", ScrambleRule::Noise, nullptr, kPay},
        Case{u"People", u"HourlyWage", u"money", ScrambleRule::Noise, nullptr, kPay},
        Case{u"People", u"Income", u"float", ScrambleRule::Noise, nullptr, kPay},
        Case{u"People", u"Commission", u"real", ScrambleRule::Noise, nullptr, kPay},
        Case{u"Accounts", u"CreditLimit", u"decimal(12,2)", ScrambleRule::Noise, nullptr, kPay},
        Case{u"People", u"Salary", u"varchar(20)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Orders", u"Price", u"decimal(10,2)", ScrambleRule::Keep, nullptr, kKept},
        // 5 dates of birth in date columns
        Case{u"People", u"DateOfBirth", u"date", ScrambleRule::DateShift, nullptr, kBirth},
        Case{u"People", u"BirthDate", u"datetime2", ScrambleRule::DateShift, nullptr, kBirth},
        Case{u"People", u"DOB", u"datetimeoffset", ScrambleRule::DateShift, nullptr, kBirth},
        Case{u"People", u"BirthDate", u"varchar(20)", ScrambleRule::Keep, nullptr, kKept},
        // 6 personal generators that fit the column are faked
        Case{u"People", u"FirstName", u"nvarchar(50)", ScrambleRule::Fake, u"first-name", FAKE("First name")},
        Case{u"People", u"Surname", u"nvarchar(50)", ScrambleRule::Fake, u"last-name", FAKE("Last name")},
        Case{u"Orders", u"ContactName", u"nvarchar(100)", ScrambleRule::Fake, u"full-name", FAKE("Full name")},
        Case{u"People", u"Email", u"nvarchar(100)", ScrambleRule::Fake, u"email", FAKE("Email")},
        Case{u"People", u"Email", u"xml", ScrambleRule::Fake, u"email", FAKE("Email")},
        Case{u"Users", u"LoginName", u"nvarchar(50)", ScrambleRule::Fake, u"user-name", FAKE("User name")},
        Case{u"People", u"PhoneNumber", u"nvarchar(20)", ScrambleRule::Fake, u"phone", FAKE("Phone number")},
        Case{u"Addresses", u"Street", u"nvarchar(100)", ScrambleRule::Fake, u"street", FAKE("Street address")},
        Case{u"Addresses", u"AddressLine2", u"nvarchar(100)", ScrambleRule::Fake, u"street-2",
             FAKE("Second address line")},
        Case{u"Addresses", u"PostCode", u"nvarchar(10)", ScrambleRule::Fake, u"postcode", FAKE("Postcode")},
        Case{u"Logins", u"IPAddress", u"varchar(45)", ScrambleRule::Fake, u"ip-address", FAKE("IP address")},
        Case{u"Places", u"Latitude", u"decimal(9,6)", ScrambleRule::Fake, u"latitude", FAKE("Latitude")},
        Case{u"Places", u"Lng", u"float", ScrambleRule::Fake, u"longitude", FAKE("Longitude")},
        Case{u"Customers", u"Name", u"nvarchar(100)", ScrambleRule::Fake, u"full-name", FAKE("Full name")},
        // 7 the rest is kept
        Case{u"People", u"Phone", u"int", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Addresses", u"City", u"varchar(50)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Orders", u"Company", u"varchar(50)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Addresses", u"Country", u"varchar(50)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Regions", u"Name", u"nvarchar(100)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"Orders", u"OrderDate", u"date", ScrambleRule::Keep, nullptr, kKept},
        Case{u"People", u"Photo", u"varbinary(max)", ScrambleRule::Keep, nullptr, kKept},
        Case{u"People", u"Email", u"uniqueidentifier", ScrambleRule::Keep, nullptr, kKept},
        Case{u"People", u"Active", u"bit", ScrambleRule::Keep, nullptr, kKept}));

TEST(ScrambleRulesTest, EveryListedWordLeadsToItsRule) {
    // The loops below would pass on an empty or shortened list, so the sizes are fixed first.
    // Adding or removing an entry means changing the number here.
    EXPECT_EQ(ScrambleRules::SecretWords().size(), 8);
    EXPECT_EQ(ScrambleRules::IdWords().size(), 31);
    EXPECT_EQ(ScrambleRules::PayWords().size(), 6);
    EXPECT_EQ(ScrambleRules::PersonalGenerators().size(), 12u);

    // Asks with an empty table, so a word has to lead to its rule with no help from a table name.
    // The type is the caller's choice because each list works only within its own family of types.
    const auto ask = [](const QString& column, const char16_t* type) {
        ColumnInfo c;
        c.Name = column;
        return ScrambleRules::Choose(TableInfo{}, c, Vellicor::FillType::Parse(S(type)), kToday);
    };
    for (const QString& word : ScrambleRules::SecretWords())
        EXPECT_EQ(ask(word, u"nvarchar(50)"), (ScrambleChoice{ScrambleRule::Mask, std::nullopt, S(kSecret)}))
            << word.toStdString();
    // The reason matters here: an ID word that was taken for a secret would still get Mask, and
    // only the kId text would show it.
    for (const QString& word : ScrambleRules::IdWords())
        EXPECT_EQ(ask(word, u"nvarchar(50)"), (ScrambleChoice{ScrambleRule::Mask, std::nullopt, S(kId)}))
            << word.toStdString();
    // Needs a number type. The same words in a text column would not get Noise, as the Salary
    // varchar(20) case shows.
    for (const QString& word : ScrambleRules::PayWords())
        EXPECT_EQ(ask(word, u"decimal(10,2)"), (ScrambleChoice{ScrambleRule::Noise, std::nullopt, S(kPay)}))
            << word.toStdString();
    // Every personal generator is in the catalogue.
    for (const QString& key : ScrambleRules::PersonalGenerators())
        EXPECT_NE(Vellicor::Generators::Find(key), nullptr) << key.toStdString();
}

TEST(ScrambleChoiceTest, EqualityAndTextForm) {
    const ScrambleChoice a{ScrambleRule::Fake, S(u"email"), S(u"why")};
    EXPECT_EQ(a, (ScrambleChoice{ScrambleRule::Fake, S(u"email"), S(u"why")}));
    // Unlike the matching of column names, the generator key is compared with case, so EMAIL is a
    // different choice from email.
    EXPECT_NE(a, (ScrambleChoice{ScrambleRule::Fake, S(u"EMAIL"), S(u"why")}));
    EXPECT_NE(a, (ScrambleChoice{ScrambleRule::Keep, S(u"email"), S(u"why")}));
    EXPECT_EQ(a.ToString(), S(u"ScrambleChoice { Rule = Fake, Generator = email, Why = why }"));
    // With no generator nothing is written after the equals sign, but the label and the comma
    // stay, so the text keeps its three parts.
    EXPECT_EQ((ScrambleChoice{ScrambleRule::Mask, std::nullopt, S(u"x")}).ToString(),
              S(u"ScrambleChoice { Rule = Mask, Generator = , Why = x }"));
}

}  // namespace
}  // namespace Tarvelin::Obscuron
