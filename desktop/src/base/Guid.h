#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>

namespace Tarvelin {

// A GUID held in its storage (wire) order: the first three groups little-endian, the last two
// as written. Text is 32 lower-case hex digits in 8-4-4-4-12 groups.
class Guid {
public:
    Guid() = default;
    explicit Guid(const std::array<std::uint8_t, 16>& bytes) : bytes_(bytes) {}
    // 16 bytes in storage order; nullopt for any other length.
    static std::optional<Guid> FromBytes(const QByteArray& bytes);
    // The usual forms: 32 digits, 8-4-4-4-12 with hyphens, in braces or parentheses.
    static std::optional<Guid> Parse(QStringView text);
    // A random (version 4) GUID.
    static Guid NewGuid();

    const std::array<std::uint8_t, 16>& Bytes() const { return bytes_; }
    QByteArray ToByteArray() const;
    QString ToString() const;
    bool IsEmpty() const;

    friend bool operator==(const Guid&, const Guid&) = default;
    friend auto operator<=>(const Guid&, const Guid&) = default;

private:
    std::array<std::uint8_t, 16> bytes_{};
};

}  // namespace Tarvelin
