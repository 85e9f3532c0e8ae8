// The entry checks on arbitrary text: the key filter on every byte, the length
// rule, the number notation of ReadEntry against an independent reading, and the
// two range checks on every accepted value.

#include "Errors.h"
#include "FuzzCheck.h"
#include "Metrics_Papers_German.h"
#include "RecordingServices.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

using namespace Metrics_Papers_German;
using Kind = platform::RecordingServices::Kind;

namespace {

const std::string kCaption = "Standardabweichung der normativen Gruppe:";
const std::string kNumericOnly = "Bitte geben Sie nur numerische Daten ein.";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

struct Expected {
    bool valid = true;
    bool negative = false;
    std::string digits;    // integer part, without blanks
    std::string fraction;  // after the point
    bool point = false;
};

// The notation as the rules state it: digits, blanks anywhere (ignored), at
// most one point, a minus sign only as the very first character.
Expected Classify(const std::string& text)
{
    Expected e;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ')
            continue;
        if (c == '-' && i == 0) {
            e.negative = true;
        } else if (c == '.' && !e.point) {
            e.point = true;
        } else if (IsDigit(c)) {
            (e.point ? e.fraction : e.digits) += c;
        } else {
            e.valid = false;
            return e;
        }
    }
    return e;
}

void CheckKeyFilter(platform::RecordingServices& ui, unsigned char byte)
{
    ui.Clear();
    const char32_t ch = byte;
    const bool allowed = ch == 8 || ch == 9 || ch == 13 || ch == '-' || ch == '.' || (ch >= '0' && ch <= '9');
    const char32_t r = FilterNumericKey(ch);
    FUZZ_CHECK(r == (allowed ? ch : 0));
    if (allowed) {
        FUZZ_CHECK(ui.events.empty());
    } else {
        FUZZ_CHECK(ui.events.size() == 2 && ui.events[0].kind == Kind::Beep);
        FUZZ_CHECK(ui.events[1].text == "EINGABE FEHLER\r\r" + kNumericOnly);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static platform::RecordingServices& ui = *new platform::RecordingServices;
    const std::string text(reinterpret_cast<const char*>(data), size);

    for (std::size_t i = 0; i < size && i < 16; ++i)
        CheckKeyFilter(ui, data[i]);

    // Length rule: the first six characters, after the beep and the warning.
    if (CharacterCount(text) > 6) {
        ui.Clear();
        const std::string cut = LimitInputLength(text);
        FUZZ_CHECK(text.compare(0, cut.size(), cut) == 0);
        FUZZ_CHECK(CharacterCount(cut) == 6);
        FUZZ_CHECK(ui.events.size() == 2 && ui.events[1].text == "Maximum length of input is 6 characters.");
    }

    ui.Clear();
    const Expected e = Classify(text);
    double value = 0;
    try {
        value = ReadEntry(text, kCaption);
    } catch (const platform::EOverflow&) {
        // Only an integer part beyond the double's range overflows (read up to
        // the first invalid character, where reading stops).
        const auto first = e.digits.find_first_not_of('0');
        FUZZ_CHECK(first != std::string::npos && e.digits.size() - first >= 309);
        return 0;
    }
    if (text.empty()) {
        FUZZ_CHECK(EntryError && ui.events.size() == 1);
        return 0;
    }
    FUZZ_CHECK(EntryError == !e.valid);
    FUZZ_CHECK(ui.events.size() == (e.valid ? 0u : 1u));
    if (!e.valid) {
        FUZZ_CHECK(ui.events[0].text == "EINGABE FEHLER\r(  " + kCaption + "  " + text + "  )\r\r" + kNumericOnly);
        return 0;
    }

    // The value: the same digits read by the correctly rounded library reader.
    // ReadEntry rounds after every digit, so a long text may differ in the last
    // few bits.
    const std::string plain = (e.digits.empty() ? "0" : e.digits) + "." + (e.fraction.empty() ? "0" : e.fraction);
    double reference = 0;
    const auto r = std::from_chars(plain.data(), plain.data() + plain.size(), reference);
    FUZZ_CHECK(r.ec == std::errc() || r.ec == std::errc::result_out_of_range);
    if (r.ec == std::errc::result_out_of_range)
        reference = 0;  // far below the smallest double
    FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(std::fabs(std::fabs(value) - reference) <= 1e-9 * reference + 1e-300);
    FUZZ_CHECK(std::signbit(value) == e.negative);

    // Range checks on the accepted value.
    ui.Clear();
    FUZZ_CHECK(CheckPositiveSD(kCaption, value) == (value > 0));
    FUZZ_CHECK(ui.events.size() == (value > 0 ? 0u : 1u));
    ui.Clear();
    const bool whole = std::trunc(value) == value;
    const bool sampleSize = whole && value > 2 && value <= static_cast<double>(kLargestSampleSize);
    FUZZ_CHECK(CheckSampleSize(kCaption, value) == sampleSize);
    FUZZ_CHECK(ui.events.size() == (sampleSize ? 0u : 1u));
    if (!sampleSize)
        FUZZ_CHECK(ui.events[0].text.ends_with("Der Stichprobenumfangswert muss eine Ganzzahl größer als 2 sein."));
    return 0;
}
