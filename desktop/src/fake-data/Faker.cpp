/*
 * Makes up names, addresses, company, payment, internet and filler text in one language by drawing
 * from word lists with a single random source. The constructor lines up the locale, its parents,
 * English and the base data as a chain, and builds from it the tables that the later draws read.
 * Public methods pick an entry, and where entries are patterns they go through AppendPick and
 * AppendPattern, which can call back into other methods and so nest. The Append variants write
 * into the caller's buffer, and their plain counterparts return a new string. Since every draw
 * moves the shared random source on, adding, dropping or reordering a draw changes all values that
 * follow it for the same starting state.
 */
#include "fake-data/Faker.h"

#include "base/Error.h"
#include "fake-data/LocaleData.h"
#include "fake-data/LocaleTables.h"

#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace Tarvelin::FakeData {

namespace {

// HasLocale compares against these names exactly, case included. The list also decides which
// shortened names count as parents: de_AT falls back to de, which is here, while pt_BR has no pt
// to fall back to.
const QStringList kLocaleNames = {
    u"af_ZA"_qs,
    u"ar"_qs,
    u"az"_qs,
    u"cz"_qs,
    u"de"_qs,
    u"de_AT"_qs,
    u"de_CH"_qs,
    u"el"_qs,
    u"en"_qs,
    u"en_AU"_qs,
    u"en_AU_ocker"_qs,
    u"en_BORK"_qs,
    u"en_CA"_qs,
    u"en_GB"_qs,
    u"en_IE"_qs,
    u"en_IND"_qs,
    u"en_NG"_qs,
    u"en_US"_qs,
    u"en_ZA"_qs,
    u"es"_qs,
    u"es_MX"_qs,
    u"fa"_qs,
    u"fi"_qs,
    u"fr"_qs,
    u"fr_CA"_qs,
    u"fr_CH"_qs,
    u"ge"_qs,
    u"hr"_qs,
    u"id_ID"_qs,
    u"it"_qs,
    u"ja"_qs,
    u"ko"_qs,
    u"lv"_qs,
    u"nb_NO"_qs,
    u"ne"_qs,
    u"nl"_qs,
    u"nl_BE"_qs,
    u"pl"_qs,
    u"pt_BR"_qs,
    u"pt_PT"_qs,
    u"ro"_qs,
    u"ru"_qs,
    u"sk"_qs,
    u"sv"_qs,
    u"tr"_qs,
    u"uk"_qs,
    u"vi"_qs,
    u"zh_CN"_qs,
    u"zh_TW"_qs,
    u"zu_ZA"_qs,
};

// ISO 4217 codes of funds and other non-currency units that a currency column should not get.
const QStringList kFundCodes = {u"BOV"_qs, u"CHE"_qs, u"CHW"_qs, u"CLF"_qs, u"COU"_qs, u"MXV"_qs,
                                u"USN"_qs, u"USS"_qs, u"UYI"_qs, u"UYW"_qs, u"XSU"_qs, u"XUA"_qs};

// 63 characters: 26 capitals, 26 small letters, 10 digits and the underscore. Password takes the
// range of its draw from this length, so the set can change without touching the code there.
constexpr QStringView kPasswordCharacters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

// Makes sure the nesting count of patterns goes back down however the scope is left.
class DepthGuard {
public:
    // The increment yields the counter itself, so the reference binds to the caller's variable and
    // not to a copy. The level is therefore already counted when the caller compares it with the
    // limit.
    explicit DepthGuard(int& depth) : depth_(++depth) {}
    ~DepthGuard() { --depth_; }
    // A copy would take the level off a second time when it is destroyed, so copying is ruled out.
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

// Sixteen nested levels are allowed and the seventeenth throws. This is what ends a pattern that
// leads back to itself, directly or through other lists, before the call stack runs out.
constexpr int kMaxFakeDepth = 16;

// Only the 26 unaccented letters pass, unlike QChar::isLetter, which accepts letters of every
// script.
bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Appends a whole number in invariant text, as QString::number writes it.
void AppendNumber(QString& out, std::int64_t n) {
    // Enough for any 64-bit magnitude: the largest one needed here, 9223372036854775808, has 19
    // digits. The sign is written straight to the output and takes no room in the array.
    char16_t digits[20];
    int count = 0;
    // Negating in unsigned arithmetic keeps the lowest 64-bit value correct, where negating the
    // signed number would overflow.
    std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    // The digits come out lowest first and are reversed below: 120 is stored as 0, 2, 1. Testing
    // at the end of the loop makes zero give one digit instead of none.
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (n < 0) out += u'-';
    std::reverse(digits, digits + count);
    out.append(reinterpret_cast<const QChar*>(digits), count);
}

}  // namespace

// Text built up on the stack and made into a QString once, at its final length.
class TextBuffer {
public:
    // The text is copied in, so the view only has to stay valid during the call.
    void Append(QStringView text) { chars_.append(text.data(), text.size()); }
    void Append(QChar c) { chars_.append(c); }
    qsizetype Size() const { return chars_.size(); }
    // Lets a caller change a character already written, as AppendSentence does for its capital.
    // The index must be below Size().
    QChar& operator[](qsizetype i) { return chars_[i]; }
    QString ToString() const { return chars_.isEmpty() ? QString() : QString(chars_.constData(), chars_.size()); }

private:
    // The first 1024 characters need no heap memory; longer text moves to the heap by itself.
    QVarLengthArray<QChar, 1024> chars_;
};

// Throws ArgumentError for a name outside the list, before any data is loaded. The chain must be
// complete before the tables are built, since they are looked up through it. For en_AU_ocker the
// chain is en_AU_ocker, en_AU, en, base. FindMethod is handed over so that references in patterns
// can be tied to methods once, instead of being searched by name at each draw.
Faker::Faker(const QString& locale, Randomizer randomizer) : locale_(locale), random_(randomizer) {
    if (!HasLocale(locale)) {
        throw ArgumentError(QStringLiteral("There is no fake data for the language %1.").arg(locale));
    }
    for (const QString& name : FallbackChain()) chain_.push_back(LocaleData::Get(name));
    chain_.push_back(LocaleData::Get(QStringLiteral("base")));
    tables_ = LocaleTables::Get(locale_, chain_, &Faker::FindMethod);
}

Faker::~Faker() = default;
Faker::Faker(const Faker&) = default;
Faker& Faker::operator=(const Faker&) = default;

const QStringList& Faker::LocaleNames() { return kLocaleNames; }

bool Faker::HasLocale(QStringView name) {
    for (const QString& n : kLocaleNames) {
        if (n == name) return true;
    }
    return false;
}

// Cuts the name at its last underscore again and again and keeps the shortened names that are
// known locales. English comes last unless it is already there: de_CH gives de_CH, de, en, while
// zh_TW gives only zh_TW, en because zh is not a locale.
QStringList Faker::FallbackChain() const {
    QStringList chain{locale_};
    QString name = locale_;
    for (qsizetype cut = name.lastIndexOf(u'_'); cut > 0; cut = name.lastIndexOf(u'_')) {
        name.truncate(cut);
        if (HasLocale(name) && !chain.contains(name)) chain.push_back(name);
    }
    if (!chain.contains(u"en"_qs)) chain.push_back(u"en"_qs);
    return chain;
}

// ---------------------------------------------------------------------------------------------
// Lookups and patterns

const DataNode* Faker::Definition(QStringView path) const {
    for (const auto& data : chain_) {
        if (const DataNode* node = data->Find(path)) return node;
    }
    return nullptr;
}

bool Faker::HasDefinition(QStringView path) const { return Definition(path) != nullptr; }

// Never returns. Require, NeedList and ChooseSexed depend on this, as they dereference the pointer
// right after the check that calls it.
void Faker::ThrowNoList(QStringView path) const {
    throw FormatError(QStringLiteral("The fake data for %1 has no list %2.").arg(locale_, path.toString()));
}

const DataNode& Faker::Require(QStringView path) const {
    const DataNode* node = Definition(path);
    if (node == nullptr) ThrowNoList(path);
    return *node;
}

// Turns a table entry that may be absent into a usable reference. The path serves only the error
// text, so it has to name the same list as the entry passed with it.
const ListEntry& Faker::NeedList(const ListEntry* entry, QStringView path) const {
    if (entry == nullptr || !entry->Node->IsList) ThrowNoList(path);
    return *entry;
}

// Gives -1 for a node that is not a list or is empty, and makes no draw then. Callers must test
// for it before using the index on Items or on tables that run parallel to them.
qsizetype Faker::PickIndex(const DataNode& list) {
    if (!list.IsList || list.Items.isEmpty()) return -1;
    if (list.Weights.empty()) return static_cast<qsizetype>(random_.Index(static_cast<std::size_t>(list.Items.size())));
    std::int64_t total = 0;
    for (int w : list.Weights) total += w;
    // Walks the weights until the drawn number falls below zero. With weights 3 and 1 the draw is
    // 0 to 3: a 2 becomes -1 at the first entry and picks it, a 3 becomes 0 and then -1 and picks
    // the second. There has to be one weight per item, with a sum of at least 1.
    std::int64_t r = random_.IntBetween(0, total - 1);
    for (qsizetype i = 0; i < list.Items.size(); ++i) {
        r -= list.Weights[static_cast<std::size_t>(i)];
        if (r < 0) return i;
    }
    return list.Items.size() - 1;
}

QString Faker::PickFrom(const DataNode& list) {
    const qsizetype i = PickIndex(list);
    return i < 0 ? QString() : list.Items[i];
}

// Like PickFrom, with the same draw, but the result points into the list's own string and is valid
// only as long as that data is.
QStringView Faker::PickView(const DataNode& list) {
    const qsizetype i = PickIndex(list);
    return i < 0 ? QStringView() : QStringView(list.Items[i]);
}

QString Faker::Pick(QStringView path) {
    const DataNode& node = Require(path);
    if (!node.IsList) ThrowNoList(path);
    return PickFrom(node);
}

// Settles on one of the two sexes and never gives Sex::Any, so several lists can then be asked for
// the same one.
Sex Faker::AnySex() { return random_.Index(2) == 0 ? Sex::Female : Sex::Male; }

// A list that may be split by sex: the list of the asked sex, else the generic one, else one of
// the female and male lists with even odds.
const ListEntry& Faker::ChooseSexed(const SexedEntry& entry, Sex sex, QStringView path) {
    // Whole is the entry as found in the data. If it is itself a list, the names are not split and
    // the asked sex plays no part.
    if (entry.Whole == nullptr) ThrowNoList(path);
    if (entry.Whole->Node->IsList) return *entry.Whole;
    const ListEntry* chosen = sex == Sex::Female ? entry.Female : sex == Sex::Male ? entry.Male
                                                                                   : entry.Generic;
    if (chosen == nullptr) chosen = entry.Generic;
    if (chosen == nullptr) {
        // The only draw in this method, made just when no generic list exists and both others do.
        // With a single list left there is nothing to decide and the random source stays where it
        // was.
        if (entry.Female != nullptr && entry.Male != nullptr) chosen = random_.Index(2) == 0 ? entry.Female : entry.Male;
        else chosen = entry.Female != nullptr ? entry.Female : entry.Male;
    }
    if (chosen == nullptr || !chosen->Node->IsList) ThrowNoList(path);
    return *chosen;
}

// Gives nullptr for an unknown name, which Resolve takes as a sign to try the other kinds of
// reference. Being independent of an instance, it can also be used while the tables are still
// being built.
Faker::AppendMethod Faker::FindMethod(QStringView name) {
    struct Named {
        QStringView Name;
        AppendMethod Method;
    };
    // The lambdas capture nothing, so each converts to a plain function pointer. A name added here
    // takes precedence over a data list with the same path in Resolve.
    static const Named methods[] = {
        {u"person.firstName", [](Faker& f, QString& out) { out += f.FirstName(); }},
        {u"person.lastName", [](Faker& f, QString& out) { f.AppendLastName(Sex::Any, out); }},
        {u"person.middleName", [](Faker& f, QString& out) { out += f.MiddleName(); }},
        {u"person.prefix", [](Faker& f, QString& out) { out += f.Prefix(); }},
        {u"person.suffix", [](Faker& f, QString& out) { out += f.Suffix(); }},
        {u"person.fullName", [](Faker& f, QString& out) { out += f.FullName(); }},
        {u"person.jobTitle", [](Faker& f, QString& out) { out += f.JobTitle(); }},
        {u"person.jobDescriptor", [](Faker& f, QString& out) { out += f.JobDescriptor(); }},
        {u"person.jobArea", [](Faker& f, QString& out) { out += f.JobArea(); }},
        {u"person.jobType", [](Faker& f, QString& out) { out += f.JobType(); }},
        {u"location.buildingNumber", [](Faker& f, QString& out) { f.AppendBuildingNumber(out); }},
        {u"location.street", [](Faker& f, QString& out) { f.AppendPick(f.NeedList(f.tables_->StreetPattern, u"location.street_pattern"), out); }},
        {u"location.streetAddress", [](Faker& f, QString& out) { out += f.StreetAddress(); }},
        {u"location.secondaryAddress", [](Faker& f, QString& out) { out += f.SecondaryAddress(); }},
        {u"location.city", [](Faker& f, QString& out) { out += f.City(); }},
        {u"location.state", [](Faker& f, QString& out) { out += f.State(); }},
        {u"location.country", [](Faker& f, QString& out) { out += f.Country(); }},
        {u"location.zipCode", [](Faker& f, QString& out) { out += f.ZipCode(); }},
        {u"company.name", [](Faker& f, QString& out) { out += f.CompanyName(); }},
        {u"commerce.department", [](Faker& f, QString& out) { out += f.Department(); }},
        {u"commerce.productName", [](Faker& f, QString& out) { out += f.ProductName(); }},
        {u"lorem.word", [](Faker& f, QString& out) { out += f.Word(); }},
    };
    for (const Named& m : methods) {
        if (m.Name == name) return m.Method;
    }
    return nullptr;
}

QString Faker::Fake(QStringView pattern) { return FakeAt(pattern); }

// Copies the text between references and puts the resolved value in place of each one. In "Dr.
// {{person.lastName}}" the opening is found at 4, so "Dr. " is copied, the name is appended, and
// the search goes on behind the closing braces. The guard is created before the check, so the
// level is given back even when this throws.
QString Faker::FakeAt(QStringView pattern) {
    DepthGuard guard(fakeDepth_);
    if (fakeDepth_ > kMaxFakeDepth) {
        throw FormatError(QStringLiteral("The fake-data pattern %1 refers to itself.").arg(pattern.toString()));
    }
    QString out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = pattern.indexOf(u"{{", pos);
        const qsizetype close = open < 0 ? -1 : pattern.indexOf(u"}}", open + 2);
        // Reached when no reference is left, and also when one is opened but not closed; in that
        // case the braces stay in the result as ordinary text.
        if (close < 0) {
            out += pattern.mid(pos);
            return out;
        }
        out += pattern.mid(pos, open - pos);
        out += Resolve(pattern.mid(open + 2, close - open - 2).trimmed());
        pos = close + 2;
    }
}

