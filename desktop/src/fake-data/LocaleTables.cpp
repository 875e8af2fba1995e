/*
 * Prepares the lists and patterns a locale's generators draw from, and spells text in ASCII.
 * LocaleTables::Get runs a TableBuilder on the first request for a locale, and its Build looks up
 * a fixed set of paths along the dataset chain. EntryFor turns a found node into a ListEntry,
 * Split cuts its items at the references, and Resolve binds each reference, going back to EntryFor
 * when it names another list. Entries hold plain pointers to dataset nodes and to one another, so
 * the datasets must outlive the tables. A reference that can not be bound is stored as a Failure
 * part, not thrown here.
 */
#include "fake-data/LocaleTables.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>
#include <map>
#include <mutex>

namespace Tarvelin::FakeData {

namespace {

// Latin spellings of the letters of the scripts our locales write names in.
const QHash<char32_t, QString>& Transliterations() {
    static const QHash<char32_t, QString> table = [] {
        QHash<char32_t, QString> t;
        // Letters and spellings pair up by position, counted in code points. A letter added on one
        // side needs its spelling at the same place on the other, or the rest of the row shifts.
        // Only lower-case letters are listed; ToAscii restores capitals.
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

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Letters only, beginning and ending with a letter, as a domain word should look.
bool IsGoodSlug(const QString& slug) {
    // The size is tested first because front() and back() need a non-empty text.
    if (slug.size() < 2 || !IsAsciiLetter(slug.front()) || !IsAsciiLetter(slug.back())) return false;
    for (QChar c : slug) {
        if (!IsAsciiLetter(c) && c != u'-') return false;
    }
    return true;
}

const QString kFirstNameReference = QStringLiteral("{{person.firstName}}");
const QString kLastNameReference = QStringLiteral("{{person.lastName}}");

}  // namespace

QString ToAscii(const QString& text) {
    // ASCII decomposes to itself, and most names are ASCII.
    bool ascii = true;
    for (QChar c : text) ascii = ascii && c.unicode() < 0x80;
    if (ascii) return text;

    // Compatibility decomposition parts a letter from its accent: é becomes e and U+0301, and the
    // accent is dropped below. Marks outside U+0300..U+036F are kept and spelled like any other
    // character.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString out;
    for (char32_t c : decomposed.toUcs4()) {
        if (c >= 0x300 && c <= 0x36F) continue;  // combining accents
        if (c < 0x80) {
            out += QChar(static_cast<char16_t>(c));
            continue;
        }
        const QString lower = QString::fromUcs4(&c, 1).toLower();
        // The table is keyed by lower case, so a code that differs from its lower-case form was a
        // capital.
        const char32_t lowerCode = lower.toUcs4().value(0, c);
        if (auto it = Transliterations().constFind(lowerCode); it != Transliterations().constEnd()) {
            QString latin = *it;
            // Only the first Latin letter is raised: Щукин gives Shchukin. Some letters, such as
            // the hard sign, have an empty spelling, which has no first letter to raise.
            if (lowerCode != c && !latin.isEmpty()) latin[0] = latin[0].toUpper();
            out += latin;
        } else {
            // For example 山 is U+5C71, 23665 in decimal, and becomes "i9d" (18, 9 and 13 as
            // base-36 digits).
            out += QString::number(static_cast<qulonglong>(c), 36);
        }
    }
    return out;
}

// Characters other than letters, digits, hyphens and blanks are dropped: "St. John's" gives
// "st-johns". The text can end up empty, and then it is not good. Digits are kept but make the
// slug not good, which also rules out words spelled by code point.
Slug SlugOf(const QString& word) {
    QString out;
    for (QChar c : ToAscii(word)) {
        if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == u'-') out += c.toLower();
        else if (c == u' ') out += u'-';
    }
    while (out.startsWith(u'-')) out.remove(0, 1);
    while (out.endsWith(u'-')) out.chop(1);
    // Judged before the return, since the braces there are evaluated left to right and would move
    // the text away first.
    const bool good = IsGoodSlug(out);
    return {std::move(out), good};
}

// The caller has checked the prefix "number.int(", 11 characters, and the closing parenthesis, so
// 12 are cut off in all. What is left is a JSON object, or nothing for the full default range.
// Problems come back as a message for the caller to store.
WholeNumberRange ReadWholeNumber(QStringView reference) {
    const QStringView arguments = reference.mid(11, reference.size() - 12).trimmed();
    std::int64_t min = 0;
    std::int64_t max = 9007199254740991;  // the largest whole number the source's numbers hold
    if (!arguments.isEmpty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(arguments.toUtf8());
        const QJsonObject object = doc.object();
        // Text that does not parse gives a document that is no object, so it ends here too, as
        // does a bound written as a string.
        if (!doc.isObject() || (object.contains(u"min"_qs) && !object.value(u"min"_qs).isDouble()) ||
            (object.contains(u"max"_qs) && !object.value(u"max"_qs).isDouble())) {
            return QStringLiteral("The fake-data pattern refers to %1, which does not exist.").arg(reference.toString());
        }
        const double low = object.value(u"min"_qs).toDouble(0);
        const double high = object.value(u"max"_qs).toDouble(static_cast<double>(max));
        // A bound past the whole numbers a double holds exactly can not be drawn; casting it is undefined.
        const double limit = static_cast<double>(max);
        // Written as a negated comparison so that a NaN would be refused as well.
        if (!(std::fabs(low) <= limit) || !(std::fabs(high) <= limit)) {
            return QStringLiteral("The fake-data pattern %1 has no number to draw.").arg(reference.toString());
        }
        min = static_cast<std::int64_t>(low);
        max = static_cast<std::int64_t>(high);
    }
    // Also reached with one bound given: {"max": -5} leaves min at 0.
    if (min > max) return QStringLiteral("The fake-data pattern %1 has no number to draw.").arg(reference.toString());
    return std::pair{min, max};
}

// Fills one LocaleTables: every lookup along the chain and every pattern split, once.
class TableBuilder {
public:
    TableBuilder(LocaleTables& tables, const std::vector<std::shared_ptr<const LocaleData>>& chain,
                 PatternMethodLookup methods)
        : tables_(tables), chain_(chain), methods_(methods) {}

