// The library's uniform random source: a combined multiplicative congruential
// generator (two components combined by difference), seeded once from the
// clock before the first draw.

#include "Internal.h"

#include <chrono>
#include <cmath>
#include <random>
#include <stdexcept>

namespace distrib {

namespace {

constexpr std::int64_t kModulus1 = 2147483563;
constexpr std::int64_t kModulus2 = 2147483399;

struct SeedPair {
    std::int32_t seed1;
    std::int32_t seed2;
};

// Seed := nearest integer to u * 2147483647, plus 1, for u in [0, 1). The one
// value that does not fit 32 bits (2147483648, from u within 2.4e-10 of 1) is
// taken modulo 2147483647, which gives 1.
std::int32_t SeedFromUniform(double u)
{
    std::int64_t seed = detail::RoundToInteger(static_cast<Real>(u) * 2147483647.0L) + 1;
    if (seed > 2147483647)
        seed -= 2147483647;
    return static_cast<std::int32_t>(seed);
}

SeedPair SeedsFromClock()
{
    std::mt19937_64 generator(
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    // Two successive draws in [0, 1) with 53 random bits each.
    const double u1 = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    const double u2 = static_cast<double>(generator() >> 11) * 0x1.0p-53;
    SeedPair seeds{SeedFromUniform(u1), SeedFromUniform(u2)};
    // A seed equal to its component's modulus would lock that component at 0.
    if (seeds.seed1 == kModulus1)
        seeds.seed1 = 1;
    if (seeds.seed2 == kModulus2)
        seeds.seed2 = 1;
    return seeds;
}

SeedPair& Seeds()
{
    static SeedPair seeds = SeedsFromClock();
    return seeds;
}

// One step of a component: seed := multiplier * seed mod modulus, with the
// quotient taken by truncation as in 32-bit arithmetic. The products are
// formed in 64 bits; the result always fits 32 bits.
std::int32_t Advance(std::int32_t seed, std::int64_t multiplier, std::int64_t quotient,
                     std::int64_t modulus)
{
    const std::int64_t k = static_cast<std::int64_t>(seed) / quotient;
    std::int64_t next = multiplier * seed - k * modulus;
    if (next < 0)
        next += modulus;
    return static_cast<std::int32_t>(next);
}

} // namespace

Real UniformRandom()
{
    SeedPair& seeds = Seeds();
    seeds.seed1 = Advance(seeds.seed1, 40014, 53668, kModulus1);
    seeds.seed2 = Advance(seeds.seed2, 40692, 52774, kModulus2);
    std::int64_t z = static_cast<std::int64_t>(seeds.seed1) - seeds.seed2;
    if (z < 1)
        z += 2147483562;
    return static_cast<Real>(z) * 4.656613e-10L;
}

namespace testing {

void SetSeeds(std::int32_t seed1, std::int32_t seed2)
{
    // A seed that is a multiple of its modulus (0 included) locks its component
    // at 0; two of them would make every draw the same and the rejection
    // samplers could never accept.
    if (seed1 % kModulus1 == 0 || seed2 % kModulus2 == 0)
        throw std::invalid_argument("distrib::testing::SetSeeds: seed is a multiple of its modulus");
    Seeds() = {seed1, seed2};
}

} // namespace testing
} // namespace distrib