// Tries a method first, then number.int, then a data list. An entry picked from a list may hold
// references itself, so it goes back through FakeAt, one level deeper, which is where the nesting
// limit takes hold.
QString Faker::Resolve(QStringView reference) {
    if (AppendMethod method = FindMethod(reference)) {
        QString out;
        method(*this, out);
        return out;
    }
    if (reference.startsWith(u"number.int(") && reference.endsWith(u')')) return WholeNumber(reference);
    const DataNode* node = Definition(reference);
    if (node == nullptr || !node->IsList) {
        throw FormatError(QStringLiteral("The fake-data pattern refers to %1, which does not exist.")
                              .arg(reference.toString()));
    }
    return FakeAt(PickFrom(*node));
}

// {{number.int({"min": 1, "max": 9})}}: a whole number from min (0 when absent) to max.
QString Faker::WholeNumber(QStringView reference) {
    // The parser gives either the bounds or the text of an error. The text has to be tested first,
    // as taking the bounds from the other alternative would throw a std::bad_variant_access.
    const WholeNumberRange range = ReadWholeNumber(reference);
    if (const auto* message = std::get_if<QString>(&range)) throw FormatError(*message);
    const auto [min, max] = std::get<std::pair<std::int64_t, std::int64_t>>(range);
    return QString::number(random_.IntBetween(min, max));
}

