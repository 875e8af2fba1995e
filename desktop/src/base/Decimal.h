#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

namespace Tarvelin {

// An exact decimal: sign, scale 0..38 and a magnitude below 10^38, so every SQL Server
// decimal(38, s) fits. Arithmetic that leaves that range throws OverflowError. Equality and
// ordering compare numbers (1.0 == 1.00); the text keeps the scale ("12.50").
class Decimal {
public:
    using UInt128 = unsigned __int128;
    static constexpr int MaxScale = 38;
    static constexpr int MaxPrecision = 38;

    constexpr Decimal() = default;
    Decimal(std::int64_t v);  // NOLINT: whole numbers convert implicitly
    Decimal(int v) : Decimal(static_cast<std::int64_t>(v)) {}
    static Decimal FromUInt64(std::uint64_t v);
    // magnitude < 10^38, scale 0..38; throws OverflowError / ArgumentError otherwise.
    static Decimal FromParts(bool negative, UInt128 magnitude, int scale);
    // A double rounded to 15 significant digits, a float (via FromFloat) to 7. Throws
    // OverflowError beyond the decimal's range or for NaN and infinities.
    static Decimal FromDouble(double v);
    static Decimal FromFloat(float v);
    // Invariant text: optional surrounding white space, sign, digits, point, exponent.
    static std::optional<Decimal> Parse(QStringView text);

    bool IsNegative() const { return negative_; }
    UInt128 Magnitude() const { return magnitude_; }
    int Scale() const { return scale_; }
    bool IsZero() const { return magnitude_ == 0; }
    // Digits in the magnitude (1 for zero).
    int Precision() const;

    // Rounded to `scale` places, halves away from zero (may raise the scale by padding zeros).
    Decimal Round(int scale) const;
    // Cut to `scale` places towards zero.
    Decimal Truncate(int scale) const;
    // Same value with the scale set, padding or rounding (halves away from zero).
    Decimal Rescale(int scale) const { return Round(scale); }
    // Drops trailing fraction zeros.
    Decimal Normalize() const;

    Decimal operator-() const;
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    // Exact product; when it needs more than 38 digits the fraction is rounded away first.
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    // Quotient rounded to `scale` places (halves away from zero). Throws on division by zero.
    static Decimal Divide(const Decimal& a, const Decimal& b, int scale);

    friend bool operator==(const Decimal& a, const Decimal& b) { return Compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
        int c = Compare(a, b);
        return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater
                                                          : std::strong_ordering::equal;
    }
    static int Compare(const Decimal& a, const Decimal& b);

    double ToDouble() const;
    // Whole part (towards zero) when it fits, else nullopt.
    std::optional<std::int64_t> ToInt64() const;
    // Invariant text with exactly Scale() fraction digits.
    QString ToString() const;

    static UInt128 Pow10(int n);  // n in 0..38

private:
    // The invariant text of ToString, as Latin-1 into `out`: sign, up to 39 digits and the point.
    static constexpr int kTextSize = 48;
    int WriteText(char* out) const;

    bool negative_ = false;
    int scale_ = 0;
    UInt128 magnitude_ = 0;
};

}  // namespace Tarvelin
