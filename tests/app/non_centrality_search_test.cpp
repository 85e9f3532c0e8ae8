// The non-centrality search against its literal form: the same limits (bit for
// bit, and never more than the search's own 1e-6 apart), the same printed
// percentages, and the same error where the doubling leaves the series' range;
// on chosen inputs and on seeded sweeps.

#include "SingleCase.h"

#include "RecordingServices.h"
#include "distrib.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using app::AbnormalityInterval;
using app::ComputeAbnormalityInterval;
using app::ComputeSingleCase;
using app::ReferenceAbnormalityInterval;
using app::SingleCaseInput;
using app::SingleCaseResult;

namespace {

// "%1.<decimals>f" without the C library's locale.
std::string Fixed(double value, int decimals)
{
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// The value as the longest decimal of at most six characters (digits, one
// point, a leading minus) that an entry field takes.
std::string Entry(double value)
{
    for (int decimals = 5; decimals >= 0; --decimals) {
        std::string text = Fixed(value, decimals);
        if (text.size() <= 6)
            return text;
    }
    return "";
}

double Number(const std::string& text)
{
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

struct Outcome {
    AbnormalityInterval interval;
    std::int32_t errorId = 0;
};

template <class Interval>
Outcome RunInterval(Interval interval, const SingleCaseResult& r, std::int32_t n)
{
    Outcome o;
    try {
        o.interval = interval(r.degreesOfFreedom, r.nonCentralityEstimate, n);
    } catch (const distrib::EArgumentError& e) {
        o.errorId = e.Id();
    }
    return o;
}

// Runs both searches on the entries and compares what the report prints and
// the two non-centralities; returns whether the limits are bit for bit equal.
bool ExpectSameAsReference(const std::string& mean, const std::string& sd, std::int32_t n, const std::string& score,
                           std::ostream& differences)
{
    SCOPED_TRACE(mean + " " + sd + " " + std::to_string(n) + " " + score);
    const SingleCaseResult r = ComputeSingleCase({Number(mean), Number(sd), n, Number(score)});
    const Outcome fast = RunInterval(ComputeAbnormalityInterval, r, n);
    const Outcome reference = RunInterval(ReferenceAbnormalityInterval, r, n);
    EXPECT_EQ(fast.errorId, reference.errorId);
    if (fast.errorId != 0 || reference.errorId != 0)
        return fast.errorId == reference.errorId;
    EXPECT_EQ(Fixed(fast.interval.lowerPercent, 2), Fixed(reference.interval.lowerPercent, 2));
    EXPECT_EQ(Fixed(fast.interval.upperPercent, 2), Fixed(reference.interval.upperPercent, 2));
    const long double lower = fast.interval.lowerNonCentrality - reference.interval.lowerNonCentrality;
    const long double upper = fast.interval.upperNonCentrality - reference.interval.upperNonCentrality;
    EXPECT_LE(std::fabs(lower), 1e-6L);
    EXPECT_LE(std::fabs(upper), 1e-6L);
    if (std::fabs(lower) > 1e-9L || std::fabs(upper) > 1e-9L)
        differences << " " << mean << " " << sd << " " << n << " " << score << " (" << static_cast<double>(lower)
                    << ", " << static_cast<double>(upper) << ");";
    return lower == 0 && upper == 0;
}

TEST(NonCentralitySearch, SameAsTheLiteralSearchOverSampleSizesAndDifferences)
{
    // Every sample size scale from 3 to 999999, c from 0 out to 150 on both
    // sides (where the literal search still takes a fraction of a second) as
    // six-character scores against mean 0 and SD 1, and a few other means and
    // SDs. Far out, where the doubling nears the series' range, the next test.
    const std::int32_t sizes[] = {3, 4, 5, 7, 12, 20, 45, 101, 350, 1000, 5000, 31623, 200000, 999999};
    const double cs[] = {0.004, 0.3, 1, 1.96, 3.5, 7, 12.5, 24, 40, 75, 150};
    platform::RecordingServices ui;
    std::ostringstream differences;
    int inputs = 0, identical = 0;
    for (std::int32_t n : sizes) {
        std::vector<std::string> scores = {"0"};
        for (double c : cs) {
            scores.push_back(Entry(c / std::sqrt(static_cast<double>(n))));
            scores.push_back(Entry(-c / std::sqrt(static_cast<double>(n))));
        }
        for (const std::string& score : scores) {
            ++inputs;
            identical += ExpectSameAsReference("0", "1", n, score, differences);
        }
    }
    const char* others[][4] = {{"100", "15", "20", "70"},   {"100", "15", "500", "40"}, {"100", "15", "3", "130"},
                               {"10", "2", "3", "14"},      {"-3.25", "0.7", "9", "-1.5"}, {"512.5", "33.3", "64", "601"},
                               {"0.0001", "0.0003", "30", "0.0009"}, {"99999", "99999", "999999", "-99999"}};
    for (const auto& o : others) {
        ++inputs;
        identical += ExpectSameAsReference(o[0], o[1], static_cast<std::int32_t>(Number(o[2])), o[3], differences);
    }
    EXPECT_TRUE(ui.events.empty());
    RecordProperty("bit_identical", std::to_string(identical) + " of " + std::to_string(inputs));
    std::cout << "limits bit for bit equal on " << identical << " of " << inputs << " inputs; above 1e-9:"
              << differences.str() << "\n";
}

TEST(NonCentralitySearch, LeavesNoFaultFlagBehind)
{
    // The library reports a fault by throwing; a search that returns must not
    // leave an invalid-operation, division or overflow flag raised either,
    // or a caller that checks the flags afterwards would report a fault
    // that did not happen. Near and far out, where the steps ask a long
    // series' slope before any is at hand.
    for (const auto& [df, c] : std::vector<std::pair<long double, long double>>{
             {19, -1.95}, {2, 40}, {1000, 989.3L * std::sqrt(1001.0L)}, {14, -6194 * std::sqrt(15.0L)}}) {
        SCOPED_TRACE(static_cast<double>(c));
        std::feclearexcept(FE_ALL_EXCEPT);
        app::FindNonCentralityLimits(df, c);
        EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0);
    }
}

TEST(NonCentralitySearch, RaisesExactlyWhereTheDoublingLeavesTheSeries)
{
    // The literal search raises when a doubling reaches a non-centrality of
    // 65536. For the 0.025 search (the first to get there as c grows) that
    // happens when c lies above the 0.025-quantile at 32768, and mirrored for
    // negative c: one quantile at 32768 decides the literal search there. The
    // six-character scores on either side of that c must give the same.
    for (std::int32_t n : {3, 20, 1001, 999999}) {
        SCOPED_TRACE(n);
        distrib::tNon_central_t_distribution atEnd(n - 1, 32768);
        const long double boundary = atEnd.Quantile(0.025L);
        const double root = std::sqrt(static_cast<double>(n));
        // The six-character scores next to boundary / sqrt(n), stepping by
        // their last digit.
        const std::string guess = Entry(static_cast<double>(boundary) / root);
        const std::size_t point = guess.find('.');
        const double unit = point == std::string::npos ? 1 : std::pow(10.0, -static_cast<int>(guess.size() - point - 1));
        for (int k = -2; k <= 2; ++k) {
            for (double sign : {1.0, -1.0}) {
                const std::string score = Entry(sign * (Number(guess) + k * unit));
                SCOPED_TRACE(score);
                const SingleCaseResult r = ComputeSingleCase({0, 1, n, Number(score)});
                const bool beyond = std::fabs(static_cast<long double>(r.nonCentralityEstimate)) > boundary;
                const Outcome fast = RunInterval(ComputeAbnormalityInterval, r, n);
                EXPECT_EQ(fast.errorId, beyond ? 1361 : 0) << static_cast<double>(boundary);
                if (!beyond) {
                    // Both limits inside the series' range, the outer one near 32768.
                    const long double outer =
                        sign > 0 ? fast.interval.upperNonCentrality : -fast.interval.lowerNonCentrality;
                    EXPECT_LT(outer, 32768);
                    EXPECT_GT(outer, 16384);
                }
            }
        }
    }
}

TEST(NonCentralitySearch, SameAsTheLiteralSearchWhereItsFirstMidpointMeetsTheCentralT)
{
    // The first halving step of a search whose root lies in [-1, 1] asks about
    // a non-centrality of exactly 0, where the distribution answers from the
    // central t, and above 1000 degrees of freedom from its normal
    // approximation: some 1e-4 off the series, enough to send the literal
    // search to the wrong side of a root within some 0.002 of 0 (c near
    // 1.96 for the lower limit, near -1.96 for the upper). The fast search
    // must take the same step there, not the one its bounds on the root say.
    std::ostringstream differences;
    for (std::int32_t n : {1002, 2000, 40000, 999999}) {
        for (double c : {1.9585, 1.9595, 1.9605, 1.9615, -1.9585, -1.9595, -1.9605, -1.9615}) {
            const std::string score = Entry(c * 1000 / std::sqrt(static_cast<double>(n)));
            EXPECT_TRUE(ExpectSameAsReference("0", "1000", n, score, differences)) << n << " " << score;
        }
    }
    std::cout << differences.str();
}

TEST(NonCentralitySearch, SameAsTheLiteralSearchWhereTheCdfIsNoisy)
{
    // Near delta = 12000 the rounding of the Poisson weights makes the cdf at
    // c jump by some 1e-10 from one delta to the next, more than it falls over
    // the last steps of the halving: the literal search follows those jumps,
    // and so must the fast one. (Some twenty seconds for the literal search.)
    std::ostringstream differences;
    EXPECT_TRUE(ExpectSameAsReference("0", "1", 1001, "-381.7", differences));
    std::cout << differences.str();
}

// ---------------------------------------------------------------------------
// Seeded sweeps. A single comparison decided otherwise than the literal search
// decides it moves a limit by a whole halving step (some 1.9e-6, often less
// than the last printed digit), so the limits are compared bit for bit.

struct Limits {
    long double lower = 0;
    long double upper = 0;
    std::int32_t errorId = 0;  // of the EArgumentError that ended a search
};

template <class Search>
Limits Run(Search search)
{
    try {
        return search();
    } catch (const distrib::EArgumentError& e) {
        return {0, 0, e.Id()};
    }
}

Limits FastLimits(long double df, long double c)
{
    return Run([&] {
        const app::NonCentralityLimits limits = app::FindNonCentralityLimits(df, c);
        return Limits{limits.lower, limits.upper};
    });
}

Limits LiteralLimits(long double df, long double c)
{
    return Run([&] {
        return Limits{app::ReferenceFindNonCentrality(df, c, 0.975L), app::ReferenceFindNonCentrality(df, c, 0.025L)};
    });
}

// The literal search's steps with each comparison of c with the p-quantile
// taken from the distribution's cdf at c instead (c > Q_p(delta) when
// Cdf_delta(c) > p), as the fast search takes them: one cdf a step instead of
// a quantile's search over many, so it goes far out, where the literal search
// takes seconds. The two part only where the cdf is so noisy in x that the
// quantile search lands on the other side of c.
long double CdfDecidedSearch(long double df, long double c, long double p)
{
    distrib::tNon_central_t_distribution distribution(df, 1);
    const auto cdfAtC = [&](long double delta) {
        distribution.SetParameters(df, delta, 0);
        return distribution.Cdf(c);
    };
    long double upper = 1, lower = -1;
    while (cdfAtC(upper) > p) {
        lower = upper;
        upper = 2 * upper;
    }
    if (lower < 0) {
        while (cdfAtC(lower) < p) {
            upper = lower;
            lower = 2 * lower;
        }
    }
    long double mid = 0;
    do {
        mid = (upper + lower) / 2;
        if (cdfAtC(mid) > p)
            lower = mid;
        else
            upper = mid;
    } while (upper - lower >= 1e-6L);
    return mid;
}

Limits CdfDecidedLimits(long double df, long double c)
{
    return Run([&] { return Limits{CdfDecidedSearch(df, c, 0.975L), CdfDecidedSearch(df, c, 0.025L)}; });
}

void ExpectSameLimits(const Limits& fast, const Limits& expected)
{
    EXPECT_EQ(fast.errorId, expected.errorId);
    if (fast.errorId != 0 || expected.errorId != 0)
        return;
    EXPECT_EQ(fast.lower, expected.lower) << "lower limit off by " << static_cast<double>(fast.lower - expected.lower);
    EXPECT_EQ(fast.upper, expected.upper) << "upper limit off by " << static_cast<double>(fast.upper - expected.upper);
}

// Uniform draws from the top 53 bits of a seeded Mersenne twister: the same
// inputs on every run and every platform.
class Draws {
public:
    explicit Draws(std::uint64_t seed) : Generator(seed) {}

    double Uniform() { return static_cast<double>(Generator() >> 11) * 0x1p-53; }
    double LogUniform(double low, double high)
    {
        return std::exp(std::log(low) + Uniform() * (std::log(high) - std::log(low)));
    }
    double Sign() { return Uniform() < 0.5 ? -1 : 1; }
    // Whole degrees of freedom from 2 to 999998, as many below 1000 as above.
    long double DegreesOfFreedom() { return std::round(LogUniform(2, 999998)); }
    long double Probability() { return Uniform() < 0.5 ? 0.975L : 0.025L; }

private:
    std::mt19937_64 Generator;
};

// A non-centrality near delta that the halving evaluates: a multiple of 2^-20
// inside [-1, 1], else one with 20 bits below its leading one (the bracket
// [2^k, 2^(k+1)] halved).
long double Midpoint(double delta)
{
    int exponent = 0;
    std::frexp(delta, &exponent);
    const long double unit = std::fabs(delta) < 1 ? 0x1p-20L : std::ldexp(1.0L, exponent - 21);
    return std::round(delta / unit) * unit;
}

// An observed c (a double, as the analysis hands it over) at which the cdf at
// non-centrality delta lies about `excess` from p: the p-search's comparison
// at delta is then a close call. |excess| from 2e-14 stays clear of the
// noise of the cdf in x, where the quantile search might land on either side
// of c, and up to 1e-10 lies within the error of the cheap estimates that draw
// the bounds on the root. Returns NaN where that noise kept c from the side
// asked.
double CloseCall(long double df, long double delta, long double p, long double excess)
{
    distrib::tNon_central_t_distribution distribution(df, delta);
    const long double q = distribution.Quantile(p);
    const double c = static_cast<double>(q + (excess - (distribution.Cdf(q) - p)) / distribution.Density(q));
    const long double reached = distribution.Cdf(c) - p;
    return reached * excess > 0 && std::fabs(reached) >= 1e-14L ? c : std::numeric_limits<double>::quiet_NaN();
}

::testing::Message Input(long double df, double c)
{
    ::testing::Message m;
    m << "df " << static_cast<double>(df) << ", c " << std::setprecision(17) << c;
    return m;
}

TEST(NonCentralitySearch, SameLimitsBitForBitAsTheLiteralSearchOnASeededSweep)
{
    {
        // Where one comparison decided from the cheap estimate instead of the
        // cdf moves the upper limit by 1.9e-6.
        SCOPED_TRACE(Input(999998, -2.6143430626567534));
        ExpectSameLimits(FastLimits(999998, -2.6143430626567534), LiteralLimits(999998, -2.6143430626567534));
    }

    Draws draws(20250613);
    // Any df with c of either sign from 0.001 to 300.
    for (int i = 0; i < 300; ++i) {
        const long double df = draws.DegreesOfFreedom();
        const double c = draws.Sign() * draws.LogUniform(1e-3, 300);
        SCOPED_TRACE(Input(df, c));
        ExpectSameLimits(FastLimits(df, c), LiteralLimits(df, c));
    }
    // Close calls: c such that one of the two searches meets a midpoint at
    // which its comparison is decided by less than the cheap estimates' error.
    // Random inputs meet one rarely (some 1 in 1500); here every input does.
    for (int made = 0; made < 600;) {
        const long double df = draws.DegreesOfFreedom();
        const long double delta = Midpoint(draws.Sign() * draws.LogUniform(1e-3, 300));
        const long double p = draws.Probability();
        const double c = CloseCall(df, delta, p, draws.Sign() * draws.LogUniform(2e-14, 1e-10));
        if (std::isnan(c))
            continue;
        ++made;
        SCOPED_TRACE(Input(df, c) << " near delta " << static_cast<double>(delta) << " for p "
                                  << static_cast<double>(p));
        ExpectSameLimits(FastLimits(df, c), LiteralLimits(df, c));
    }
}

TEST(NonCentralitySearch, FarOutEveryComparisonAsTheCdfAtCDecidesIt)
{
    // Beyond |c| of some 730 the series is long, the fast search answers its
    // comparisons from replays of series summed before, and beyond some 5000
    // the cdf is noisy from one non-centrality to the next. The literal search
    // takes seconds there: the fast one is held to the literal steps decided
    // by the cdf at c, on random inputs and on close calls (where a replay's
    // value lies within its error of p and must not decide), out to where the
    // doubling leaves the series' range.
    Draws draws(20250614);
    for (int i = 0; i < 16; ++i) {
        const long double df = draws.DegreesOfFreedom();
        const double c = draws.Sign() * draws.LogUniform(730, 30000);
        SCOPED_TRACE(Input(df, c));
        ExpectSameLimits(FastLimits(df, c), CdfDecidedLimits(df, c));
    }
    for (int made = 0; made < 12;) {
        const long double df = draws.DegreesOfFreedom();
        const long double delta = Midpoint(draws.Sign() * draws.LogUniform(730, 30000));
        const long double p = draws.Probability();
        const double c = CloseCall(df, delta, p, draws.Sign() * draws.LogUniform(2e-14, 1e-10));
        if (std::isnan(c))
            continue;
        ++made;
        SCOPED_TRACE(Input(df, c) << " near delta " << static_cast<double>(delta) << " for p "
                                  << static_cast<double>(p));
        ExpectSameLimits(FastLimits(df, c), CdfDecidedLimits(df, c));
    }
    // And two in the noisy zone against the literal search itself (some ten
    // seconds).
    for (int i = 0; i < 2; ++i) {
        const long double df = draws.DegreesOfFreedom();
        const double c = draws.Sign() * draws.LogUniform(5000, 12000);
        SCOPED_TRACE(Input(df, c));
        ExpectSameLimits(FastLimits(df, c), LiteralLimits(df, c));
    }
}

} // namespace
