/*
 * Picks a generator for a column by looking for known words in its name, after the type's family
 * has decided which group of rules runs. Choose normalizes the column's and the table's names
 * first, so the words here must be lower-case letters and digits without separators. Within a
 * group the first matching rule wins, which makes the order of the tests part of the result. Text
 * rules reach the table's name through TableName, whose flag lets DependsOnTable run the same
 * rules and learn whether they asked for it. The answer carries a catalogue key, optional bounds
 * or values, and the reason in words.
 */
#include "fill-rules/NameRules.h"

#include "base/Text.h"
#include "fill-rules/Generators.h"

#include <algorithm>

namespace Tarvelin::Vellicor {

namespace {

QStringList Words(std::initializer_list<const char16_t*> words) {
    QStringList list;
    for (const char16_t* w : words) list.append(QString::fromUtf16(w));
    return list;
}

// Matches the whole name, unlike Has. It suits short words that turn up inside others, such as
// "long" in "belongs".
bool IsAny(QStringView name, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(), [name](const char16_t* w) { return name == QStringView(w); });
}

// Takes the whole reason as given and leaves the rule empty, so the generator gets no bounds from
// here.
GeneratorChoice Plain(const char16_t* key, const char16_t* reason) {
    return GeneratorChoice{QString::fromUtf16(key), ValueRule{}, QString::fromUtf16(reason)};
}

}  // namespace

// These words are matched anywhere in a name, so "customer" also covers "customers" and
// "customerorders"; a plural needs its own entry only when its spelling departs from the singular,
// as with "person" and "people".
const QStringList& NameRules::PeopleWords() {
    static const QStringList words =
        Words({u"customer", u"client", u"person", u"people", u"employee", u"staff", u"user", u"member",
               u"contact", u"student", u"teacher", u"author", u"patient", u"doctor", u"driver", u"agent", u"owner",
               u"guest", u"player", u"volunteer", u"applicant", u"candidate"});
    return words;
}

// "companies" is listed beside "company" because neither spelling contains the other.
const QStringList& NameRules::CompanyWords() {
    static const QStringList words =
        Words({u"company", u"companies", u"supplier", u"vendor", u"manufacturer", u"organisation",
               u"organization", u"partner", u"business", u"firm", u"bank", u"brand", u"publisher", u"carrier",
               u"shipper", u"agency", u"store", u"shop"});
    return words;
}

const QStringList& NameRules::ProductWords() {
    static const QStringList words = Words({u"product", u"item", u"article", u"goods", u"sku", u"inventory", u"stock"});
    return words;
}

// ChooseText tries this list after its specific rules, since words as general as "text" or
// "content" would otherwise claim columns that a narrower rule describes better.
const QStringList& NameRules::LongTextWords() {
    static const QStringList words =
        Words({u"description", u"notes", u"note", u"comment", u"remark", u"detail", u"summary", u"bio", u"body",
               u"message", u"content", u"text", u"instructions", u"reason"});
    return words;
}

const QStringList& NameRules::MoneyWords() {
    static const QStringList words =
        Words({u"price", u"cost", u"amount", u"total", u"balance", u"salary", u"wage", u"fee", u"charge", u"tax",
               u"revenue", u"income", u"payment", u"subtotal", u"budget", u"value"});
    return words;
}

// "expir" is a stem that covers expiry, expires and expiration. Pairs such as "validto" are
// written joined because Normalize drops the separator of Valid_To.
const QStringList& NameRules::FutureWords() {
    static const QStringList words = Words({u"expir", u"due", u"until", u"renew", u"deadline", u"validto",
                                            u"enddate", u"endtime", u"endson", u"endon"});
    return words;
}

// Each character yields at most one in the result, so a buffer of the input's size is enough and
// nothing is reallocated. A name with no letters or digits gives an empty string.
QString NameRules::Normalize(QStringView name) {
    QString out(name.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    qsizetype n = 0;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        // Names are nearly always ASCII: test those without the Unicode tables.
        if (u < 0x80) {
            if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')) dst[n++] = c;
            else if (u >= u'A' && u <= u'Z') dst[n++] = QChar(static_cast<char16_t>(u + 32));
            continue;
        }
        if (Text::IsLetterOrDigit(c)) dst[n++] = Text::ToLowerInvariant(c);
    }
    // Cuts off the tail of the buffer, which was never initialized, whenever characters were
    // dropped.
    out.truncate(n);
    return out;
}

