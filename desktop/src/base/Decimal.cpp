#include "Decimal.h"

#include "Error.h"
#include "Text.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Tarvelin {

using UInt128 = Decimal::UInt128;

namespace {

constexpr int kMaxDigits = 38;

// Every power a decimal uses, made once: range checks and rescaling run per value read.
constexpr std::array<UInt128, kMaxDigits + 1> kPowersOf10 = [] {
    std::array<UInt128, kMaxDigits + 1> powers{};
    powers[0] = 1;
    for (int i = 1; i <= kMaxDigits; ++i) powers[i] = powers[i - 1] * 10;
    return powers;
}();

UInt128 Pow10Of(int n) {
    if (n >= 0 && n <= kMaxDigits) return kPowersOf10[n];
    UInt128 r = 1;
    for (int i = 0; i < n; ++i) r *= 10;
    return r;
}

const UInt128 kLimit = Pow10Of(kMaxDigits);  // magnitudes stay below 10^38

int DigitCount(UInt128 v) {
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// A 256-bit unsigned number in four 64-bit limbs (little-endian), enough for the product of
// two 38-digit magnitudes and for the scaled dividends of Divide.
struct U256 {
    std::uint64_t w[4] = {0, 0, 0, 0};

    static U256 From(UInt128 v) {
        U256 r;
        r.w[0] = static_cast<std::uint64_t>(v);
        r.w[1] = static_cast<std::uint64_t>(v >> 64);
        return r;
    }
    bool FitsIn128() const { return w[2] == 0 && w[3] == 0; }
    UInt128 Low128() const { return (static_cast<UInt128>(w[1]) << 64) | w[0]; }
    bool IsZero() const { return !w[0] && !w[1] && !w[2] && !w[3]; }

    static U256 Mul(UInt128 a, UInt128 b) {
        const std::uint64_t x[2] = {static_cast<std::uint64_t>(a), static_cast<std::uint64_t>(a >> 64)};
        const std::uint64_t y[2] = {static_cast<std::uint64_t>(b), static_cast<std::uint64_t>(b >> 64)};
        U256 r;
        for (int i = 0; i < 2; ++i) {
            UInt128 carry = 0;
            for (int j = 0; j < 2; ++j) {
                UInt128 cur = static_cast<UInt128>(x[i]) * y[j] + r.w[i + j] + carry;
                r.w[i + j] = static_cast<std::uint64_t>(cur);
                carry = cur >> 64;
            }
            int k = i + 2;
            while (carry && k < 4) {
                UInt128 cur = static_cast<UInt128>(r.w[k]) + carry;
                r.w[k] = static_cast<std::uint64_t>(cur);
                carry = cur >> 64;
                ++k;
            }
        }
        return r;
    }

    // Divides in place by a small divisor, returning the remainder.
    std::uint64_t DivSmall(std::uint64_t d) {
        UInt128 rem = 0;
        for (int i = 3; i >= 0; --i) {
            UInt128 cur = (rem << 64) | w[i];
            w[i] = static_cast<std::uint64_t>(cur / d);
            rem = cur % d;
        }
        return static_cast<std::uint64_t>(rem);
    }

    // Long division by a 128-bit divisor, bit by bit; returns the remainder.
    UInt128 DivBy(UInt128 d, U256& quotient) const {
        quotient = U256{};
        U256 rem;  // stays below 2*d, so 129 bits suffice, held here in 256
        for (int bit = 255; bit >= 0; --bit) {
            // rem = rem * 2 + bit
            for (int i = 3; i > 0; --i) rem.w[i] = (rem.w[i] << 1) | (rem.w[i - 1] >> 63);
            rem.w[0] = (rem.w[0] << 1) | ((w[bit / 64] >> (bit % 64)) & 1);
            const bool ge = !rem.FitsIn128() || rem.Low128() >= d;
            if (ge) {
                // rem -= d (rem < 2d, so the high part goes away)
                UInt128 low = rem.Low128();
                UInt128 res = low - d;  // wraps correctly when rem had bit 128 set
                rem = From(res);
                quotient.w[bit / 64] |= (std::uint64_t{1} << (bit % 64));
            }
        }
        return rem.Low128();
    }

    void MulSmall(std::uint64_t m) {
        UInt128 carry = 0;
        for (int i = 0; i < 4; ++i) {
            UInt128 cur = static_cast<UInt128>(w[i]) * m + carry;
            w[i] = static_cast<std::uint64_t>(cur);
            carry = cur >> 64;
        }
        if (carry) throw OverflowError(QStringLiteral("The value is too large for a decimal."));
    }
};

// magnitude / 10^n rounded half away from zero.
UInt128 DivPow10Round(UInt128 magnitude, int n) {
    if (n <= 0) return magnitude;
    if (n > kMaxDigits) return 0;
    const UInt128 p = Pow10Of(n);
    UInt128 q = magnitude / p;
    const UInt128 r = magnitude % p;
    if (r * 2 >= p) ++q;  // r < p < 10^39 so r*2 cannot wrap
    return q;
}

[[noreturn]] void ThrowOverflow() { throw OverflowError(QStringLiteral("The value is too large for a decimal.")); }

}  // namespace

UInt128 Decimal::Pow10(int n) {
    if (n < 0 || n > kMaxDigits) throw ArgumentOutOfRangeError(QStringLiteral("The power of ten is out of range."));
    return Pow10Of(n);
}

Decimal::Decimal(std::int64_t v) {
    negative_ = v < 0;
    magnitude_ = negative_ ? static_cast<UInt128>(-(v + 1)) + 1 : static_cast<UInt128>(v);
}

Decimal Decimal::FromUInt64(std::uint64_t v) { return FromParts(false, v, 0); }

Decimal Decimal::FromParts(bool negative, UInt128 magnitude, int scale) {
    if (scale < 0 || scale > MaxScale) throw ArgumentOutOfRangeError(QStringLiteral("The decimal scale is out of range."));
    if (magnitude >= kLimit) ThrowOverflow();
    Decimal d;
    d.negative_ = negative && magnitude != 0;
    d.magnitude_ = magnitude;
    d.scale_ = scale;
    return d;
}

namespace {

constexpr std::array<std::uint64_t, 21> kPowersOf5 = [] {
    std::array<std::uint64_t, 21> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 5;
    return powers;
}();

// `v` (positive) rounded to `digits` significant digits, half to even as the printed form rounds,
// as `magnitude` / 10^`places`; false, with nothing set, outside 10^-5 <= v < 10^15 where the
// exact product no longer fits 128 bits. With v = m * 2^e, v * 10^k = m * 5^k * 2^(e + k).
bool RoundExactly(double v, int digits, UInt128& magnitude, int& places) {
    if (!(v >= 1e-5 && v < 1e15)) return false;
    const auto bits = std::bit_cast<std::uint64_t>(v);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int e = static_cast<int>(bits >> 52) - 1075;
    // A first guess at floor(log10 v) from the binary exponent, corrected against the exact value.
    int exponent = ((e + 52) * 78913) >> 18;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int k = digits - 1 - exponent;
        if (k < 0 || k >= static_cast<int>(kPowersOf5.size())) return false;
        const UInt128 product = static_cast<UInt128>(m) * kPowersOf5[static_cast<std::size_t>(k)];
        const int shift = e + k;
        UInt128 q = 0;
        UInt128 rest = 0;
        UInt128 half = 0;
        if (shift >= 0) {
            q = product << shift;  // below 10^35: v < 10^15 and k <= 20
        } else {
            const int down = -shift;
            if (down >= 128) return false;
            q = product >> down;
            rest = product & ((UInt128{1} << down) - 1);
            half = UInt128{1} << (down - 1);
        }
        if (q < kPowersOf10[static_cast<std::size_t>(digits - 1)]) {
            --exponent;
            continue;
        }
        if (q >= kPowersOf10[static_cast<std::size_t>(digits)]) {
            ++exponent;
            continue;
        }
        if (rest > half || (rest == half && half != 0 && (q & 1) != 0)) ++q;
        magnitude = q;
        places = k;
        return true;
    }
    return false;
}

// Shared by the double and float conversions: the value printed with `digits` significant
// digits, read back exactly, trailing zeros dropped. Most values are rounded exactly in 128 bits
// without printing; the rest are printed as "[-]d.ddd...e[+-]xx", whose digits are the magnitude
// and whose exponent moves the point, read the way Parse would read them.
Decimal FromFloating(double v, int digits) {
    if (!std::isfinite(v)) ThrowOverflow();
    if (v == 0) return Decimal();
    UInt128 rounded = 0;
    int places = 0;
    if (RoundExactly(std::fabs(v), digits, rounded, places)) return Decimal::FromParts(v < 0, rounded, places).Normalize();
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, digits - 1);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    UInt128 mag = 0;
    long long scale = 0;
    bool fraction = false;
    for (; p < res.ptr && *p != 'e'; ++p) {
        if (*p == '.') {
            fraction = true;
            continue;
        }
        mag = mag * 10 + static_cast<unsigned>(*p - '0');
        if (fraction) ++scale;
    }
    ++p;  // 'e'
    const bool negativeExponent = *p == '-';
    ++p;  // the exponent's sign, always printed
    long long exponent = 0;
    for (; p < res.ptr; ++p) exponent = exponent * 10 + (*p - '0');
    scale += negativeExponent ? exponent : -exponent;
    while (scale < 0) {
        if (mag > (kLimit - 1) / 10) ThrowOverflow();
        mag *= 10;
        ++scale;
    }
    if (scale > Decimal::MaxScale) {
        mag = DivPow10Round(mag, static_cast<int>(std::min<long long>(scale - Decimal::MaxScale, 39)));
        scale = Decimal::MaxScale;
    }
    return Decimal::FromParts(negative, mag, static_cast<int>(scale)).Normalize();
}

}  // namespace

