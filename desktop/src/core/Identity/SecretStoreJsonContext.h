#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace Tarvelin::Core::Identity {

// The saved secrets in the order their keys were first added; a null member reads as not stored.
using SecretMap = std::vector<std::pair<QString, std::optional<QString>>>;

// The fixed JSON form of the saved secrets: one compact object of string members, UTF-8 without
// a byte-order mark, escaped the way the .NET JSON writer escapes by default.
class SecretStoreJsonContext {
public:
    // Any JSON object whose members are strings or null; the literal null gives an empty map.
    // Throws FormatError for anything else.
    static SecretMap Parse(const QByteArray& utf8);
    static QByteArray Write(const SecretMap& map);
};

}  // namespace Tarvelin::Core::Identity