// The patterns of the datasets were split once (LocaleTables); filling one in is what FakeAt
// does with its text, in the same order of draws.
void Faker::AppendPick(const ListEntry& list, QString& out) {
    // Patterns, when filled, runs parallel to Items, so one index serves both. Without it the
    // entry is plain text, and an empty list adds nothing.
    const qsizetype i = PickIndex(*list.Node);
    if (i >= 0 && !list.Patterns.empty()) {
        AppendPattern(list.Patterns[static_cast<std::size_t>(i)], out);
        return;
    }
    AppendPlain(i < 0 ? QStringView() : QStringView(list.Node->Items[i]), out);
}

// Runs the ready-made parts in order and appends straight to the output. List parts call
// AppendPick again, so the two methods recurse together and share the nesting counter with FakeAt.
// If a part throws, the text of the earlier parts is already in the output.
void Faker::AppendPattern(const Pattern& pattern, QString& out) {
    DepthGuard guard(fakeDepth_);
    if (fakeDepth_ > kMaxFakeDepth) {
        throw FormatError(QStringLiteral("The fake-data pattern %1 refers to itself.").arg(pattern.Source));
    }
    for (const PatternPart& part : pattern.Parts) {
        switch (part.PartKind) {
            case PatternPart::Kind::Text: out += part.Text; break;
            case PatternPart::Kind::Method: part.Method(*this, out); break;
            case PatternPart::Kind::List: AppendPick(*part.List, out); break;
            case PatternPart::Kind::Number: AppendNumber(out, random_.IntBetween(part.Min, part.Max)); break;
            // A reference that could not be read when the pattern was split is reported only once
            // that pattern is drawn and its earlier parts have run. Other patterns of the list
            // remain usable.
            case PatternPart::Kind::Failure: throw FormatError(part.Text);
        }
    }
}