Decimal Decimal::FromDouble(double v) { return FromFloating(v, 15); }
Decimal Decimal::FromFloat(float v) { return FromFloating(static_cast<double>(v), 7); }

std::optional<Decimal> Decimal::Parse(QStringView text) {
    // Trimmed as Text::Trim trims, but in place: a number is read per value of a column.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && Text::IsWhiteSpace(text[first])) ++first;
    while (last > first && Text::IsWhiteSpace(text[last - 1])) --last;
    const QStringView t = text.mid(first, last - first);
    qsizetype i = 0;
    const qsizetype n = t.size();
    bool negative = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    UInt128 mag = 0;
    int sigDigits = 0;     // digits held in mag
    int fracDigits = 0;    // fraction digits held in mag
    int droppedInt = 0;    // integer digits beyond what mag holds (overflow)
    bool roundUp = false;  // first dropped fraction digit >= 5
    bool dropped = false;
    bool any = false;
    auto take = [&](int digit, bool fraction) {
        any = true;
        if (sigDigits == 0 && digit == 0 && !fraction) return;  // leading zeros of the whole part
        if (sigDigits < kMaxDigits) {
            if (sigDigits == 0 && digit == 0) {
                // leading zeros of the fraction count as places, not digits
                ++fracDigits;
                return;
            }
            mag = mag * 10 + static_cast<unsigned>(digit);
            ++sigDigits;
            if (fraction) ++fracDigits;
        } else if (fraction) {
            if (!dropped) roundUp = digit >= 5;
            dropped = true;
        } else {
            ++droppedInt;
        }
    };
    while (i < n && t[i].isDigit() && t[i].unicode() < 0x80) take(t[i++].unicode() - u'0', false);
    if (i < n && t[i] == u'.') {
        ++i;
        while (i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') take(t[i++].unicode() - u'0', true);
    }
    if (!any) return std::nullopt;
    long long exponent = 0;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool eneg = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            eneg = t[i] == u'-';
            ++i;
        }
        int ed = 0;
        while (i < n && t[i].unicode() >= u'0' && t[i].unicode() <= u'9') {
            if (exponent < 100000) exponent = exponent * 10 + (t[i].unicode() - u'0');
            ++i;
            ++ed;
        }
        if (ed == 0) return std::nullopt;
        if (eneg) exponent = -exponent;
    }
    if (i != n) return std::nullopt;
    if (roundUp) {
        ++mag;
        if (mag >= kLimit) {
            mag /= 10;
            if (fracDigits > 0) --fracDigits;
            else ++droppedInt;
        }
    }
    // value = mag * 10^(droppedInt + exponent - fracDigits)
    long long scale = static_cast<long long>(fracDigits) - droppedInt - exponent;
    if (mag == 0) return Decimal::FromParts(false, 0, static_cast<int>(std::clamp<long long>(scale, 0, MaxScale)));
    while (scale < 0) {
        if (mag > (kLimit - 1) / 10) return std::nullopt;
        mag *= 10;
        ++scale;
    }
    if (scale > MaxScale) {
        mag = DivPow10Round(mag, static_cast<int>(std::min<long long>(scale - MaxScale, 39)));
        scale = MaxScale;
    }
    return Decimal::FromParts(negative, mag, static_cast<int>(scale));
}