// The normalized names live in locals that the rules see through views; the returned choice owns
// its strings, so nothing in it points back to them. `today` matters only to the date rules and to
// the year rule for numbers.
GeneratorChoice NameRules::Choose(const Sql::Schema::TableInfo& table, const Sql::Schema::ColumnInfo& column,
                                  const FillType& type, const DateTime& today) {
    const QString n = Normalize(column.Name);
    const QString t = Normalize(table.Name);
    switch (type.Family) {
        case FillFamily::Integer:
        case FillFamily::Decimal:
        case FillFamily::Float: return ChooseNumber(n, type, today);
        case FillFamily::Bit: return Plain(u"boolean", u"True or false, from the column's type");
        case FillFamily::Text:
        case FillFamily::Xml:
        case FillFamily::Variant: return ChooseText(n, TableName(t), type);
        case FillFamily::Date:
        case FillFamily::DateTime:
        case FillFamily::DateTimeOffset: return ChooseDate(n, type, today);
        case FillFamily::Time: return Plain(u"time", u"A time of day, from the column's type");
        case FillFamily::Guid: return Plain(u"guid", u"A GUID, from the column's type");
        case FillFamily::Binary:
        case FillFamily::RowVersion:
        case FillFamily::Unsupported: break;
    }
    // Row version and unsupported columns end here as well as binary ones. Generators::Fits
    // refuses every key for those two, so a choice by itself does not mean that the column can be
    // filled.
    return Plain(u"bytes", u"Bytes, from the column's type");
}

// Runs the text rules with an empty table name and keeps only the flag. This works because the
// column's name and type alone decide whether the table's name is read: "name" and "title" read
// it, while "email" and "companyname" are settled earlier.
bool NameRules::DependsOnTable(QStringView n, const FillType& type) {
    // Only the text rules read the table's name, and only on some paths: follow them once.
    if (type.Family != FillFamily::Text && type.Family != FillFamily::Xml && type.Family != FillFamily::Variant) return false;
    bool read = false;
    ChooseText(n, TableName(QStringView(), &read), type);
    return read;
}

// Narrow rules stand before broad ones, so moving a test can change the answer for names that
// match several. The rules that end in a bare "name" or "title", and those that go by length, come
// last.
GeneratorChoice NameRules::ChooseText(QStringView n, const TableName& t, const FillType& type) {
    const auto from = [](const char16_t* key) { return FromName(QString::fromUtf16(key)); };
    const bool hasLength = type.Length.has_value();
    // A column without a length gets 0 here, so each test of `length` must also ask hasLength, or
    // an unlimited column would pass for a very short one.
    const int length = type.Length.value_or(0);

    // "mail" must be the whole name, or "mailingaddress" would be given emails.
    if (Has(n, {u"email"}) || n == u"mail") return from(u"email");
    if (Has(n, {u"firstname", u"forename", u"givenname", u"middlename"}) || n == u"first") return from(u"first-name");
    if (Has(n, {u"lastname", u"surname", u"familyname"}) || n == u"last") return from(u"last-name");
    if (Has(n, {u"fullname", u"contactname", u"displayname", u"personname", u"customername", u"employeename"}))
        return from(u"full-name");
    if (Has(n, {u"username", u"loginname"}) || n == u"login") return from(u"user-name");
    if (Has(n, {u"password"})) return from(u"password");
    if (Has(n, {u"phone", u"mobile", u"fax"})) return from(u"phone");
    // Postcodes, country codes and currencies come before the general "code" ending, which would
    // otherwise take "postcode" and "countrycode".
    if (Has(n, {u"postcode", u"postalcode", u"zip"})) return from(u"postcode");
    // A country column of at most 3 characters can hold only a code: "country" with length 2 gets
    // country-code, while with length 50 it goes on to the country rule below.
    if (Has(n, {u"countrycode"}) || IsAny(n, {u"iso", u"iso2", u"iso3"}) ||
        (Has(n, {u"country"}) && hasLength && length <= 3))
        return from(u"country-code");
    if (Has(n, {u"currency"})) return from(u"currency-code");
    if (EndsWith(n, {u"code"}) || Has(n, {u"sku", u"reference"}) || n == u"ref") return from(u"code");
    if (Has(n, {u"jobtitle", u"position", u"occupation"})) return from(u"job-title");
    // A bare "title" is a job title on a table such as "employees"; on other tables it falls
    // through to the title rule near the end and gets a few words.
    if (n == u"title" && Has(t.Read(), PeopleWords())) return from(u"job-title");
    if (Has(n, {u"gender"}) || n == u"sex") {
        // A single character can not hold a longer word, so the values are fixed to the two
        // letters.
        if (hasLength && length == 1)
            return List({QStringLiteral("F"), QStringLiteral("M")}, QStringLiteral("F or M, from the column's name"));
        return from(u"gender");
    }
    if (Has(n, {u"company", u"organisation", u"organization", u"employer", u"supplier", u"vendor", u"manufacturer"}))
        return from(u"company");
    if (Has(n, {u"department"})) return from(u"department");
    if (Has(n, {u"product"}) || n == u"item" || n == u"itemname") return from(u"product");
    // Before the address rules: every name holding "ipaddress" also holds "address", and an IP
    // address column must not be proposed street addresses.
    if (Has(n, {u"ipaddress"})) return from(u"ip-address");
    // Must precede the street rule, because "address2" also contains "address".
    if (Has(n, {u"address2", u"addressline2", u"line2", u"suite", u"apartment"})) return from(u"street-2");
    if (Has(n, {u"street", u"address", u"line1"})) return from(u"street");
    if (Has(n, {u"city", u"town"})) return from(u"city");
    if (Has(n, {u"country", u"nation"})) return from(u"country");
    // Tested at the end of the name only, so that "statement" is not taken for a state.
    if (EndsWith(n, {u"county", u"state", u"province", u"region"})) return from(u"state");
    if (Has(n, {u"url", u"website", u"homepage"})) return from(u"url");
    if (Has(n, {u"domain"})) return from(u"domain");
    // Whole name only: "description" contains "ip".
    if (n == u"ip") return from(u"ip-address");
    if (Has(n, {u"iban"})) return from(u"iban");
    if (Has(n, {u"accountnumber", u"accountno"})) return from(u"account-number");
    if (Has(n, {u"colour", u"color"})) return from(u"colour");
    // A length below 200 gets a sentence; 200 or more, or no limit, gets a paragraph.
    if (Has(n, LongTextWords())) return from(hasLength && length < 200 ? u"sentence" : u"paragraph");
    if (n == u"name" || EndsWith(n, {u"name"})) return ChooseName(t.Read());
    if (n == u"title" || EndsWith(n, {u"title"})) return from(u"words");
    // No word matched, so the length decides: at most 3 characters leave too little room for
    // readable text.
    if (hasLength && length < 4) return Plain(u"code", u"A code, from the column's length");
    return Plain(u"text", u"Text, from the column's type");
}

