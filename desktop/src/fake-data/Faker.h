#pragma once

#include "fake-data/Randomizer.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Tarvelin::FakeData {

class LocaleData;
class LocaleTables;
struct DataNode;
struct ListEntry;
struct Pattern;
struct SexedEntry;
struct Slug;
class TextBuffer;

enum class Sex { Any,
                 Female,
                 Male };

// Fake values in the manner of one locale: names, addresses, companies, commerce, finance,
// internet and lorem text, drawn from the locale datasets embedded in the program.
//
// A list the locale lacks is taken from its language (de for de_AT, en_AU for en_AU_ocker), then
// from en. Every random choice comes from the generator's one Randomizer, which the caller may
// replace at any time; the same locale and the same randomizer state give the same values.
//
// Not thread-safe: one Faker belongs to one task. The datasets behind it are shared and immutable.
class Faker {
public:
    // Throws ArgumentError when there is no dataset of that exact name (see HasLocale).
    explicit Faker(const QString& locale, Randomizer randomizer = Randomizer());
    ~Faker();
    Faker(const Faker&);
    Faker& operator=(const Faker&);

    // The 50 locale names offered, sorted by code unit, and whether `name` is one of them
    // (exact and case-sensitive: "en_GB" is, "en_gb" and "EN" are not).
    static const QStringList& LocaleNames();
    static bool HasLocale(QStringView name);

    const QString& Locale() const { return locale_; }
    // The locales searched for a list, most specific first (for example de_AT, de, en).
    QStringList FallbackChain() const;

    void SetRandomizer(Randomizer randomizer) { random_ = randomizer; }
    Randomizer& Random() { return random_; }

    // --- helpers ---
    // Replaces each {{module.entry}} (a list of the dataset, possibly a sub-list such as
    // {{person.last_name.generic}}) or {{module.method}} (one of this class's generators, such as
    // {{person.firstName}}) by a value, resolving references inside the value too.
    // Throws FormatError for a reference that names neither.
    QString Fake(QStringView pattern);
    // "#" -> a digit 0-9, "?" -> a capital letter A-Z, "*" -> either; other characters stay.
    QString ReplaceSymbols(QStringView format);
    // "#" -> a digit 0-9, "!" -> a digit 2-9; other characters stay.
    QString ReplaceSymbolWithNumber(QStringView format);
    // One item of the list at `path` (weighted lists by weight), searched along the fallback
    // chain; the empty text when the list found is empty. Throws FormatError when no locale has it.
    QString Pick(QStringView path);
    // Whether a locale of the chain has an entry at `path`.
    bool HasDefinition(QStringView path) const;

    // --- person ---
    QString FirstName(Sex sex = Sex::Any);
    QString LastName(Sex sex = Sex::Any);
    QString MiddleName(Sex sex = Sex::Any);
    QString Prefix(Sex sex = Sex::Any);
    QString Suffix();
    // A first and a last name of one sex, in the locale's order ("Anna Schmidt", "山田 太郎").
    QString FullName();
    // "Female" or "Male", even odds.
    QString Gender();
    QString JobTitle();
    QString JobDescriptor();
    QString JobArea();
    QString JobType();

    // --- phone ---
    // One of the locale's phone-number formats, placeholders filled with digits.
    QString PhoneNumber();

    // --- company, commerce, finance ---
    QString CompanyName();
    QString Department();
    // Adjective, material and product ("Handmade Steel Chair").
    QString ProductName();
    // A number from min to max with `decimals` places, in invariant text ("123.45").
    // Throws ArgumentError when no such number exists or decimals is outside 0..9.
    QString Amount(double min = 0, double max = 1000, int decimals = 2);
    // An ISO 4217 currency code, fund codes left out.
    QString CurrencyCode();
    // `length` random digits.
    QString AccountNumber(int length = 8);
    // An IBAN of one of the registered country formats, with valid check digits, without blanks.
    QString Iban();