    void Build();

private:
    const DataNode* Definition(QStringView path) const;
    const ListEntry* At(QStringView path) { return EntryFor(Definition(path)); }
    const ListEntry* EntryFor(const DataNode* node);
    SexedEntry Sexed(QStringView path);
    Pattern Split(const QString& source);
    PatternPart Resolve(QStringView reference);
    void PlainNames();
    void IbanFormats();
    void State();
    static std::vector<Slug> Slugs(const ListEntry* entry);

    LocaleTables& tables_;
    const std::vector<std::shared_ptr<const LocaleData>>& chain_;
    PatternMethodLookup methods_;
    // One entry per dataset node, so a list reached by several paths or references is split once
    // and shared.
    std::unordered_map<const DataNode*, ListEntry*> entries_;
};

// The first locale that has the path supplies the whole entry; lists are not merged. An empty list
// or a map with few members still hides the entry of a later locale.
const DataNode* TableBuilder::Definition(QStringView path) const {
    for (const auto& data : chain_) {
        if (const DataNode* node = data->Find(path)) return node;
    }
    return nullptr;
}

const ListEntry* TableBuilder::EntryFor(const DataNode* node) {
    if (node == nullptr) return nullptr;
    if (auto it = entries_.find(node); it != entries_.end()) return it->second;
    // Splitting the items below can add more entries. The deque keeps this reference valid through
    // that, where a vector could move its elements.
    ListEntry& entry = tables_.entries_.emplace_back();
    entry.Node = node;
    // Known before its items are split, so that a list that refers to itself ends.
    entries_.emplace(node, &entry);
    bool patterned = false;
    for (const QString& item : node->Items) patterned = patterned || item.contains(u"{{");
    if (patterned) {
        // Gathered aside and moved in at the end. A list that leads back to itself meets its own
        // entry with no patterns yet, which does no harm because a part stores only the entry's
        // address.
        std::vector<Pattern> patterns;
        patterns.reserve(static_cast<std::size_t>(node->Items.size()));
        // Items without a reference are split too, so that patterns and items share one index.
        for (const QString& item : node->Items) patterns.push_back(Split(item));
        entry.Patterns = std::move(patterns);
    }
    return &entry;
}

// When the entry is a plain list, the three members stay nullptr and Whole is the list itself. The
// members come from the same locale as Whole: a sex missing there is not searched for further
// along the chain.
SexedEntry TableBuilder::Sexed(QStringView path) {
    SexedEntry sexed;
    sexed.Whole = At(path);
    if (sexed.Whole != nullptr && !sexed.Whole->Node->IsList) {
        sexed.Female = EntryFor(sexed.Whole->Member(u"female"));
        sexed.Male = EntryFor(sexed.Whole->Member(u"male"));
        sexed.Generic = EntryFor(sexed.Whole->Member(u"generic"));
    }
    return sexed;
}

// The same reading as Faker::Fake: "{{" up to the next "}}" is a reference, trimmed; a "{{"
// without a "}}" after it is text.
Pattern TableBuilder::Split(const QString& source) {
    Pattern pattern;
    pattern.Source = source;
    const QStringView text(source);
    QString literal;
    qsizetype pos = 0;
    while (true) {
        const qsizetype open = text.indexOf(u"{{", pos);
        // The first "}}" closes the reference, whatever lies between: "{{a {{b}}" is one reference
        // read as "a {{b".
        const qsizetype close = open < 0 ? -1 : text.indexOf(u"}}", open + 2);
        // Covers both no further "{{" and one that is never closed; the rest, braces included, is
        // text.
        if (close < 0) {
            literal += text.mid(pos);
            break;
        }
        literal += text.mid(pos, open - pos);
        // "Dr. {{person.lastName}} jr" gives the text "Dr. ", the reference and the text " jr".
        // Neighbouring references get no empty text between them. The exchange empties the literal
        // so that it is not added again later.
        if (!literal.isEmpty()) pattern.Parts.push_back({PatternPart::Kind::Text, std::exchange(literal, QString())});
        pattern.Parts.push_back(Resolve(text.mid(open + 2, close - open - 2).trimmed()));
        pos = close + 2;
    }
    if (!literal.isEmpty()) pattern.Parts.push_back({PatternPart::Kind::Text, literal});
    return pattern;
}

PatternPart TableBuilder::Resolve(QStringView reference) {
    PatternPart part;
    // Generators are asked first, so a generator's name wins over a dataset entry of the same
    // path.
    if (PatternMethod method = methods_(reference)) {
        part.PartKind = PatternPart::Kind::Method;
        part.Method = method;
        return part;
    }
    if (reference.startsWith(u"number.int(") && reference.endsWith(u')')) {
        const WholeNumberRange range = ReadWholeNumber(reference);
        if (const auto* bounds = std::get_if<std::pair<std::int64_t, std::int64_t>>(&range)) {
            part.PartKind = PatternPart::Kind::Number;
            part.Min = bounds->first;
            part.Max = bounds->second;
        } else {
            // The message waits in the part, so one bad item does not stop the tables of the whole
            // locale from being made.
            part.PartKind = PatternPart::Kind::Failure;
            part.Text = std::get<QString>(range);
        }
        return part;
    }
    const DataNode* node = Definition(reference);
    // A map has no items to draw from, so naming one counts as naming nothing.
    if (node == nullptr || !node->IsList) {
        part.PartKind = PatternPart::Kind::Failure;
        part.Text = QStringLiteral("The fake-data pattern refers to %1, which does not exist.").arg(reference.toString());
        return part;
    }
    part.PartKind = PatternPart::Kind::List;
    // May return an entry whose items are still being split further up the call stack; its address
    // is already final.
    part.List = EntryFor(node);
    return part;
}

// The name patterns that hold exactly a first and a last name give the order and the separator;
// titles and middle names are left out.
void TableBuilder::PlainNames() {
    DataNode& plain = tables_.PlainNames;
    plain.IsList = true;
    const DataNode* names = Definition(u"person.name");
    // Leaves PlainNames an empty list, not a map, when the names are missing.
    if (names == nullptr || !names->IsList) return;
    for (qsizetype i = 0; i < names->Items.size(); ++i) {
        const QString& p = names->Items[i];
        QString rest = p;
        rest.remove(kFirstNameReference).remove(kLastNameReference);
        // With both references removed, any "{{" left means another one: "{{person.prefix}}
        // {{person.firstName}} {{person.lastName}}" is skipped. The references must be spelled
        // exactly, as blanks inside the braces keep them from being found.
        if (p.count(kFirstNameReference) != 1 || p.count(kLastNameReference) != 1 || rest.contains(u"{{")) continue;
        plain.Items.push_back(p);
        // A weight is stored even when the source has none, so PlainNames has one per item.
        // PlainNameParts grows in the same step and shares that index.
        plain.Weights.push_back(names->Weights.empty() ? 1 : names->Weights[static_cast<std::size_t>(i)]);
        const qsizetype first = p.indexOf(kFirstNameReference);
        const qsizetype last = p.indexOf(kLastNameReference);
        PlainNamePattern parts;
        parts.LastFirst = last < first;
        // Head is whichever reference comes first. For "{{person.lastName}} {{person.firstName}}"
        // last is 0 and first is 20, so the head ends at 19, the tail runs from 20 to 40, Between
        // is one blank, and Before and After are empty.
        const qsizetype head = std::min(first, last);
        const qsizetype headEnd = head + (parts.LastFirst ? kLastNameReference : kFirstNameReference).size();
        const qsizetype tail = std::max(first, last);
        const qsizetype tailEnd = tail + (parts.LastFirst ? kFirstNameReference : kLastNameReference).size();
        parts.Before = p.left(head);
        parts.Between = p.mid(headEnd, tail - headEnd);
        parts.After = p.mid(tailEnd);
        tables_.PlainNameParts.push_back(std::move(parts));
    }
}

// A format reads "DE n8 n10": the country, then the BBAN's parts as a kind and a length.
void TableBuilder::IbanFormats() {
    // Reads tables_.Iban, so Build must look that list up before calling this.
    if (tables_.Iban == nullptr || !tables_.Iban->Node->IsList) return;
    for (const QString& source : tables_.Iban->Node->Items) {
        IbanFormat format;
        format.Source = source;
        // Skipping empty parts tolerates repeated blanks and guarantees that front() below has a
        // character to read.
        const QStringList parts = source.split(u' ', Qt::SkipEmptyParts);
        if (parts.isEmpty() || parts.front().size() != 2) {
            format.Damaged = true;
        } else {
            format.Country = parts.front();
            for (qsizetype i = 1; i < parts.size(); ++i) {
                const QChar kind = parts[i].front();
                bool ok = false;
                // A kind without a number, such as a lone "n", fails here because an empty text is
                // no integer.
                const int count = parts[i].mid(1).toInt(&ok);
                if (!ok || count < 0 || (kind != u'n' && kind != u'a' && kind != u'c')) {
                    format.Damaged = true;
                    break;
                }
                format.Parts.emplace_back(kind.unicode(), count);
            }
        }
        // Damaged formats are added as well, so that an index into Iban's items fits this vector
        // too.
        tables_.IbanFormats.push_back(std::move(format));
    }
}

// Per locale of the chain: its states, else its counties (Ireland lists only counties, and the
// English fallback's states would be American). A list of blanks (Norway's) counts as none.
void TableBuilder::State() {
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
                // The bare node is kept, with no ListEntry, so its items are not split as
                // patterns. If no locale qualifies, State stays nullptr.
                tables_.State = node;
                return;
            }
        }
    }
}

