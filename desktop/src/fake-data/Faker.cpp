#include "fake-data/Faker.h"

#include "base/Error.h"
#include "fake-data/LocaleData.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace Tarvelin::FakeData {

namespace {

const QStringList kLocaleNames = {
    u"af_ZA"_qs, u"ar"_qs,    u"az"_qs,    u"cz"_qs,    u"de"_qs,          u"de_AT"_qs,   u"de_CH"_qs,
    u"el"_qs,    u"en"_qs,    u"en_AU"_qs, u"en_AU_ocker"_qs, u"en_BORK"_qs, u"en_CA"_qs,   u"en_GB"_qs,
    u"en_IE"_qs, u"en_IND"_qs, u"en_NG"_qs, u"en_US"_qs, u"en_ZA"_qs,      u"es"_qs,      u"es_MX"_qs,
    u"fa"_qs,    u"fi"_qs,    u"fr"_qs,    u"fr_CA"_qs, u"fr_CH"_qs,       u"ge"_qs,      u"hr"_qs,
    u"id_ID"_qs, u"it"_qs,    u"ja"_qs,    u"ko"_qs,    u"lv"_qs,          u"nb_NO"_qs,   u"ne"_qs,
    u"nl"_qs,    u"nl_BE"_qs, u"pl"_qs,    u"pt_BR"_qs, u"pt_PT"_qs,       u"ro"_qs,      u"ru"_qs,
    u"sk"_qs,    u"sv"_qs,    u"tr"_qs,    u"uk"_qs,    u"vi"_qs,          u"zh_CN"_qs,   u"zh_TW"_qs,
    u"zu_ZA"_qs,
};

// ISO 4217 codes of funds and other non-currency units that a currency column should not get.
const QStringList kFundCodes = {u"BOV"_qs, u"CHE"_qs, u"CHW"_qs, u"CLF"_qs, u"COU"_qs, u"MXV"_qs,
                                u"USN"_qs, u"USS"_qs, u"UYI"_qs, u"UYW"_qs, u"XSU"_qs, u"XUA"_qs};

constexpr QStringView kPasswordCharacters = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_";

// Latin spellings of the letters of the scripts our locales write names in; anything else that is
// not ASCII becomes its code point in base 36, so a user name is never empty.
const QHash<char32_t, QString>& Transliterations() {
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> t;
        auto add = [&t](QStringView letters, std::initializer_list<const char*> latin) {
            const auto codes = letters.toUcs4();
            Q_ASSERT(codes.size() == static_cast<qsizetype>(latin.size()));
            qsizetype i = 0;
            for (const char* l : latin) t.insert(codes[i++], QString::fromLatin1(l));
        };
        // Russian and Ukrainian.
        add(u"абвгдеёжзийклмнопрстуфхцчшщъыьэюяіїєґ",
            {"a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p", "r", "s",
             "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "", "y", "", "e", "yu", "ya", "i", "yi", "ye", "g"});
        // Greek (accents are gone by the time this is used).
        add(u"αβγδεζηθικλμνξοπρσςτυφχψω",
            {"a", "b", "g", "d", "e", "z", "i", "th", "i", "k", "l", "m", "n", "x", "o", "p", "r", "s", "s",
             "t", "y", "f", "ch", "ps", "o"});
        // Georgian.
        add(u"აბგდევზთიკლმნოპჟრსტუფქღყშჩცძწჭხჯჰ",
            {"a", "b", "g", "d", "e", "v", "z", "t", "i", "k", "l", "m", "n", "o", "p", "zh", "r", "s",
             "t", "u", "p", "k", "gh", "q", "sh", "ch", "ts", "dz", "ts", "ch", "kh", "j", "h"});
        // Latin letters that do not decompose.
        add(u"ßæøđłþœıð", {"ss", "ae", "o", "d", "l", "th", "oe", "i", "d"});
        // Apostrophes inside names (Ukrainian Дзюб’як) are left out, as the ASCII one is.
        add(u"\u2019\u02BC", {"", ""});
        return t;
    }();
    return table;
}

// The text with accents removed and every other letter spelled in ASCII.
QString ToAscii(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (char32_t c : decomposed.toUcs4()) {
        if (c >= 0x300 && c <= 0x36F) continue;  // combining accents
        if (c < 0x80) {
            out += QChar(static_cast<char16_t>(c));
            continue;
        }
        const QString lower = QString::fromUcs4(&c, 1).toLower();
        const char32_t lowerCode = lower.toUcs4().value(0, c);
        if (auto it = Transliterations().constFind(lowerCode); it != Transliterations().constEnd()) {
            QString latin = *it;
            if (lowerCode != c && !latin.isEmpty()) latin[0] = latin[0].toUpper();
            out += latin;
        } else {
            out += QString::number(static_cast<qulonglong>(c), 36);
        }
    }
    return out;
}

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A lower-case ASCII slug of a word for a domain name: letters, digits and inner hyphens.
QString Slug(const QString& word) {
    QString out;
    for (QChar c : ToAscii(word)) {
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-') out += c.toLower();
        else if (c == u' ') out += u'-';
    }
    while (out.startsWith(u'-')) out.remove(0, 1);
    while (out.endsWith(u'-')) out.chop(1);
    return out;
}

// Letters only, beginning and ending with a letter, as a domain word should look.
bool IsGoodSlug(const QString& slug) {
    if (slug.size() < 2 || !IsAsciiLetter(slug.front()) || !IsAsciiLetter(slug.back())) return false;
    for (QChar c : slug) {
        if (!IsAsciiLetter(c) && c != u'-') return false;
    }
    return true;
}

// Makes sure the nesting count of patterns goes back down however the scope is left.
class DepthGuard {
public:
    explicit DepthGuard(int& depth) : depth_(++depth) {}
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& depth_;
};

constexpr int kMaxFakeDepth = 16;

}  // namespace

Faker::Faker(const QString& locale, Randomizer randomizer) : locale_(locale), random_(randomizer) {
    if (!HasLocale(locale)) {
        throw ArgumentError(QStringLiteral("There is no fake data for the language %1.").arg(locale));
    }
    for (const QString& name : FallbackChain()) chain_.push_back(LocaleData::Get(name));
    chain_.push_back(LocaleData::Get(QStringLiteral("base")));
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

const DataNode& Faker::Require(QStringView path) const {
    const DataNode* node = Definition(path);
    if (node == nullptr) {
        throw FormatError(QStringLiteral("The fake data for %1 has no list %2.").arg(locale_, path.toString()));
    }
    return *node;
}

QString Faker::PickFrom(const DataNode& list) {
    if (!list.IsList || list.Items.isEmpty()) return {};
    if (list.Weights.empty()) return list.Items[static_cast<qsizetype>(random_.Index(list.Items.size()))];
    std::int64_t total = 0;
    for (int w : list.Weights) total += w;
    std::int64_t r = random_.IntBetween(0, total - 1);
    for (qsizetype i = 0; i < list.Items.size(); ++i) {
        r -= list.Weights[static_cast<std::size_t>(i)];
        if (r < 0) return list.Items[i];
    }
    return list.Items.back();
}

QString Faker::Pick(QStringView path) {
    const DataNode& node = Require(path);
    if (!node.IsList) {
        throw FormatError(QStringLiteral("The fake data for %1 has no list %2.").arg(locale_, path.toString()));
    }
    return PickFrom(node);
}

Sex Faker::AnySex() { return random_.Index(2) == 0 ? Sex::Female : Sex::Male; }

// A list that may be split by sex: the list of the asked sex, else the generic one, else one of
// the female and male lists with even odds.
QString Faker::PickSexed(QStringView path, Sex sex) {
    const DataNode& node = Require(path);
    if (node.IsList) return PickFrom(node);
    const DataNode* female = node.Member(u"female");
    const DataNode* male = node.Member(u"male");
    const DataNode* generic = node.Member(u"generic");
    const DataNode* chosen = sex == Sex::Female ? female : sex == Sex::Male ? male : generic;
    if (chosen == nullptr) chosen = generic;
    if (chosen == nullptr) {
        if (female != nullptr && male != nullptr) chosen = random_.Index(2) == 0 ? female : male;
        else chosen = female != nullptr ? female : male;
    }
    if (chosen == nullptr || !chosen->IsList) {
        throw FormatError(QStringLiteral("The fake data for %1 has no list %2.").arg(locale_, path.toString()));
    }
    return PickFrom(*chosen);
}

QString Faker::Fake(QStringView pattern) { return FakeAt(pattern); }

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
        if (close < 0) {
            out += pattern.mid(pos);
            return out;
        }
        out += pattern.mid(pos, open - pos);
        out += Resolve(pattern.mid(open + 2, close - open - 2).trimmed());
        pos = close + 2;
    }
}

