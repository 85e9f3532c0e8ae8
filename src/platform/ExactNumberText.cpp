// Numbers as text by exact integer arithmetic (see ExactNumberText.h).

#include "ExactNumberText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace platform::exact {

namespace {

// A non-negative integer of any size: 32-bit limbs, lowest first, no zero limb
// at the top (zero has none).
class BigInt {
public:
    BigInt() = default;
    explicit BigInt(std::uint64_t v)
    {
        for (; v != 0; v >>= 32)
            limbs_.push_back(static_cast<std::uint32_t>(v));
    }

    bool IsZero() const { return limbs_.empty(); }

    std::size_t BitLength() const
    {
        if (limbs_.empty())
            return 0;
        return 32 * (limbs_.size() - 1) + static_cast<std::size_t>(32 - std::countl_zero(limbs_.back()));
    }

    std::uint64_t Low64() const
    {
        std::uint64_t v = 0;
        if (!limbs_.empty())
            v = limbs_[0];
        if (limbs_.size() > 1)
            v |= static_cast<std::uint64_t>(limbs_[1]) << 32;
        return v;
    }

    void MulAdd(std::uint32_t factor, std::uint32_t addend)
    {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t p = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void MulPow5(long long n)
    {
        constexpr std::uint32_t kPow5_13 = 1220703125;  // 5^13, the largest power of 5 below 2^32
        for (; n >= 13; n -= 13)
            MulAdd(kPow5_13, 0);
        std::uint32_t rest = 1;
        for (; n > 0; --n)
            rest *= 5;
        MulAdd(rest, 0);
    }

    void ShiftLeft(std::size_t bits)
    {
        if (IsZero())
            return;
        const std::size_t b = bits % 32;
        if (b != 0) {
            std::uint32_t carry = 0;
            for (std::uint32_t& limb : limbs_) {
                const std::uint32_t next = (limb << b) | carry;
                carry = limb >> (32 - b);
                limb = next;
            }
            if (carry != 0)
                limbs_.push_back(carry);
        }
        limbs_.insert(limbs_.begin(), bits / 32, 0);
    }

    void ShiftRight(std::size_t bits)
    {
        const std::size_t whole = bits / 32;
        if (whole >= limbs_.size()) {
            limbs_.clear();
            return;
        }
        limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(whole));
        const std::size_t b = bits % 32;
        if (b != 0) {
            for (std::size_t i = 0; i < limbs_.size(); ++i) {
                const std::uint32_t high = i + 1 < limbs_.size() ? limbs_[i + 1] << (32 - b) : 0;
                limbs_[i] = (limbs_[i] >> b) | high;
            }
        }
        Trim();
    }

    std::size_t TrailingZeroBits() const
    {
        std::size_t n = 0;
        for (const std::uint32_t limb : limbs_) {
            if (limb != 0)
                return n + static_cast<std::size_t>(std::countr_zero(limb));
            n += 32;
        }
        return n;
    }

    friend int Compare(const BigInt& a, const BigInt& b)
    {
        if (a.limbs_.size() != b.limbs_.size())
            return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
        for (std::size_t i = a.limbs_.size(); i-- > 0;)
            if (a.limbs_[i] != b.limbs_[i])
                return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
        return 0;
    }

    // *this -= b, for b <= *this.
    void Subtract(const BigInt& b)
    {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            std::int64_t d = static_cast<std::int64_t>(limbs_[i]) - borrow - (i < b.limbs_.size() ? b.limbs_[i] : 0);
            borrow = d < 0 ? 1 : 0;
            if (d < 0)
                d += std::int64_t{1} << 32;
            limbs_[i] = static_cast<std::uint32_t>(d);
        }
        Trim();
    }

