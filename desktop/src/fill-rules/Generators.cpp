/*
 * Keeps the generator catalogue as one table and answers lookups and type checks from it. The list
 * is built from the table on first use, the key map is built from the list, and Find and Fits go
 * through the map, so a new row reaches them with no other change. Both containers are
 * function-local constants: they are initialized once even when threads race, and are not changed
 * afterwards.
 */
#include "fill-rules/Generators.h"

namespace Tarvelin::Vellicor {

const std::vector<GeneratorInfo>& Generators::All() {
    static const std::vector<GeneratorInfo> all = [] {
        using O = GeneratorOutput;
        struct Row {
            const char16_t* key;
            const char16_t* label;
            const char16_t* group;
            O output;
        };
        // Row order is the order All returns, and the rows of a group stand together. Keys must
        // differ by more than letter case. NameRules spells many of these keys out as literals, so
        // a key renamed here must be renamed there too.
        static const Row rows[] = {
            {u"first-name", u"First name", u"Person", O::Text},
            {u"last-name", u"Last name", u"Person", O::Text},
            {u"full-name", u"Full name", u"Person", O::Text},
            {u"email", u"Email", u"Person", O::Text},
            {u"user-name", u"User name", u"Person", O::Text},
            {u"phone", u"Phone number", u"Person", O::Text},
            {u"job-title", u"Job title", u"Person", O::Text},
            {u"gender", u"Gender", u"Person", O::Text},
            {u"birth-date", u"Date of birth", u"Person", O::Date},
            {u"company", u"Company", u"Business", O::Text},
            {u"department", u"Department", u"Business", O::Text},
            {u"product", u"Product name", u"Business", O::Text},
            {u"amount", u"Amount of money", u"Business", O::Decimal},
            {u"currency-code", u"Currency code", u"Business", O::Text},
            {u"account-number", u"Account number", u"Business", O::Text},
            {u"iban", u"IBAN", u"Business", O::Text},
            {u"street", u"Street address", u"Address", O::Text},
            {u"street-2", u"Second address line", u"Address", O::Text},
            {u"city", u"City", u"Address", O::Text},
            {u"state", u"County or state", u"Address", O::Text},
            {u"postcode", u"Postcode", u"Address", O::Text},
            {u"country", u"Country", u"Address", O::Text},
            {u"country-code", u"Country code", u"Address", O::Text},
            {u"latitude", u"Latitude", u"Address", O::Decimal},
            {u"longitude", u"Longitude", u"Address", O::Decimal},
            {u"url", u"Web address", u"Internet", O::Text},
            {u"domain", u"Domain name", u"Internet", O::Text},
            {u"ip-address", u"IP address", u"Internet", O::Text},
            {u"password", u"Password", u"Internet", O::Text},
            {u"word", u"One word", u"Text", O::Text},
            {u"words", u"A few words", u"Text", O::Text},
            {u"sentence", u"Sentence", u"Text", O::Text},
            {u"paragraph", u"Paragraph", u"Text", O::Text},
            {u"text", u"Text to fill the column", u"Text", O::Text},
            {u"colour", u"Colour", u"Text", O::Text},
            {u"code", u"Code, such as ABC-12345", u"Text", O::Text},
            {u"integer", u"Whole number", u"Number", O::Integer},
            {u"decimal", u"Decimal number", u"Number", O::Decimal},
            {u"boolean", u"True or false", u"Number", O::Boolean},
            {u"sequence", u"Sequence, 1, 2, 3", u"Number", O::Integer},
            {u"date", u"Date", u"Date and time", O::Date},
            {u"date-time", u"Date and time", u"Date and time", O::Date},
            {u"time", u"Time of day", u"Date and time", O::Time},
            {u"guid", u"GUID", u"Other", O::Guid},
            {u"bytes", u"Bytes", u"Other", O::Bytes},
            {u"list", u"From a list", u"Your own values", O::Any},
            {u"pattern", u"From a pattern", u"Your own values", O::Any},
            {u"sql", u"From a SQL query", u"Your own values", O::Any},
            {u"csv", u"From a CSV file", u"Your own values", O::Any},
            {u"default", u"The column's default", u"Your own values", O::Any},
            {u"empty", u"Always empty (NULL)", u"Your own values", O::Any},
        };
        std::vector<GeneratorInfo> v;
        for (const Row& r : rows)
            v.push_back({QString::fromUtf16(r.key), QString::fromUtf16(r.label), QString::fromUtf16(r.group), r.output});
        return v;
    }();
    return all;
}

const Generators::KeyMap& Generators::ByKey() {
    static const KeyMap byKey = [] {
        KeyMap m;
        // The map holds copies of the entries. emplace keeps the first entry of a key, so a later
        // row whose key differs only in case would be in All but not be found here.
        for (const GeneratorInfo& g : All()) m.emplace(g.Key, g);
        return m;
    }();
    return byKey;
}

// The pointer leads into the map's copy, not into All, so compare entries by key and not by
// address. It stays valid until the program's statics are destroyed, and the caller must not
// delete it.
const GeneratorInfo* Generators::Find(QStringView key) {
    const auto found = ByKey().find(key);
    return found == ByKey().end() ? nullptr : &found->second;
}

// The column's family settles the broad cases first; the generator's output is compared with it
// only for the families left over.
bool Generators::Fits(QStringView key, const FillType& type) {
    const GeneratorInfo* info = Find(key);
    if (!info) return false;
    const FillFamily f = type.Family;
    // This must come before the Any case below, which would otherwise let "default" or "empty" fit
    // a row version column.
    if (f == FillFamily::RowVersion || f == FillFamily::Unsupported) return false;
    // Text and variant columns take every output but bytes: "integer" and "date" fit a text
    // column, "bytes" does not.
    if (f == FillFamily::Text || f == FillFamily::Variant) return info->Output != GeneratorOutput::Bytes;
    switch (info->Output) {
        // Text columns are already answered, so of the families left only XML takes text; "email"
        // does not fit an integer column.
        case GeneratorOutput::Text: return f == FillFamily::Xml;
        case GeneratorOutput::Integer:
        case GeneratorOutput::Decimal:
            // Whole and fractional generators are interchangeable across the number families, so
            // "amount" fits an integer column and "sequence" a float one.
            return f == FillFamily::Integer || f == FillFamily::Decimal || f == FillFamily::Float;
        // A boolean also fits an integer column, but not a decimal or float one.
        case GeneratorOutput::Boolean: return f == FillFamily::Integer || f == FillFamily::Bit;
        case GeneratorOutput::Date:
            return f == FillFamily::Date || f == FillFamily::DateTime || f == FillFamily::DateTimeOffset;
        case GeneratorOutput::Time: return f == FillFamily::Time;
        case GeneratorOutput::Guid: return f == FillFamily::Guid;
        case GeneratorOutput::Bytes: return f == FillFamily::Binary;
        // What these generators yield depends on the user's source, so the key alone can not rule
        // a column out.
        case GeneratorOutput::Any: return true;
    }
    return false;
}

}  // namespace Tarvelin::Vellicor
