/*
 * Keeps the one fixed list of generator keys that can be faked and answers membership by scanning
 * that same list, so the list and the test cannot disagree.
 */
#include "scrambler/ScrambleValues.h"

#include <algorithm>

namespace Tarvelin::Obscuron {

const std::vector<QString>& ScrambleValues::Fakeable() {
    static const std::vector<QString> keys = {
        "first-name", "last-name", "full-name", "email", "user-name", "phone", "gender",
        "birth-date", "job-title", "company", "department", "product", "amount", "currency-code",
        "account-number", "iban", "street", "street-2", "city", "state", "postcode",
        "country", "country-code", "latitude", "longitude", "url", "domain", "ip-address",
        "password", "word", "words", "sentence", "paragraph", "text", "colour",
        "code", "integer", "decimal", "boolean", "date", "date-time", "time",
        "guid", "bytes"};
    return keys;
}

// QString equality is case-sensitive and nothing is trimmed, so "email" is found and "Email" is
// not.
bool ScrambleValues::IsFakeable(const QString& key) {
    const auto& keys = Fakeable();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace Tarvelin::Obscuron