    // --- location ---
    QString BuildingNumber();
    QString Street();
    // The locale's street_address format, filled in.
    QString StreetAddress();
    QString SecondaryAddress();
    QString City();
    // A state, or a county where the locale lists counties and no states.
    QString State();
    QString ZipCode();
    QString Country();
    // An ISO 3166-1 code, alpha-3 when `alpha3` else alpha-2.
    QString CountryCode(bool alpha3 = false);
    // -90..90 and -180..180 with four decimal places.
    double Latitude();
    double Longitude();

    // --- internet ---
    // A user name built from the locale's names, reduced to ASCII.
    QString UserName();
    // A free e-mail domain is drawn first, then a user name: user@domain.
    QString Email();
    QString DomainWord();
    QString DomainName();
    // "http://" or "https://" (even odds) and a domain name.
    QString Url();
    QString IPv4();
    // `length` characters from letters, digits and underscore. Throws ArgumentError for length < 0.
    QString Password(int length);

    // --- lorem ---
    QString Word();
    QString Words(int count);
    // 3 to 10 words, the first capitalised, ending with a full stop.
    QString Sentence();
    QString Paragraph(int sentenceCount = 3);

    // --- colour ---
    QString Color();

    // --- plain draws ---
    // Uniform over fromTicks..toTicks (100 ns ticks, both included). Throws ArgumentError when from > to.
    std::int64_t DateBetween(std::int64_t fromTicks, std::int64_t toTicks);
    // `count` random bytes. Throws ArgumentError for count < 0.
    QByteArray Bytes(int count);

private:
    // A generator a pattern may name, appending its value.
    using AppendMethod = void (*)(Faker& faker, QString& out);
    static AppendMethod FindMethod(QStringView name);

    const DataNode* Definition(QStringView path) const;
    const DataNode& Require(QStringView path) const;
    [[noreturn]] void ThrowNoList(QStringView path) const;
    // The entry's list; throws FormatError naming `path` when it is missing or no list.
    const ListEntry& NeedList(const ListEntry* entry, QStringView path) const;
    // The list of one sex of `entry` as PickSexed chooses it (possibly drawing the sex).
    const ListEntry& ChooseSexed(const SexedEntry& entry, Sex sex, QStringView path);
    // The index of one item (weighted lists by weight), or -1 without a draw for an empty list or a map.
    qsizetype PickIndex(const DataNode& list);
    QString PickFrom(const DataNode& list);
    // The same item seen where the dataset keeps it, for appending without a copy of its own.
    QStringView PickView(const DataNode& list);
    // Appends one item of the list, filled in as a pattern: the same as out += Fake(PickFrom(list)).
    void AppendPick(const ListEntry& list, QString& out);
    void AppendPattern(const Pattern& pattern, QString& out);
    void AppendPlain(QStringView text, QString& out);
    QString FakeFrom(const ListEntry* entry, QStringView path);
    void AppendLastName(Sex sex, QString& out);
    // Appends what UserName returns, with the same draws.
    void AppendUserName(QString& out);
    void AppendBuildingNumber(QString& out);
    void AppendSymbolsWithNumber(QStringView format, QString& out);
    QString DomainPart(const ListEntry* entry, QStringView path, const std::vector<Slug>& slugs);
    void AppendWords(int count, TextBuffer& out);
    void AppendSentence(TextBuffer& out);
    QString FakeAt(QStringView pattern);
    QString Resolve(QStringView reference);
    QString WholeNumber(QStringView reference);
    Sex AnySex();

    QString locale_;
    std::vector<std::shared_ptr<const LocaleData>> chain_;
    // The lists and patterns of the locale, looked up and split once per process.
    std::shared_ptr<const LocaleTables> tables_;
    Randomizer random_;
    std::optional<QStringList> currencyCodes_;
    int fakeDepth_ = 0;  // patterns being resolved, nested; a cycle in the data stops at a limit
};

}  // namespace Tarvelin::FakeData