// Text without references, counted as a pattern all the same.
void Faker::AppendPlain(QStringView text, QString& out) {
    // Keeps the nesting limit the same as in FakeAt, which also counts a level for text without
    // any reference.
    DepthGuard guard(fakeDepth_);
    if (fakeDepth_ > kMaxFakeDepth) {
        throw FormatError(QStringLiteral("The fake-data pattern %1 refers to itself.").arg(text.toString()));
    }
    out += text;
}

QString Faker::FakeFrom(const ListEntry* entry, QStringView path) {
    const ListEntry& list = NeedList(entry, path);
    QString out;
    AppendPick(list, out);
    return out;
}

// Each mark becomes exactly one character, so the result is as long as the format: # a digit, ? a
// capital letter, * either of them. "?#? #?#" can give "K1A 0B1".
QString Faker::ReplaceSymbols(QStringView format) {
    QString out;
    out.reserve(format.size());
    for (QChar c : format) {
        if (c == u'#') {
            out += QChar(u'0' + static_cast<char16_t>(random_.Index(10)));
        } else if (c == u'?') {
            out += QChar(u'A' + static_cast<char16_t>(random_.Index(26)));
        } else if (c == u'*') {
            // Takes two draws, one for letter or digit with even odds and one for the character. A
            // letter is therefore less likely to be any particular one than a digit is.
            out += random_.Index(2) == 0 ? QChar(u'A' + static_cast<char16_t>(random_.Index(26)))
                                         : QChar(u'0' + static_cast<char16_t>(random_.Index(10)));
        } else {
            out += c;
        }
    }
    return out;
}

QString Faker::ReplaceSymbolWithNumber(QStringView format) {
    QString out;
    out.reserve(format.size());
    AppendSymbolsWithNumber(format, out);
    return out;
}

// Gives # a digit from 0 to 9 and ! one from 2 to 9, so "!##" runs from 200 to 999 and never
// starts with 0 or 1. The marks ? and * are left as they are, unlike in ReplaceSymbols.
void Faker::AppendSymbolsWithNumber(QStringView format, QString& out) {
    for (QChar c : format) {
        if (c == u'#') out += QChar(u'0' + static_cast<char16_t>(random_.Index(10)));
        else if (c == u'!') out += QChar(u'2' + static_cast<char16_t>(random_.Index(8)));
        else out += c;
    }
}

// ---------------------------------------------------------------------------------------------
// Person

QString Faker::FirstName(Sex sex) { return PickFrom(*ChooseSexed(tables_->FirstName, sex, u"person.first_name").Node); }

// A pattern for last names takes precedence over the plain list. The plain case returns the list's
// string directly, without building a new one.
QString Faker::LastName(Sex sex) {
    if (tables_->LastNamePattern.Whole == nullptr) {
        return PickFrom(*ChooseSexed(tables_->LastName, sex, u"person.last_name").Node);
    }
    QString out;
    AppendLastName(sex, out);
    return out;
}

// Has to choose and draw exactly as LastName does, since the two stand for the same value in
// different callers.
void Faker::AppendLastName(Sex sex, QString& out) {
    if (tables_->LastNamePattern.Whole != nullptr) {
        AppendPick(ChooseSexed(tables_->LastNamePattern, sex, u"person.last_name_pattern"), out);
    } else {
        out += PickView(*ChooseSexed(tables_->LastName, sex, u"person.last_name").Node);
    }
}

