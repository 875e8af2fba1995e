/*
 * Checks how a column's name, its type, its table's name and today's date lead to a generator, a
 * rule and a short explanation. Most tests are rows of Case: Ask turns a row into a table and a
 * column and calls NameRules::Choose, and Check compares the whole answer with the rest of the
 * row. Three parameterized suites hold the rows for text, numbers and dates. Separate tests cover
 * types where the name does not count, date windows at the limits of a type, leap days, whether
 * the table matters, name clean-up and the word lists.
 */
#include "fill-rules/NameRules.h"

#include <gtest/gtest.h>

#include <optional>

namespace Tarvelin::Vellicor {
namespace {

using Sql::Schema::ColumnInfo;
using Sql::Schema::TableInfo;

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// A fixed date keeps the expected answers still as time passes. The year rule ends at 2026, and
// the date windows start at 2021-03-15 or end at 2028-03-15, all worked out from this value.
// Changing it means changing those rows too.
const DateTime kToday = DateTime::FromParts(2026, 3, 15);

// What the rules must answer for one column.
struct Case {
    // Rows fill these fields by position, so their order is part of each row. A new field belongs
    // at the end with a default, or the values of existing rows shift into the wrong places.
    const char16_t* table;
    const char16_t* column;
    const char16_t* type;
    const char16_t* generator;
    // Matched as a whole string, so one changed word in an explanation breaks the rows that expect
    // it.
    const char16_t* why;
    // Left out, a bound means that the rule must have none, not that it goes unchecked. A row
    // without min and max therefore fails if Choose sets a range.
    std::optional<int> min = std::nullopt;
    std::optional<int> max = std::nullopt;
    std::optional<DateTime> from = std::nullopt;
    std::optional<DateTime> to = std::nullopt;
    // Empty by default, which Check reads as a list that exists but holds nothing.
    QStringList values = {};
    std::optional<Decimal> decimalMax = std::nullopt;  // when the top is not a whole number
};

// GoogleTest finds this overload through the namespace of Case and uses it to show a row, so a
// failing row reads as People.Email nvarchar(100) instead of a dump of raw bytes. It has to stay
// in the same namespace as Case to be found.
void PrintTo(const Case& c, std::ostream* os) {
    *os << QString::fromUtf16(c.table).toStdString() << "." << QString::fromUtf16(c.column).toStdString() << " "
        << QString::fromUtf16(c.type).toStdString();
}

// Reads just the table, column and type of the row, so a caller that wants the answer alone can
// leave the expectations empty. The type goes in twice, as text in the column and parsed as a
// FillType, both from the same string so that they cannot disagree. The tests of date limits and
// leap days pass their own today.
GeneratorChoice Ask(const Case& c, const DateTime& today = kToday) {
    TableInfo table;
    table.Schema = S(u"dbo");
    table.Name = S(c.table);
    ColumnInfo column;
    column.Name = S(c.column);
    column.Type = S(c.type);
    return NameRules::Choose(table, column, FillType::Parse(S(c.type)), today);
}

// Compares the parts of the rule that a row says nothing about as well, so a rule that starts to
// set an extra field shows up in the rows it touches.
void Check(const Case& c, const GeneratorChoice& got) {
    EXPECT_EQ(got.Generator, S(c.generator));
    EXPECT_EQ(got.Why, S(c.why));
    const ValueRule& rule = got.Rule;
    // The row's whole number is turned into a Decimal to match the type of the rule's bound, and
    // an absent bound must meet an absent one.
    EXPECT_EQ(rule.Min, c.min ? std::optional<Decimal>(Decimal(*c.min)) : std::nullopt);
    // A fractional top wins over max if a row gives both. The decimal(5,2) row leaves max empty
    // and expects 999.99 here, which an int could not hold.
    if (c.decimalMax) EXPECT_EQ(rule.Max, c.decimalMax);
    else EXPECT_EQ(rule.Max, c.max ? std::optional<Decimal>(Decimal(*c.max)) : std::nullopt);
    EXPECT_EQ(rule.From, c.from);
    EXPECT_EQ(rule.To, c.to);
    // Ends this function when the list is missing, because the next line reads through the
    // pointer.
    ASSERT_NE(rule.Values, nullptr);
    EXPECT_EQ(*rule.Values, c.values);
    // Case has no field for a pattern, a query or a file, so an answer that sets one fails
    // whatever the row says. The same goes for a share of NULLs and for unique values below.
    EXPECT_FALSE(rule.Pattern || rule.Query || rule.File || rule.FileColumn);
    EXPECT_EQ(rule.NullPercent, 0);
    EXPECT_FALSE(rule.Unique);
}

// An empty fixture whose name ties the rows below to the test. Each row becomes a test of its own,
// so one wrong answer does not hide the others, and the separate suite names tell text, number and
// date failures apart.
class NameRulesText : public ::testing::TestWithParam<Case> {};
TEST_P(NameRulesText, Chooses) { Check(GetParam(), Ask(GetParam())); }

// Neighbouring string literals are joined at compile time, and the u prefix of the first makes the
// result UTF-16: the label "Email" gives "Email, from the column's name". The label must itself be
// a literal, as a variable cannot be joined this way. Explanations that do not end like this, such
// as those that also name the table, are written out in full.
#define FROM_NAME(label) u"" label ", from the column's name"

// Length often decides along with the name. Country is a code at varchar(2) and char(3) but a
// country at varchar(50); Gender is a list of F and M at one character and a generator of its own
// at varchar(10); Comment turns from sentence to paragraph between 199 and 200. Where no name rule
// answers, char(3) gives a code while varchar(4) gives plain text. É-mail normalizes to émail,
// which ends in mail and still gets plain text, so that ending alone is not enough for the email
// rule.
INSTANTIATE_TEST_SUITE_P(
    Text, NameRulesText,
    ::testing::Values(
        // 1 email
        Case{u"People", u"Email", u"nvarchar(100)", u"email", FROM_NAME("Email")},
        Case{u"People", u"EmailAddress", u"varchar(200)", u"email", FROM_NAME("Email")},
        Case{u"People", u"Mail", u"nvarchar(100)", u"email", FROM_NAME("Email")},
        Case{u"People", u"É-mail", u"nvarchar(100)", u"text", u"Text, from the column's type"},
        // 2 first name, written every way
        Case{u"People", u"First_Name", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        Case{u"People", u"FIRST NAME", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        Case{u"People", u"first-name", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        Case{u"People", u"Forename", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        Case{u"People", u"GivenName", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        Case{u"People", u"MiddleName", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        Case{u"People", u"First", u"nvarchar(50)", u"first-name", FROM_NAME("First name")},
        // 3 last name
        Case{u"People", u"LastName", u"nvarchar(50)", u"last-name", FROM_NAME("Last name")},
        Case{u"People", u"Surname", u"nvarchar(50)", u"last-name", FROM_NAME("Last name")},
        Case{u"People", u"FamilyName", u"nvarchar(50)", u"last-name", FROM_NAME("Last name")},
        Case{u"People", u"Last", u"nvarchar(50)", u"last-name", FROM_NAME("Last name")},
        // 4 full name
        Case{u"Orders", u"FullName", u"nvarchar(100)", u"full-name", FROM_NAME("Full name")},
        Case{u"Orders", u"ContactName", u"nvarchar(100)", u"full-name", FROM_NAME("Full name")},
        Case{u"Orders", u"DisplayName", u"nvarchar(100)", u"full-name", FROM_NAME("Full name")},
        Case{u"Orders", u"PersonName", u"nvarchar(100)", u"full-name", FROM_NAME("Full name")},
        Case{u"Orders", u"CustomerName", u"nvarchar(100)", u"full-name", FROM_NAME("Full name")},
        Case{u"Orders", u"EmployeeName", u"nvarchar(100)", u"full-name", FROM_NAME("Full name")},
        // 5 user name
        Case{u"Accounts", u"UserName", u"nvarchar(50)", u"user-name", FROM_NAME("User name")},
        Case{u"Accounts", u"LoginName", u"nvarchar(50)", u"user-name", FROM_NAME("User name")},
        Case{u"Accounts", u"Login", u"nvarchar(50)", u"user-name", FROM_NAME("User name")},
        // 6 password
        Case{u"Accounts", u"PasswordHash", u"varchar(100)", u"password", FROM_NAME("Password")},
        // 7 phone
        Case{u"People", u"PhoneNumber", u"nvarchar(20)", u"phone", FROM_NAME("Phone number")},
        Case{u"People", u"Mobile", u"nvarchar(20)", u"phone", FROM_NAME("Phone number")},
        Case{u"People", u"Fax", u"nvarchar(20)", u"phone", FROM_NAME("Phone number")},
        // 8 postcode
        Case{u"Addresses", u"Postcode", u"nvarchar(10)", u"postcode", FROM_NAME("Postcode")},
        Case{u"Addresses", u"PostalCode", u"nvarchar(10)", u"postcode", FROM_NAME("Postcode")},
        Case{u"Addresses", u"Zip", u"nvarchar(10)", u"postcode", FROM_NAME("Postcode")},
        // 9 country code
        Case{u"Addresses", u"CountryCode", u"nvarchar(10)", u"country-code", FROM_NAME("Country code")},
        Case{u"Addresses", u"ISO", u"nvarchar(10)", u"country-code", FROM_NAME("Country code")},
        Case{u"Addresses", u"Iso2", u"char(2)", u"country-code", FROM_NAME("Country code")},
        Case{u"Addresses", u"ISO3", u"char(3)", u"country-code", FROM_NAME("Country code")},
        Case{u"Addresses", u"Country", u"varchar(2)", u"country-code", FROM_NAME("Country code")},
        Case{u"Addresses", u"Country", u"char(3)", u"country-code", FROM_NAME("Country code")},
        // 10 currency
        Case{u"Orders", u"Currency", u"char(3)", u"currency-code", FROM_NAME("Currency code")},
        Case{u"Orders", u"CurrencyCode", u"char(3)", u"currency-code", FROM_NAME("Currency code")},
        // 11 code: ending in code beats the state rule
        Case{u"Addresses", u"StateCode", u"varchar(10)", u"code", FROM_NAME("Code, such as ABC-12345")},
        Case{u"Products", u"Barcode", u"varchar(20)", u"code", FROM_NAME("Code, such as ABC-12345")},
        Case{u"Products", u"SKU", u"varchar(20)", u"code", FROM_NAME("Code, such as ABC-12345")},
        Case{u"Orders", u"CustomerReference", u"varchar(20)", u"code", FROM_NAME("Code, such as ABC-12345")},
        Case{u"Orders", u"Ref", u"varchar(20)", u"code", FROM_NAME("Code, such as ABC-12345")},
        // 12 and 13 job title
        Case{u"People", u"JobTitle", u"nvarchar(50)", u"job-title", FROM_NAME("Job title")},
        Case{u"People", u"Position", u"nvarchar(50)", u"job-title", FROM_NAME("Job title")},
        Case{u"People", u"Occupation", u"nvarchar(50)", u"job-title", FROM_NAME("Job title")},
        Case{u"Employees", u"Title", u"nvarchar(50)", u"job-title", FROM_NAME("Job title")},
        // 14 gender
        Case{u"People", u"Gender", u"char(1)", u"list", u"F or M, from the column's name", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {QStringLiteral("F"), QStringLiteral("M")}},
        Case{u"People", u"Sex", u"nchar(1)", u"list", u"F or M, from the column's name", std::nullopt, std::nullopt, std::nullopt, std::nullopt, {QStringLiteral("F"), QStringLiteral("M")}},
        Case{u"People", u"Gender", u"varchar(10)", u"gender", FROM_NAME("Gender")},
        Case{u"People", u"Gender", u"nvarchar(max)", u"gender", FROM_NAME("Gender")},
        // 15 company
        Case{u"Orders", u"CompanyName", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        Case{u"Orders", u"Organisation", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        Case{u"Orders", u"Organization", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        Case{u"People", u"Employer", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        Case{u"Orders", u"Supplier", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        Case{u"Orders", u"Vendor", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        Case{u"Products", u"Manufacturer", u"nvarchar(100)", u"company", FROM_NAME("Company")},
        // 16 department
        Case{u"People", u"Department", u"nvarchar(50)", u"department", FROM_NAME("Department")},
        // 17 product
        Case{u"Orders", u"ProductName", u"nvarchar(50)", u"product", FROM_NAME("Product name")},
        Case{u"Orders", u"Item", u"nvarchar(50)", u"product", FROM_NAME("Product name")},
        Case{u"Orders", u"ItemName", u"nvarchar(50)", u"product", FROM_NAME("Product name")},
        // 18 second address line before the street
        Case{u"Addresses", u"Address2", u"nvarchar(100)", u"street-2", FROM_NAME("Second address line")},
        Case{u"Addresses", u"AddressLine2", u"nvarchar(100)", u"street-2", FROM_NAME("Second address line")},
        Case{u"Addresses", u"Line2", u"nvarchar(100)", u"street-2", FROM_NAME("Second address line")},
        Case{u"Addresses", u"Suite", u"nvarchar(100)", u"street-2", FROM_NAME("Second address line")},
        Case{u"Addresses", u"Apartment", u"nvarchar(100)", u"street-2", FROM_NAME("Second address line")},
        // 19 street
        Case{u"Addresses", u"Street", u"nvarchar(100)", u"street", FROM_NAME("Street address")},
        Case{u"Addresses", u"Address", u"nvarchar(100)", u"street", FROM_NAME("Street address")},
        Case{u"Addresses", u"AddressLine1", u"nvarchar(100)", u"street", FROM_NAME("Street address")},
        // 20 city
        Case{u"Addresses", u"City", u"varchar(50)", u"city", FROM_NAME("City")},
        Case{u"Addresses", u"Town", u"varchar(50)", u"city", FROM_NAME("City")},
        // 21 country
        Case{u"Addresses", u"Country", u"varchar(50)", u"country", FROM_NAME("Country")},
        Case{u"Addresses", u"Country", u"nvarchar(max)", u"country", FROM_NAME("Country")},
        Case{u"People", u"Nationality", u"varchar(50)", u"country", FROM_NAME("Country")},
        // 22 state, by ending
        Case{u"Addresses", u"County", u"varchar(50)", u"state", FROM_NAME("County or state")},
        Case{u"Addresses", u"State", u"varchar(50)", u"state", FROM_NAME("County or state")},
        Case{u"Addresses", u"Province", u"varchar(50)", u"state", FROM_NAME("County or state")},
        Case{u"Orders", u"SalesRegion", u"varchar(50)", u"state", FROM_NAME("County or state")},
        // 23 to 28 internet, bank and colour
        Case{u"Sites", u"Url", u"varchar(200)", u"url", FROM_NAME("Web address")},
        Case{u"Sites", u"Website", u"varchar(200)", u"url", FROM_NAME("Web address")},
        Case{u"Sites", u"HomePage", u"varchar(200)", u"url", FROM_NAME("Web address")},
        Case{u"Sites", u"Domain", u"varchar(200)", u"domain", FROM_NAME("Domain name")},
        // "ipaddress" is tested before the address rules, which would otherwise take it.
        Case{u"Logins", u"IPAddress", u"varchar(45)", u"ip-address", FROM_NAME("IP address")},
        Case{u"Logins", u"ClientIpAddress", u"varchar(45)", u"ip-address", FROM_NAME("IP address")},
        Case{u"Logins", u"IP", u"varchar(45)", u"ip-address", FROM_NAME("IP address")},
        Case{u"Accounts", u"IBAN", u"varchar(34)", u"iban", FROM_NAME("IBAN")},
        Case{u"Accounts", u"AccountNumber", u"varchar(20)", u"account-number", FROM_NAME("Account number")},
        Case{u"Accounts", u"AccountNo", u"varchar(20)", u"account-number", FROM_NAME("Account number")},
        Case{u"Products", u"Colour", u"varchar(20)", u"colour", FROM_NAME("Colour")},
        Case{u"Products", u"Color", u"varchar(20)", u"colour", FROM_NAME("Colour")},
        // 29 long text, by length
        Case{u"Products", u"Description", u"nvarchar(100)", u"sentence", FROM_NAME("Sentence")},
        Case{u"Orders", u"Comment", u"nvarchar(199)", u"sentence", FROM_NAME("Sentence")},
        Case{u"Orders", u"Comment", u"nvarchar(200)", u"paragraph", FROM_NAME("Paragraph")},
        Case{u"Orders", u"Notes", u"nvarchar(max)", u"paragraph", FROM_NAME("Paragraph")},
        Case{u"Orders", u"Notes", u"xml", u"paragraph", FROM_NAME("Paragraph")},
        Case{u"Orders", u"Reason", u"ntext", u"paragraph", FROM_NAME("Paragraph")},
        // 30 names from the table's name
        Case{u"Customers", u"Name", u"nvarchar(100)", u"full-name",
             u"A person's name, from the column's and the table's names"},
        Case{u"Suppliers", u"Name", u"nvarchar(100)", u"company", u"A company, from the column's and the table's names"},
        Case{u"Products", u"Name", u"nvarchar(100)", u"product", u"A product, from the column's and the table's names"},
        Case{u"Cities", u"Name", u"nvarchar(100)", u"city", u"A city, from the column's and the table's names"},
        Case{u"Countries", u"Name", u"nvarchar(100)", u"country", u"A country, from the column's and the table's names"},
        Case{u"Departments", u"Name", u"nvarchar(100)", u"department",
             u"A department, from the column's and the table's names"},
        Case{u"Regions", u"Name", u"nvarchar(100)", u"words", u"A few words, from the column's name"},
        Case{u"Teams", u"TeamName", u"nvarchar(100)", u"words", u"A few words, from the column's name"},
        // 31 titles
        Case{u"Books", u"Title", u"nvarchar(100)", u"words", FROM_NAME("A few words")},
        Case{u"Books", u"SubTitle", u"nvarchar(100)", u"words", FROM_NAME("A few words")},
        // 32 and 33 from the type
        Case{u"Flags", u"Flag", u"char(1)", u"code", u"A code, from the column's length"},
        Case{u"Flags", u"Kind", u"char(3)", u"code", u"A code, from the column's length"},
        Case{u"Orders", u"Status", u"varchar(20)", u"text", u"Text, from the column's type"},
        Case{u"Orders", u"Status", u"varchar(4)", u"text", u"Text, from the column's type"},
        Case{u"Orders", u"Payload", u"sql_variant", u"text", u"Text, from the column's type"}));

// Fills the min and max places of a row that needs a later field, such as the date window, since
// fields given by position cannot be skipped.
const std::optional<int> none = std::nullopt;

// In the number rows the name picks the range and the column's type mostly picks the generator:
// Total on int is an integer from 1 to 1000, while Price on decimal(10,2) is an amount with the
// same range. HighScore is an exception, staying an integer on a float column.
class NameRulesNumber : public ::testing::TestWithParam<Case> {};
TEST_P(NameRulesNumber, Chooses) { Check(GetParam(), Ask(GetParam())); }

// Names that share letters need care. Age and RetirementAge get 18 to 90, but Mileage, Page,
// Usage, Voltage and Storage also contain age and must fall through to their type. DiscountRate
// stays a discount, up to 50. Without a known name the type sets the range: tinyint 0 to 255,
// smallint up to 1000, int up to 100000, bigint up to 1000000. A decimal stops at the largest
// value it can hold when that is under 1000: decimal(2,0) at 99, and decimal(5,2), with three
// digits before the point, at 999.99.
INSTANTIATE_TEST_SUITE_P(
    Numbers, NameRulesNumber,
    ::testing::Values(
        Case{u"Places", u"Latitude", u"decimal(9,6)", u"latitude", FROM_NAME("Latitude")},
        Case{u"Places", u"Lat", u"float", u"latitude", FROM_NAME("Latitude")},
        Case{u"Places", u"Longitude", u"decimal(9,6)", u"longitude", FROM_NAME("Longitude")},
        Case{u"Places", u"Lng", u"float", u"longitude", FROM_NAME("Longitude")},
        Case{u"Places", u"Lon", u"float", u"longitude", FROM_NAME("Longitude")},
        Case{u"Places", u"Long", u"real", u"longitude", FROM_NAME("Longitude")},
        Case{u"Orders", u"Discount", u"int", u"integer", u"A discount, from the column's name", 0, 50},
        Case{u"Orders", u"DiscountRate", u"decimal(5,2)", u"decimal", u"A discount, from the column's name", 0, 50},
        Case{u"Orders", u"Percent", u"decimal(5,2)", u"decimal", u"A percentage, from the column's name", 0, 100},
        Case{u"Orders", u"Percentage", u"int", u"integer", u"A percentage, from the column's name", 0, 100},
        Case{u"Orders", u"TaxPct", u"tinyint", u"integer", u"A percentage, from the column's name", 0, 100},
        Case{u"Orders", u"Price", u"decimal(10,2)", u"amount", u"An amount of money, from the column's name", 1, 1000},
        Case{u"Orders", u"Total", u"int", u"integer", u"An amount of money, from the column's name", 1, 1000},
        Case{u"Orders", u"UnitCost", u"money", u"amount", u"An amount of money, from the column's name", 1, 1000},
        Case{u"People", u"Salary", u"decimal(10,2)", u"amount", u"An amount of money, from the column's name", 1, 1000},
        Case{u"Orders", u"Quantity", u"int", u"integer", u"A quantity, from the column's name", 1, 100},
        Case{u"Orders", u"Qty", u"smallint", u"integer", u"A quantity, from the column's name", 1, 100},
        Case{u"Orders", u"Count", u"int", u"integer", u"A quantity, from the column's name", 1, 100},
        Case{u"Books", u"PageCount", u"int", u"integer", u"A quantity, from the column's name", 1, 100},
        Case{u"People", u"Age", u"int", u"integer", u"An age, from the column's name", 18, 90},
        Case{u"People", u"RetirementAge", u"tinyint", u"integer", u"An age, from the column's name", 18, 90},
        Case{u"Cars", u"Mileage", u"int", u"integer", u"A whole number, from the column's type", 1, 100000},
        Case{u"Pages", u"Page", u"int", u"integer", u"A whole number, from the column's type", 1, 100000},
        Case{u"Disks", u"Usage", u"bigint", u"integer", u"A whole number, from the column's type", 1, 1000000},
        Case{u"Parts", u"Voltage", u"smallint", u"integer", u"A whole number, from the column's type", 1, 1000},
        Case{u"Disks", u"Storage", u"tinyint", u"integer", u"A whole number, from the column's type", 0, 255},
        Case{u"Cars", u"Year", u"int", u"integer", u"A year, from the column's name", 1950, 2026},
        Case{u"Cars", u"ModelYear", u"smallint", u"integer", u"A year, from the column's name", 1950, 2026},
        Case{u"Reviews", u"Rating", u"tinyint", u"integer", u"A rating, from the column's name", 1, 5},
        Case{u"Reviews", u"Stars", u"int", u"integer", u"A rating, from the column's name", 1, 5},
        Case{u"Games", u"Score", u"int", u"integer", u"A score, from the column's name", 0, 100},
        Case{u"Games", u"HighScore", u"float", u"integer", u"A score, from the column's name", 0, 100},
        Case{u"Things", u"Id", u"tinyint", u"integer", u"A whole number, from the column's type", 0, 255},
        Case{u"Things", u"Id", u"smallint", u"integer", u"A whole number, from the column's type", 1, 1000},
        Case{u"Things", u"Id", u"int", u"integer", u"A whole number, from the column's type", 1, 100000},
        Case{u"Things", u"Id", u"bigint", u"integer", u"A whole number, from the column's type", 1, 1000000},
        Case{u"Things", u"Weight", u"float", u"decimal", u"A number, from the column's type", 0, 1000},
        Case{u"Things", u"Weight", u"decimal(2,0)", u"decimal", u"A number, from the column's type", 0, 99},
        Case{u"Things", u"Weight", u"decimal(5,2)", u"decimal", u"A number, from the column's type", 0, none, std::nullopt, std::nullopt, {}, *Decimal::Parse(u"999.99")}));

// Holds the date rows, where the name decides which way the window runs and, outside the birth
// names, the type decides between date and date-time.
class NameRulesDate : public ::testing::TestWithParam<Case> {};
TEST_P(NameRulesDate, Chooses) { Check(GetParam(), Ask(GetParam())); }

// Names a day without a time, since the expected windows start and end on whole days.
DateTime On(int y, int m, int d) { return DateTime::FromParts(y, m, d); }

// Birth names give no window at all, even on datetimeoffset, so their rows demand an empty From
// and To. Names that look ahead, such as ExpiryDate, ValidUntil or EndsOn, run from today to the
// same day two years later: 2026-03-15 to 2028-03-15. OrderDate and Created match neither group
// and take the five years up to today: 2021-03-15 to 2026-03-15. Their explanation credits the
// type and not the name, so it also shows which rule answered.
INSTANTIATE_TEST_SUITE_P(
    Dates, NameRulesDate,
    ::testing::Values(
        Case{u"People", u"DateOfBirth", u"date", u"birth-date", FROM_NAME("Date of birth")},
        Case{u"People", u"BirthDate", u"datetime2", u"birth-date", FROM_NAME("Date of birth")},
        Case{u"People", u"DOB", u"date", u"birth-date", FROM_NAME("Date of birth")},
        Case{u"People", u"Birthday", u"datetimeoffset", u"birth-date", FROM_NAME("Date of birth")},
        Case{u"Cards", u"ExpiryDate", u"datetime", u"date-time", u"A date in the next two years, from the column's name",
             none, none, On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Cards", u"Expires", u"date", u"date", u"A date in the next two years, from the column's name", none, none,
             On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Bills", u"DueDate", u"date", u"date", u"A date in the next two years, from the column's name", none, none,
             On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Offers", u"ValidUntil", u"datetime2", u"date-time",
             u"A date in the next two years, from the column's name", none, none, On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"RenewalDate", u"date", u"date", u"A date in the next two years, from the column's name", none,
             none, On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"Deadline", u"datetimeoffset", u"date-time",
             u"A date in the next two years, from the column's name", none, none, On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"ValidTo", u"date", u"date", u"A date in the next two years, from the column's name", none, none,
             On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"EndDate", u"date", u"date", u"A date in the next two years, from the column's name", none, none,
             On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"EndTime", u"datetime", u"date-time", u"A date in the next two years, from the column's name",
             none, none, On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"EndsOn", u"date", u"date", u"A date in the next two years, from the column's name", none, none,
             On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Plans", u"EndOn", u"date", u"date", u"A date in the next two years, from the column's name", none, none,
             On(2026, 3, 15), On(2028, 3, 15)},
        Case{u"Orders", u"OrderDate", u"date", u"date", u"A date in the last five years, from the column's type", none,
             none, On(2021, 3, 15), On(2026, 3, 15)},
        Case{u"Orders", u"Created", u"datetime2(3)", u"date-time",
             u"A date in the last five years, from the column's type", none, none, On(2021, 3, 15), On(2026, 3, 15)}));

TEST(NameRulesTest, TypesWithoutNameRules) {
    // The name is ignored for these types: Email is a boolean on bit and a GUID on
    // uniqueidentifier. Rowversion and geography columns still get bytes as an answer, although
    // Generators::Fits accepts no generator for them, so an answer from Choose does not by itself
    // mean that the column can be filled.
    const Case cases[] = {
        {u"People", u"Email", u"bit", u"boolean", u"True or false, from the column's type"},
        {u"Shifts", u"StartTime", u"time(0)", u"time", u"A time of day, from the column's type"},
        {u"People", u"Email", u"uniqueidentifier", u"guid", u"A GUID, from the column's type"},
        {u"People", u"Photo", u"varbinary(max)", u"bytes", u"Bytes, from the column's type"},
        {u"People", u"RowVer", u"rowversion", u"bytes", u"Bytes, from the column's type"},
        {u"Places", u"Location", u"geography", u"bytes", u"Bytes, from the column's type"},
    };
    for (const Case& c : cases) {
        // The trace shows the type because the column name Email stands in two rows and would not
        // tell them apart.
        SCOPED_TRACE(QString::fromUtf16(c.type).toStdString());
        Check(c, Ask(c));
    }
}

// The window counted from today must be cut to the days that the column's type can store, or it
// would ask for dates the column cannot hold. Each case passes a today close enough to a limit for
// one end to be cut while the other end stays at today.
TEST(NameRulesTest, DateWindowsAreClampedToTheType) {
    // Near the end of smalldatetime's range the window stops at its last day.
    const Case late{u"Cards", u"ExpiryDate", u"smalldatetime", u"date-time",
                    u"A date in the next two years, from the column's name", none, none, On(2078, 12, 1),
                    On(2079, 6, 6)};
    // Two years on from 2078-12-01 is 2080-12-01, past the range of the type, so the window ends
    // at 2079-06-06 instead.
    Check(late, Ask(late, On(2078, 12, 1)));
    // Five years back from 1902-06-01 is 1897-06-01, before smalldatetime begins, so the window
    // starts at 1900-01-01.
    const Case early{u"Orders", u"OrderDate", u"smalldatetime", u"date-time",
                     u"A date in the last five years, from the column's type", none, none, On(1900, 1, 1),
                     On(1902, 6, 1)};
    Check(early, Ask(early, On(1902, 6, 1)));
    // datetime starts in 1753.
    const Case old{u"Orders", u"OrderDate", u"datetime", u"date-time",
                   u"A date in the last five years, from the column's type", none, none, On(1753, 1, 1),
                   On(1755, 2, 1)};
    // Five years back from 1755-02-01 is 1750-02-01, which is raised to 1753-01-01.
    Check(old, Ask(old, On(1755, 2, 1)));
}

TEST(NameRulesTest, LeapDayBecomesTheLastDayOfFebruary) {
    // 29 February exists in 2024 but not in 2019 or 2026. Both windows must land on the 28th,
    // inside the same month; rolling over to 1 March would fail both checks.
    const DateTime leap = On(2024, 2, 29);
    const Case past{u"Orders", u"OrderDate", u"date", u"date", u"A date in the last five years, from the column's type",
                    none, none, On(2019, 2, 28), leap};
    Check(past, Ask(past, leap));
    const Case future{u"Cards", u"ExpiryDate", u"date", u"date",
                      u"A date in the next two years, from the column's name", none, none, leap, On(2026, 2, 28)};
    Check(future, Ask(future, leap));
}

// Holds DependsOnTable to what Choose really does. Each column is asked about under several
// tables, and there must be more than one distinct answer exactly when DependsOnTable says true.
// The two kinds of error differ for a caller that reuses one answer across tables: a wrong false
// would hand out an answer meant for another table, while a wrong true would only cost extra
// calls.
TEST(NameRulesTest, DependsOnTableExactlyWhenTheTableChangesTheAnswer) {
    struct D {
        const char16_t* column;
        const char16_t* type;
        bool depends;
    };
    // Names ending in "name" that an earlier rule answers never read the table; "title" reads it
    // only where no earlier rule answers.
    const D cases[] = {
        {u"Name", u"nvarchar(50)", true},
        {u"NickName", u"nvarchar(50)", true},
        {u"Title", u"nvarchar(50)", true},
        {u"FirstName", u"nvarchar(50)", false},
        {u"LastName", u"nvarchar(50)", false},
        {u"CompanyName", u"nvarchar(50)", false},
        {u"UserName", u"varchar(30)", false},
        {u"JobTitle", u"nvarchar(50)", false},
        {u"BookTitle", u"nvarchar(50)", false},
        {u"Email", u"nvarchar(100)", false},
        {u"Name", u"int", false},
        {u"Name", u"date", false},
    };
    // The first six stand for the kinds of table that steer a Name column in the text rows:
    // people, companies, products, cities, countries and departments. A kind missing here could
    // change an answer without this test seeing it, so a new kind needs a table in this list.
    const char16_t* const tables[] = {u"Customer", u"Supplier", u"Product", u"Cities", u"Country", u"Department", u"Log"};
    for (const D& c : cases) {
        SCOPED_TRACE(S(c.column).toStdString() + " " + S(c.type).toStdString());
        const FillType type = FillType::Parse(S(c.type));
        // DependsOnTable is given a name that is already normalized, while Choose gets the raw one
        // through Ask.
        EXPECT_EQ(NameRules::DependsOnTable(NameRules::Normalize(S(c.column)), type), c.depends);
        QStringList answers;
        for (const char16_t* t : tables) {
            // The expected generator and explanation stay empty because Ask does not read them.
            const auto got = Ask(Case{t, c.column, c.type, u"", u""});
            // Joining both parts makes two answers count as different even when only the
            // explanation changes.
            const QString answer = got.Generator + u'|' + got.Why;
            if (!answers.contains(answer)) answers.append(answer);
        }
        // Name on int, for example, must give the same answer under all seven tables, so the list
        // ends with one entry and the comparison is false, as the row expects. On a failure the
        // message shows the distinct answers.
        EXPECT_EQ(answers.size() > 1, c.depends) << answers.join(u", ").toStdString();
    }
}

TEST(NameRulesTest, Normalize) {
    struct N {
        const char16_t* name;
        const char16_t* normalized;
    };
    // Normalizing keeps letters and decimal digits, lowers capitals and drops the rest: [Tel.]#1
    // loses its brackets, dot and hash and becomes tel1. Accents stay, so É turns into é and not
    // e. A name made only of separators ends up empty, so code that uses the result must expect an
    // empty string.
    const N cases[] = {
        {u"First_Name", u"firstname"}, {u"FIRST NAME", u"firstname"}, {u"first-name", u"firstname"}, {u"É-mail", u"émail"}, {u"Address Line 2", u"addressline2"}, {u"[Tel.]#1", u"tel1"}, {u"Ünïcödé_ß", u"ünïcödéß"}, {u"", u""}, {u"_-_", u""}, {u"Name²", u"name"},  // a superscript digit is not a decimal digit
    };
    for (const N& c : cases) EXPECT_EQ(NameRules::Normalize(S(c.name)), S(c.normalized)) << S(c.name).toStdString();
}

TEST(NameRulesTest, WordLists) {
    // With the sizes pinned, a word added or dropped by accident is noticed; a wanted change to a
    // list needs its number changed here as well.
    EXPECT_EQ(NameRules::PeopleWords().size(), 22);
    EXPECT_EQ(NameRules::CompanyWords().size(), 18);
    EXPECT_EQ(NameRules::ProductWords().size(), 7);
    EXPECT_EQ(NameRules::LongTextWords().size(), 14);
    EXPECT_EQ(NameRules::MoneyWords().size(), 16);
    EXPECT_EQ(NameRules::FutureWords().size(), 10);

    // Every word of a table-name list leads a Name column to its generator.
    struct L {
        const QStringList& words;
        const char16_t* generator;
    };
    // Each word serves as the whole table name while the column is called plainly Name, so only
    // the table can lead to the expected generator. A word that another rule catches first gives a
    // different generator and is named in the message.
    const L lists[] = {{NameRules::PeopleWords(), u"full-name"},
                       {NameRules::CompanyWords(), u"company"},
                       {NameRules::ProductWords(), u"product"}};
    for (const L& l : lists)
        for (const QString& word : l.words) {
            TableInfo table;
            table.Name = word;
            ColumnInfo column;
            column.Name = QStringLiteral("Name");
            // column.Type was left unset, so the text type has to be taken from the FillType
            // passed beside it.
            const auto got = NameRules::Choose(table, column, FillType::Parse(QStringLiteral("nvarchar(50)")), kToday);
            // A word of a later list may contain one of an earlier list ("companies" holds no person word).
            EXPECT_EQ(got.Generator, S(l.generator)) << word.toStdString();
        }
    // Every long-text, money and future word leads its column to its rule.
    for (const QString& word : NameRules::LongTextWords()) {
        // Now the word is the column's name and the table is a default one with no name given, so
        // these rules must work without help from the table.
        ColumnInfo column;
        column.Name = word;
        // A length of 50 is below the 200 at which long text becomes a paragraph, so each word
        // must give a sentence.
        EXPECT_EQ(NameRules::Choose({}, column, FillType::Parse(QStringLiteral("nvarchar(50)")), kToday).Generator,
                  S(u"sentence"))
            << word.toStdString();
    }
    for (const QString& word : NameRules::MoneyWords()) {
        ColumnInfo column;
        column.Name = word;
        // The decimal type matters here: on an int column a money name gives the integer
        // generator, as Total does in the number rows.
        EXPECT_EQ(NameRules::Choose({}, column, FillType::Parse(QStringLiteral("decimal(10,2)")), kToday).Generator,
                  S(u"amount"))
            << word.toStdString();
    }
    for (const QString& word : NameRules::FutureWords()) {
        ColumnInfo column;
        column.Name = word;
        const auto got = NameRules::Choose({}, column, FillType::Parse(QStringLiteral("date")), kToday);
        // The generator would be date for the five-year window as well, so the end of the window
        // is tested instead. It is 2028-03-15 when the word is taken as a future one; a word that
        // fell through to the type would end at 2026-03-15.
        EXPECT_EQ(got.Rule.To, On(2028, 3, 15)) << word.toStdString();
    }
}

}  // namespace
}  // namespace Tarvelin::Vellicor