int Decimal::Precision() const { return DigitCount(magnitude_); }

Decimal Decimal::Round(int scale) const {
    if (scale < 0 || scale > MaxScale) throw ArgumentOutOfRangeError(QStringLiteral("The decimal scale is out of range."));
    if (scale >= scale_) {
        const int up = scale - scale_;
        if (magnitude_ != 0 && DigitCount(magnitude_) + up > kMaxDigits) ThrowOverflow();
        return FromParts(negative_, magnitude_ * Pow10Of(up), scale);
    }
    UInt128 m = DivPow10Round(magnitude_, scale_ - scale);
    if (m >= kLimit) ThrowOverflow();
    return FromParts(negative_, m, scale);
}

Decimal Decimal::Truncate(int scale) const {
    if (scale < 0 || scale > MaxScale) throw ArgumentOutOfRangeError(QStringLiteral("The decimal scale is out of range."));
    if (scale >= scale_) return *this;
    return FromParts(negative_, magnitude_ / Pow10Of(scale_ - scale), scale);
}

Decimal Decimal::Normalize() const {
    Decimal d = *this;
    while (d.scale_ > 0 && d.magnitude_ % 10 == 0) {
        d.magnitude_ /= 10;
        --d.scale_;
    }
    if (d.magnitude_ == 0) d.negative_ = false;
    return d;
}

