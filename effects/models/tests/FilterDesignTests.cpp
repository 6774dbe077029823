/*
 * Designs filter sections, computes their frequency response from the coefficients and compares it
 * with the analog transfer function written out beside each design. A case couples a design call
 * with its prototype, and a shared comparison walks a frequency grid, warping each digital
 * frequency to its analog counterpart first. The corrected first-order designs are instead
 * compared with the analog curve at the same, unwarped frequency. The last tests leave the designs
 * aside and check the block processing against the difference equation and against sections run
 * alone. The rate has to be set in a section before it is designed.
 */
#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// Every design is checked against its analog prototype evaluated in double precision at
// the frequency the bilinear transform maps it to: H(e^jw) = Ha(j 2 fs tan(w / 2)).

namespace
{
using Complex = std::complex<double>;
using Prototype = std::function<Complex (Complex s)>;

// Double precision keeps the reference side well below the error of the float coefficients under
// test.
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;

/** Magnitude tolerance in dB and phase tolerance in radians for single-precision
    coefficients, or an absolute tolerance on the complex response. */
constexpr double kDbTolerance = 0.01;
// Applied to the angle of the ratio of the two responses, not to a difference of two angles.
constexpr double kPhaseTolerance = 0.002;
constexpr double kAbsoluteTolerance = 3e-4;

// The feedback terms are added in the recursion y = b0 x + b1 x1 + b2 x2 + a1 y1 + a2 y2, so they
// enter the denominator with a minus sign. z1 is one sample of delay at frequency f.
Complex sectionResponse (const BiquadSection& q, double f)
{
    const Complex z1 = std::polar (1.0, -kTwoPi * f / q.fs);
    return (double (q.b0) + double (q.b1) * z1 + double (q.b2) * z1 * z1)
           / (1.0 - double (q.a1) * z1 - double (q.a2) * z1 * z1);
}

// The same evaluation without the second-order terms; the overload lets the comparison template
// serve both section types.
Complex sectionResponse (const BilinSection& q, double f)
{
    const Complex z1 = std::polar (1.0, -kTwoPi * f / q.fs);
    return (double (q.b0) + double (q.b1) * z1) / (1.0 - double (q.a1) * z1);
}

// The bilinear transform squeezes the whole analog axis below half the rate. At 48 kHz, 12 kHz
// gives tan(pi / 4) = 1 and so 96000 rad/s, where the unwarped value would be about 75398. f must
// stay below fs / 2, where the tangent has its pole.
Complex warped (double f, double fs)
{
    return Complex (0.0, 2.0 * fs * std::tan (kPi * f / fs));
}

/** Log-spaced grid from 20 Hz to just below half the rate. */
std::vector<double> frequencyGrid (double fs)
{
    std::vector<double> grid;
    for (double f = 20.0; f < 0.499 * fs; f *= 1.07)
        grid.push_back (f);
    // The multiplicative steps rarely land on the upper end, so it is added explicitly; this is
    // where warping is strongest.
    grid.push_back (0.499 * fs);
    return grid;
}

// Zero yields minus infinity, so callers have to keep exact zeros of a response away from it.
double dB (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}

// Must return void for the ASSERT macros to compile. A failed one leaves only this function, so
// the calling test goes on with its next design.
template <typename Section>
void expectMatchesPrototype (const Section& q, const Prototype& prototype, const std::string& name)
{
    for (double f : frequencyGrid (q.fs))
    {
        const Complex expected = prototype (warped (f, q.fs));
        const Complex actual = sectionResponse (q, f);
        // Below -80 dB neither magnitude nor phase carries meaning in single precision.
        if (std::abs (expected) < 1e-4) continue;
        // Close to a notch the relative error grows; there the absolute error decides.
        if (std::abs (actual - expected) < kAbsoluteTolerance) continue;
        ASSERT_NEAR (dB (std::abs (actual)), dB (std::abs (expected)), kDbTolerance) << name << " at " << f << " Hz";
        // The angle of the quotient avoids the jump at pi: phases of 3.141 and -3.141 differ by
        // about 0.001 here, not by 6.282.
        ASSERT_NEAR (std::arg (actual / expected), 0.0, kPhaseTolerance) << name << " at " << f << " Hz";
    }
}

/** Both roots of z^2 - a1 z - a2 inside the unit circle. */
bool isStable (const BiquadSection& q)
{
    // The complex square root covers both real and conjugate poles. With a1 = 1 and a2 = -0.5 it
    // is j, the poles are 0.5 +- 0.5j, and their modulus 0.707 counts as stable.
    const Complex root = std::sqrt (Complex (double (q.a1) * q.a1 + 4.0 * q.a2));
    return std::abs ((double (q.a1) + root) * 0.5) < 1.0 && std::abs ((double (q.a1) - root) * 0.5) < 1.0;
}

struct BiquadCase
{
    // Also serves as a selector: the cutoff test skips cases by the beginning of their name, so
    // renaming one can change what is tested.
    std::string name;
    std::function<void (BiquadSection&, double f)> design;
    // w is passed separately from s because it is the corner of the design, while s is the point
    // at which the response is evaluated.
    std::function<Complex (Complex s, double w)> prototype;
};

/** The second-order families at a centre frequency f (w = 2 pi f). */
std::vector<BiquadCase> biquadCases()
{
    // damping multiplies w * s directly, whereas the Q values divide it: Q = 2 gives a middle term
    // of 0.5 w s. Qb and Qc differ so that swapping them in a shelf would show up.
    const double damping = 0.7, Q = 2.0, Qb = 0.8, Qc = 0.6;
    // Dividing by 40 gives the square root of the linear gain: 8 dB becomes A = 1.585, and A * A =
    // 2.512 is the full 8 dB.
    auto gain = [] (double dBValue) { return std::pow (10.0, dBValue / 40.0); };
    return {
        {"low pass", [=] (BiquadSection& q, double f) { q.setLowPass (float (f), float (damping)); },
         [=] (Complex s, double w) { return w * w / (s * s + damping * w * s + w * w); }},
        {"high pass", [=] (BiquadSection& q, double f) { q.setHighPass (float (f), float (damping)); },
         [=] (Complex s, double w) { return s * s / (s * s + damping * w * s + w * w); }},
        {"band pass", [=] (BiquadSection& q, double f) { q.setBandPass (float (f), float (damping)); },
         [=] (Complex s, double w) { return damping * w * s / (s * s + damping * w * s + w * w); }},
        {"notch", [=] (BiquadSection& q, double f) { q.setNotch (float (f), float (damping)); },
         [=] (Complex s, double w) { return (s * s + w * w) / (s * s + damping * w * s + w * w); }},
        {"peak +9 dB", [=] (BiquadSection& q, double f) { q.setPeak (9.0f, float (f), float (Q)); },
         [=] (Complex s, double w) {
             // At s = jw the outer terms cancel and only the middle ones remain, so the centre
             // gain is exactly G = 2.818.
             const double G = std::pow (10.0, 9.0 / 20.0);
             return (s * s + G * w / Q * s + w * w) / (s * s + w / Q * s + w * w);
         }},
        {"peak -9 dB", [=] (BiquadSection& q, double f) { q.setPeak (-9.0f, float (f), float (Q)); },
         [=] (Complex s, double w) {
             // For a cut the positive gain moves to the denominator, which makes the curve the
             // reciprocal of the 9 dB boost.
             const double G = std::pow (10.0, 9.0 / 20.0);
             return (s * s + w / Q * s + w * w) / (s * s + G * w / Q * s + w * w);
         }},
        {"peak boost -6 dB", [=] (BiquadSection& q, double f) { q.setPeakBoost (-6.0f, float (f), float (Q)); },
         [=] (Complex s, double w) {
             // Here a negative gain stays in the numerator: G = 0.501 scales the middle term and
             // the denominator keeps w / Q, unlike the cut of setPeak.
             const double G = std::pow (10.0, -6.0 / 20.0);
             return (s * s + G * w / Q * s + w * w) / (s * s + w / Q * s + w * w);
         }},
        {"high shelf +8 dB", [=] (BiquadSection& q, double f) { q.setHighShelf (8.0f, float (f), float (Qb), float (Qc)); },
         [=] (Complex s, double w) {
             // Unity at DC and A * A = 2.512 at high frequencies.
             const double A = gain (8.0);
             return (A * A * s * s + A * w / Qb * s + w * w) / (s * s + w / Qc * s + w * w);
         }},
        {"high shelf -8 dB", [=] (BiquadSection& q, double f) { q.setHighShelf (-8.0f, float (f), float (Qb), float (Qc)); },
         [=] (Complex s, double w) {
             // The reciprocal of the 8 dB boost, multiplied through by AA: DC stays at 1, the top
             // falls to AA = 0.398, and Qb and Qc change sides.
             const double A = gain (-8.0), AA = A * A;
             return (AA * s * s + AA * w / Qc * s + AA * w * w) / (s * s + A * w / Qb * s + AA * w * w);
         }},
        {"low shelf +8 dB", [=] (BiquadSection& q, double f) { q.setLowShelf (8.0f, float (f), float (Qb), float (Qc)); },
         [=] (Complex s, double w) {
             // The mirror case: A * A multiplies the constant term, so the gain sits at DC and the
             // top stays at 1.
             const double A = gain (8.0);
             return (s * s + A * w / Qb * s + A * A * w * w) / (s * s + w / Qc * s + w * w);
         }},
        {"low shelf -8 dB", [=] (BiquadSection& q, double f) { q.setLowShelf (-8.0f, float (f), float (Qb), float (Qc)); },
         [=] (Complex s, double w) {
             // AA in front of s * s on both sides keeps the top at 1, while the DC gain is AA =
             // 0.398.
             const double A = gain (-8.0), AA = A * A;
             return (AA * s * s + AA * w / Qc * s + AA * w * w) / (AA * s * s + A * w / Qb * s + w * w);
         }},
        {"tilt +6 dB", [=] (BiquadSection& q, double f) { q.setTilt (6.0f, float (f), float (Qb), float (Qc)); },
         [=] (Complex s, double w) {
             // The gain is split about the corner: A = 1.413 is +3 dB at the top and 1 / A is -3
             // dB at DC, 6 dB between the ends.
             const double A = gain (6.0), r = std::sqrt (A);
             return (A * s * s + r * w / Qb * s + w * w) / (s * s + r * w / Qc * s + A * w * w);
         }},
        {"tilt -6 dB", [=] (BiquadSection& q, double f) { q.setTilt (-6.0f, float (f), float (Qb), float (Qc)); },
         [=] (Complex s, double w) {
             // With A below 1 the slope turns round, and Qc and Qb swap between numerator and
             // denominator.
             const double A = gain (-6.0), r = std::sqrt (A);
             return (A * s * s + r * w / Qc * s + w * w) / (s * s + r * w / Qb * s + A * w * w);
         }},
        {"shelf ratio 2, 0.5", [=] (BiquadSection& q, double f) { q.setShelfRatio (float (f), 2.0f, float (f) * 3.0f, 0.5f); },
         [=] (Complex s, double w) {
             // DC gain 2; a pole/zero pair at w (zero at 2w) and one at 1.5w (zero at 3w).
             const double p1 = w, z1 = 2.0 * w, p2 = 1.5 * w, z2 = 3.0 * w;
             // The leading factor sets DC to 2, since the zeros and poles cancel it at s = 0. What
             // remains at high frequencies is 1 * 1.5 * 2 / (2 * 3) = 0.5.
             return p1 * p2 * 2.0 / (z1 * z2) * (s + z1) * (s + z2) / ((s + p1) * (s + p2));
         }},
        {"first order", [=] (BiquadSection& q, double f) { q.setFirstOrder (0.5f, float (kTwoPi * f), 1.0f, float (kTwoPi * f) * 0.25f); },
         [=] (Complex s, double w) { return (0.5 * s + w) / (s + 0.25 * w); }},
        {"first-order pair", [=] (BiquadSection& q, double f) {
             // A low pass at w times a high pass at 0.1 w, with both factors given as numerator
             // and denominator pairs.
             const float w = float (kTwoPi * f);
             q.setFromFirstOrderPair (0.0f, w, 1.0f, w, 1.0f, 0.0f, 1.0f, 0.1f * w);
         },
         [=] (Complex s, double w) { return w / (s + w) * s / (s + 0.1 * w); }},
        {"analog coefficients", [=] (BiquadSection& q, double f) {
             const double w = kTwoPi * f;
             q.setAnalogCoefficients (0.2, 0.5 * w, w * w, 1.0, 0.3 * w, w * w);
         },
         [=] (Complex s, double w) { return (0.2 * s * s + 0.5 * w * s + w * w) / (s * s + 0.3 * w * s + w * w); }},
        {"quadratics, complex roots", [=] (BiquadSection& q, double f) {
             // Both discriminants are negative, 0.04 - 4 and 0.25 - 4 in units of w * w, so the
             // roots are complex and the section follows the plain transform.
             const float w = float (kTwoPi * f);
             q.setFromQuadratics (1.0f, 0.2f * w, w * w, 1.0f, 0.5f * w, w * w);
         },
         [=] (Complex s, double w) { return (s * s + 0.2 * w * s + w * w) / (s * s + 0.5 * w * s + w * w); }},
    };
}
} // namespace