QString Faker::MiddleName(Sex sex) { return PickFrom(*ChooseSexed(tables_->MiddleName, sex, u"person.middle_name").Node); }

QString Faker::Prefix(Sex sex) { return PickFrom(*ChooseSexed(tables_->Prefix, sex, u"person.prefix").Node); }

QString Faker::Suffix() { return PickFrom(*NeedList(tables_->Suffix, u"person.suffix").Node); }

// One of the locale's name patterns of just a first and a last name (LocaleTables) gives the
// order and the separator.
QString Faker::FullName() {
    // The sex is drawn once and used for both names, so that they match. First name, last name and
    // pattern are separate statements because their order is the order of the draws.
    const Sex sex = AnySex();
    const QString first = FirstName(sex);
    const QString last = LastName(sex);
    const DataNode& plain = tables_->PlainNames;
    const qsizetype i = PickIndex(plain);
    if (first.isEmpty() || first.contains(u'{')) {
        // A first name that could form a reference of its own: replace as the pattern's text reads.
        QString pattern = i < 0 ? u"{{person.firstName}} {{person.lastName}}"_qs : plain.Items[i];
        return pattern.replace(u"{{person.firstName}}"_qs, first).replace(u"{{person.lastName}}"_qs, last);
    }
    // Without a plain name pattern the names are joined as first, blank, last.
    if (i < 0) return first + u' ' + last;
    // PlainNameParts runs parallel to the items of PlainNames, so the index drawn there is valid
    // here. With LastFirst set and a blank between, Ann and Lee become "Lee Ann".
    const PlainNamePattern& p = tables_->PlainNameParts[static_cast<std::size_t>(i)];
    QString out;
    out.reserve(p.Before.size() + first.size() + p.Between.size() + last.size() + p.After.size());
    out += p.Before;
    out += p.LastFirst ? last : first;
    out += p.Between;
    out += p.LastFirst ? first : last;
    out += p.After;
    return out;
}

QString Faker::Gender() { return random_.Index(2) == 0 ? u"Female"_qs : u"Male"_qs; }

QString Faker::JobTitle() { return FakeFrom(tables_->JobTitlePattern, u"person.job_title_pattern"); }
QString Faker::JobDescriptor() { return PickFrom(*NeedList(tables_->JobDescriptor, u"person.job_descriptor").Node); }
QString Faker::JobArea() { return PickFrom(*NeedList(tables_->JobArea, u"person.job_area").Node); }
QString Faker::JobType() { return PickFrom(*NeedList(tables_->JobType, u"person.job_type").Node); }

// ---------------------------------------------------------------------------------------------
// Phone, company, commerce, finance

QString Faker::PhoneNumber() {
    // The format is used as it stands, without filling in references; only its # and ! marks are
    // replaced.
    return ReplaceSymbolWithNumber(PickFrom(*NeedList(tables_->PhoneFormat, u"phone_number.format").Node));
}

QString Faker::CompanyName() { return FakeFrom(tables_->CompanyNamePattern, u"company.name_pattern"); }

QString Faker::Department() { return PickFrom(*NeedList(tables_->Department, u"commerce.department").Node); }

// The three draws are statements of their own, because C++ would leave their order open inside one
// function call's arguments. The 2 in the reserved length is for the blanks.
QString Faker::ProductName() {
    const QString adjective = PickFrom(*NeedList(tables_->ProductAdjective, u"commerce.product_name.adjective").Node);
    const QString material = PickFrom(*NeedList(tables_->ProductMaterial, u"commerce.product_name.material").Node);
    const QString product = PickFrom(*NeedList(tables_->Product, u"commerce.product_name.product").Node);
    QString out;
    out.reserve(adjective.size() + material.size() + product.size() + 2);
    out += adjective;
    out += u' ';
    out += material;
    out += u' ';
    out += product;
    return out;
}

QString Faker::Amount(double min, double max, int decimals) {
    if (decimals < 0 || decimals > 9) {
        throw ArgumentError(QStringLiteral("An amount can have 0 to 9 decimal places."));
    }
    const double scale = std::pow(10.0, decimals);
    // Both bounds are rounded inwards to whole units of the last decimal place, so the result
    // can't leave the asked range. From 1.005 to 2 with two places the draw is 101 to 200, that is
    // 1.01 to 2.00.
    const double lowScaled = std::ceil(min * scale);
    const double highScaled = std::floor(max * scale);
    constexpr double limit = 9.0e15;  // whole numbers a double holds exactly
    // Catches infinite and NaN bounds, values too large to convert exactly, and ranges without a
    // fitting number: 0.1 to 0.4 with no decimals rounds to 1 and 0. All of this has to precede
    // the casts, which are undefined for values outside the integer's range.
    if (!std::isfinite(lowScaled) || !std::isfinite(highScaled) || std::fabs(lowScaled) > limit ||
        std::fabs(highScaled) > limit || lowScaled > highScaled) {
        throw ArgumentError(QStringLiteral("There is no amount between %1 and %2.").arg(min).arg(max));
    }
    const std::int64_t value =
        random_.IntBetween(static_cast<std::int64_t>(lowScaled), static_cast<std::int64_t>(highScaled));
    // Working with the magnitude keeps the sign apart from the division, so -5 with two places
    // becomes "-0.05"; the whole part alone, being 0, would lose the minus.
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const auto unit = static_cast<std::uint64_t>(scale);
    // Sign, whole part, point and the places padded with zeros, written once as Latin-1.
    char text[48];
    char* end = text;
    if (value < 0) *end++ = '-';
    end = std::to_chars(end, text + sizeof text, magnitude / unit).ptr;
    if (decimals > 0) {
        *end++ = '.';
        char places[24];
        const char* placesEnd = std::to_chars(places, places + sizeof places, magnitude % unit).ptr;
        // Fills up the zeros that the number itself does not show: 105 with two places leaves 5
        // after the division, which needs one zero to become "1.05". The remainder is below the
        // unit, so it never has more digits than there are places.
        end = std::fill_n(end, decimals - (placesEnd - places), '0');
        end = std::copy(static_cast<const char*>(places), placesEnd, end);
    }
    return QString::fromLatin1(text, end - text);
}

