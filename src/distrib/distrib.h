#pragma once
// The distributions library: numeric helpers, special functions, and continuous
// distributions (normal, gamma, Student t, non-central t) with density,
// cumulative probability, quantile search, moments and random draws.
//
// All arithmetic is in long double (80-bit extended on x86-64). Invalid
// arguments raise EArgumentError; invalid operations, divisions by zero and
// overflows raise the platform's floating-point errors (platform::EInvalidOp,
// platform::EZeroDivide, platform::EOverflow); underflow and inexact pass.

#include "Errors.h"

#include <cstdint>
#include <memory>
#include <string>

namespace distrib {

using Real = long double;

// ---------------------------------------------------------------------------
// Numeric helpers and argument errors

inline constexpr Real Tolerance = 5e-12L;
inline constexpr Real LargeValue = 2147483647.0L;

// The library's error for invalid arguments. Its message is the text of a
// numbered message id, followed for range checks by the violated limit.
class EArgumentError : public platform::Exception {
public:
    EArgumentError(std::int32_t id, const std::string& message)
        : platform::Exception(message), id_(id) {}
    std::int32_t Id() const noexcept { return id_; }

private:
    std::int32_t id_;
};

// The text registered for a message id ("" for an id without text).
std::string MessageText(std::int32_t id);

bool NearlyEqual(Real a, Real b);
bool IsWholeNumber(Real x);
std::string FormatLimit(Real x);
bool RaiseArgumentErrorIf(bool condition, std::int32_t id);
bool CheckArgument(std::int32_t id, Real value, Real limit);
Real IntegerPower(Real base, std::int32_t n);
Real RealPower(Real base, Real exponent);
std::int32_t FloorToInteger(Real x);

// ---------------------------------------------------------------------------
// Special functions (argument order: the integration limit x first)

Real LnGamma(Real x);
Real IncompleteGammaSeries(Real x, Real a);
Real IncompleteGammaFraction(Real x, Real a);
Real IncompleteGammaP(Real x, Real a);
Real IncompleteBetaFraction(Real x, Real a, Real b);
Real IncompleteBetaI(Real x, Real a, Real b);

// ---------------------------------------------------------------------------
// Random source: a combined multiplicative congruential generator, seeded from
// the clock once before the first draw.

Real UniformRandom();

namespace testing {
// For tests only: sets the two seeds of the generator.
void SetSeeds(std::int32_t seed1, std::int32_t seed2);
} // namespace testing

// ---------------------------------------------------------------------------
// Distribution base classes

struct tDistribution_parameter {
    Real Value = 0;
    bool WholeNumber = false;
    Real LowerLimit = 0;  // exclusive
    Real UpperLimit = 0;  // exclusive
};

class tDistribution {
public:
    virtual ~tDistribution() = default;
    tDistribution(const tDistribution&) = delete;
    tDistribution& operator=(const tDistribution&) = delete;

    virtual bool SetParameters(Real p1, Real p2, Real p3);
    virtual bool InSupport(Real x);
    virtual Real Density(Real x);
    virtual Real PointMass(Real x);
    virtual Real Cdf(Real x);
    virtual Real IntervalProbability(Real a, Real b);
    virtual Real Quantile(Real p) = 0;
    virtual bool HasMean();
    virtual bool HasVariance();
    virtual Real Mean() = 0;
    virtual Real Variance() = 0;
    virtual Real StdDev();
    virtual Real RandomValue();

    std::uint8_t ParameterCount() const { return ParameterCount_; }
    const tDistribution_parameter& Parameter(int i) const { return Parameters_[i - 1]; }  // i = 1..3
    Real SupportLow() const { return SupportLow_; }
    Real SupportHigh() const { return SupportHigh_; }

protected:
    tDistribution() = default;

    std::uint8_t ParameterCount_ = 0;
    tDistribution_parameter Parameters_[3];
    Real SupportLow_ = -LargeValue;
    Real SupportHigh_ = LargeValue;
};

class tContinuous_distribution : public tDistribution {
public:
    Real Quantile(Real p) override;

protected:
    tContinuous_distribution() = default;
};

// ---------------------------------------------------------------------------
// Concrete distributions

class tNormal_distribution : public tContinuous_distribution {
public:
    tNormal_distribution(Real mean, Real variance);

    bool SetParameters(Real p1, Real p2, Real p3) override;
    Real Density(Real x) override;
    Real Cdf(Real x) override;
    Real Mean() override;
    Real Variance() override;
    Real RandomValue() override;

private:
    Real Mu = 0, Sigma2 = 1, Sigma = 1, LogNorm = 0, RatioBound = 0;
};

class tGamma_distribution : public tContinuous_distribution {
public:
    tGamma_distribution(Real shape, Real rate);

