// The table's figures for any values a row can hold (any finite double for the
// mean and the score, any positive one for the SD, subnormal and huge ones
// included): every figure prints as a number, probabilities within [0, 1],
// the tail within [0, 1/2], percentages within [0, 100], each interval's
// limits in order and z_cc between its own, and never exactly three digits
// after the decimal mark.
//
// The interval search takes long for large non-centralities, so inputs with
// 40 < sqrt(n) |score - mean| / SD < 32768 (where the search would run long)
// are passed over; beyond 32768 the table says why it has no interval.

#include "FigureText.h"
#include "FuzzCheck.h"
#include "TableFigures.h"

#include "Errors.h"
#include "NumberText.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

double AnyFinite(FuzzedDataProvider& fdp)
{
    const std::uint64_t bits = fdp.ConsumeIntegral<std::uint64_t>();
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return std::isfinite(v) ? v : 0;
}

// -?digits(.digits)?(e[+-]digits)?, with no exactly three decimals.
bool IsNumberText(const std::string& text)
{
    std::size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i - start;
    };
    if (digits() == 0)
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        const std::size_t decimals = digits();
        if (decimals == 0 || decimals == 3)
            return false;
    }
    if (i < text.size() && text[i] == 'e') {
        ++i;
        if (i >= text.size() || (text[i] != '+' && text[i] != '-'))
            return false;
        ++i;
        if (digits() == 0)
            return false;
    }
    return i == text.size();
}

// The value of a number's text (0 for one below a double's range, where a
// figure is tiny and positive or 0).
long double ValueOf(const std::string& text)
{
    double v = 0;
    const auto r = platform::ReadDouble(text.data(), text.data() + text.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        return text.find("e-") != std::string::npos ? 0.0L : (text[0] == '-' ? -HUGE_VALL : HUGE_VALL);
    return v;
}

std::string Checked(const app::Figure& figure)
{
    const std::string text = app::FigureText(figure, '.');
    if (!IsNumberText(text)) {
        std::fprintf(stderr, "not a number: \"%s\"\n", text.c_str());
        FUZZ_CHECK(!"a figure prints as a number");
    }
    return text;
}

void Within(const std::string& text, long double least, long double most)
{
    const long double v = ValueOf(text);
    if (!(least <= v && v <= most))
        std::fprintf(stderr, "%s outside [%Lg, %Lg]\n", text.c_str(), least, most);
    FUZZ_CHECK(least <= v && v <= most);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider fdp(data, size);
    const double mean = AnyFinite(fdp);
    const double sd = std::fabs(AnyFinite(fdp));
    const std::int32_t n = fdp.ConsumeIntegralInRange<std::int32_t>(3, 5000);
    const double score = AnyFinite(fdp);
    if (!(sd > 0))
        return 0;
    const long double c = std::sqrt(static_cast<long double>(n)) *
                          ((static_cast<long double>(score) - mean) / sd);
    if (std::fabs(c) > 40 && std::fabs(c) < app::kLargestNonCentrality)
        return 0;

    app::TableFigures f;
    try {
        f = app::ComputeTableFigures(mean, sd, n, score, '.');
    } catch (const platform::EOverflow&) {
        return 0;  // t beyond a double: the row's message says so
    }
    Checked(app::NearlyExact(f.t));
    const std::string z = Checked(app::NearlyExact(f.z));
    Within(Checked(f.pOneTailed), 0, 0.5L);
    Within(Checked(f.pTwoTailed), 0, 1);
    Within(Checked(f.percentBelow), 0, 100);
    if (!f.hasInterval) {
        FUZZ_CHECK(!f.intervalProblem.empty());
        return 0;
    }
    const std::string lower = Checked(f.lowerPercent), upper = Checked(f.upperPercent);
    Within(lower, 0, 100);
    Within(upper, 0, 100);
    FUZZ_CHECK(ValueOf(lower) <= ValueOf(upper));
    const std::string zLower = Checked(f.zLower), zUpper = Checked(f.zUpper);
    FUZZ_CHECK(ValueOf(zLower) <= ValueOf(z) && ValueOf(z) <= ValueOf(zUpper));
    return 0;
}