TEST (FilterDesigns, SecondOrderFamiliesMatchTheirPrototypes)
{
    const double rates[] = {44100.0, 48000.0, 96000.0};
    // 6 kHz at the lowest rate is high enough for the warping to matter.
    const double centres[] = {300.0, 1000.0, 6000.0};
    for (const BiquadCase& c : biquadCases())
        for (double fs : rates)
            for (double f : centres)
            {
                BiquadSection q;
                // Set before the design, which turns analog values into coefficients for this
                // rate; the comparison reads it again for its grid.
                q.fs = float (fs);
                c.design (q, f);
                // The corner itself is not prewarped, so it appears slightly low in the digital
                // response: 6000 Hz at 44100 lands near 5670 Hz.
                const double w = kTwoPi * f;
                expectMatchesPrototype (q, [&] (Complex s) { return c.prototype (s, w); },
                                        c.name + " f " + std::to_string (f) + " fs " + std::to_string (fs));
            }
}

TEST (FilterDesigns, FirstOrderFamiliesMatchTheirPrototypes)
{
    struct Case
    {
        std::string name;
        std::function<void (BilinSection&, double f)> design;
        std::function<Complex (Complex s, double w)> prototype;
    };
    // The time-constant case passes the rate as an argument and 1 / (2 pi f) seconds, which must
    // reproduce the low pass at f. The analog-coefficient case has a DC gain of 0.5 and a top gain
    // of 0.3.
    const Case cases[] = {
        {"low pass", [] (BilinSection& q, double f) { q.setLowPass (float (f)); },
         [] (Complex s, double w) { return w / (s + w); }},
        {"high pass", [] (BilinSection& q, double f) { q.setHighPass (float (f)); },
         [] (Complex s, double w) { return s / (s + w); }},
        {"analog coefficients", [] (BilinSection& q, double f) { q.setAnalogCoefficients (0.3f, float (kTwoPi * f), 1.0f, float (kTwoPi * f) * 2.0f); },
         [] (Complex s, double w) { return (0.3 * s + w) / (s + 2.0 * w); }},
        {"time constant", [] (BilinSection& q, double f) { q.setTimeConstant (q.fs, float (1.0 / (kTwoPi * f))); },
         [] (Complex s, double w) { return w / (s + w); }},
    };
    for (const Case& c : cases)
        for (double fs : {44100.0, 96000.0})
            for (double f : {100.0, 1000.0, 8000.0})
            {
                BilinSection q;
                q.fs = float (fs);
                c.design (q, f);
                expectMatchesPrototype (q, [&] (Complex s) { return c.prototype (s, kTwoPi * f); },
                                        c.name + " f " + std::to_string (f));
            }
}

