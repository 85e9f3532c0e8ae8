// The non-centrality search against its literal form: the same limits (bit for
// bit, and never more than the search's own 1e-6 apart), the same printed
// percentages, and the same error where the doubling leaves the series' range.

#include "SingleCase.h"

#include "RecordingServices.h"
#include "distrib.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <iostream>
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

} // namespace
