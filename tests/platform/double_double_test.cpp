// exp and ln in double-double arithmetic (src/platform/wasm/DoubleDouble.h,
// WebAssembly's expl, logl and log1pl), against Boost.Multiprecision in 50
// digits: far more precise than the x87's long double (5e-20), across the
// range of the binary128 arguments they get and where their steps meet (the
// edges of the reduced intervals, the points of the tables, near 1).

#include "wasm/DoubleDouble.h"

#include <boost/multiprecision/cpp_bin_float.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using platform::dd::DD;
using B50 = boost::multiprecision::cpp_bin_float_50;

// Far inside the x87's 5e-20.
constexpr double kBound = 1e-29;

class Cases {
public:
    std::uint64_t Next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    double Uniform(double a, double b) { return a + (b - a) * static_cast<double>(Next() >> 11) * 0x1p-53; }
    // A double-double whose low part is any double within half an ulp of hi.
    DD Near(double hi)
    {
        const double ulp = std::nextafter(std::fabs(hi), INFINITY) - std::fabs(hi);
        return {hi, Uniform(-0.5, 0.5) * ulp};
    }

private:
    std::uint64_t state_ = 20240617;
};

B50 Exact(const DD& v) { return B50(v.hi) + B50(v.lo); }

double RelativeError(const B50& got, const B50& exact)
{
    return static_cast<double>(abs(got / exact - 1));
}

TEST(DoubleDouble, Exp)
{
    Cases cases;
    const double step = std::log(2.0) / 128;
    double worst = 0;
    for (int i = 0; i < 30000; ++i) {
        double hi = 0;
        switch (i % 4) {
        case 0: hi = cases.Uniform(-11433.4, 11356.5); break;
        case 1: hi = std::ldexp(cases.Uniform(1, 2), -static_cast<int>(cases.Next() % 900)) * (cases.Next() % 2 ? 1 : -1); break;
        case 2: hi = cases.Uniform(-40, 40); break;
        default:  // at the edges of the reduced interval
            hi = (std::floor(cases.Uniform(-80000, 80000)) + 0.5) * step + cases.Uniform(-1e-12, 1e-12);
            break;
        }
        const DD x = cases.Near(hi);
        int q = 0;
        const DD m = platform::dd::Exp(x, q);
        const double error = RelativeError(ldexp(Exact(m), q), exp(Exact(x)));
        if (!(error <= worst))
            worst = error;
    }
    std::printf("exp: largest relative error %g\n", worst);
    EXPECT_LT(worst, kBound);
}

TEST(DoubleDouble, Log)
{
    Cases cases;
    double worst = 0;
    for (int i = 0; i < 30000; ++i) {
        // m anywhere in [1, 2), now and then at a point of the table or halfway
        // between two.
        double hi = cases.Uniform(1, 2);
        if (i % 3 == 0)
            hi = 1 + (std::floor(cases.Uniform(0, 128)) + (i % 2 ? 0.5 : 0)) / 128 + cases.Uniform(-1e-13, 1e-13);
        const DD m = cases.Near(hi);
        const int e = static_cast<int>(cases.Next() % 32877) - 16494;
        const B50 x = ldexp(Exact(m), e);
        if (abs(x - 1) <= B50(1) / 128)
            continue;  // Log1p's
        const double error = RelativeError(Exact(platform::dd::Log(e, m)), log(x));
        if (!(error <= worst))
            worst = error;
    }
    // Just beyond 1/128 of 1, where e ln 2 and ln m cancel most.
    for (const double x : {1 - 1.0 / 128 - 1e-15, 1 + 1.0 / 128 + 1e-15, 0.5, 2.0, 1.5}) {
        int e = 0;
        const double m = 2 * std::frexp(x, &e);
        const double error = RelativeError(Exact(platform::dd::Log(e - 1, {m, 0})), log(B50(x)));
        if (!(error <= worst))
            worst = error;
    }
    std::printf("log: largest relative error %g\n", worst);
    EXPECT_LT(worst, kBound);
}

TEST(DoubleDouble, Log1p)
{
    Cases cases;
    double worst = 0;
    for (int i = 0; i < 30000; ++i) {
        const double magnitude = i % 2 ? cases.Uniform(0, 1.0 / 128) : std::ldexp(cases.Uniform(1, 2), -8 - static_cast<int>(cases.Next() % 890));
        const DD f = cases.Near(cases.Next() % 2 ? magnitude : -magnitude);
        const double error = RelativeError(Exact(platform::dd::Log1p(f)), log1p(Exact(f)));
        if (!(error <= worst))
            worst = error;
    }
    std::printf("log1p: largest relative error %g\n", worst);
    EXPECT_LT(worst, kBound);
}

} // namespace
