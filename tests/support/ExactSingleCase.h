#pragma once
// The single-case analysis computed independently with Boost.Math in long
// double: the exact t, p values and point estimate, and the two limits with
// their non-centralities found by root-finding on Boost's non-central t.

#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>
#include <boost/math/tools/toms748_solve.hpp>

#include <cmath>
#include <cstdint>

namespace exact {

using Real = long double;

// The non-centrality at which P(T <= c) = p, i.e. the p-quantile equals c, in
// the type T: TOMS 748 to within `bits` of T's precision, from a bracket
// widened around c.
template <class T>
T NonCentralityIn(T df, T c, T p, int bits, std::uintmax_t iterations)
{
    auto g = [&](T delta) {
        return boost::math::cdf(boost::math::non_central_t_distribution<T>(df, delta), c) - p;
    };
    // g falls as delta grows; widen a bracket around c until it changes sign.
    T lo = c - 1, hi = c + 1;
    T flo = g(lo), fhi = g(hi);
    for (T step = 1; flo <= 0; step *= 2) {
        hi = lo;
        fhi = flo;
        lo -= step;
        flo = g(lo);
    }
    for (T step = 1; fhi >= 0; step *= 2) {
        lo = hi;
        flo = fhi;
        hi += step;
        fhi = g(hi);
    }
    const auto root = boost::math::tools::toms748_solve(g, lo, hi, flo, fhi, boost::math::tools::eps_tolerance<T>(bits),
                                                        iterations);
    return (root.first + root.second) / 2;
}

template <class T>
struct AnalysisOf {
    T t, pOneTailed, pTwoTailed, percentBelow, deltaLower, deltaUpper, lowerPercent, upperPercent;
};

// The whole analysis in the type T, the limits' roots found as
// NonCentralityIn finds them; d is the standardised difference
// (score - mean) / sd.
template <class T>
AnalysisOf<T> AnalysisIn(std::int32_t n, T d, int bits, std::uintmax_t iterations)
{
    const boost::math::students_t_distribution<T> central(n - 1);
    const boost::math::normal_distribution<T> normal;
    AnalysisOf<T> e;
    e.t = d / std::sqrt(T(n + 1) / n);
    e.pOneTailed = boost::math::cdf(boost::math::complement(central, std::fabs(e.t)));
    e.pTwoTailed = 2 * e.pOneTailed;
    e.percentBelow = 100 * boost::math::cdf(central, e.t);
    const T c = std::sqrt(T(n)) * d;
    e.deltaLower = NonCentralityIn<T>(n - 1, c, T(0.975L), bits, iterations);
    e.deltaUpper = NonCentralityIn<T>(n - 1, c, T(0.025L), bits, iterations);
    e.lowerPercent = 100 * boost::math::cdf(normal, e.deltaLower / std::sqrt(T(n)));
    e.upperPercent = 100 * boost::math::cdf(normal, e.deltaUpper / std::sqrt(T(n)));
    return e;
}

// The oracle of the tests: long double, roots to 56 of its 64 bits.
using Exact = AnalysisOf<Real>;

inline Exact ExactAnalysis(std::int32_t n, Real d) { return AnalysisIn<Real>(n, d, 56, 200); }

} // namespace exact
