/*
 * Draws normal, gamma and inverse-Wishart values from a counter-based generator. Refill turns key
 * and counter into a buffer of random words; the draws above it build on one another, normals
 * feeding Gamma, and both feeding WishartFactor and InverseWishart. All of them consume the same
 * stream, so the order and number of draws decide every later value for a given seed. The ziggurat
 * tables are built once and shared by all generators.
 */
#include "MonteCarloRandom.h"

#include <cmath>

namespace app {

// Lower triangular L with L L' = s. Needs var1 > 0 and a determinant that is not negative, else
// the results are not finite numbers. Variances 4 and 5 with covariance 2 give a11 = 2, a21 = 1,
// a22 = 2.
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
        // The edges fall from here to 0. Layer 0 also holds the tail, so its edge is the width a
        // rectangle of height f(r) needs for the common area v.
        z.edge[0] = NormalZiggurat::v / f(NormalZiggurat::r);
        z.edge[1] = NormalZiggurat::r;
        for (std::size_t i = 1; i < 255; ++i)
            z.edge[i + 1] = std::sqrt(-2 * std::log(NormalZiggurat::v / z.edge[i] + f(z.edge[i])));
        // Set by hand: the recurrence would end at the logarithm of a value near 1, where rounding
        // could put a negative number under the root.
        z.edge[256] = 0;
        for (std::size_t i = 0; i < 257; ++i)
            z.density[i] = f(z.edge[i]);
        for (std::size_t i = 0; i < 256; ++i) {
            z.scale[i] = z.edge[i] * 0x1p-53;
            // A 53-bit u below inner[i] gives u * scale[i] below edge[i + 1], where the whole
            // layer lies under the density and no further test is needed.
            z.inner[i] = static_cast<std::uint64_t>(z.edge[i + 1] / z.edge[i] * 0x1p53);
        }
        return z;
    }();
    return table;
}

// The seed is the key and the stream the upper half of the counter, so streams of one seed never
// share a counter value.
MonteCarloRandom::MonteCarloRandom(std::uint64_t seed, std::uint64_t stream)
    : key_{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32)},
      counter_{0, 0, static_cast<std::uint32_t>(stream), static_cast<std::uint32_t>(stream >> 32)},
      zig_(&TheNormalZiggurat())
{
}

void MonteCarloRandom::Refill()
{
    std::uint32_t c0[kBlocks], c1[kBlocks], c2[kBlocks], c3[kBlocks];
    const std::uint64_t position = (std::uint64_t{counter_[1]} << 32) | counter_[0];
    for (int b = 0; b < kBlocks; ++b) {
        // Added in 64 bits, so that a carry out of the low word reaches c1.
        const std::uint64_t p = position + static_cast<std::uint64_t>(b);
        c0[b] = static_cast<std::uint32_t>(p);
        c1[b] = static_cast<std::uint32_t>(p >> 32);
        c2[b] = counter_[2];
        c3[b] = counter_[3];
    }
    std::uint32_t k0 = key_[0], k1 = key_[1];
    // Ten rounds of Philox 4x32, run over all blocks at once. Both products are taken before any
    // word changes, and c1 and c3 are used before they are overwritten.
    for (int round = 0; round < 10; ++round) {
        for (int b = 0; b < kBlocks; ++b) {
            const std::uint64_t p0 = std::uint64_t{0xD2511F53u} * c0[b];
            const std::uint64_t p1 = std::uint64_t{0xCD9E8D57u} * c2[b];
            const auto hi0 = static_cast<std::uint32_t>(p0 >> 32), lo0 = static_cast<std::uint32_t>(p0);
            const auto hi1 = static_cast<std::uint32_t>(p1 >> 32), lo1 = static_cast<std::uint32_t>(p1);
            c0[b] = hi1 ^ c1[b] ^ k0;
            c1[b] = lo1;
            c2[b] = hi0 ^ c3[b] ^ k1;
            c3[b] = lo0;
        }
        k0 += 0x9E3779B9u;
        k1 += 0xBB67AE85u;
    }
    // Stored block after block, so the sequence does not depend on kBlocks.
    for (int b = 0; b < kBlocks; ++b) {
        words_[static_cast<std::size_t>(4 * b)] = c0[b];
        words_[static_cast<std::size_t>(4 * b + 1)] = c1[b];
        words_[static_cast<std::size_t>(4 * b + 2)] = c2[b];
        words_[static_cast<std::size_t>(4 * b + 3)] = c3[b];
    }
    const std::uint64_t next = position + kBlocks;
    counter_[0] = static_cast<std::uint32_t>(next);
    counter_[1] = static_cast<std::uint32_t>(next >> 32);
    used_ = 0;
}

// Decides the draws that need more than the table. x gets a magnitude, never negative; false means
// the point was rejected and x must not be used.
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
    // Marsaglia and Tsang's constants. They need a shape of at least 1, so a smaller one is raised
    // by 1 and Gamma corrects the result: a = 0.5 gives d = 1.5 - 1/3, about 1.167.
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
        // Positive here, as the logarithm below requires.
        v = v * v * v;
        const double u = Uniform32();
        const double x2 = x * x;
        // The first test is a cheap bound that accepts most candidates; the logarithms are taken
        // only when it fails.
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

// Bartlett's decomposition: g times a random lower triangular factor, whose diagonal holds roots
// of chi-square values (twice a gamma) and whose corner is a normal.
Lower2 MonteCarloRandom::WishartFactor(const InverseWishartShape& shape, const Lower2& g)
{
    const double a11 = std::sqrt(2 * Gamma(shape.first));
    const double a22 = std::sqrt(2 * Gamma(shape.second));
    const double a21 = Normal();
    return {g.a11 * a11, g.a21 * a11 + g.a22 * a21, g.a22 * a22};
}

Covariance2 MonteCarloRandom::InverseWishart(const InverseWishartShape& shape, const Lower2& g)
{
    const Lower2 b = WishartFactor(shape, g);
    const double b11Squared = b.a11 * b.a11;
    const double b22Squared = b.a22 * b.a22;
    Covariance2 sigma;
    // The inverse of B B' written out, with no matrix inverted. For b = {1, 1, 2}, B B' is [1 1; 1
    // 5] and the result 1.25, -0.25, 0.25.
    sigma.var1 = 1 / b11Squared + b.a21 * b.a21 / (b11Squared * b22Squared);
    sigma.cov12 = -b.a21 / (b.a11 * b22Squared);
    sigma.var2 = 1 / b22Squared;
    return sigma;
}

} // namespace app