// The list without fund codes is made on the first call and kept, so later calls only draw. The
// draw is even over the remaining codes, and an empty list gives an empty string.
QString Faker::CurrencyCode() {
    if (!currencyCodes_) {
        QStringList codes;
        for (const QString& code : Require(u"finance.currency").Items) {
            if (!kFundCodes.contains(code)) codes.push_back(code);
        }
        currencyCodes_ = std::move(codes);
    }
    if (currencyCodes_->isEmpty()) return {};
    return (*currencyCodes_)[static_cast<qsizetype>(random_.Index(currencyCodes_->size()))];
}

// The digits are drawn one by one, so the number may start with 0. A length of 0 gives an empty
// string.
QString Faker::AccountNumber(int length) {
    if (length < 0) throw ArgumentError(QStringLiteral("An account number can not have fewer than 0 digits."));
    return ReplaceSymbolWithNumber(QString(length, u'#'));
}

QString Faker::Iban() {
    // A format reads "DE n8 n10": the country, then the BBAN's parts as a kind and a length
    // (n digits, a capital letters, c digits or capitals); LocaleTables read each once.
    const ListEntry& list = NeedList(tables_->Iban, u"finance.iban");
    const qsizetype i = PickIndex(*list.Node);
    if (i < 0) throw FormatError(QStringLiteral("The IBAN format %1 is damaged.").arg(QString()));
    const IbanFormat& format = tables_->IbanFormats[static_cast<std::size_t>(i)];
    QVarLengthArray<QChar, 64> bban;
    for (const auto& [kind, count] : format.Parts) {
        for (int k = 0; k < count; ++k) {
            // Only the kind c costs an extra draw, as the test stops early for n; about four in
            // five of its characters are digits. Any kind other than n and c gives a capital
            // letter.
            const bool digit = kind == u'n' || (kind == u'c' && random_.NextDouble() < 0.8);
            bban.append(digit ? QChar(u'0' + static_cast<char16_t>(random_.Index(10)))
                              : QChar(u'A' + static_cast<char16_t>(random_.Index(26))));
        }
    }
    // Checked after the loop, so the parts listed in the format have already taken their draws
    // when this throws.
    if (format.Damaged) throw FormatError(QStringLiteral("The IBAN format %1 is damaged.").arg(format.Source));
    // ISO 7064 MOD 97-10 over BBAN + country + "00", letters counting A = 10 ... Z = 35.
    int remainder = 0;
    // Takes the remainder after each character, so the number never outgrows an int however long
    // the account part is. A letter stands for two digits and therefore shifts by 100: D gives 13,
    // then E gives 1314 mod 97 = 53.
    auto add = [&remainder](QChar c) {
        if (IsAsciiDigit(c)) remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
        else remainder = (remainder * 100 + (c.toUpper().unicode() - u'A' + 10)) % 97;
    };
    for (QChar c : bban) add(c);
    for (QChar c : format.Country) add(c);
    add(u'0');
    add(u'0');
    // With digits and the letters A to Z the remainder is 0 to 96, so the check number is 2 to 98.
    // For DE with an empty account part the two zeros lead from 53 to 45 and 62, and the check
    // number is 36.
    const int check = 98 - remainder;
    QString out;
    out.reserve(format.Country.size() + 2 + bban.size());
    out += format.Country;
    // The check number always takes two places, so one below 10 gets a leading zero. It stands
    // behind the country, although the calculation had both at the end.
    if (check >= 0 && check < 10) out += u'0';
    AppendNumber(out, check);
    out.append(bban.constData(), bban.size());
    return out;
}

// ---------------------------------------------------------------------------------------------
// Location

void Faker::AppendBuildingNumber(QString& out) {
    // The drawn format has its # and ! marks filled directly in the output; an empty list appends
    // nothing.
    const ListEntry& list = NeedList(tables_->BuildingNumber, u"location.building_number");
    const qsizetype i = PickIndex(*list.Node);
    if (i >= 0) AppendSymbolsWithNumber(list.Node->Items[i], out);
}

QString Faker::BuildingNumber() {
    QString out;
    AppendBuildingNumber(out);
    return out;
}

QString Faker::Street() { return FakeFrom(tables_->StreetPattern, u"location.street_pattern"); }
QString Faker::StreetAddress() { return FakeFrom(tables_->StreetAddress, u"location.street_address.normal"); }
QString Faker::SecondaryAddress() {
    // Fills references first and number marks second, so marks that come from a referenced entry
    // are replaced as well.
    return ReplaceSymbolWithNumber(FakeFrom(tables_->SecondaryAddress, u"location.secondary_address"));
}
QString Faker::City() { return FakeFrom(tables_->CityPattern, u"location.city_pattern"); }

