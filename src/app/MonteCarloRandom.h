#pragma once
// The random source of the Monte Carlo methods: Philox4x32-10, a counter-based
// generator, with its own uniform, normal, chi-square and 2x2 inverse Wishart
// draws. It is an object of its own; the distributions library's global
// generator, which the worksheet seeds at start-up, is not touched.
//
// A counter-based generator computes its n-th block of output directly from
// (key, n), with no state carried from block to block. The key is the seed and
// the upper half of the 128-bit counter names a stream, the lower half counts
// within it: every stream is independent of the others and of how streams are
// shared out among threads, and 2^64 streams of 2^66 words each never overlap.
// Its arithmetic is 32-bit multiplication only, which is as fast in
// WebAssembly as natively, and its output is bit for bit the same everywhere.
//
// The draws use double arithmetic with std::log, std::sqrt and std::exp only.

#include <array>
#include <cstdint>

namespace app {

using PhiloxCounter = std::array<std::uint32_t, 4>;
using PhiloxKey = std::array<std::uint32_t, 2>;

// The Philox4x32 bijection with ten rounds: four words of output for a
// counter and a key. Inline, on plain words: it is half the work of a draw.
inline PhiloxCounter Philox4x32(PhiloxCounter counter, PhiloxKey key)
{
    std::uint32_t c0 = counter[0], c1 = counter[1], c2 = counter[2], c3 = counter[3];
    std::uint32_t k0 = key[0], k1 = key[1];
    for (int round = 0; round < 10; ++round) {
        const std::uint64_t p0 = std::uint64_t{0xD2511F53u} * c0;
        const std::uint64_t p1 = std::uint64_t{0xCD9E8D57u} * c2;
        const auto hi0 = static_cast<std::uint32_t>(p0 >> 32), lo0 = static_cast<std::uint32_t>(p0);
        const auto hi1 = static_cast<std::uint32_t>(p1 >> 32), lo1 = static_cast<std::uint32_t>(p1);
        c0 = hi1 ^ c1 ^ k0;
        c1 = lo1;
        c2 = hi0 ^ c3 ^ k1;
        c3 = lo0;
        k0 += 0x9E3779B9u;
        k1 += 0xBB67AE85u;
    }
    return {c0, c1, c2, c3};
}

// A covariance matrix of two variables.
struct Covariance2 {
    double var1 = 0, cov12 = 0, var2 = 0;
};

// A lower triangular 2x2 matrix [[a11, 0], [a21, a22]].
struct Lower2 {
    double a11 = 0, a21 = 0, a22 = 0;
};

// The lower triangular factor L of a positive definite matrix, L L' = S.
Lower2 CholeskyFactor(const Covariance2& s);

// The normal ziggurat of 256 layers of equal area v under f(x) = exp(-x^2/2),
// x >= 0: layer 0 is the strip [0, r] x [0, f(r)] with the tail beyond r,
// layer i >= 1 the box [0, edge[i]] x [f(edge[i]), f(edge[i+1])], edge[1] = r,
// edge[256] = 0. Built once from r and v with std::exp, std::log, std::sqrt.
struct NormalZiggurat {
    static constexpr double r = 3.6541528853610088;
    static constexpr double v = 0.00492867323399;
    std::array<double, 257> edge{};     // edge[0] = v / f(r), the strip's width with its tail
    std::array<double, 257> density{};  // f(edge[i])
    std::array<double, 256> scale{};    // edge[i] 2^-53
    std::array<std::uint64_t, 256> inner{};  // below this 53-bit u, u edge[i] 2^-53 < edge[i+1]
};
const NormalZiggurat& TheNormalZiggurat();

// The constants of Marsaglia and Tsang's gamma draw for one shape a > 0 (for
// a < 1 the draw is of a + 1, times U^(1/a)).
struct GammaShape {
    explicit GammaShape(double shape);
    double shape, d, c;
    bool belowOne;
};

// The two shapes of the inverse Wishart draw with df degrees of freedom:
// chi-square with df and with df - 1 degrees of freedom.
struct InverseWishartShape {
    explicit InverseWishartShape(double df) : first(df / 2), second((df - 1) / 2) {}
    GammaShape first, second;
};

class MonteCarloRandom {
public:
    // The words of stream `stream` of the generator keyed by `seed`.
    MonteCarloRandom(std::uint64_t seed, std::uint64_t stream);