QString Faker::Resolve(QStringView reference) {
    using Method = QString (*)(Faker&);
    static const QHash<QString, Method> methods = {
        {u"person.firstName"_qs, [](Faker& f) { return f.FirstName(); }},
        {u"person.lastName"_qs, [](Faker& f) { return f.LastName(); }},
        {u"person.middleName"_qs, [](Faker& f) { return f.MiddleName(); }},
        {u"person.prefix"_qs, [](Faker& f) { return f.Prefix(); }},
        {u"person.suffix"_qs, [](Faker& f) { return f.Suffix(); }},
        {u"person.fullName"_qs, [](Faker& f) { return f.FullName(); }},
        {u"person.jobTitle"_qs, [](Faker& f) { return f.JobTitle(); }},
        {u"person.jobDescriptor"_qs, [](Faker& f) { return f.JobDescriptor(); }},
        {u"person.jobArea"_qs, [](Faker& f) { return f.JobArea(); }},
        {u"person.jobType"_qs, [](Faker& f) { return f.JobType(); }},
        {u"location.buildingNumber"_qs, [](Faker& f) { return f.BuildingNumber(); }},
        {u"location.street"_qs, [](Faker& f) { return f.Street(); }},
        {u"location.streetAddress"_qs, [](Faker& f) { return f.StreetAddress(); }},
        {u"location.secondaryAddress"_qs, [](Faker& f) { return f.SecondaryAddress(); }},
        {u"location.city"_qs, [](Faker& f) { return f.City(); }},
        {u"location.state"_qs, [](Faker& f) { return f.State(); }},
        {u"location.country"_qs, [](Faker& f) { return f.Country(); }},
        {u"location.zipCode"_qs, [](Faker& f) { return f.ZipCode(); }},
        {u"company.name"_qs, [](Faker& f) { return f.CompanyName(); }},
        {u"commerce.department"_qs, [](Faker& f) { return f.Department(); }},
        {u"commerce.productName"_qs, [](Faker& f) { return f.ProductName(); }},
        {u"lorem.word"_qs, [](Faker& f) { return f.Word(); }},
    };
    if (auto it = methods.constFind(reference.toString()); it != methods.constEnd()) return (*it)(*this);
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
    const QStringView arguments = reference.mid(11, reference.size() - 12).trimmed();
    std::int64_t min = 0;
    std::int64_t max = 9007199254740991;  // the largest whole number the source's numbers hold
    if (!arguments.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(arguments.toUtf8());
        const QJsonObject object = doc.object();
        if (!doc.isObject() || (object.contains(u"min"_qs) && !object.value(u"min"_qs).isDouble()) ||
            (object.contains(u"max"_qs) && !object.value(u"max"_qs).isDouble())) {
            throw FormatError(QStringLiteral("The fake-data pattern refers to %1, which does not exist.")
                                  .arg(reference.toString()));
        }
        const double low = object.value(u"min"_qs).toDouble(0);
        const double high = object.value(u"max"_qs).toDouble(static_cast<double>(max));
        // A bound past the whole numbers a double holds exactly can not be drawn; casting it is undefined.
        const double limit = static_cast<double>(max);
        if (!(std::fabs(low) <= limit) || !(std::fabs(high) <= limit)) {
            throw FormatError(
                QStringLiteral("The fake-data pattern %1 has no number to draw.").arg(reference.toString()));
        }
        min = static_cast<std::int64_t>(low);
        max = static_cast<std::int64_t>(high);
    }
    if (min > max) {
        throw FormatError(QStringLiteral("The fake-data pattern %1 has no number to draw.").arg(reference.toString()));
    }
    return QString::number(random_.IntBetween(min, max));
}

