#pragma once

#include "fake-data/LocaleData.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace Tarvelin::FakeData {

class Faker;

// A generator a pattern may name ({{person.firstName}}): appends one value to `out`.
using PatternMethod = void (*)(Faker& faker, QString& out);
// The generator of that name, or nullptr.
using PatternMethodLookup = PatternMethod (*)(QStringView name);

struct ListEntry;

// One part of a pattern read once: literal text, or a reference that is filled in every time.
struct PatternPart {
    enum class Kind { Text,
                      Method,
                      List,
                      Number,
                      Failure };
    Kind PartKind = Kind::Text;
    QString Text;  // Text: the literal; Failure: the message of the FormatError to throw
    PatternMethod Method = nullptr;
    const ListEntry* List = nullptr;  // a list: one of its items, itself a pattern
    std::int64_t Min = 0;             // Number: the bounds, both included
    std::int64_t Max = 0;
};

// A pattern split into its parts in order, as Faker::Fake reads it left to right.
struct Pattern {
    QString Source;
    std::vector<PatternPart> Parts;
};

// An entry of the datasets (a list, or a map such as a list split by sex) and, when some item of
// the list holds a reference, every item split as a pattern.
struct ListEntry {
    const DataNode* Node = nullptr;
    std::vector<Pattern> Patterns;  // one per item, or empty when no item holds "{{"

    const DataNode* Member(QStringView name) const { return Node->Member(name); }
};

// A list that may be split by sex: the entry at its path (nullptr when no locale has it) and the
// entries of its female, male and generic members (nullptr for a member it lacks).
struct SexedEntry {
    const ListEntry* Whole = nullptr;
    const ListEntry* Female = nullptr;
    const ListEntry* Male = nullptr;
    const ListEntry* Generic = nullptr;
};

// A name pattern of just a first and a last name, split at the two references.
struct PlainNamePattern {
    bool LastFirst = false;
    QString Before;
    QString Between;
    QString After;
};

// An IBAN format ("DE n8 n10") read once: the country and the BBAN's parts as a kind (n, a or c)
// and a length. A damaged format keeps the parts read before the damage.
struct IbanFormat {
    QString Source;
    QString Country;
    std::vector<std::pair<char16_t, int>> Parts;
    bool Damaged = false;
};

// A word as a domain name spells it, and whether it makes a good one.
struct Slug {
    QString Text;
    bool Good = false;
};

// The bounds of {{number.int(...)}}, or the message of why it has none.
using WholeNumberRange = std::variant<std::pair<std::int64_t, std::int64_t>, QString>;
// Reads a reference "number.int({...})" (with the braces and the parentheses) the way the
// datasets write one: min 0 and max 2^53-1 unless given, each a number a double holds exactly.
WholeNumberRange ReadWholeNumber(QStringView reference);

// The A-Z, a-z and 0-9 spelling of a text: accents removed, other letters spelled in Latin, and
// anything else as its code point in base 36, so that no text becomes empty.
QString ToAscii(const QString& text);
// A lower-case ASCII slug of a word: letters, digits and inner hyphens.
Slug SlugOf(const QString& word);

// What the generators of one locale use on every value, looked up and read once per process:
// the lists along the locale's fallback chain, the dataset's patterns split into parts, the IBAN
// formats parsed and the domain words spelled in ASCII. Immutable once made, so shared freely.
class LocaleTables {
public:
    // The tables of `locale`, whose datasets `chain` are searched in order (most specific first).
    // `methods` names the generators patterns may refer to.
    static std::shared_ptr<const LocaleTables> Get(const QString& locale,
                                                   const std::vector<std::shared_ptr<const LocaleData>>& chain,
                                                   PatternMethodLookup methods);

    SexedEntry FirstName, LastNamePattern, LastName, MiddleName, Prefix;
    const ListEntry* Suffix = nullptr;
    const ListEntry* JobTitlePattern = nullptr;
    const ListEntry* JobDescriptor = nullptr;
    const ListEntry* JobArea = nullptr;
    const ListEntry* JobType = nullptr;
    // The locale's name patterns of exactly a first and a last name and nothing else between
    // braces, as a weighted list, and each split at its references.
    DataNode PlainNames;
    std::vector<PlainNamePattern> PlainNameParts;

    const ListEntry* PhoneFormat = nullptr;
    const ListEntry* CompanyNamePattern = nullptr;
    const ListEntry* Department = nullptr;
    const ListEntry* ProductAdjective = nullptr;
    const ListEntry* ProductMaterial = nullptr;
    const ListEntry* Product = nullptr;
    const ListEntry* Iban = nullptr;
    std::vector<IbanFormat> IbanFormats;  // one per item of Iban

    const ListEntry* BuildingNumber = nullptr;
    const ListEntry* StreetPattern = nullptr;
    const ListEntry* StreetAddress = nullptr;
    const ListEntry* SecondaryAddress = nullptr;
    const ListEntry* CityPattern = nullptr;
    // The first locale's states, else its counties, that hold a non-blank item; nullptr for none.
    const DataNode* State = nullptr;
    const ListEntry* Postcode = nullptr;
    const ListEntry* Country = nullptr;
    const ListEntry* CountryAlpha2 = nullptr;
    const ListEntry* CountryAlpha3 = nullptr;

    const ListEntry* FreeEmail = nullptr;
    const ListEntry* WordAdjective = nullptr;
    const ListEntry* WordNoun = nullptr;
    const ListEntry* DomainSuffix = nullptr;
    const ListEntry* LoremWord = nullptr;
    const ListEntry* Color = nullptr;
    // The slugs of the items of WordAdjective, WordNoun and LoremWord, in item order.
    std::vector<Slug> AdjectiveSlugs, NounSlugs, LoremSlugs;

private:
    friend class TableBuilder;
    LocaleTables() = default;
    std::deque<ListEntry> entries_;  // a deque: the entries point at one another
};

}  // namespace Tarvelin::FakeData