Decimal Decimal::operator-() const {
    Decimal d = *this;
    if (d.magnitude_ != 0) d.negative_ = !d.negative_;
    return d;
}

namespace {

// Brings two decimals to one scale, dropping fraction digits (rounded) only when the larger
// scale cannot be reached within 38 digits.
void Align(const Decimal& a, const Decimal& b, UInt128& ma, UInt128& mb, int& scale) {
    scale = std::max(a.Scale(), b.Scale());
    auto lift = [](const Decimal& d, int s, UInt128& m) -> bool {
        const int up = s - d.Scale();
        if (d.Magnitude() != 0 && DigitCount(d.Magnitude()) + up > kMaxDigits) return false;
        m = d.Magnitude() * Pow10Of(up);
        return true;
    };
    while (true) {
        if (lift(a, scale, ma) && lift(b, scale, mb)) return;
        --scale;
        // Lower the scale of whichever operand has more places.
        if (scale < std::min(a.Scale(), b.Scale())) ThrowOverflow();
        const Decimal ra = a.Scale() > scale ? a.Round(scale) : a;
        const Decimal rb = b.Scale() > scale ? b.Round(scale) : b;
        if (lift(ra, scale, ma) && lift(rb, scale, mb)) return;
    }
}

}  // namespace

Decimal operator+(const Decimal& a, const Decimal& b) {
    UInt128 ma = 0, mb = 0;
    int scale = 0;
    Align(a, b, ma, mb, scale);
    if (a.IsNegative() == b.IsNegative()) {
        UInt128 sum = ma + mb;  // both < 10^38, so no wrap in 128 bits
        if (sum >= kLimit) {
            if (scale == 0) ThrowOverflow();
            sum = DivPow10Round(sum, 1);
            --scale;
            if (sum >= kLimit) ThrowOverflow();
        }
        return Decimal::FromParts(a.IsNegative(), sum, scale);
    }
    if (ma >= mb) return Decimal::FromParts(a.IsNegative(), ma - mb, scale);
    return Decimal::FromParts(b.IsNegative(), mb - ma, scale);
}

Decimal operator-(const Decimal& a, const Decimal& b) { return a + (-b); }