std::vector<Slug> TableBuilder::Slugs(const ListEntry* entry) {
    std::vector<Slug> slugs;
    if (entry == nullptr || !entry->Node->IsList) return slugs;
    slugs.reserve(static_cast<std::size_t>(entry->Node->Items.size()));
    // Words that make no good slug are kept with their flag, so a slug's index is also its word's
    // index.
    for (const QString& word : entry->Node->Items) slugs.push_back(SlugOf(word));
    return slugs;
}

void TableBuilder::Build() {
    LocaleTables& t = tables_;
    t.FirstName = Sexed(u"person.first_name");
    t.LastNamePattern = Sexed(u"person.last_name_pattern");
    t.LastName = Sexed(u"person.last_name");
    t.MiddleName = Sexed(u"person.middle_name");
    t.Prefix = Sexed(u"person.prefix");
    t.Suffix = At(u"person.suffix");
    t.JobTitlePattern = At(u"person.job_title_pattern");
    t.JobDescriptor = At(u"person.job_descriptor");
    t.JobArea = At(u"person.job_area");
    t.JobType = At(u"person.job_type");
    PlainNames();

    t.PhoneFormat = At(u"phone_number.format");
    t.CompanyNamePattern = At(u"company.name_pattern");
    t.Department = At(u"commerce.department");
    t.ProductAdjective = At(u"commerce.product_name.adjective");
    t.ProductMaterial = At(u"commerce.product_name.material");
    t.Product = At(u"commerce.product_name.product");
    t.Iban = At(u"finance.iban");
    // Has to follow the lookup of Iban, just as the Slugs calls at the end have to follow the
    // lookups of their word lists. PlainNames and State do their own lookups.
    IbanFormats();

    t.BuildingNumber = At(u"location.building_number");
    t.StreetPattern = At(u"location.street_pattern");
    t.StreetAddress = At(u"location.street_address.normal");
    t.SecondaryAddress = At(u"location.secondary_address");
    t.CityPattern = At(u"location.city_pattern");
    State();
    t.Postcode = At(u"location.postcode");
    t.Country = At(u"location.country");
    t.CountryAlpha2 = At(u"location.country_code.alpha2");
    t.CountryAlpha3 = At(u"location.country_code.alpha3");

    t.FreeEmail = At(u"internet.free_email");
    t.WordAdjective = At(u"word.adjective");
    t.WordNoun = At(u"word.noun");
    t.DomainSuffix = At(u"internet.domain_suffix");
    t.LoremWord = At(u"lorem.word");
    t.Color = At(u"color.human");
    t.AdjectiveSlugs = Slugs(t.WordAdjective);
    t.NounSlugs = Slugs(t.WordNoun);
    t.LoremSlugs = Slugs(t.LoremWord);
}

std::shared_ptr<const LocaleTables> LocaleTables::Get(const QString& locale,
                                                      const std::vector<std::shared_ptr<const LocaleData>>& chain,
                                                      PatternMethodLookup methods) {
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const LocaleTables>> made;
    // Held through the whole build, so a locale is built once even when several threads ask
    // together. The methods lookup runs under this lock and must not call Get, since the mutex is
    // not recursive.
    std::lock_guard lock(mutex);
    // The locale name alone is the key: once its tables exist, the chain and methods of later
    // calls are ignored.
    if (auto it = made.find(locale); it != made.end()) return it->second;
    auto tables = std::shared_ptr<LocaleTables>(new LocaleTables());
    // The builder keeps references to the tables and the chain, and is gone after this statement.
    // If it throws, nothing is stored and the next call starts afresh.
    TableBuilder(*tables, chain, methods).Build();
    made.emplace(locale, tables);
    return tables;
}

}  // namespace Tarvelin::FakeData