// Used when the column says little more than "name", so the table tells what is being named. The
// order settles tables that match twice: "productsuppliers" gets companies, because company words
// are tried before product words. An empty table name ends at the last line.
GeneratorChoice NameRules::ChooseName(QStringView t) {
    if (Has(t, PeopleWords()))
        return Plain(u"full-name", u"A person's name, from the column's and the table's names");
    if (Has(t, CompanyWords())) return Plain(u"company", u"A company, from the column's and the table's names");
    if (Has(t, ProductWords())) return Plain(u"product", u"A product, from the column's and the table's names");
    if (Has(t, {u"city", u"cities", u"town"})) return Plain(u"city", u"A city, from the column's and the table's names");
    if (Has(t, {u"country", u"countries"}))
        return Plain(u"country", u"A country, from the column's and the table's names");
    if (Has(t, {u"department"}))
        return Plain(u"department", u"A department, from the column's and the table's names");
    return Plain(u"words", u"A few words, from the column's name");
}

// Bounds come from the column's name where a rule knows it, and from the type otherwise. `whole`
// picks a generator without fractions for integer columns.
GeneratorChoice NameRules::ChooseNumber(QStringView n, const FillType& type, const DateTime& today) {
    const bool whole = type.Family == FillFamily::Integer;
    const QString integer = QStringLiteral("integer");

    if (Has(n, {u"latitude"}) || n == u"lat") return FromName(QStringLiteral("latitude"));
    // The short forms must be the whole name, since "long" also occurs inside "belongs".
    if (Has(n, {u"longitude"}) || IsAny(n, {u"lng", u"lon", u"long"})) return FromName(QStringLiteral("longitude"));
    // Must stay ahead of the percentage, money and count rules: "discountpercent" gets 0 to 50
    // rather than 0 to 100, and "discount" itself ends in "count".
    if (Has(n, {u"discount"}))
        return Range(whole ? integer : QStringLiteral("decimal"), 0, 50, QStringLiteral("A discount, from the column's name"));
    // Ahead of the money rule, so "taxpercent" gets 0 to 100 and not 1 to 1000.
    if (Has(n, {u"percent", u"percentage"}) || EndsWith(n, {u"pct"}))
        return Range(whole ? integer : QStringLiteral("decimal"), 0, 100,
                     QStringLiteral("A percentage, from the column's name"));
    if (Has(n, MoneyWords()))
        return Range(whole ? integer : QStringLiteral("amount"), 1, 1000,
                     QStringLiteral("An amount of money, from the column's name"));
    if (Has(n, {u"quantity", u"qty"}) || n == u"count" || EndsWith(n, {u"count"}))
        return Range(integer, 1, 100, QStringLiteral("A quantity, from the column's name"));
    // Many words end in "age", so the listed ones are excluded: "customerage" gets 18 to 90, while
    // "homepage" goes on to the later rules.
    if (n == u"age" || (EndsWith(n, {u"age"}) && !Has(n, {u"page", u"usage", u"image", u"message", u"mileage",
                                                          u"percentage", u"storage", u"voltage"})))
        return Range(integer, 18, 90, QStringLiteral("An age, from the column's name"));
    // The upper bound is the year of `today`, so no future year is proposed.
    if (n == u"year" || EndsWith(n, {u"year"}))
        return Range(integer, 1950, today.Year(), QStringLiteral("A year, from the column's name"));
    if (Has(n, {u"rating", u"stars"})) return Range(integer, 1, 5, QStringLiteral("A rating, from the column's name"));
    if (Has(n, {u"score"})) return Range(integer, 0, 100, QStringLiteral("A score, from the column's name"));
    // With no known word, a tinyint gets 0 to 255, a smallint 1 to 1000 and an int 1 to 100000.
    if (whole)
        return Range(integer, type.Name == u"tinyint" ? 0 : 1, IntegerTop(type),
                     QStringLiteral("A whole number, from the column's type"));
    // The column's own maximum wins when it is smaller: a maximum of 99.99 gives 0 to 99.99, and a
    // larger one than 1000 gives 0 to 1000.
    return Range(QStringLiteral("decimal"), 0, std::min(type.MaxValue(), Decimal(1000)),
                 QStringLiteral("A number, from the column's type"));
}