// Per locale of the chain: its states, else its counties (LocaleTables found the list).
QString Faker::State() {
    const DataNode* node = tables_->State;
    if (node == nullptr) {
        throw FormatError(QStringLiteral("The fake data for %1 has no list location.state.").arg(locale_));
    }
    // Starting empty makes the loop draw at least once. Entries of nothing but blanks are drawn
    // again, so the list has to hold at least one with text.
    QString state;
    while (state.trimmed().isEmpty()) state = PickFrom(*node);
    return state;
}

// Uses ReplaceSymbols and not the digits-only variant, because postcodes in some countries contain
// letters.
QString Faker::ZipCode() { return ReplaceSymbols(PickFrom(*NeedList(tables_->Postcode, u"location.postcode").Node)); }
QString Faker::Country() { return PickFrom(*NeedList(tables_->Country, u"location.country").Node); }

QString Faker::CountryCode(bool alpha3) {
    if (alpha3) return PickFrom(*NeedList(tables_->CountryAlpha3, u"location.country_code.alpha3").Node);
    return PickFrom(*NeedList(tables_->CountryAlpha2, u"location.country_code.alpha2").Node);
}

// Draws whole ten-thousandths of a degree, which gives four decimal places with both ends
// included: 123456 becomes 12.3456.
double Faker::Latitude() { return static_cast<double>(random_.IntBetween(-900000, 900000)) / 10000.0; }
double Faker::Longitude() { return static_cast<double>(random_.IntBetween(-1800000, 1800000)) / 10000.0; }

// ---------------------------------------------------------------------------------------------
// Internet

QString Faker::UserName() {
    QString name;
    name.reserve(32);
    AppendUserName(name);
    return name;
}

void Faker::AppendUserName(QString& out) {
    // The output may already hold text. All later steps work from this position on and leave what
    // comes before it alone.
    const qsizetype start = out.size();
    out += PickView(*ChooseSexed(tables_->FirstName, Sex::Any, u"person.first_name").Node);  // FirstName()
    // The last name is drawn before the shape, as this has always made them: it goes straight
    // after a one-character gap for the separator, and is cut off again when the shape has none.
    const qsizetype gap = out.size();
    out += u'.';
    AppendLastName(Sex::Any, out);
    switch (random_.Index(3)) {
        case 0:
            // Removes the gap and the last name together, so this shape is the first name and a
            // number, such as "Ann42". The last name's draws have been spent all the same.
            out.truncate(gap);
            AppendNumber(out, random_.IntBetween(0, 99));
            break;
        case 1:
            out[gap] = random_.Index(2) == 0 ? u'.' : u'_';
            break;
        default: {
            // The number is drawn before the separator.
            const std::int64_t number = random_.IntBetween(0, 99);
            out[gap] = random_.Index(2) == 0 ? u'.' : u'_';
            AppendNumber(out, number);
            break;
        }
    }
    // Most names are ASCII already and stay where they are.
    const QStringView made = QStringView(out).mid(start);
    // The conversion has to finish before the output is cut, because the view points into that
    // same text.
    if (std::any_of(made.begin(), made.end(), [](QChar c) { return c.unicode() >= 0x80; })) {
        const QString ascii = ToAscii(made.toString());
        out.truncate(start);
        out += ascii;
    }
    // Removes apostrophes and blanks in place: the write position never passes the read position,
    // so nothing is overwritten before it is read. The pointer is taken only now, as appending
    // could have moved the text.
    QChar* units = out.data();
    qsizetype kept = start;
    for (qsizetype i = start; i < out.size(); ++i) {
        if (units[i] != u'\'' && units[i] != u' ') units[kept++] = units[i];
    }
    out.truncate(kept);
}

QString Faker::Email() {
    // Drawn before the user name, which fixes its place in the order of draws. Without a list of
    // free mail providers no draw is made here.
    const QStringView provider = tables_->FreeEmail != nullptr ? PickView(*tables_->FreeEmail->Node) : QStringView();
    QString out;
    out.reserve(48 + provider.size());
    AppendUserName(out);
    // The characters an address may hold, a run of dots as one and none at either end: the user
    // name is filtered where it lies.
    QChar* units = out.data();
    qsizetype kept = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = units[i];
        if (!(IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'.' || c == u'_' || c == u'+' || c == u'-')) continue;
        // Compares with the last character kept, not the last one read, so dots separated only by
        // dropped characters also merge. ".Jo..Lee." becomes "Jo.Lee.", and the step after the
        // loop takes off the final dot.
        if (c == u'.' && (kept == 0 || units[kept - 1] == u'.')) continue;
        units[kept++] = c;
    }
    if (kept > 0 && units[kept - 1] == u'.') --kept;
    out.truncate(kept);
    out += u'@';
    out += provider;
    return out;
}