TEST (FilterDesigns, CutoffsAtOrPastHalfTheRateAreDesignedAt049AndStayStable)
{
    const double fs = 48000.0;
    for (const BiquadCase& c : biquadCases())
    {
        // The prefix "first" covers both the single first-order case and the pair.
        if (c.name.rfind ("first", 0) == 0 || c.name.rfind ("analog", 0) == 0 || c.name.rfind ("quadratics", 0) == 0)
            continue; // these take analog coefficients, not a frequency
        // 0.45 lies below the limit and must be designed as asked; 0.5, 0.6 and 1.5 must all give
        // the design for 0.49.
        for (double fraction : {0.45, 0.49, 0.5, 0.6, 1.5})
        {
            BiquadSection q;
            q.fs = float (fs);
            c.design (q, fraction * fs);
            // At this rate the limit is 0.49 * 48000 = 23520 Hz.
            const double designed = std::fmin (fraction, 0.49) * fs;
            if (c.name.rfind ("shelf ratio", 0) == 0)
                continue; // its second corner lies at 3 f
            // The response on the unit circle does not show whether a pole lies outside it, so
            // stability is tested separately.
            ASSERT_TRUE (isStable (q)) << c.name << " at " << fraction;
            const double w = kTwoPi * designed;
            expectMatchesPrototype (q, [&] (Complex s) { return c.prototype (s, w); },
                                    c.name + " at " + std::to_string (fraction) + " of the rate");
        }
    }

    // The band pass between edges prewarps its upper edge: past half the rate the tangent
    // would turn negative and the section unstable.
    for (double fraction : {0.3, 0.49, 0.5, 0.51, 0.75, 1.2})
    {
        BiquadSection q;
        q.fs = float (fs);
        q.setBandPassEdges (200.0f, float (fraction * fs));
        ASSERT_TRUE (isStable (q)) << "band edges at " << fraction;
        // The lower edge is not prewarped and uses 6.283 in place of the full 2 pi, which gives
        // 1256.6 rad/s.
        const double wl = 6.283 * 200.0;
        // At the limit the tangent is about 31.8; at a fraction of 0.51 without the limit it would
        // be about -31.8.
        const double wh = std::tan (kPi * std::fmin (fraction, 0.49)) * 2.0 * fs;
        for (double f : frequencyGrid (fs))
        {
            const Complex s = warped (f, fs);
            // The denominator is (s + wl)(s + wh) multiplied out.
            const Complex expected = wh * s / (s * s + (wl + wh) * s + wl * wh);
            ASSERT_NEAR (dB (std::abs (sectionResponse (q, f))), dB (std::abs (expected)), 0.01) << fraction << " at " << f;
        }
    }

    for (double fraction : {0.5, 2.0})
    {
        BilinSection q;
        q.fs = float (fs);
        q.setLowPass (float (fraction * fs));
        // Both requested cutoffs, 24 kHz and 96 kHz, are expected to end in this one design.
        const double w = kTwoPi * 0.49 * fs;
        expectMatchesPrototype (q, [&] (Complex s) { return w / (s + w); }, "first-order low pass past half the rate");
    }
}

