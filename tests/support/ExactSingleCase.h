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

// The non-centrality at which P(T <= c) = p, i.e. the p-quantile equals c.
Real ExactNonCentrality(Real df, Real c, Real p)
{
    auto g = [&](Real delta) {
        return boost::math::cdf(boost::math::non_central_t_distribution<Real>(df, delta), c) - p;
    };
    // g falls as delta grows; widen a bracket around c until it changes sign.
    Real lo = c - 1, hi = c + 1;
    Real flo = g(lo), fhi = g(hi);
    for (Real step = 1; flo <= 0; step *= 2) {
        hi = lo;
        fhi = flo;
        lo -= step;
        flo = g(lo);
    }
    for (Real step = 1; fhi >= 0; step *= 2) {
        lo = hi;
        flo = fhi;
        hi += step;
        fhi = g(hi);
    }
    std::uintmax_t iterations = 200;
    const auto root = boost::math::tools::toms748_solve(g, lo, hi, flo, fhi,
                                                        boost::math::tools::eps_tolerance<Real>(56), iterations);
    return (root.first + root.second) / 2;
}

struct Exact {
    Real t, pOneTailed, pTwoTailed, percentBelow, deltaLower, deltaUpper, lowerPercent, upperPercent;
};

// d is the standardised difference (score - mean) / sd.
Exact ExactAnalysis(std::int32_t n, Real d)
{
    const boost::math::students_t_distribution<Real> central(n - 1);
    const boost::math::normal_distribution<Real> normal;
    Exact e;
    e.t = d / std::sqrt(Real(n + 1) / n);
    e.pOneTailed = boost::math::cdf(boost::math::complement(central, std::fabs(e.t)));
    e.pTwoTailed = 2 * e.pOneTailed;
    e.percentBelow = 100 * boost::math::cdf(central, e.t);
    const Real c = std::sqrt(Real(n)) * d;
    e.deltaLower = ExactNonCentrality(n - 1, c, 0.975L);
    e.deltaUpper = ExactNonCentrality(n - 1, c, 0.025L);
    e.lowerPercent = 100 * boost::math::cdf(normal, e.deltaLower / std::sqrt(Real(n)));
    e.upperPercent = 100 * boost::math::cdf(normal, e.deltaUpper / std::sqrt(Real(n)));
    return e;
}


} // namespace exact