QString Faker::ReplaceSymbols(QStringView format) {
    QString out;
    out.reserve(format.size());
    for (QChar c : format) {
        if (c == u'#') {
            out += QChar(u'0' + static_cast<char16_t>(random_.Index(10)));
        } else if (c == u'?') {
            out += QChar(u'A' + static_cast<char16_t>(random_.Index(26)));
        } else if (c == u'*') {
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
    for (QChar c : format) {
        if (c == u'#') out += QChar(u'0' + static_cast<char16_t>(random_.Index(10)));
        else if (c == u'!') out += QChar(u'2' + static_cast<char16_t>(random_.Index(8)));
        else out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Person

QString Faker::FirstName(Sex sex) { return PickSexed(u"person.first_name", sex); }

QString Faker::LastName(Sex sex) {
    if (HasDefinition(u"person.last_name_pattern")) return Fake(PickSexed(u"person.last_name_pattern", sex));
    return PickSexed(u"person.last_name", sex);
}

QString Faker::MiddleName(Sex sex) { return PickSexed(u"person.middle_name", sex); }

QString Faker::Prefix(Sex sex) { return PickSexed(u"person.prefix", sex); }

QString Faker::Suffix() { return Pick(u"person.suffix"); }

QString Faker::FullName() {
    const Sex sex = AnySex();
    const QString first = FirstName(sex);
    const QString last = LastName(sex);
    const DataNode& plain = PlainNamePatterns();
    QString pattern = plain.Items.isEmpty() ? QString(u"{{person.firstName}} {{person.lastName}}"_qs) : PickFrom(plain);
    return pattern.replace(u"{{person.firstName}}"_qs, first).replace(u"{{person.lastName}}"_qs, last);
}

// The locale's name patterns that hold exactly a first and a last name give the order and the
// separator; titles and middle names are left out.
const DataNode& Faker::PlainNamePatterns() {
    if (plainNamePatterns_) return *plainNamePatterns_;
    const QString firstRef = u"{{person.firstName}}"_qs;
    const QString lastRef = u"{{person.lastName}}"_qs;
    auto plain = std::make_shared<DataNode>();
    plain->IsList = true;
    if (const DataNode* names = Definition(u"person.name"); names != nullptr && names->IsList) {
        for (qsizetype i = 0; i < names->Items.size(); ++i) {
            const QString& p = names->Items[i];
            QString rest = p;
            rest.remove(firstRef).remove(lastRef);
            if (p.count(firstRef) == 1 && p.count(lastRef) == 1 && !rest.contains(u"{{")) {
                plain->Items.push_back(p);
                plain->Weights.push_back(names->Weights.empty() ? 1 : names->Weights[static_cast<std::size_t>(i)]);
            }
        }
    }
    plainNamePatterns_ = std::move(plain);
    return *plainNamePatterns_;
}

QString Faker::Gender() { return random_.Index(2) == 0 ? u"Female"_qs : u"Male"_qs; }

QString Faker::JobTitle() { return Fake(Pick(u"person.job_title_pattern")); }
QString Faker::JobDescriptor() { return Pick(u"person.job_descriptor"); }
QString Faker::JobArea() { return Pick(u"person.job_area"); }
QString Faker::JobType() { return Pick(u"person.job_type"); }

// ---------------------------------------------------------------------------------------------
// Phone, company, commerce, finance

QString Faker::PhoneNumber() { return ReplaceSymbolWithNumber(Pick(u"phone_number.format")); }

QString Faker::CompanyName() { return Fake(Pick(u"company.name_pattern")); }

QString Faker::Department() { return Pick(u"commerce.department"); }

QString Faker::ProductName() {
    const QString adjective = Pick(u"commerce.product_name.adjective");
    const QString material = Pick(u"commerce.product_name.material");
    const QString product = Pick(u"commerce.product_name.product");
    return adjective + u' ' + material + u' ' + product;
}

QString Faker::Amount(double min, double max, int decimals) {
    if (decimals < 0 || decimals > 9) {
        throw ArgumentError(QStringLiteral("An amount can have 0 to 9 decimal places."));
    }
    const double scale = std::pow(10.0, decimals);
    const double lowScaled = std::ceil(min * scale);
    const double highScaled = std::floor(max * scale);
    constexpr double limit = 9.0e15;  // whole numbers a double holds exactly
    if (!std::isfinite(lowScaled) || !std::isfinite(highScaled) || std::fabs(lowScaled) > limit ||
        std::fabs(highScaled) > limit || lowScaled > highScaled) {
        throw ArgumentError(QStringLiteral("There is no amount between %1 and %2.").arg(min).arg(max));
    }
    const std::int64_t value =
        random_.IntBetween(static_cast<std::int64_t>(lowScaled), static_cast<std::int64_t>(highScaled));
    const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const auto unit = static_cast<std::uint64_t>(scale);
    QString text = value < 0 ? u"-"_qs : QString();
    text += QString::number(static_cast<qulonglong>(magnitude / unit));
    if (decimals > 0) {
        text += u'.';
        text += QString::number(static_cast<qulonglong>(magnitude % unit)).rightJustified(decimals, u'0');
    }
    return text;
}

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

QString Faker::AccountNumber(int length) {
    if (length < 0) throw ArgumentError(QStringLiteral("An account number can not have fewer than 0 digits."));
    return ReplaceSymbolWithNumber(QString(length, u'#'));
}

QString Faker::Iban() {
    // A format reads "DE n8 n10": the country, then the BBAN's parts as a kind and a length
    // (n digits, a capital letters, c digits or capitals).
    const QString format = Pick(u"finance.iban");
    const QStringList parts = format.split(u' ', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.front().size() != 2) {
        throw FormatError(QStringLiteral("The IBAN format %1 is damaged.").arg(format));
    }
    const QString country = parts.front();
    QString bban;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QChar kind = parts[i].front();
        bool ok = false;
        const int count = parts[i].mid(1).toInt(&ok);
        if (!ok || count < 0 || (kind != u'n' && kind != u'a' && kind != u'c')) {
            throw FormatError(QStringLiteral("The IBAN format %1 is damaged.").arg(format));
        }
        for (int k = 0; k < count; ++k) {
            const bool digit = kind == u'n' || (kind == u'c' && random_.NextDouble() < 0.8);
            bban += digit ? QChar(u'0' + static_cast<char16_t>(random_.Index(10)))
                          : QChar(u'A' + static_cast<char16_t>(random_.Index(26)));
        }
    }
    // ISO 7064 MOD 97-10 over BBAN + country + "00", letters counting A = 10 ... Z = 35.
    int remainder = 0;
    for (QChar c : bban + country + u"00"_qs) {
        if (IsAsciiDigit(c)) remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
        else remainder = (remainder * 100 + (c.toUpper().unicode() - u'A' + 10)) % 97;
    }
    const int check = 98 - remainder;
    return country + QString::number(check).rightJustified(2, u'0') + bban;
}

// ---------------------------------------------------------------------------------------------
// Location

QString Faker::BuildingNumber() { return ReplaceSymbolWithNumber(Pick(u"location.building_number")); }
QString Faker::Street() { return Fake(Pick(u"location.street_pattern")); }
QString Faker::StreetAddress() { return Fake(Pick(u"location.street_address.normal")); }
QString Faker::SecondaryAddress() { return ReplaceSymbolWithNumber(Fake(Pick(u"location.secondary_address"))); }
QString Faker::City() { return Fake(Pick(u"location.city_pattern")); }

QString Faker::State() {
    // Per locale of the chain: its states, else its counties (Ireland lists only counties, and
    // the English fallback's states would be American). A list of blanks (Norway's) counts as none.
    auto hasText = [](const DataNode* node) {
        if (node == nullptr || !node->IsList) return false;
        for (const QString& item : node->Items) {
            if (!item.trimmed().isEmpty()) return true;
        }
        return false;
    };
    for (const auto& data : chain_) {
        for (QStringView path : {u"location.state", u"location.county"}) {
            const DataNode* node = data->Find(path);
            if (hasText(node)) {
                QString state;
                while (state.trimmed().isEmpty()) state = PickFrom(*node);
                return state;
            }
        }
    }
    throw FormatError(QStringLiteral("The fake data for %1 has no list location.state.").arg(locale_));
}

QString Faker::ZipCode() { return ReplaceSymbols(Pick(u"location.postcode")); }
QString Faker::Country() { return Pick(u"location.country"); }

QString Faker::CountryCode(bool alpha3) {
    return Pick(alpha3 ? u"location.country_code.alpha3" : u"location.country_code.alpha2");
}

double Faker::Latitude() { return static_cast<double>(random_.IntBetween(-900000, 900000)) / 10000.0; }
double Faker::Longitude() { return static_cast<double>(random_.IntBetween(-1800000, 1800000)) / 10000.0; }

// ---------------------------------------------------------------------------------------------
// Internet

QString Faker::UserName() {
    const QString first = FirstName();
    const QString last = LastName();
    QString name;
    switch (random_.Index(3)) {
        case 0:
            name = first + QString::number(random_.IntBetween(0, 99));
            break;
        case 1:
            name = first + (random_.Index(2) == 0 ? u'.' : u'_') + last;
            break;
        default:
            name = first + (random_.Index(2) == 0 ? u'.' : u'_') + last + QString::number(random_.IntBetween(0, 99));
            break;
    }
    name = ToAscii(name);
    name.remove(u'\'');
    name.remove(u' ');
    return name;
}

QString Faker::Email() {
    const DataNode* providers = Definition(u"internet.free_email");
    const QString provider = providers != nullptr ? PickFrom(*providers) : QString();
    QString local;
    for (QChar c : UserName()) {
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'.' || c == u'_' || c == u'+' || c == u'-') local += c;
    }
    while (local.contains(u"..")) local.replace(u".."_qs, u"."_qs);
    while (local.startsWith(u'.')) local.remove(0, 1);
    while (local.endsWith(u'.')) local.chop(1);
    return local + u'@' + provider;
}

QString Faker::DomainWord() {
    // An adjective and a noun of the locale in ASCII; a locale whose words do not spell in Latin
    // letters gets lorem words, and failing those, random letters.
    auto part = [this](QStringView path) {
        QString slug = Slug(Pick(path));
        if (!IsGoodSlug(slug)) slug = Slug(Word());
        if (!IsGoodSlug(slug)) {
            slug.clear();
            const auto length = random_.IntBetween(4, 8);
            for (std::int64_t i = 0; i < length; ++i) slug += QChar(u'a' + static_cast<char16_t>(random_.Index(26)));
        }
        return slug;
    };
    const QString adjective = part(u"word.adjective");
    const QString noun = part(u"word.noun");
    return adjective + u'-' + noun;
}

QString Faker::DomainName() { return DomainWord() + u'.' + Pick(u"internet.domain_suffix"); }

QString Faker::Url() {
    const QString protocol = random_.Index(2) == 0 ? u"http"_qs : u"https"_qs;
    return protocol + u"://"_qs + DomainName();
}

QString Faker::IPv4() {
    QStringList parts;
    for (int i = 0; i < 4; ++i) parts.push_back(QString::number(random_.IntBetween(0, 255)));
    return parts.join(u'.');
}

QString Faker::Password(int length) {
    if (length < 0) throw ArgumentError(QStringLiteral("A password can not have fewer than 0 characters."));
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        out += kPasswordCharacters[static_cast<qsizetype>(random_.Index(static_cast<std::size_t>(kPasswordCharacters.size())))];
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Lorem, colour, plain draws

QString Faker::Word() { return Pick(u"lorem.word"); }

QString Faker::Words(int count) {
    if (count < 0) throw ArgumentError(QStringLiteral("The number of words can not be below 0."));
    QStringList words;
    for (int i = 0; i < count; ++i) words.push_back(Word());
    return words.join(u' ');
}

QString Faker::Sentence() {
    QString sentence = Words(static_cast<int>(random_.IntBetween(3, 10)));
    if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
    return sentence + u'.';
}

QString Faker::Paragraph(int sentenceCount) {
    if (sentenceCount < 0) throw ArgumentError(QStringLiteral("The number of sentences can not be below 0."));
    QStringList sentences;
    for (int i = 0; i < sentenceCount; ++i) sentences.push_back(Sentence());
    return sentences.join(u' ');
}

QString Faker::Color() { return Pick(u"color.human"); }

std::int64_t Faker::DateBetween(std::int64_t fromTicks, std::int64_t toTicks) {
    if (fromTicks > toTicks) throw ArgumentError(QStringLiteral("The first date of a range can not be after the last."));
    return random_.IntBetween(fromTicks, toTicks);
}

QByteArray Faker::Bytes(int count) {
    if (count < 0) throw ArgumentError(QStringLiteral("The number of bytes can not be below 0."));
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i) bytes[i] = static_cast<char>(random_.IntBetween(0, 255));
    return bytes;
}

}  // namespace Tarvelin::FakeData