Decimal operator*(const Decimal& a, const Decimal& b) {
    U256 p = U256::Mul(a.Magnitude(), b.Magnitude());
    int scale = a.Scale() + b.Scale();
    bool roundUp = false;
    bool first = true;
    // Drop fraction digits until the product fits 38 digits and the scale limit.
    while (!p.FitsIn128() || p.Low128() >= kLimit || scale > Decimal::MaxScale) {
        if (scale == 0) ThrowOverflow();
        const std::uint64_t r = p.DivSmall(10);
        // Half away from zero needs only the last dropped digit after the first division,
        // plus whether anything non-zero was dropped before; the rounding is decided once.
        if (first) roundUp = r >= 5;
        else roundUp = r >= 5;
        first = false;
        --scale;
    }
    UInt128 m = p.Low128();
    if (roundUp) {
        ++m;
        if (m >= kLimit) {
            if (scale == 0) ThrowOverflow();
            m = DivPow10Round(m, 1);
            --scale;
        }
    }
    return Decimal::FromParts(a.IsNegative() != b.IsNegative(), m, scale);
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b, int scale) {
    if (b.IsZero()) throw ArgumentError(QStringLiteral("A decimal cannot be divided by zero."));
    if (scale < 0 || scale > MaxScale) throw ArgumentOutOfRangeError(QStringLiteral("The decimal scale is out of range."));
    // a/b = (ma / 10^sa) / (mb / 10^sb); result mantissa at `scale` = ma * 10^(scale + sb - sa) / mb
    int shift = scale + b.Scale() - a.Scale();
    U256 num = U256::From(a.Magnitude());
    UInt128 den = b.Magnitude();
    if (shift >= 0) {
        for (int i = 0; i < shift; ++i) num.MulSmall(10);
    } else {
        den = 0;
        U256 d = U256::From(b.Magnitude());
        for (int i = 0; i < -shift; ++i) d.MulSmall(10);
        if (!d.FitsIn128()) return FromParts(false, 0, scale);  // quotient rounds to zero
        den = d.Low128();
    }
    U256 q;
    const UInt128 rem = num.DivBy(den, q);
    if (!q.FitsIn128()) ThrowOverflow();
    UInt128 m = q.Low128();
    // Half away from zero: rem >= den - rem
    if (rem >= den - rem) ++m;
    if (m >= kLimit) ThrowOverflow();
    return FromParts(a.IsNegative() != b.IsNegative(), m, scale);
}

int Decimal::Compare(const Decimal& a, const Decimal& b) {
    if (a.IsZero() && b.IsZero()) return 0;
    if (a.IsNegative() != b.IsNegative()) return a.IsNegative() ? -1 : 1;
    // Same sign: compare magnitudes at a common scale in 256 bits.
    const int s = std::max(a.scale_, b.scale_);
    const int upA = s - a.scale_;
    const int upB = s - b.scale_;
    if (a.magnitude_ < kPowersOf10[static_cast<std::size_t>(kMaxDigits - upA)] &&
        b.magnitude_ < kPowersOf10[static_cast<std::size_t>(kMaxDigits - upB)]) {
        // Both fit 128 bits at the common scale.
        const UInt128 x = a.magnitude_ * kPowersOf10[static_cast<std::size_t>(upA)];
        const UInt128 y = b.magnitude_ * kPowersOf10[static_cast<std::size_t>(upB)];
        const int c = x == y ? 0 : (x < y ? -1 : 1);
        return a.IsNegative() ? -c : c;
    }
    U256 x = U256::From(a.magnitude_), y = U256::From(b.magnitude_);
    for (int i = a.scale_; i < s; ++i) x.MulSmall(10);
    for (int i = b.scale_; i < s; ++i) y.MulSmall(10);
    int c = 0;
    for (int i = 3; i >= 0 && c == 0; --i)
        if (x.w[i] != y.w[i]) c = x.w[i] < y.w[i] ? -1 : 1;
    return a.IsNegative() ? -c : c;
}

double Decimal::ToDouble() const {
    // Both the magnitude and the power of ten exact in a double: one correctly rounded division
    // gives what reading the text gives.
    constexpr UInt128 kExactInDouble = UInt128{1} << 53;
    if (magnitude_ < kExactInDouble && scale_ <= 22) {
        constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        const double v = static_cast<double>(static_cast<std::uint64_t>(magnitude_)) / kPowers[scale_];
        return negative_ ? -v : v;
    }
    char text[kTextSize];
    double v = 0;
    std::from_chars(text, text + WriteText(text), v);
    return v;
}

std::optional<std::int64_t> Decimal::ToInt64() const {
    const UInt128 whole = magnitude_ / Pow10Of(scale_);
    if (negative_) {
        if (whole > static_cast<UInt128>(INT64_MAX) + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(whole));
    }
    if (whole > static_cast<UInt128>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

QString Decimal::ToString() const {
    char text[kTextSize];
    return QString::fromLatin1(text, WriteText(text));
}

int Decimal::WriteText(char* out) const {
    char digits[kMaxDigits + 2];
    int len = 0;
    UInt128 m = magnitude_;
    do {
        digits[len++] = static_cast<char>('0' + static_cast<int>(m % 10));
        m /= 10;
    } while (m != 0);
    while (len <= scale_) digits[len++] = '0';
    int n = 0;
    if (negative_ && magnitude_ != 0) out[n++] = '-';
    for (int i = len - 1; i >= 0; --i) {
        out[n++] = digits[i];
        if (i == scale_ && scale_ > 0) out[n++] = '.';
    }
    return n;
}

}  // namespace Tarvelin