TEST (FilterDesigns, CorrectedFirstOrderDesignsKeepTheAnalogGainsAtDcAndHalfTheRate)
{
    // Each case: the design and its analog prototype (A s + B) / (C s + D).
    struct Case
    {
        std::string name;
        std::function<void (BilinSection&)> design;
        // In the shelf rows B / D is the DC gain and A / C the top gain: low shelf x4 has 4 and 1,
        // while tilt x4 splits the ratio into 0.5 and 2.
        double A, B, C, D;
    };
    const double fs = 48000.0, f = 1000.0, w = 6.2831855 * f;
    const Case cases[] = {
        {"low pass analog", [] (BilinSection& q) { q.setLowPassAnalog (1000.0f); }, 0.0, 6.283 * f, 1.0, 6.283 * f},
        {"high shelf x4", [] (BilinSection& q) { q.setHighShelf (1000.0f, 4.0f); }, 4.0, w, 1.0, w},
        {"high shelf x0.25", [] (BilinSection& q) { q.setHighShelf (1000.0f, 0.25f); }, 0.25, w * 0.25, 1.0, w * 0.25},
        {"low shelf x4", [] (BilinSection& q) { q.setLowShelf (1000.0f, 4.0f); }, 1.0, w * 4.0, 1.0, w},
        {"low shelf x0.25", [] (BilinSection& q) { q.setLowShelf (1000.0f, 0.25f); }, 0.25, w * 0.25, 0.25, w},
        {"tilt x4", [] (BilinSection& q) { q.setTilt (1000.0f, 4.0f); }, 2.0, w, 1.0, w * 2.0},
        {"analog high pass", [] (BilinSection& q) { q.setAnalog (1.0f, 0.0f, 1.0f, 6283.1855f); }, 1.0, 0.0, 1.0, w},
    };
    for (const Case& c : cases)
    {
        BilinSection q;
        q.fs = float (fs);
        c.design (q);
        // Takes plain angular frequency without warping, because these designs aim at the analog
        // curve itself.
        const auto analogMagnitude = [&] (double omega) {
            return std::abs ((c.A * Complex (0.0, omega) + c.B) / (c.C * Complex (0.0, omega) + c.D));
        };
        // At half the rate a plain bilinear design would show the analog gain at infinity; here it
        // has to equal the analog gain at 24 kHz.
        const double nyquist = std::abs (sectionResponse (q, fs / 2.0));
        // Ratios serve where the DC gain is nonzero. With B = 0 the expected DC gain is 0 and
        // could not be divided by.
        if (c.B != 0.0)
        {
            EXPECT_NEAR (nyquist / analogMagnitude (kPi * fs), 1.0, 1e-4) << c.name << " at half the rate";
            EXPECT_NEAR (std::abs (sectionResponse (q, 0.0)) / (c.B / c.D), 1.0, 1e-4) << c.name << " at DC";
        }
        else
        {
            // A high-pass prototype keeps its zero at DC; its top gain is pulled in slightly
            // with its pole.
            EXPECT_NEAR (std::abs (sectionResponse (q, 0.0)), 0.0, 1e-6) << c.name << " at DC";
            EXPECT_NEAR (nyquist, analogMagnitude (kPi * fs), 0.01) << c.name << " at half the rate";
        }
        // Between the two ends the design follows the analog curve closely.
        for (double fr = 20.0; fr < 0.49 * fs; fr *= 1.2)
            EXPECT_NEAR (dB (std::abs (sectionResponse (q, fr))), dB (analogMagnitude (kTwoPi * fr)), 1.0) << c.name << " at " << fr;
    }

    // The worked example: a 1 kHz low pass at 48 kHz moves its pole to 0.99458 w and takes
    // the analog magnitude at 24 kHz as its high-frequency gain.
    BilinSection q;
    q.fs = 48000.0f;
    float A, B, D;
    q.matchAnalog (0.0f, 6283.1855f, 1.0f, 6283.1855f, A, B, D);
    EXPECT_NEAR (D / 6283.1855f, 0.99458f, 1e-5f);
    // The magnitude of w / (jw' + w) at 24 kHz: the frequencies stand 1 to 24, so this is 1 /
    // sqrt(577) = 0.0416.
    EXPECT_NEAR (A, 6283.1855 / std::hypot (6283.1855, kPi * 48000.0), 1e-6);
    EXPECT_NEAR (A, 0.0416f, 5e-5f);
}

