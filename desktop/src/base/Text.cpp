/*
 * Classifies, trims, case-maps, compares and searches UTF-16 text, and converts numbers and bytes
 * to and from text, the same way in any locale. The functions are free and keep no state, so they
 * can be called in any order. White space and case are decided one code unit at a time in a single
 * place each, and trimming, number parsing, comparison and hashing build on those decisions.
 * Parsers report bad input as nullopt. CutBefore stands apart: it works on whole grapheme clusters
 * and hands the segmentation to Qt.
 */
#include "Text.h"

#include <QByteArray>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace Tarvelin::Text {

bool IsWhiteSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u == 0x20 || (u >= 0x09 && u <= 0x0D) || u == 0x85 || u == 0xA0) return true;
    // No space or separator category occurs between U+00A1 and U+167F, so the category lookup is
    // skipped for most text.
    if (u < 0x1680) return false;
    switch (c.category()) {
        case QChar::Separator_Space:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

bool IsLetterOrDigit(QChar c) {
    switch (c.category()) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Number_DecimalDigit:
            return true;
        default:
            return false;
    }
}

// The second loop stops at b, so a text of nothing but blanks gives an empty result and neither
// loop reads outside the view.
QString Trim(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && IsWhiteSpace(s[b])) ++b;
    while (e > b && IsWhiteSpace(s[e - 1])) --e;
    return s.mid(b, e - b).toString();
}

QString TrimStart(QStringView s) {
    qsizetype b = 0;
    while (b < s.size() && IsWhiteSpace(s[b])) ++b;
    return s.mid(b).toString();
}

QString TrimEnd(QStringView s) {
    qsizetype e = s.size();
    while (e > 0 && IsWhiteSpace(s[e - 1])) --e;
    return s.left(e).toString();
}

// Null and empty strings both have no characters, so the loop body is skipped and the answer is
// true.
bool IsNullOrWhiteSpace(const QString& s) {
    for (QChar c : s)
        if (!IsWhiteSpace(c)) return false;
    return true;
}

// One unit goes in and one comes out, so a letter whose capital needs two letters, such as U+00DF,
// stays as it is. ASCII is handled by arithmetic before the Unicode table is asked.
QChar ToUpperInvariant(QChar c) {
    if (c.unicode() < 0x80) return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
    if (c.isSurrogate()) return c;
    // Only one-to-one mappings within the basic plane, as a per-code-unit mapping allows.
    const char32_t up = QChar::toUpper(static_cast<char32_t>(c.unicode()));
    return up <= 0xFFFF ? QChar(static_cast<char16_t>(up)) : c;
}

QChar ToLowerInvariant(QChar c) {
    if (c.unicode() < 0x80) return (c >= u'A' && c <= u'Z') ? QChar(c.unicode() + 32) : c;
    if (c.isSurrogate()) return c;
    const char32_t low = QChar::toLower(static_cast<char32_t>(c.unicode()));
    return low <= 0xFFFF ? QChar(static_cast<char16_t>(low)) : c;
}

// The result is allocated at the source length without being filled first; that holds only because
// the mapping is unit for unit, so each position is written exactly once.
QString ToUpperInvariant(QStringView s) {
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) r[i] = ToUpperInvariant(s[i]);
    return r;
}

QString ToLowerInvariant(QStringView s) {
    QString r(s.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < s.size(); ++i) r[i] = ToLowerInvariant(s[i]);
    return r;
}

// Units are compared as numbers, so a surrogate pair sorts below U+E000..U+FFFF although its code
// point is higher. When one text is a prefix of the other, the shorter comes first: "ab" before
// "abc".
int CompareOrdinal(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a[i] != b[i]) return a[i].unicode() < b[i].unicode() ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

namespace {
inline char16_t UpperUnit(char16_t u) {
    // Repeats the ASCII case inline to spare a call in the comparison loop. It must agree with
    // ToUpperInvariant, since HashOrdinalIgnoreCase uses that directly and equal keys must hash
    // alike.
    if (u < 0x80) return (u >= u'a' && u <= u'z') ? static_cast<char16_t>(u - 32) : u;
    return ToUpperInvariant(QChar(u)).unicode();
}
}  // namespace

