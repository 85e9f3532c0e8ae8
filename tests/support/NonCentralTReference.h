#pragma once
// The non-central t distribution in 50 decimal digits, for the tests' exact
// limits at any level: F'(q; nu, delta) = P((Z + delta) / U <= q) with
// U = sqrt(V / nu), V chi-square with nu degrees of freedom, as the integral
// over u of Phi(q u - delta) f_U(u). Valid for any delta (no series whose first
// weight underflows beyond |delta| of about 38), and slow: the roots start from
// a guess within a few units of the sixth decimal.

#include <boost/math/constants/constants.hpp>
#include <boost/math/quadrature/gauss.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/gamma.hpp>
#include <boost/multiprecision/cpp_bin_float.hpp>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace reference {

using B50 = boost::multiprecision::cpp_bin_float_50;

// F'(q; nu, delta) and its derivative in delta, -integral of phi(q u - delta)
// f_U(u), by 20-point Gauss-Legendre on pieces of the range of u: eight equal
// pieces where f_U lies within e^-130 of its peak, and eight more within
// 12 / |q| of u = delta / q, where Phi(q u - delta) steps. Against four times as
// many points the value agrees to some 1e-18 relative for nu from 2 to 10^6.
inline std::pair<B50, B50> NonCentralTCdfAndSlope(double nu, const B50& q, const B50& delta)
{
    constexpr int kPieces = 8;
    const B50 v = nu;
    const B50 root2 = boost::multiprecision::sqrt(B50(2));
    const B50 rootTwoPi = boost::multiprecision::sqrt(2 * boost::math::constants::pi<B50>());
    // f_U(u) = 2 nu u f_V(nu u^2).
    const B50 logNorm = log(2 * v) - v / 2 * log(B50(2)) - boost::math::lgamma(v / 2);
    const double mode = std::sqrt((nu - 1) / nu);
    const double halfWidth = std::sqrt(260 / nu) + 0.1 / std::sqrt(nu);
    const double low = std::max(0.0, mode - halfWidth);
    const double high = mode + halfWidth * (nu < 20 ? 2 : 1.2);
    std::vector<double> cuts;
    for (int i = 0; i <= kPieces; ++i)
        cuts.push_back(low + (high - low) * i / kPieces);
    const double qd = static_cast<double>(q);
    if (qd != 0) {
        const double centre = static_cast<double>(delta) / qd;
        const double width = 12 / std::fabs(qd);
        for (int i = -kPieces / 2; i <= kPieces / 2; ++i) {
            const double cut = centre + width * i / (kPieces / 2);
            if (cut > low && cut < high)
                cuts.push_back(cut);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    using Rule = boost::math::quadrature::gauss<B50, 20>;
    B50 cdf = 0, slope = 0;
    for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
        const B50 a = cuts[i], b = cuts[i + 1];
        const B50 mid = (a + b) / 2, half = (b - a) / 2;
        for (std::size_t k = 0; k < Rule::abscissa().size(); ++k) {
            for (const int sign : {-1, 1}) {
                const B50 u = mid + sign * half * Rule::abscissa()[k];
                if (u <= 0)
                    continue;
                const B50 w = v * u * u;
                const B50 weight = exp(logNorm + (v / 2 - 1) * log(w) - w / 2 + log(u)) * Rule::weights()[k] * half;
                const B50 x = q * u - delta;
                cdf += boost::math::erfc(-x / root2) / 2 * weight;
                slope -= exp(-x * x / 2) / rootTwoPi * weight;
            }
        }
    }
    return {cdf, slope};
}

// The non-centrality at which F'(c; nu, delta) = p, by Newton's method from
// `guess` until a step is below 1e-13 of it (the root then lies within some
// 1e-26 of the result).
inline B50 NonCentralityAt(double nu, const B50& c, const B50& p, B50 guess)
{
    for (int i = 0; i < 40; ++i) {
        const auto [f, slope] = NonCentralTCdfAndSlope(nu, c, guess);
        const B50 step = (f - p) / slope;
        guess -= step;
        if (abs(step) < B50(1e-13) * (1 + abs(guess)))
            break;
    }
    return guess;
}

} // namespace reference
