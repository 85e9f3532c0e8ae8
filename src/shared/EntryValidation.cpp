// Entry checks of the worksheet: the key filter, the length limit, the number
// notation with its refusals, the two range checks of the single-case test, and
// the program's own directory.

#include "Metrics_Papers_German.h"

#include "Errors.h"
#include "FloatingPoint.h"
#include "Services.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace Metrics_Papers_German {

thread_local bool EntryError = false;

namespace {

constexpr char kCR = '\r';
constexpr int kMaxEntryLength = 6;

const std::string kInputErrorHead = "EINGABE FEHLER";
const std::string kNumericOnly = "Bitte geben Sie nur numerische Daten ein.";
const std::string kNoData = "Es wurden keine Daten in diesem Feld eingegeben.";
const std::string kTooLong = "Maximum length of input is 6 characters.";
const std::string kSDPositive = "Le deviazioni standard devono avere un valore positivo.";
const std::string kSampleSizeWhole =
    "Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein.";

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The weight 10^k of the k-th decimal digit, exact: in 32-bit integers as far as
// they reach, then in long double, whose 64-bit mantissa holds 10^k exactly up to
// k = 27. Beyond that the weight is rounded, far below anything a double can show.
long double DigitWeight(std::int32_t k)
{
    if (k <= 9)
        return static_cast<long double>(IntPowerByProduct(10, k));
    long double w = 1e9L;
    for (std::int32_t i = 9; i < k; ++i)
        w *= 10.0L;
    return w;
}

// A fraction digit this far behind the point adds nothing to a double, even to
// zero (the smallest subnormal double is about 4.9e-324); skipping it keeps the
// weight finite for absurdly long texts.
constexpr std::int32_t kLastWeightedFractionDigit = 400;

struct Notation {
    double value = 0;
    bool valid = true;
};

// Reads the number notation of an entry: decimal digits, at most one point, an
// optional minus sign as the very first character, blanks ignored. Stops at the
// first invalid character. The running value is a double, rounded after every
// digit.
Notation ReadNotation(const std::string& text)
{
    Notation r;
    bool inFraction = false;
    bool negative = false;
    std::int32_t k = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ')
            continue;
        if (c == '-') {
            if (i == 0) {
                negative = true;
                continue;
            }
            r.valid = false;
            r.value = 0;
            break;
        }
        if (c == '.') {
            if (inFraction) {
                r.valid = false;  // a second point: the value keeps what it had
                break;
            }
            inFraction = true;
            k = 1;
            continue;
        }
        if (c >= '0' && c <= '9') {
            const int d = c - '0';
            if (!inFraction) {
                // value * 10 + d with a single rounding to double.
                r.value = std::fma(r.value, 10.0, static_cast<double>(d));
            } else {
                if (k <= kLastWeightedFractionDigit)
                    r.value = static_cast<double>(static_cast<long double>(r.value) +
                                                  static_cast<long double>(d) / DigitWeight(k));
                ++k;
            }
            continue;
        }
        r.valid = false;
        r.value = 0;
        break;
    }
    if (negative)
        r.value = -r.value;
    return r;
}

std::string Parenthesised(const std::string& caption, const std::string& inner)
{
    return "(  " + caption + "  " + inner;
}

} // namespace

std::size_t CharacterCount(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text)
        if (!IsUtf8Continuation(c))
            ++n;
    return n;
}

char32_t FilterNumericKey(char32_t ch)
{
    switch (ch) {
    case 8:
    case 9:
    case 13:
    case U'-':
    case U'.':
        return ch;
    default:
        if (ch >= U'0' && ch <= U'9')
            return ch;
    }
    platform::Ui().Beep();
    platform::Ui().ShowWarning(kInputErrorHead + kCR + kCR + kNumericOnly);
    return 0;
}

bool AdmitsInsertedCharacter(char32_t ch)
{
    // The filter is asked about a control character as about the null
    // character, which it refuses with its warning.
    return FilterNumericKey(ch < U' ' ? U'\0' : ch) != U'\0';
}

std::string LimitInputLength(const std::string& text)
{
    platform::Ui().Beep();
    platform::Ui().ShowWarning(kTooLong);
    // Cut before the lead byte of the seventh character.
    int characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsUtf8Continuation(text[i]))
            continue;
        if (characters == kMaxEntryLength)
            return text.substr(0, i);
        ++characters;
    }
    return text;
}

double ReadEntry(const std::string& text, const std::string& caption)
{
    if (text.empty()) {
        EntryError = true;
        platform::Ui().ShowWarning(kInputErrorHead + kCR + kCR + Parenthesised(caption, text) + ")" +
                                   kCR + kCR + kNoData);
        return 0;
    }
    EntryError = false;
    // An integer part of more than 308 digits overflows the double: that is a
    // floating-point overflow like any other, not a refused entry.
    platform::FaultScope scope;
    const Notation n = ReadNotation(text);
    platform::CheckResult(n.value);  // the integer digits' steps run in double
    scope.Check();
    if (!n.valid) {
        EntryError = true;
        WarnNotNumeric(caption, text);
    }
    return n.value;
}

void WarnNotNumeric(const std::string& caption, const std::string& text)
{
    platform::Ui().ShowWarning(kInputErrorHead + kCR + Parenthesised(caption, text) + "  )" + kCR + kCR +
                               kNumericOnly);
}

void WarnEntry(const std::string& caption, const std::string& text, const std::string& sentence)
{
    platform::Ui().ShowWarning(kInputErrorHead + kCR + Parenthesised(caption, text) + "  )" + kCR + sentence);
}

bool CheckPositiveSD(const std::string& caption, double value)
{
    if (value > 0)
        return true;
    WarnEntry(caption, FormatFixed(value, 3, 3), kSDPositive);
    return false;
}

bool CheckSampleSize(const std::string& caption, double value, const std::string& shown)
{
    // Sizes beyond what the analysis can count with (or not a number at all) are
    // refused before anything converts them; within that range the value is
    // truncated toward zero and must be whole and above 2.
    if (value > 2 && value <= static_cast<double>(kLargestSampleSize)) {
        const auto w = static_cast<std::int64_t>(value);
        if (value - static_cast<double>(w) == 0)
            return true;
    }
    WarnEntry(caption, shown.empty() ? FormatFixed(value, 3, 3) : shown, kSampleSizeWhole);
    return false;
}

std::string DirectoryOfProgramFile(const std::string& programPath)
{
    const auto isSeparator = [](char c) {
#ifdef _WIN32
        return c == '/' || c == '\\';
#else
        return c == '/';
#endif
    };
    std::size_t end = programPath.size();
    while (end > 0 && !isSeparator(programPath[end - 1]))
        --end;  // back over the file name
    while (end > 0 && isSeparator(programPath[end - 1]))
        --end;  // and over the separator(s) in front of it
    return programPath.substr(0, end);
}

std::string ProgramDirectory()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    return DirectoryOfProgramFile(exe.string());
}

} // namespace Metrics_Papers_German
