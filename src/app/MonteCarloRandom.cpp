#include "MonteCarloRandom.h"

#include <cmath>

namespace app {

Lower2 CholeskyFactor(const Covariance2& s)
{
    Lower2 l;
    l.a11 = std::sqrt(s.var1);
    l.a21 = s.cov12 / l.a11;
    l.a22 = std::sqrt(s.var2 - l.a21 * l.a21);
    return l;
}

const NormalZiggurat& TheNormalZiggurat()
{
    static const NormalZiggurat table = [] {
        NormalZiggurat z;
        auto f = [](double x) { return std::exp(-0.5 * x * x); };
        z.edge[0] = NormalZiggurat::v / f(NormalZiggurat::r);
        z.edge[1] = NormalZiggurat::r;
        for (std::size_t i = 1; i < 255; ++i)
            z.edge[i + 1] = std::sqrt(-2 * std::log(NormalZiggurat::v / z.edge[i] + f(z.edge[i])));
        z.edge[256] = 0;
        for (std::size_t i = 0; i < 257; ++i)
            z.density[i] = f(z.edge[i]);
        for (std::size_t i = 0; i < 256; ++i) {
            z.scale[i] = z.edge[i] * 0x1p-53;
            z.inner[i] = static_cast<std::uint64_t>(z.edge[i + 1] / z.edge[i] * 0x1p53);
        }
        return z;
    }();
    return table;
}

MonteCarloRandom::MonteCarloRandom(std::uint64_t seed, std::uint64_t stream)
    : key_{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)},
      counter_{0, 0, static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(stream >> 32)},
      zig_(&TheNormalZiggurat())
{
}

bool MonteCarloRandom::NormalEdge(std::uint64_t u, unsigned layer, double& x)
{
    if (layer == 0) {
        // The tail beyond r (Marsaglia, 1964): r + e1 / r, with e1, e2
        // exponential, taken when 2 e2 > (e1 / r)^2.
        const double r = NormalZiggurat::r;
        for (;;) {
            const double t = -std::log(Uniform()) / r;
            const double e = -std::log(Uniform());
            if (2 * e > t * t) {
                x = r + t;
                return true;
            }
        }
    }
    // Layer i: a point uniform in [edge[i+1], edge[i]] x [f(edge[i]), f(edge[i+1])]
    // is taken when it lies under the density.
    x = static_cast<double>(u) * zig_->scale[layer];
    const double low = zig_->density[layer];
    const double high = zig_->density[layer + 1];
    return low + Uniform() * (high - low) < std::exp(-0.5 * x * x);
}

GammaShape::GammaShape(double a) : shape(a), belowOne(a < 1)
{
    d = (belowOne ? a + 1 : a) - 1.0 / 3;
    c = 1 / std::sqrt(9 * d);
}

double MonteCarloRandom::Gamma(const GammaShape& shape)
{
    const double d = shape.d;
    const double c = shape.c;
    double g;
    for (;;) {
        double x, v;
        do {
            x = Normal();
            v = 1 + c * x;
        } while (v <= 0);
        v = v * v * v;
        const double u = Uniform32();
        const double x2 = x * x;
        if (u < 1 - 0.0331 * x2 * x2 || std::log(u) < 0.5 * x2 + d * (1 - v + std::log(v))) {
            g = d * v;
            break;
        }
    }
    // Gamma(a) = Gamma(a + 1) U^(1/a).
    if (shape.belowOne)
        g *= std::exp(std::log(Uniform()) / shape.shape);
    return g;
}

Covariance2 MonteCarloRandom::InverseWishart(const InverseWishartShape& shape, const Lower2& g)
{
    const double a11 = std::sqrt(2 * Gamma(shape.first));
    const double a22 = std::sqrt(2 * Gamma(shape.second));
    const double a21 = Normal();
    // B = G A, lower triangular.
    const double b11 = g.a11 * a11;
    const double b21 = g.a21 * a11 + g.a22 * a21;
    const double b22 = g.a22 * a22;
    const double b11Squared = b11 * b11;
    const double b22Squared = b22 * b22;
    Covariance2 sigma;
    sigma.var1 = 1 / b11Squared + b21 * b21 / (b11Squared * b22Squared);
    sigma.cov12 = -b21 / (b11 * b22Squared);
    sigma.var2 = 1 / b22Squared;
    return sigma;
}

} // namespace app