    bool SetParameters(Real p1, Real p2, Real p3) override;
    bool InSupport(Real x) override;
    Real Density(Real x) override;
    Real Cdf(Real x) override;
    Real Mean() override;
    Real Variance() override;
    Real RandomValue() override;

private:
    // Derives the cached values from validated parameters, all or nothing.
    void Update(Real shape, Real rate);

    Real Alpha = 1, Beta = 1, LogNorm = 0, DrawA = 0, DrawB = 0;
};

class tT_distribution : public tContinuous_distribution {
public:
    explicit tT_distribution(Real df);

    bool SetParameters(Real p1, Real p2, Real p3) override;
    Real Density(Real x) override;
    Real Cdf(Real x) override;
    bool HasMean() override;
    bool HasVariance() override;
    Real Mean() override;
    Real Variance() override;
    Real RandomValue() override;

private:
    Real Df = 1, LogNorm = 0, DrawScale = 0;
    std::unique_ptr<tNormal_distribution> StdNormal;
    std::unique_ptr<tGamma_distribution> ChiGamma;
};

class tNon_central_t_distribution : public tContinuous_distribution {
public:
    tNon_central_t_distribution(Real df, Real delta);

    bool SetParameters(Real p1, Real p2, Real p3) override;
    Real Density(Real x) override;
    Real Cdf(Real x) override;
    bool HasMean() override;
    bool HasVariance() override;
    Real Mean() override;
    Real Variance() override;

private:
    Real Df = 1, Delta = 0;
    std::unique_ptr<tT_distribution> CentralT;
};

// tNon_central_t_distribution(df, delta).Cdf(x) by the same series, with the
// same beta values and Poisson weights at the mode, and with the recurrences,
// the sums from there on and Phi(-|delta|) in double. Each term then carries a
// relative rounding error of at most some 1e-13 (a few units of double's per
// step from the mode), so the sum stays within some 1e-12 of Cdf, far inside
// Cdf's own error. It costs a fraction of Cdf, most of all where long double
// arithmetic is software (WebAssembly), and builds no distribution object.
// Raises the distribution's argument errors.
Real NonCentralTCdfInDouble(Real df, Real delta, Real x);

class tNon_central_t_cdf_at;

namespace detail {
struct SeriesRecord;
struct ReplayLowEnd;  // Internal.h
ReplayLowEnd LowEndOfReplay(const tNon_central_t_cdf_at& at, Real delta);
}

// P(T <= x) of the non-central t distribution at one x and one nu, for any
// number of non-centralities. The incomplete beta values I_y(j + 1/2, nu/2) and
// I_y(j + 1, nu/2) of the series depend on x, nu and the Poisson mode from which
// they are computed, not on delta. For a series of up to 4096 terms below its
// mode this object keeps a table of those of the last mode, so that a further
// non-centrality with the same mode costs the Poisson weights only; a longer
// series leaves a record from which nearby non-centralities are replayed in a
// fraction of its cost (the rule in a root search once it is close). Cdf(delta)
// is tNon_central_t_distribution(nu, delta).Cdf(x) bit for bit, with the same
// errors. Each object belongs to its user and holds its own tables and records.
class tNon_central_t_cdf_at {
public:
    tNon_central_t_cdf_at(Real df, Real x);
    ~tNon_central_t_cdf_at();
    tNon_central_t_cdf_at(const tNon_central_t_cdf_at&) = delete;
    tNon_central_t_cdf_at& operator=(const tNon_central_t_cdf_at&) = delete;

    Real Cdf(Real delta);
    // Within some 1e-10 of Cdf: from the beta values of another Poisson mode
    // where the table holds them, or replayed from a long series near delta.
    Real Estimate(Real delta);
    // Cdf(delta) as far as its comparison with p needs it: either Cdf(delta)
    // itself with error 0, or a value on the same side of p within error
    // (some 1e-13) of it, replayed from a long series summed before near delta.
    Real CdfComparedWith(Real delta, Real p, Real& error);
    // d Cdf / d delta near a long series summed before (NaN where none is
    // near): what a root search steps by.
    Real Slope(Real delta);

private:
    friend detail::ReplayLowEnd detail::LowEndOfReplay(const tNon_central_t_cdf_at& at, Real delta);
    struct Approximation {
        Real value, error;
    };
    Real Evaluate(Real delta, bool exact);
    const detail::SeriesRecord* Nearest(Real delta) const;
    Approximation Replayed(const detail::SeriesRecord& record, Real delta);
    bool HasLast = false;  // the non-centrality and slope of the last replay
    Real LastDelta = 0, LastSlope = 0;
    struct Betas;
    Real Df, X;
    std::unique_ptr<tNon_central_t_distribution> Plain;  // near delta = 0 and outside the support
    std::unique_ptr<Betas> Table;                       // only for x inside the support
};

} // namespace distrib