TEST (FilterDesigns, ShortcutsGainsAndFactorings)
{
    BilinSection bilin;
    bilin.fs = 48000.0f;
    // A ratio this close to 1 takes a shortcut to a section that passes its input unchanged.
    bilin.setHighShelf (1000.0f, 1.005f);
    EXPECT_EQ (bilin.b0, 1.0f);
    EXPECT_EQ (bilin.b1, 0.0f);
    EXPECT_EQ (bilin.a1, 0.0f);

    bilin.setLowPass (1000.0f);
    const float w = 6.2831855f;
    // With 2 fs = 96000 and w f = 6283.19, b0 is about 0.0614 and a1 about 0.877.
    EXPECT_FLOAT_EQ (bilin.b0, w * 1000.0f / (w * 1000.0f + 96000.0f));
    EXPECT_FLOAT_EQ (bilin.a1, (96000.0f - w * 1000.0f) / (w * 1000.0f + 96000.0f));
    EXPECT_NEAR (bilin.magnitudeAt (0.0f), 1.0f, 2e-6f);
    EXPECT_NEAR (bilin.magnitudeAt (5000.0f), float (std::abs (sectionResponse (bilin, 5000.0))), 1e-5f);

    BiquadSection peak;
    peak.fs = 48000.0f;
    // The shortcut exists in dB form too: 0.005 dB is treated as no gain change at all.
    peak.setPeak (0.005f, 1000.0f, 1.0f);
    EXPECT_EQ (peak.b0, 1.0f);
    EXPECT_EQ (peak.a1, 0.0f);

    // Boost and cut mirror each other in dB.
    BiquadSection boost, cut;
    boost.fs = cut.fs = 48000.0f;
    boost.setPeak (6.0f, 2000.0f, 1.5f);
    cut.setPeak (-6.0f, 2000.0f, 1.5f);
    for (float f : {100.0f, 1000.0f, 2000.0f, 7000.0f})
    {
        EXPECT_NEAR (dB (boost.magnitudeAt (f)), -dB (cut.magnitudeAt (f)), 1e-3) << f;
        EXPECT_NEAR (boost.magnitudeAt (f), float (std::abs (sectionResponse (boost, f))), 1e-5f) << f;
    }

    // setGainDb is cumulative.
    BiquadSection lowPass;
    lowPass.fs = 48000.0f;
    lowPass.setLowPass (3000.0f, 0.7f);
    // Kept as the baseline, because the two calls must multiply up to 12 dB, a factor of about
    // 3.98, and not replace each other.
    const float before = lowPass.b0;
    lowPass.setGainDb (6.0f);
    lowPass.setGainDb (6.0f);
    EXPECT_NEAR (dB (lowPass.b0 / before), 12.0, 1e-4);

    // Complex roots go through the plain transform, coefficient for coefficient.
    BiquadSection factored, plain;
    factored.fs = plain.fs = 44100.0f;
    // 100^2 - 4 * 4e6 and 300^2 - 4 * 9e6 are both negative. The constants are exact in float, so
    // the comparison with the double arguments can demand equality.
    factored.setFromQuadratics (1.0f, 100.0f, 4e6f, 1.0f, 300.0f, 9e6f);
    plain.setAnalogCoefficients (1.0, 100.0, 4e6, 1.0, 300.0, 9e6);
    EXPECT_EQ (factored.b0, plain.b0);
    EXPECT_EQ (factored.b1, plain.b1);
    EXPECT_EQ (factored.a2, plain.a2);

    // Real roots: the product of two corrected first-order designs keeps the analog DC gain.
    BiquadSection real;
    real.fs = 44100.0f;
    // The denominator factors into (s + 2000)(s + 10000), and the constant 2e7 above it makes the
    // analog DC gain 1.
    real.setFromQuadratics (0.0f, 0.0f, 2.0e7f, 1.0f, 12000.0f, 2.0e7f);
    EXPECT_NEAR (std::abs (sectionResponse (real, 0.0)), 1.0, 1e-4);
}