    std::uint32_t NextWord()
    {
        if (used_ == kWords)
            Refill();
        return words_[static_cast<std::size_t>(used_++)];
    }

    // Uniform on the open interval (0, 1), with 53 random bits, and half a
    // unit, so that neither 0 nor 1 is drawn.
    double Uniform()
    {
        const std::uint64_t high = NextWord() >> 6;  // 26 bits
        const std::uint64_t low = NextWord() >> 5;   // 27 bits
        return (static_cast<double>((high << 27) | low) + 0.5) * 0x1p-53;
    }

    // Uniform on (0, 1) from one word: (w + 1/2) 2^-32. For accept tests,
    // where a probability off by less than 2^-33 does not matter.
    double Uniform32() { return (static_cast<double>(NextWord()) + 0.5) * 0x1p-32; }

    // Standard normal, by the ziggurat (Marsaglia and Tsang; the layer drawn
    // from bits of its own). Two words: 53 bits for the position within the
    // layer, 8 for the layer and one for the sign; about 1 draw in 100 needs
    // more (the edge of a layer, or the tail beyond r). No value is kept
    // from one call to the next.
    double Normal()
    {
        for (;;) {
            const std::uint32_t high = NextWord();
            const std::uint32_t low = NextWord();
            const std::uint64_t u = (std::uint64_t{high} << 21) | (low >> 11);
            const unsigned layer = low & 0xFFu;
            const bool negative = ((low >> 8) & 1u) != 0;
            double x;
            if (u < zig_->inner[layer])
                x = static_cast<double>(u) * zig_->scale[layer];
            else if (!NormalEdge(u, layer, x))
                continue;
            return negative ? -x : x;
        }
    }

    // Gamma with shape a > 0 and scale 1 (Marsaglia and Tsang's method:
    // one normal and one 32-bit uniform per try).
    double Gamma(const GammaShape& shape);
    double Gamma(double shape) { return Gamma(GammaShape(shape)); }

    // Chi-square with df > 0 degrees of freedom: 2 Gamma(df / 2).
    double ChiSquare(double df) { return 2 * Gamma(GammaShape(df / 2)); }

    // Sigma ~ inverse Wishart with df > 1 degrees of freedom and scale Psi
    // (Sigma^-1 ~ Wishart(df, Psi^-1)), for G with G G' = Psi^-1: Bartlett's
    // factor A (A11 = sqrt(chi2_df), A22 = sqrt(chi2_(df-1)), A21 ~ N(0, 1)),
    // B = G A, Sigma = (B B')^-1.
    Covariance2 InverseWishart(const InverseWishartShape& shape, const Lower2& g);
    Covariance2 InverseWishart(double df, const Lower2& g) { return InverseWishart(InverseWishartShape(df), g); }

    // The same draw as its factor: B = G A, with Sigma^-1 = B B' (the same
    // words of the stream as InverseWishart). Callers that need only
    // functions of Sigma form them from B without inverting it.
    Lower2 WishartFactor(const InverseWishartShape& shape, const Lower2& g);

private:
    PhiloxKey key_;
    PhiloxCounter counter_;
    // The next kBlocks blocks of the stream at once: the same words in the
    // same order as block by block, with the blocks' rounds interleaved,
    // which the processor runs side by side.
    static constexpr int kBlocks = 16;
    static constexpr int kWords = 4 * kBlocks;
    std::array<std::uint32_t, kWords> words_{};
    int used_ = kWords;
    // Fills words_ with the next kBlocks blocks of the stream.
    void Refill();
    const NormalZiggurat* zig_;
    // A draw outside the layer's inner box: true with x set if it is taken.
    bool NormalEdge(std::uint64_t u, unsigned layer, double& x);
};

} // namespace app