// An adjective or a noun of the locale in ASCII; a locale whose words do not spell in Latin
// letters gets a lorem word, and failing that, random letters. The slugs are made once.
QString Faker::DomainPart(const ListEntry* entry, QStringView path, const std::vector<Slug>& slugs) {
    // The slugs have to be those of this very list, since the index drawn from the list is used on
    // them. Each fallback makes its own draw, so a word without a good slug uses up more of the
    // random source than one with it.
    const qsizetype i = PickIndex(*NeedList(entry, path).Node);
    if (i >= 0 && slugs[static_cast<std::size_t>(i)].Good) return slugs[static_cast<std::size_t>(i)].Text;
    const qsizetype w = PickIndex(*NeedList(tables_->LoremWord, u"lorem.word").Node);
    if (w >= 0 && tables_->LoremSlugs[static_cast<std::size_t>(w)].Good) return tables_->LoremSlugs[static_cast<std::size_t>(w)].Text;
    QString slug;
    // The last resort is 4 to 8 small letters, so a part of a domain is never empty on this path.
    const auto length = random_.IntBetween(4, 8);
    for (std::int64_t k = 0; k < length; ++k) slug += QChar(u'a' + static_cast<char16_t>(random_.Index(26)));
    return slug;
}

QString Faker::DomainWord() {
    // The adjective is finished before the noun begins, which keeps the order of draws fixed even
    // when one of them needs a fallback.
    const QString adjective = DomainPart(tables_->WordAdjective, u"word.adjective", tables_->AdjectiveSlugs);
    const QString noun = DomainPart(tables_->WordNoun, u"word.noun", tables_->NounSlugs);
    QString out;
    out.reserve(adjective.size() + 1 + noun.size());
    out += adjective;
    out += u'-';
    out += noun;
    return out;
}

QString Faker::DomainName() {
    // The suffix is drawn before the word, as this has always made them.
    const QString suffix = PickFrom(*NeedList(tables_->DomainSuffix, u"internet.domain_suffix").Node);
    QString out = DomainWord();
    out += u'.';
    out += suffix;
    return out;
}

QString Faker::Url() {
    QString out = random_.Index(2) == 0 ? u"http://"_qs : u"https://"_qs;
    out += DomainName();
    return out;
}

QString Faker::IPv4() {
    QString out;
    // The longest address has four groups of three digits and three dots, 15 characters.
    out.reserve(15);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) out += u'.';
        AppendNumber(out, random_.IntBetween(0, 255));
    }
    return out;
}

QString Faker::Password(int length) {
    if (length < 0) throw ArgumentError(QStringLiteral("A password can not have fewer than 0 characters."));
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        // Every position is drawn on its own with even odds, so characters can repeat and no kind
        // of character is sure to appear.
        out += kPasswordCharacters[static_cast<qsizetype>(random_.Index(static_cast<std::size_t>(kPasswordCharacters.size())))];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Lorem, colour, plain draws

QString Faker::Word() { return PickFrom(*NeedList(tables_->LoremWord, u"lorem.word").Node); }

void Faker::AppendWords(int count, TextBuffer& out) {
    // Returns before the list is looked up, so asking for no words works even in a locale without
    // a word list.
    if (count <= 0) return;
    const DataNode& words = *NeedList(tables_->LoremWord, u"lorem.word").Node;
    for (int i = 0; i < count; ++i) {
        if (i > 0) out.Append(u' ');
        const qsizetype w = PickIndex(words);
        // Appends the word from the list's own string without an intermediate copy. An empty list
        // leaves just the blanks between the words.
        if (w >= 0) out.Append(words.Items[w]);
    }
}

// Words joined by blanks, the first letter capitalised, and a full stop.
void Faker::AppendSentence(TextBuffer& out) {
    const int count = static_cast<int>(random_.IntBetween(3, 10));
    // The buffer may already hold earlier sentences of a paragraph, so the capital goes to this
    // position and not to the start of the buffer.
    const qsizetype start = out.Size();
    AppendWords(count, out);
    // The comparison guards the write: if no word was added there is no character at this position
    // yet.
    if (out.Size() > start) out[start] = out[start].toUpper();
    out.Append(u'.');
}

QString Faker::Words(int count) {
    if (count < 0) throw ArgumentError(QStringLiteral("The number of words can not be below 0."));
    TextBuffer out;
    AppendWords(count, out);
    return out.ToString();
}

QString Faker::Sentence() {
    TextBuffer out;
    AppendSentence(out);
    return out.ToString();
}

// All sentences share one buffer and are joined by single blanks, so the string is made once at
// the end. A count of 0 gives an empty string.
QString Faker::Paragraph(int sentenceCount) {
    if (sentenceCount < 0) throw ArgumentError(QStringLiteral("The number of sentences can not be below 0."));
    TextBuffer out;
    for (int i = 0; i < sentenceCount; ++i) {
        if (i > 0) out.Append(u' ');
        AppendSentence(out);
    }
    return out.ToString();
}

QString Faker::Color() { return PickFrom(*NeedList(tables_->Color, u"color.human").Node); }
std::int64_t Faker::DateBetween(std::int64_t fromTicks, std::int64_t toTicks) {
    // Equal bounds are allowed and give that one value. The ticks are used as plain whole numbers
    // without conversion, so the result is in the caller's unit.
    if (fromTicks > toTicks) throw ArgumentError(QStringLiteral("The first date of a range can not be after the last."));
    return random_.IntBetween(fromTicks, toTicks);
}

QByteArray Faker::Bytes(int count) {
    if (count < 0) throw ArgumentError(QStringLiteral("The number of bytes can not be below 0."));
    QByteArray bytes(count, '\0');
    // Draws each byte over the full range 0 to 255. The cast only carries the bit pattern over, as
    // char may be signed and show values from 128 up as negative.
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(random_.IntBetween(0, 255));
    return bytes;
}

}  // namespace Tarvelin::FakeData