// Birth dates are settled first and get no window from here. Other names get one on either side of
// `today`: "duedate" runs from today to two years ahead, "createdat" from five years back to
// today.
GeneratorChoice NameRules::ChooseDate(QStringView n, const FillType& type, const DateTime& today) {
    if (Has(n, {u"birth"}) || n == u"dob" || n == u"birthday") return FromName(QStringLiteral("birth-date"));
    const QString key = type.Family == FillFamily::Date ? QStringLiteral("date") : QStringLiteral("date-time");
    ValueRule rule;
    QString reason;
    if (Has(n, FutureWords())) {
        // Both ends are clamped separately, so a window that runs past the type's range is
        // shortened; one wholly outside it shrinks to the nearest limit.
        rule.From = Clamp(today, type);
        rule.To = Clamp(today.AddYears(2), type);
        reason = QStringLiteral("A date in the next two years, from the column's name");
    } else {
        rule.From = Clamp(today.AddYears(-5), type);
        rule.To = Clamp(today, type);
        reason = QStringLiteral("A date in the last five years, from the column's type");
    }
    return GeneratorChoice{key, rule, reason};
}

// These are tops for believable values, not the limits of the types: a smallint could hold 32767.
// Names other than the three tested, such as bigint, get 1000000.
int NameRules::IntegerTop(const FillType& type) {
    if (type.Name == u"tinyint") return 255;
    if (type.Name == u"smallint") return 1000;
    if (type.Name == u"int") return 100000;
    return 1000000;
}

DateTime NameRules::Clamp(const DateTime& date, const FillType& type) {
    const DateTime min = type.MinDate();
    if (date < min) return min;
    const DateTime max = type.MaxDate();
    if (date > max) return max;
    return date;
}

// Finds a word anywhere in the name and is case-sensitive, so the name must be normalized. An
// empty name matches none of the word lists.
bool NameRules::Has(QStringView name, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [name](const QString& w) { return Text::ContainsOrdinal(name, w); });
}

// The same test for words written at the call, compared as views so that no QString is built for
// each word.
bool NameRules::Has(QStringView name, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(),
                       [name](const char16_t* w) { return Text::ContainsOrdinal(name, QStringView(w)); });
}

bool NameRules::EndsWith(QStringView name, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(), [name](const char16_t* w) { return name.endsWith(QStringView(w)); });
}

// The reason starts with the catalogue's label: "first-name" gives "First name, from the column's
// name". A key the catalogue lacks stands in for its own label, which avoids reading through a
// null entry.
GeneratorChoice NameRules::FromName(const QString& key) {
    const GeneratorInfo* info = Generators::Find(key);
    return GeneratorChoice{key, ValueRule{}, (info ? info->Label : key) + QStringLiteral(", from the column's name")};
}

// Stores the bounds as given, without looking at the column's type; a caller that needs them cut
// to the type does so first.
GeneratorChoice NameRules::Range(const QString& key, const Decimal& min, const Decimal& max, const QString& reason) {
    ValueRule rule;
    rule.Min = min;
    rule.Max = max;
    return GeneratorChoice{key, rule, reason};
}

// The "list" generator takes its values from the rule, so the key and rule.Values must be set
// together.
GeneratorChoice NameRules::List(const QStringList& values, const QString& reason) {
    ValueRule rule;
    rule.Values = ValueRule::MakeValues(values);
    return GeneratorChoice{QStringLiteral("list"), rule, reason};
}

}  // namespace Tarvelin::Vellicor