TEST (FilterDesigns, ProcessingFollowsTheDifferenceEquation)
{
    // A direct double-precision evaluation of the difference equation is the reference
    // for both block forms, over several blocks.
    BiquadSection inPlace, outOfPlace;
    inPlace.fs = outOfPlace.fs = 48000.0f;
    inPlace.setPeak (7.0f, 900.0f, 0.9f);
    outOfPlace.setPeak (7.0f, 900.0f, 0.9f);
    BilinSection first;
    first.fs = 48000.0f;
    first.setHighPass (300.0f);

    // The reference history starts at zero, like that of the freshly built sections, and carries
    // on across the blocks.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0, fx = 0, fy = 0;
    SampleBlock block, copy, out;
    for (int b = 0; b < 6; ++b)
    {
        for (int i = 0; i < kBlockSize; ++i)
            block[i] = float (std::sin (0.37 * (b * kBlockSize + i)) + (i == 3 ? 0.5 : 0.0));
        // process overwrites its argument, while the untouched block is still needed as the
        // reference input.
        copy.copyFrom (block);
        outOfPlace.processBlock (out, block);
        inPlace.process (copy);
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double x = block[i];
            // Uses the section's own coefficients, so only the recursion is under test and not the
            // design. The histories are shifted afterwards, the older sample first.
            const double y = inPlace.b0 * x + inPlace.b1 * x1 + inPlace.b2 * x2 + inPlace.a1 * y1 + inPlace.a2 * y2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            ASSERT_NEAR (copy[i], y, 1e-5) << b << ":" << i;
            ASSERT_NEAR (out[i], y, 1e-5) << b << ":" << i;
        }
        // Overwrites the block, so it comes after the biquad checks, and the loop below has to
        // compute the input afresh.
        first.process (block);
        for (int i = 0; i < kBlockSize; ++i)
        {
            const double x = std::sin (0.37 * (b * kBlockSize + i)) + (i == 3 ? 0.5 : 0.0);
            fy = first.b0 * x + first.b1 * fx + first.a1 * fy;
            fx = x;
            ASSERT_NEAR (block[i], fy, 1e-5);
        }
    }

    // The band-pass form reads only b0, a1 and a2.
    BiquadSection bandPass, general;
    bandPass.fs = general.fs = 48000.0f;
    // The band-pass numerator transforms to b0 (1 - z^-2): b1 is zero and b2 is -b0, which is why
    // three coefficients are enough.
    bandPass.setBandPass (2000.0f, 0.5f);
    general.setBandPass (2000.0f, 0.5f);
    SampleBlock a, b;
    for (int i = 0; i < kBlockSize; ++i)
        a[i] = b[i] = float (std::cos (0.9 * i));
    bandPass.processBandPass (a);
    general.process (b);
    for (int i = 0; i < kBlockSize; ++i)
        EXPECT_NEAR (a[i], b[i], 1e-6f);
}