    // The decimal digits, without leading zeros ("" for zero).
    std::string ToDecimal() const
    {
        BigInt n = *this;
        std::string reversed;
        while (!n.IsZero()) {
            std::uint64_t remainder = 0;
            for (std::size_t i = n.limbs_.size(); i-- > 0;) {
                const std::uint64_t cur = (remainder << 32) | n.limbs_[i];
                n.limbs_[i] = static_cast<std::uint32_t>(cur / 1000000000u);
                remainder = cur % 1000000000u;
            }
            n.Trim();
            for (int k = 0; k < 9; ++k, remainder /= 10)
                reversed += static_cast<char>('0' + remainder % 10);
        }
        while (!reversed.empty() && reversed.back() == '0')
            reversed.pop_back();
        return std::string(reversed.rbegin(), reversed.rend());
    }

private:
    void Trim()
    {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

// A non-negative decimal value: digits × 10^(point - digits.size()), the digits
// without leading or trailing zeros, so that point is the number of digits
// before the decimal point (zero or negative for a value below 0.1). Zero has
// no digits.
struct Decimal {
    std::string digits;
    long long point = 0;
};

void StripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// The exact decimal value of a finite, non-negative binary value.
template <class F>
Decimal Expand(F x)
{
    if (x == 0)
        return {};
    int exponent = 0;
    F mantissa = std::ldexp(std::frexp(x, &exponent), std::numeric_limits<F>::digits);
    long long e = static_cast<long long>(exponent) - std::numeric_limits<F>::digits;
    // The integer mantissa, 32 bits at a time (each step exact).
    std::vector<std::uint32_t> chunks;
    while (mantissa > 0) {
        const F high = std::floor(std::ldexp(mantissa, -32));
        chunks.push_back(static_cast<std::uint32_t>(mantissa - std::ldexp(high, 32)));
        mantissa = high;
    }
    BigInt n;
    for (std::size_t i = chunks.size(); i-- > 0;) {
        n.ShiftLeft(32);
        n.MulAdd(1, chunks[i]);
    }
    if (e < 0) {
        const std::size_t zeros = std::min<std::size_t>(n.TrailingZeroBits(), static_cast<std::size_t>(-e));
        n.ShiftRight(zeros);
        e += static_cast<long long>(zeros);
    }
    Decimal d;
    if (e >= 0) {
        n.ShiftLeft(static_cast<std::size_t>(e));
        d.digits = n.ToDecimal();
        d.point = static_cast<long long>(d.digits.size());
    } else {
        // m / 2^k = m 5^k / 10^k.
        n.MulPow5(-e);
        d.digits = n.ToDecimal();
        d.point = static_cast<long long>(d.digits.size()) + e;
    }
    StripTrailingZeros(d);
    return d;
}

// Rounds d to its first `keep` digits (keep may be 0 or negative), to nearest,
// ties to even.
void RoundTo(Decimal& d, long long keep)
{
    const long long size = static_cast<long long>(d.digits.size());
    if (keep >= size || d.digits.empty())
        return;
    if (keep < 0) {
        d = {};
        return;
    }
    const std::size_t k = static_cast<std::size_t>(keep);
    const char next = d.digits[k];
    bool up = next > '5';
    if (next == '5') {
        const bool beyond = d.digits.find_first_not_of('0', k + 1) != std::string::npos;
        up = beyond || (k > 0 && (d.digits[k - 1] - '0') % 2 != 0);
    }
    d.digits.resize(k);
    if (up) {
        std::size_t i = k;
        while (i > 0 && d.digits[i - 1] == '9')
            d.digits[--i] = '0';
        if (i == 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.point;
        } else {
            ++d.digits[i - 1];
        }
    }
    StripTrailingZeros(d);
    if (d.digits.empty())
        d.point = 0;
}

// The digit of d at `position` places after its leading one ('0' beyond the
// digits, or before them).
char DigitAt(const Decimal& d, long long position)
{
    if (position < 0 || position >= static_cast<long long>(d.digits.size()))
        return '0';
    return d.digits[static_cast<std::size_t>(position)];
}

// Any digit of so many that the value needs is enough to decide the rounding of
// a double (a halfway point between two doubles has fewer than 770 significant
// digits); the rest only matters as being zero or not.
constexpr std::size_t kDigitsKept = 800;

// digits × 10^(point - digits.size()) rounded to the nearest double, ties to
// even; false when it lies beyond the largest double or rounds to zero.
bool ToDouble(const Decimal& d, double& out)
{
    if (d.digits.empty()) {
        out = 0;
        return true;
    }
    if (d.point > 310 || d.point < -330)
        return false;
    BigInt num;
    for (std::size_t i = 0; i < d.digits.size(); i += 9) {
        const std::size_t end = std::min(d.digits.size(), i + 9);
        std::uint32_t chunk = 0, scale = 1;
        for (std::size_t j = i; j < end; ++j) {
            chunk = chunk * 10 + static_cast<std::uint32_t>(d.digits[j] - '0');
            scale *= 10;
        }
        num.MulAdd(scale, chunk);
    }
    // value = num / den × 2^binary.
    const long long exponent10 = d.point - static_cast<long long>(d.digits.size());
    BigInt den(1);
    if (exponent10 >= 0)
        num.MulPow5(exponent10);
    else
        den.MulPow5(-exponent10);
    long long binary = exponent10;

    // q = floor(num 2^s / den) with 63 or 64 bits, and whether a remainder is
    // left.
    const long long s = 63 - (static_cast<long long>(num.BitLength()) - static_cast<long long>(den.BitLength()));
    if (s >= 0)
        num.ShiftLeft(static_cast<std::size_t>(s));
    else
        den.ShiftLeft(static_cast<std::size_t>(-s));
    binary -= s;
    std::uint64_t q = 0;
    den.ShiftLeft(63);
    for (int bit = 63; bit >= 0; --bit) {
        if (Compare(num, den) >= 0) {
            num.Subtract(den);
            q |= std::uint64_t{1} << bit;
        }
        den.ShiftRight(1);
    }
    const bool sticky = !num.IsZero();

    // The leading bit's exponent, then the weight of the last bit kept.
    const long long leading = static_cast<long long>(std::bit_width(q)) - 1 + binary;
    if (leading > 1023)
        return false;
    const long long last = leading >= -1022 ? leading - 52 : -1074;
    const long long drop = last - binary;  // at least 10
    std::uint64_t rounded;
    if (drop > 64) {
        rounded = 0;
    } else if (drop == 64) {
        const std::uint64_t half = std::uint64_t{1} << 63;
        rounded = (q > half || (q == half && sticky)) ? 1 : 0;
    } else {
        rounded = q >> drop;
        const std::uint64_t rest = q & ((std::uint64_t{1} << drop) - 1);
        const std::uint64_t half = std::uint64_t{1} << (drop - 1);
        if (rest > half || (rest == half && (sticky || (rounded & 1) != 0)))
            ++rounded;
    }
    if (rounded == 0)
        return false;
    if (last + static_cast<long long>(std::bit_width(rounded)) - 1 > 1023)
        return false;
    out = std::ldexp(static_cast<double>(rounded), static_cast<int>(last));
    return true;
}

std::string NonFinite(bool negative, bool nan)
{
    return std::string(negative ? "-" : "") + (nan ? "nan" : "inf");
}

std::string ExponentText(long long exponent)
{
    std::string digits = std::to_string(exponent < 0 ? -exponent : exponent);
    if (digits.size() < 2)
        digits.insert(digits.begin(), '0');
    return (exponent < 0 ? "e-" : "e+") + digits;
}

bool RoundTrips(const Decimal& d, double value)
{
    double back = 0;
    return ToDouble(d, back) && back == value;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether [p, last) begins with the lower-case word, in any case.
bool StartsWithWord(const char* p, const char* last, const char* word)
{
    for (; *word != 0; ++word, ++p)
        if (p == last || Lower(*p) != *word)
            return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

} // namespace

ExactDecimal ExactDecimalOf(long double value)
{
    const Decimal d = Expand(std::fabs(value));
    return {d.digits, d.digits.empty() ? 0 : d.point};
}

std::string FixedText(long double value, int decimals)
{
    decimals = std::max(decimals, 0);
    const bool negative = std::signbit(value);
    if (!std::isfinite(value))
        return NonFinite(negative, std::isnan(value));
    Decimal d = Expand(std::fabs(value));
    RoundTo(d, d.point + decimals);
    std::string out = negative ? "-" : "";
    if (d.digits.empty() || d.point <= 0) {
        out += '0';
    } else {
        for (long long i = 0; i < d.point; ++i)
            out += DigitAt(d, i);
    }
    if (decimals > 0) {
        out += '.';
        for (long long i = 0; i < decimals; ++i)
            out += d.digits.empty() ? '0' : DigitAt(d, d.point + i);
    }
    return out;
}

std::string ScientificText(double value, int decimals)
{
    decimals = std::max(decimals, 0);
    const bool negative = std::signbit(value);
    if (!std::isfinite(value))
        return NonFinite(negative, std::isnan(value));
    Decimal d = Expand(std::fabs(value));
    RoundTo(d, decimals + 1);
    std::string out = negative ? "-" : "";
    out += d.digits.empty() ? '0' : d.digits[0];
    if (decimals > 0) {
        out += '.';
        for (long long i = 1; i <= decimals; ++i)
            out += DigitAt(d, i);
    }
    out += ExponentText(d.digits.empty() ? 0 : d.point - 1);
    return out;
}

std::string ShortestText(double value)
{
    const bool negative = std::signbit(value);
    if (!std::isfinite(value))
        return NonFinite(negative, std::isnan(value));
    std::string out = negative ? "-" : "";
    if (value == 0)
        return out + "0";
    const Decimal exact = Expand(std::fabs(value));
    // The shortest digits that read back to the value; of two such of that
    // length (one either side), the nearer, which is the correctly rounded one.
    Decimal best = exact;
    for (long long length = 1; length < static_cast<long long>(exact.digits.size()); ++length) {
        Decimal rounded = exact;
        RoundTo(rounded, length);
        if (RoundTrips(rounded, std::fabs(value))) {
            best = rounded;
            break;
        }
        // The candidate on the other side of the exact value.
        Decimal truncated = exact;
        truncated.digits.resize(static_cast<std::size_t>(length));
        StripTrailingZeros(truncated);
        Decimal other = truncated;
        if (rounded.digits == truncated.digits && rounded.point == truncated.point) {
            // One unit up in the last place kept.
            other.digits.resize(static_cast<std::size_t>(length), '0');
            std::size_t i = static_cast<std::size_t>(length);
            while (i > 0 && other.digits[i - 1] == '9')
                other.digits[--i] = '0';
            if (i == 0) {
                other.digits.insert(other.digits.begin(), '1');
                ++other.point;
            } else {
                ++other.digits[i - 1];
            }
            StripTrailingZeros(other);
        }
        if (RoundTrips(other, std::fabs(value))) {
            best = other;
            break;
        }
    }

    // Plain or scientific notation, whichever is shorter; plain on a tie.
    const std::string& digits = best.digits;
    const long long size = static_cast<long long>(digits.size());
    const long long exponent = best.point - 1;
    std::string scientific(1, digits[0]);
    if (size > 1)
        scientific += '.' + digits.substr(1);
    scientific += ExponentText(exponent);
    std::string plain;
    if (best.point <= 0) {
        plain = "0." + std::string(static_cast<std::size_t>(-best.point), '0') + digits;
    } else if (best.point >= size) {
        // A whole number: printf's "%.0f", the exact value's digits (above 2^53
        // they go on past the shortest ones, as long).
        plain = exact.digits + std::string(static_cast<std::size_t>(exact.point) - exact.digits.size(), '0');
    } else {
        plain = digits.substr(0, static_cast<std::size_t>(best.point)) + '.' +
                digits.substr(static_cast<std::size_t>(best.point));
    }
    return out + (scientific.size() < plain.size() ? scientific : plain);
}

ReadResult ReadDouble(const char* first, const char* last, double& value)
{
    const char* p = first;
    bool negative = false;
    if (p != last && *p == '-') {
        negative = true;
        ++p;
    }

    if (StartsWithWord(p, last, "inf")) {
        p += 3;
        if (StartsWithWord(p, last, "inity"))
            p += 5;
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return {p, std::errc()};
    }
    if (StartsWithWord(p, last, "nan")) {
        p += 3;
        if (p != last && *p == '(') {
            const char* q = p + 1;
            while (q != last && (IsDigit(*q) || (Lower(*q) >= 'a' && Lower(*q) <= 'z') || *q == '_'))
                ++q;
            if (q != last && *q == ')')
                p = q + 1;
        }
        value = std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
        return {p, std::errc()};
    }

    // Digits with at most one point: the significant ones (from the first that
    // is not 0) are kept, up to kDigitsKept and a stand-in for the rest.
    Decimal d;
    bool anyDigit = false;
    bool pointSeen = false;
    bool restNonZero = false;
    long long leadingZerosAfterPoint = 0;
    long long integerDigits = 0;  // significant digits before the point
    for (; p != last; ++p) {
        if (IsDigit(*p)) {
            anyDigit = true;
            if (d.digits.empty() && *p == '0') {
                if (pointSeen)
                    ++leadingZerosAfterPoint;
                continue;
            }
            if (d.digits.size() < kDigitsKept)
                d.digits += *p;
            else if (*p != '0')
                restNonZero = true;
            if (!pointSeen)
                ++integerDigits;
        } else if (*p == '.' && !pointSeen) {
            pointSeen = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return {first, std::errc::invalid_argument};
    d.point = d.digits.empty() ? 0 : (integerDigits > 0 ? integerDigits : -leadingZerosAfterPoint);

    // The exponent, when one follows in full; its size is capped far beyond
    // any that a double could take.
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        bool exponentNegative = false;
        if (q != last && (*q == '+' || *q == '-')) {
            exponentNegative = *q == '-';
            ++q;
        }
        if (q != last && IsDigit(*q)) {
            long long exponent = 0;
            for (; q != last && IsDigit(*q); ++q)
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (*q - '0');
            d.point += exponentNegative ? -exponent : exponent;
            p = q;
        }
    }

    if (d.digits.empty()) {
        value = negative ? -0.0 : 0.0;
        return {p, std::errc()};
    }
    if (restNonZero)
        d.digits += '1';  // just above the digits kept, as the rest is
    else
        StripTrailingZeros(d);
    double magnitude = 0;
    if (!ToDouble(d, magnitude))
        return {p, std::errc::result_out_of_range};
    value = negative ? -magnitude : magnitude;
    return {p, std::errc()};
}

} // namespace platform::exact