int CompareOrdinalIgnoreCase(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i]) continue;
        // The direction of the mapping decides the order as well as equality: "a" becomes U+0041
        // and sorts before "_" (U+005F), while lower-casing would put it after.
        const char16_t x = UpperUnit(pa[i]);
        const char16_t y = UpperUnit(pb[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsOrdinalIgnoreCase(QStringView a, QStringView b) {
    // Texts of different length can't be equal, because case mapping keeps the length; the cheap
    // size test therefore comes first.
    return a.size() == b.size() && CompareOrdinalIgnoreCase(a, b) == 0;
}

bool ContainsOrdinal(QStringView haystack, QStringView needle) {
    const qsizetype n = haystack.size(), m = needle.size();
    // An empty needle is found everywhere, even in an empty haystack. This has to be settled
    // before w[0] is read below.
    if (m == 0) return true;
    if (m > n) return false;
    const char16_t* h = haystack.utf16();
    const char16_t* w = needle.utf16();
    const char16_t first = w[0];
    for (qsizetype i = 0; i + m <= n; ++i) {
        // Only a match of the first unit starts the inner loop. The outer index still moves by one
        // after a partial match, so overlapping starts are tried: "aab" is found in "aaab" at 1.
        if (h[i] != first) continue;
        qsizetype k = 1;
        while (k < m && h[i + k] == w[k]) ++k;
        if (k == m) return true;
    }
    return false;
}

// Mixes in the upper-cased units, the same form CompareOrdinalIgnoreCase compares, so texts that
// are equal ignoring case get the same hash, as a hash map requires.
std::size_t HashOrdinalIgnoreCase(QStringView s) {
    std::size_t h = 1469598103934665603ULL;
    for (QChar c : s) {
        h ^= ToUpperInvariant(c).unicode();
        h *= 1099511628211ULL;
    }
    return h;
}

namespace {

// Shortest round-trip digits of a finite non-zero value, as digits and the decimal exponent of
// the first digit (value = d.ddd x 10^exponent).
template <typename F>
void ShortestDigits(F v, std::string& digits, int& exponent) {
    char buf[64];
    // With no precision given, to_chars writes the fewest digits that read back to the same F, so
    // a float must arrive as a float: widened to double, 0.1f would print many more digits. For
    // 1500 the text is "1.5e+03", which gives the digits "15" and the exponent 3.
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string s(buf, res.ptr);
    const auto e = s.find('e');
    std::string mant = s.substr(0, e);
    exponent = std::stoi(s.substr(e + 1));
    digits.clear();
    for (char ch : mant)
        if (ch >= '0' && ch <= '9') digits.push_back(ch);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// The general format: plain when the exponent lies in -5 < e < maxDigits, else d.dddE+xx.
template <typename F>
QString FormatFloating(F v, int maxDigits) {
    if (std::isnan(v)) return QStringLiteral("NaN");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    std::string out;
    // The sign is taken from the sign bit, not from v < 0, so negative zero prints as "-0". From
    // here on only the magnitude is formatted.
    if (std::signbit(v)) out.push_back('-');
    if (v == 0) {
        out.push_back('0');
        return QString::fromLatin1(out.c_str());
    }
    std::string d;
    int e = 0;
    ShortestDigits(std::fabs(v), d, e);
    // maxDigits only chooses the layout and never rounds. With 15, the exponent 15 gives "1E+15",
    // while 14 is still written out in full.
    if (e >= maxDigits || e < -4) {
        out.push_back(d[0]);
        if (d.size() > 1) {
            out.push_back('.');
            out.append(d, 1, std::string::npos);
        }
        out.push_back('E');
        out.push_back(e < 0 ? '-' : '+');
        const int ae = std::abs(e);
        // The exponent has at least two digits: 5 is written as "05", and 300 stays "300".
        if (ae < 10) out.push_back('0');
        out.append(std::to_string(ae));
    } else if (e < 0) {
        out.append("0.");
        // An exponent of -4 puts three zeros after the point: 0.00015 has the digits "15" and
        // becomes "0.00015".
        out.append(static_cast<std::size_t>(-e - 1), '0');
        out.append(d);
    } else {
        // The number of digits before the point. 1500 has "15" and needs 4, so two zeros are
        // added; 12.5 has "125" and needs 2, so the point goes after "12".
        const std::size_t intDigits = static_cast<std::size_t>(e) + 1;
        if (d.size() <= intDigits) {
            out.append(d);
            out.append(intDigits - d.size(), '0');
        } else {
            out.append(d, 0, intDigits);
            out.push_back('.');
            out.append(d, intDigits, std::string::npos);
        }
    }
    return QString::fromLatin1(out.c_str());
}

// ASCII copy of a trimmed view; false when a character is not ASCII.
bool TrimmedAscii(QStringView s, std::string& out) {
    const QString t = Trim(s);
    out.clear();
    out.reserve(t.size());
    for (QChar c : t) {
        // Refusing instead of converting keeps digits of other scripts out of the parsers, and
        // stops the narrowing below from turning a wide character into an ASCII one. On false,
        // `out` holds only the part before the offending character.
        if (c.unicode() > 0x7F) return false;
        out.push_back(static_cast<char>(c.unicode()));
    }
    return true;
}

}  // namespace

QString FormatDouble(double v) { return FormatFloating(v, 15); }
QString FormatFloat(float v) { return FormatFloating(v, 7); }
QString FormatInt(std::int64_t v) { return QString::number(v); }
QString FormatUInt(std::uint64_t v) { return QString::number(v); }

QString FormatCount(std::int64_t v) {
    // The negation is done on the unsigned value, because the smallest 64-bit integer has no
    // positive counterpart and negating it as signed would overflow.
    QString digits = QString::number(v < 0 ? -static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v));
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three: in "12001",
        // at i = 2 with three left. The test i > 0 prevents a leading comma, as in "123".
        if (i > 0 && (n - i) % 3 == 0) out += u',';
        out += digits[i];
    }
    return v < 0 ? u'-' + out : out;
}

std::optional<std::int64_t> ParseInt64(QStringView s) {
    std::string a;
    if (!TrimmedAscii(s, a) || a.empty()) return std::nullopt;
    std::size_t i = 0;
    bool neg = false;
    if (a[0] == '+' || a[0] == '-') {
        neg = a[0] == '-';
        i = 1;
    }
    // A sign with nothing after it is not a number.
    if (i >= a.size()) return std::nullopt;
    unsigned long long mag = 0;
    for (; i < a.size(); ++i) {
        if (a[i] < '0' || a[i] > '9') return std::nullopt;
        const unsigned d = static_cast<unsigned>(a[i] - '0');
        // Tests before multiplying whether mag * 10 + d would still fit, since unsigned arithmetic
        // would wrap silently.
        if (mag > (std::numeric_limits<unsigned long long>::max() - d) / 10) return std::nullopt;
        mag = mag * 10 + d;
    }
    if (neg) {
        // The negative side reaches one further than the positive. For -9223372036854775808 the
        // magnitude is 2^63, and 0 - mag converts to exactly the smallest value.
        if (mag > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()) + 1) return std::nullopt;
        return static_cast<std::int64_t>(0 - mag);
    }
    if (mag > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(mag);
}

std::optional<std::int32_t> ParseInt32(QStringView s) {
    auto v = ParseInt64(s);
    // Parsing goes through 64 bits, so a value such as 2147483648 is read correctly and then
    // refused by range rather than wrapped.
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

std::optional<std::int32_t> ParseDigitsInt32(QStringView s) {
    if (s.isEmpty()) return std::nullopt;
    std::int64_t v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c.unicode() - u'0');
        // Checked after every digit, so v never grows past ten times the 32-bit limit and the
        // 64-bit sum can't overflow, however long the text is.
        if (v > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    }
    return static_cast<std::int32_t>(v);
}

std::optional<double> ParseDouble(QStringView s) {
    std::string a;
    if (!TrimmedAscii(s, a) || a.empty()) return std::nullopt;
    if (a == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (a == "Infinity" || a == "+Infinity") return std::numeric_limits<double>::infinity();
    if (a == "-Infinity") return -std::numeric_limits<double>::infinity();
    // Validate the invariant shape ourselves: from_chars would accept "inf", hex and the like.
    std::size_t i = 0;
    if (a[i] == '+' || a[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++digits;
    if (i < a.size() && a[i] == '.') {
        ++i;
        while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++digits;
    }
    // Digits are counted on both sides of the point together: "5." and ".5" pass, "." and "-"
    // don't.
    if (digits == 0) return std::nullopt;
    if (i < a.size() && (a[i] == 'e' || a[i] == 'E')) {
        ++i;
        if (i < a.size() && (a[i] == '+' || a[i] == '-')) ++i;
        std::size_t ed = 0;
        while (i < a.size() && a[i] >= '0' && a[i] <= '9') ++i, ++ed;
        if (ed == 0) return std::nullopt;
    }
    if (i != a.size()) return std::nullopt;
    const char* first = a.data();
    // from_chars takes a leading minus but not a plus, so the plus is skipped.
    if (*first == '+') ++first;
    double v = 0;
    auto res = std::from_chars(first, a.data() + a.size(), v);
    if (res.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is a failure, as in .NET Framework's parser. Which
        // one it was follows from where the first significant digit stands.
        long long position = 0;  // decimal exponent of the first significant digit, plus one
        bool seen = false, inFraction = false;
        std::size_t k = a[0] == '+' || a[0] == '-' ? 1 : 0;
        for (; k < a.size() && a[k] != 'e' && a[k] != 'E'; ++k) {
            if (a[k] == '.') {
                inFraction = true;
                continue;
            }
            // Leading zeros before the point don't count, while each one after it moves the first
            // significant digit down a place. "0.001e-400" gives -2, then -402 with the exponent:
            // an underflow, read as zero. "123e400" gives 3, then 403: an overflow.
            if (!seen && a[k] == '0') {
                if (inFraction) --position;
                continue;
            }
            if (!seen) seen = true;
            if (!inFraction) ++position;
        }
        if (k < a.size()) position += std::strtoll(a.c_str() + k + 1, nullptr, 10);
        // Values out of range lie far from one on either side, so the sign of the position is
        // enough to tell them apart. Negative underflow keeps its sign as -0.0.
        if (position <= 0) return a[0] == '-' ? -0.0 : 0.0;
        return std::nullopt;
    }
    if (res.ec != std::errc() || res.ptr != a.data() + a.size()) return std::nullopt;
    return v;
}

namespace {

// A regional indicator (half of a flag) starts at `i`: U+1F1E6..U+1F1FF.
bool IsRegionalIndicatorAt(QStringView text, qsizetype i) {
    return i >= 0 && i + 1 < text.size() && text[i].unicode() == 0xD83C && text[i + 1].unicode() >= 0xDDE6 &&
           text[i + 1].unicode() <= 0xDDFF;
}

}  // namespace

qsizetype CutBefore(QStringView text, qsizetype at) {
    if (at <= 0 || at >= text.size()) return at;
    const char16_t before = text[at - 1].unicode();
    const char16_t after = text[at].unicode();
    // Below the combining marks nothing joins but CR LF: most cuts need no more than this.
    if (before < 0x300 && after < 0x300) return before == u'\r' && after == u'\n' ? at - 1 : at;

    // The clusters of a stretch around the cut are those of the whole text once the stretch
    // starts a little before the character across the cut, except for flags: regional indicators
    // pair from the start of their run, so the stretch starts at a pair of that run.
    qsizetype from = std::max<qsizetype>(0, at - CutLookBehind);
    // Starting on the second half of a surrogate pair would show the finder a broken character, so
    // the start moves back to the first half.
    if (from > 0 && text[from].isLowSurrogate()) --from;
    if (IsRegionalIndicatorAt(text, from)) {
        qsizetype runStart = from;
        while (IsRegionalIndicatorAt(text, runStart - 2)) runStart -= 2;
        // An odd number of indicators before `from` means it stands on the second half of a flag.
        // With three before it, it is the fourth, and stepping back two units starts the stretch
        // at the third, where a pair begins.
        if ((from - runStart) / 2 % 2 == 1) from -= 2;
    }
    // What follows the cut decides only whether the character across it goes on.
    constexpr qsizetype LookAhead = 32;
    qsizetype to = std::min(text.size(), at + LookAhead);
    // Keeps a surrogate pair at the far end whole.
    if (to < text.size() && text[to].isLowSurrogate()) ++to;

    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(from, to - from));
    // The finder counts from the start of the stretch, so positions are shifted by `from` on the
    // way in and back again in the result.
    finder.setPosition(at - from);
    if (finder.isAtBoundary()) return at;
    const qsizetype start = finder.toPreviousBoundary();
    return start < 0 ? from : from + start;
}

QString HexUpper(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex().toUpper()); }

std::optional<QByteArray> ParseHex(QStringView s) {
    // The odd count is refused first, so s[i + 1] in the loop is always inside the text. Empty
    // input gives an empty array, not nullopt.
    if (s.size() % 2 != 0) return std::nullopt;
    QByteArray out;
    out.reserve(s.size() / 2);
    auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const int hi = nibble(s[i]), lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // The first digit is the high half: "1f" gives 1 * 16 + 15 = 31.
        out.append(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

}  // namespace Tarvelin::Text