// Two or four sections run side by side give each block bit for bit what each section alone gives, over
// blocks that carry the state across, for different designs with different states.
TEST(BiquadSectionPair, RunsEachSectionExactlyAsItRunsAlone)
{
    for (int lanes : {2, 4})
    {
        SCOPED_TRACE(lanes);
        BiquadSection side[4];
        for (BiquadSection& s : side)
            s.fs = 48000.0f;
        side[0].setLowPass(900.0f, 0.7f);
        side[1].setPeak(6.0f, 3000.0f, 2.0f);
        side[2].setHighPass(120.0f, 0.5f);
        side[3].setPeak(-9.0f, 11000.0f, 0.7f);
        // Copied after the design and before any processing, so both sets start with equal
        // coefficients and equal state.
        BiquadSection alone[4] = {side[0], side[1], side[2], side[3]};
        // A fixed seed makes the noise the same on every run.
        uint32_t seed = 7;
        for (int block = 0; block < 8; ++block)
        {
            float together[4][kBlockSize], ref[4][kBlockSize];
            for (int i = 0; i < kBlockSize; ++i)
            {
                seed = seed * 1664525u + 1013904223u;
                // The shift leaves 24 bits, which a float holds exactly; dividing by 2^23 and
                // subtracting 1 maps them to the range from -1 up to, but not including, 1.
                const float x = float(seed >> 8) / float(1u << 23) - 1.0f;
                // The lanes receive the noise scaled by 1, 0.4, -0.2 and -0.8, so mixed-up lanes
                // would show. Lane 1 is silent in block 3, which leaves its section ringing on its
                // state alone while the others have input.
                for (int k = 0; k < 4; ++k)
                    ref[k][i] = together[k][i] = block == 3 && k == 1 ? 0.0f : x * (1.0f - 0.6f * float(k));
            }
            if (lanes == 2)
            {
                BiquadSection::processPair(side[0], together[0], side[1], together[1]);
            }
            else
            {
                BiquadSection* const sections[4] = {&side[0], &side[1], &side[2], &side[3]};
                float* const blocks[4] = {together[0], together[1], together[2], together[3]};
                BiquadSection::processQuad(sections, blocks);
            }
            for (int k = 0; k < lanes; ++k)
            {
                // Comparing bytes is stricter than comparing values: it also tells 0 from -0.
                alone[k].process(ref[k]);
                for (int i = 0; i < kBlockSize; ++i)
                    ASSERT_EQ(std::memcmp(&together[k][i], &ref[k][i], sizeof(float)), 0)
                        << "section " << k << ", block " << block << ", frame " << i;
            }
        }
        for (int k = 0; k < lanes; ++k)
        {
            // Equal output could still hide a different state at the end of the last block, so the
            // stored history is compared as well.
            EXPECT_EQ(side[k].y1, alone[k].y1);
            EXPECT_EQ(side[k].y2, alone[k].y2);
            EXPECT_EQ(side[k].x1, alone[k].x1);
        }
    }
}
