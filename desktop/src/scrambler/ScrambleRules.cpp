/*
 * Proposes a rule for a column from its name and type, together with the reason for it. The
 * normalized name is first looked up in the word lists, then handed to the name rules, whose
 * generator decides the rest. The first match wins, so the order of the tests matters. The lists
 * are built on first use and then shared unchanged by later calls.
 */
#include "scrambler/ScrambleRules.h"

#include "fill-rules/Generators.h"
#include "fill-rules/NameRules.h"

#include <algorithm>

namespace Tarvelin::Obscuron {

using Vellicor::FillFamily;

namespace {

QStringList Words(std::initializer_list<const char16_t*> words) {
    QStringList list;
    for (const char16_t* w : words) list.append(QString::fromUtf16(w));
    return list;
}

// For the rules that need no generator: that field stays empty, and only the Fake choice fills it.
ScrambleChoice Choice(ScrambleRule rule, const char16_t* why) {
    return ScrambleChoice{rule, std::nullopt, QString::fromUtf16(why)};
}

}  // namespace

// A column whose generator is not in this set is kept, except for a date of birth, which Choose
// handles before it looks here.
const std::set<QString>& ScrambleRules::PersonalGenerators() {
    static const std::set<QString> keys = [] {
        std::set<QString> s;
        for (const QString& k : Words({u"first-name", u"last-name", u"full-name", u"email", u"user-name", u"phone",
                                       u"street", u"street-2", u"postcode", u"ip-address", u"latitude",
                                       u"longitude"}))
            s.insert(k);
        return s;
    }();
    return keys;
}

// Matched as parts of the normalized name, so a stem is enough: "drivinglicen" covers both the
// "licence" and the "license" spelling.
const QStringList& ScrambleRules::IdWords() {
    static const QStringList words = Words(
        {u"ssn", u"socialsecurity", u"socialinsurance", u"nationalinsurance", u"ninumber", u"nationalid",
         u"idnumber", u"personalnumber", u"taxid", u"taxnumber", u"taxref", u"passport", u"drivinglicen",
         u"driverslicen", u"licencenumber", u"licensenumber", u"cardnumber", u"creditcard", u"debitcard", u"cardno",
         u"iban", u"accountnumber", u"accountno", u"bankaccount", u"sortcode", u"routingnumber", u"nhsnumber",
         u"medicare", u"healthnumber", u"insurancenumber", u"policynumber"});
    return words;
}

const QStringList& ScrambleRules::SecretWords() {
    static const QStringList words =
        Words({u"password", u"passcode", u"secret", u"token", u"apikey", u"cvv", u"cvc", u"securitycode"});
    return words;
}

const QStringList& ScrambleRules::PayWords() {
    static const QStringList words = Words({u"salary", u"wage", u"income", u"bonus", u"commission", u"creditlimit"});
    return words;
}

ScrambleChoice ScrambleRules::Choose(const Sql::Schema::TableInfo& table, const Sql::Schema::ColumnInfo& column,
                                     const Vellicor::FillType& type, const DateTime& today) {
    const QString n = Vellicor::NameRules::Normalize(column.Name);
    // "pin" must be the whole name, because as a part it would also match "shipping". Secrets come
    // before ID words: a text column normalized to "creditcardcvv" is in both lists and gets the
    // reason for a secret.
    if (type.Family == FillFamily::Text && (Has(n, SecretWords()) || n == u"pin"))
        return Choice(ScrambleRule::Mask, u"A secret, from the column's name: every letter and digit changes");
    if (type.Family == FillFamily::Text && Has(n, IdWords()))
        return Choice(ScrambleRule::Mask,
                      u"An account, card or ID number, from the column's name: all but the last few letters and "
                      u"digits change");
    // Only number columns stop here; a pay word on a text column goes on to the name rules.
    if (type.IsNumber() && Has(n, PayWords()))
        return Choice(ScrambleRule::Noise, u"Pay, from the column's name: moved up or down a little");

    const QString g = Vellicor::NameRules::Choose(table, column, type, today).Generator;
    if (g == u"birth-date" && type.IsDate())
        return Choice(ScrambleRule::DateShift, u"A date of birth, from the column's name: moved by up to a year");
    // The generator must also fit the column's type; if it does not, the column is kept despite
    // its name.
    if (PersonalGenerators().contains(g) && Vellicor::Generators::Fits(g, type)) {
        const Vellicor::GeneratorInfo* info = Vellicor::Generators::Find(g);
        // The reason uses the generator's label, or its key when Find returns null.
        return ScrambleChoice{ScrambleRule::Fake, g,
                              (info ? info->Label : g) + QStringLiteral(", from the column's name: a fake one")};
    }
    return Choice(ScrambleRule::Keep, u"Kept: nothing in its name says it is personal");
}

bool ScrambleRules::Has(QStringView name, const QStringList& words) {
    return std::any_of(words.begin(), words.end(), [name](const QString& w) { return Text::ContainsOrdinal(name, w); });
}

}  // namespace Tarvelin::Obscuron
