/*
 * Checks a two-stage state variable filter, which processes buffers in place, against formulas and
 * against small models that compute one sample at a time. The models take their coefficients from
 * the filter under test, so a difference points at the processing and not at the coefficients,
 * which have their own test. Filter state carries over from block to block, so filter and model
 * must see the same samples in the same order. Setup comes before processing: sample rate, then
 * cutoff and resonance, then the variant for the morph forms.
 */
#include "engine/modulation/StateVariableFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

/** Coefficients from their formulas in double precision. */
struct Expected
{
    double damping, cubic, f, q;
};

// Resonance sets the damping term, 0.9 * res, and the nonlinear mode holds it at 0.009 or more,
// which is its value at res = 0.01, so there is no jump there. A larger term gives a smaller q:
// res 0 gives 2 and res 1 about 0.052, unless another limit on q is lower.
Expected coefficients(double fc, double res, bool nonlinear, double fs = 44100.0)
{
    Expected e;
    e.damping = (nonlinear && res < 0.01) ? 0.009 : 0.9 * res;
    e.cubic = nonlinear ? 0.03 * e.damping : 0.0;
    e.f = std::min(2.0 * std::sin(3.14159265358979323846 * fc / (2.0 * fs)), 0.9);
    e.q = std::min({2.0 * (1.0 - std::pow(e.damping, 0.25)), 2.0 / e.f - e.f / 2.0, 2.0});
    return e;
}

} // namespace

TEST(StateVariableFilter, CoefficientsFollowTheirFormulas)
{
    const struct
    {
        float fc, res;
        bool nonlinear;
    } cases[] = {{100.0f, 0.0f, false}, {100.0f, 0.0f, true},    {1000.0f, 0.5f, false},
                 {5000.0f, 0.9f, true}, {22050.0f, 0.0f, false}, {22050.0f, 1.0f, true}};
    for (const auto& c : cases)
    {
        StateVariableFilter svf;
        svf.setCutoffResonance(c.fc, c.res, c.nonlinear);
        const Expected e = coefficients(c.fc, c.res, c.nonlinear);
        EXPECT_NEAR(svf.dampingResonance, e.damping, 1e-7) << c.fc;
        EXPECT_NEAR(svf.cubic, e.cubic, 1e-8) << c.fc;
        EXPECT_NEAR(svf.f, e.f, 1e-7) << c.fc;
        EXPECT_NEAR(svf.q, e.q, 1e-5) << c.fc;
    }
    StateVariableFilter svf;
    svf.setCutoffResonance(22050.0f, 0.0f, false);
    EXPECT_FLOAT_EQ(svf.f, 0.9f);
    EXPECT_NEAR(svf.q, 2.0 / 0.9 - 0.45, 1e-5);
    svf.setCutoffResonance(100.0f, 0.0f, false);
    EXPECT_EQ(svf.q, 2.0f);
    EXPECT_EQ(svf.cubic, 0.0f);
    // The floor applies at zero resonance: cubic is 0.03 * 0.009 = 0.00027, and the fourth root of
    // 0.009 is 0.308, so q = 2 * (1 - 0.308) = 1.384.
    svf.setCutoffResonance(100.0f, 0.0f, true);
    EXPECT_FLOAT_EQ(svf.dampingResonance, 0.009f);
    EXPECT_FLOAT_EQ(svf.cubic, 0.00027f);
    EXPECT_NEAR(svf.q, 1.3840, 1e-4);
}

TEST(StateVariableFilter, CutoffAndResonanceShapeTheResponse)
{
    // Linear low-pass: unity at DC; a sine well above the cutoff is strongly cut, and the
    // peak near the cutoff grows with the resonance.
    auto gainAt = [](float hz, float res, bool high)
    {
        StateVariableFilter svf;
        svf.setCutoffResonance(1000.0f, res, false);
        std::vector<float> x(44100);
        for (size_t t = 0; t < x.size(); ++t)
            x[t] = hz == 0.0f ? 0.5f : float(0.5 * std::sin(2 * 3.14159265358979 * hz * double(t) / 44100.0));
        if (high)
            svf.processHighpass(x.data(), int(x.size()));
        else
            svf.processLowpass(x.data(), int(x.size()));
        float peak = 0.0f;
        for (size_t t = x.size() / 2; t < x.size(); ++t)
            peak = std::max(peak, std::fabs(x[t]));
        return peak / 0.5f;
    };
    EXPECT_NEAR(gainAt(0.0f, 0.0f, false), 1.0f, 1e-4f);
    EXPECT_NEAR(gainAt(0.0f, 0.0f, true), 0.0f, 1e-4f);
    // 8000 Hz is three octaves above the cutoff: 36 dB down is a gain of about 0.016, which leaves
    // room below 0.03.
    EXPECT_LT(gainAt(8000.0f, 0.0f, false), 0.03f); // about 12 dB per octave beyond the cutoff
    EXPECT_GT(gainAt(1000.0f, 0.9f, false), 2.0f * gainAt(1000.0f, 0.0f, false));
}

TEST(StateVariableFilter, HardLimitsTheInputOfTheTwoStageHighPassAndMorph)
{
    for (int form = 0; form < 2; ++form)
    {
        StateVariableFilter a, b;
        a.variant = b.variant = 0.3f;
        a.setVariant();
        b.setVariant();
        // Limiting to the range -1 to 1 turns 3 and -5 into 1 and -1, so both filters see the same
        // samples and the outputs must match exactly.
        float big[2] = {3.0f, -5.0f}, unit[2] = {1.0f, -1.0f};
        if (form == 0)
        {
            a.processHighpassDriven24(big, 2);
            b.processHighpassDriven24(unit, 2);
        }
        else
        {
            a.processMorph24(big, 2);
            b.processMorph24(unit, 2);
        }
        EXPECT_EQ(big[0], unit[0]);
        EXPECT_EQ(big[1], unit[1]);
    }
}

TEST(StateVariableFilter, BadStateIsClearedBeforeTheNextBuffer)
{
    StateVariableFilter svf;
    svf.lp1 = 0.3f;
    svf.bp1 = -0.2f;
    // The bad value sits in the second stage while the plain low-pass runs on the first, yet the
    // whole state is cleared, lp1 and bp1 included. With zero input the output is then zero as
    // well.
    svf.lp2 = std::numeric_limits<float>::quiet_NaN();
    float x[4] = {0, 0, 0, 0};
    svf.processLowpass(x, 4);
    EXPECT_EQ(svf.lp1, 0.0f);
    EXPECT_EQ(svf.bp1, 0.0f);
    EXPECT_EQ(x[3], 0.0f);
    // 1e-39 is below the smallest normal float, about 1.18e-38. One such value is enough for
    // flushDenormals to clear the healthy lp1 too. Zero itself passes isFiniteNormal, unlike
    // std::isnormal.
    svf.bp2 = 1e-39f;
    svf.lp1 = 0.5f;
    svf.flushDenormals();
    EXPECT_EQ(svf.lp1, 0.0f);
    EXPECT_FALSE(isFiniteNormal(1e-39f));
    EXPECT_TRUE(isFiniteNormal(0.0f));
    EXPECT_TRUE(isFiniteNormal(1.17549436e-38f * 2));
}

TEST(StateVariableFilter, RunawayGuardPassesTheInput)
{
    // A band-pass state beyond 100 after the first pass clears the filter: that pass's half of
    // the output is the input, the second pass starts from rest (low-pass 0).
    StateVariableFilter svf;
    svf.setCutoffResonance(1000.0f, 0.5f, true);
    // With f = 0.0712, q = 0.362 and cubic = 0.0135, the first pass subtracts 0.0135 * 150^3,
    // about 45,600, from the band state, far past the limit of 100. After clearing, the second
    // pass gives low 0, high 0.25 and band f * 0.25, so the output is (0.25 + 0) / 2 = 0.125.
    svf.bp1 = 150.0f;
    svf.lp2 = 0.5f;
    float x[1] = {0.25f};
    svf.processLowpassDriven(x, 1);
    EXPECT_EQ(x[0], 0.125f);
    EXPECT_EQ(svf.lp1, 0.0f);
    EXPECT_EQ(svf.lp2, 0.0f);
    EXPECT_EQ(svf.bp1, svf.f * 0.25f);
}

TEST(StateVariableFilter, VariantJumpsFirstThenGlides)
{
    StateVariableFilter svf;
    svf.variant = 0.5f;
    svf.setVariant();
    EXPECT_FLOAT_EQ(svf.lowpassWeight.current, 0.875f);
    EXPECT_FLOAT_EQ(svf.highpassWeight.current, 0.875f);
    // The first setVariant call set the current weights at once; this one moves only the targets.
    // Ten samples then shift each weight by 0.01, although the low-pass weight has 0.125 to go and
    // the high-pass weight 0.875.
    svf.variant = 0.0f;
    svf.setVariant();
    EXPECT_FLOAT_EQ(svf.lowpassWeight.target, 1.0f);
    EXPECT_FLOAT_EQ(svf.highpassWeight.target, 0.0f);
    std::vector<float> x(10, 0.0f);
    svf.processMorph(x.data(), 10);
    EXPECT_NEAR(svf.lowpassWeight.current, 0.885f, 1e-5f);
    EXPECT_NEAR(svf.highpassWeight.current, 0.865f, 1e-5f);
}

TEST(StateVariableFilter, ZeroInGivesZeroOutInEveryForm)
{
    using Form = void (StateVariableFilter::*)(float*, int);
    const Form forms[] = {&StateVariableFilter::processLowpass,
                          &StateVariableFilter::processHighpass,
                          &StateVariableFilter::processLowpassDriven,
                          &StateVariableFilter::processHighpassDriven,
                          &StateVariableFilter::processBandpassDriven,
                          &StateVariableFilter::processLowpassDriven24,
                          &StateVariableFilter::processHighpassDriven24,
                          &StateVariableFilter::processBandpassDriven24,
                          &StateVariableFilter::processMorph,
                          &StateVariableFilter::processMorph24};
    for (Form form : forms)
    {
        StateVariableFilter svf;
        // Full resonance leaves q near 0.05, so a tiny nonzero value in the state would ring on
        // and show up; a filter at rest must stay exactly at 0.
        svf.setCutoffResonance(3000.0f, 1.0f, true);
        svf.variant = 0.4f;
        svf.setVariant();
        std::vector<float> x(256, 0.0f);
        (svf.*form)(x.data(), 256);
        for (float v : x)
            ASSERT_EQ(v, 0.0f);
    }
}

namespace
{
/** The linear filter as its definition states it: two passes of the update per sample, in double. */
struct TwoPassReference
{
    double lp = 0.0, bp = 0.0;

    // Order matters: lp moves first with the old bp, hp uses the new lp, and bp takes in the new
    // hp. From rest with x = 1, f = 0.5 and q = 1, the passes give lp 0 then 0.25 and hp 1 then
    // 0.25, so the low output is 0.125 and the high one 0.625.
    double step(double x, double f, double q, bool high)
    {
        double sum = 0.0;
        for (int pass = 0; pass < 2; ++pass)
        {
            lp += f * bp;
            const double hp = x - q * bp - lp;
            bp += f * hp;
            sum += high ? hp : lp;
        }
        return 0.5 * sum;
    }
};
} // namespace

TEST(StateVariableFilter, LinearFormsFollowTheTwoPassDefinition)
{
    // A saw with a little noise, in blocks of changing sizes, with the cutoff moving between blocks
    // as a glide moves it; deep cutoffs and strong resonance are where precision is lost first.
    const struct
    {
        float fs, startHz, endHz, resonance;
    } cases[] = {{48000.0f, 20.0f, 60.0f, 0.0f},      {48000.0f, 800.0f, 300.0f, 0.6f},
                 {48000.0f, 2000.0f, 9000.0f, 0.95f}, {44100.0f, 15000.0f, 22050.0f, 0.3f},
                 {96000.0f, 40.0f, 4000.0f, 1.0f}};
    for (const auto& c : cases)
        for (bool high : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.startHz << " Hz, resonance " << c.resonance << (high ? " high" : " low"));
            StateVariableFilter svf;
            svf.setSampleRate(c.fs);
            TwoPassReference reference;
            uint32_t seed = 1;
            double phase = 0.0, peak = 0.0, worst = 0.0;
            const int sizes[] = {128, 37, 64, 1, 100};
            for (int block = 0; block < 200; ++block)
            {
                const float hz = c.startHz + (c.endHz - c.startHz) * float(block) / 199.0f;
                svf.setCutoffResonance(hz, c.resonance, false);
                const int n = sizes[block % 5];
                std::vector<float> x(static_cast<size_t>(n));
                for (float& v : x)
                {
                    seed = seed * 1664525u + 1013904223u;
                    v = float(2.0 * phase - 1.0 + 0.01 * (double(seed >> 8) / 16777216.0 - 0.5));
                    phase += 110.0 / c.fs;
                    if (phase >= 1.0) phase -= 1.0;
                }
                std::vector<float> y = x;
                if (high)
                    svf.processHighpass(y.data(), n);
                else
                    svf.processLowpass(y.data(), n);
                for (int j = 0; j < n; ++j)
                {
                    const double expected = reference.step(x[size_t(j)], svf.f, svf.q, high);
                    peak = std::max(peak, std::fabs(expected));
                    worst = std::max(worst, std::fabs(double(y[size_t(j)]) - expected));
                }
            }
            // The error bound below scales with the peak, so a near-silent output would make it
            // meaningless.
            ASSERT_GT(peak, 0.1);
            EXPECT_LT(worst, 5.0e-6 * peak); // the two passes in float stay within about 2e-6 too
        }
}

namespace
{
/** The linear filter as one float step per sample, the form it ran in before it took four samples at a time. */
struct SingleStepReference
{
    float lp = 0.0f, bp = 0.0f;
    float c1 = 0, c2 = 0, c3 = 0, e1 = 0, e2 = 0, h1 = 0, h2 = 0;

    // These come from substituting the first pass into the second. With d = x - lp, pass one turns
    // bp into f * d + g * bp, and both passes together add f * f * d + f * (1 + g) * bp to lp,
    // which gives c1 and c2. For f = 0.5 and q = 1: g = 0.25, c1 = 0.25, c2 = 0.625, e1 = 0.125,
    // h1 = 0.625.
    void setCoefficients(float fIn, float qIn)
    {
        const double f = fIn, q = qIn;
        const double g = 1.0 - f * (q + f);
        c1 = float(f * f);
        c2 = float(f * (1.0 + g));
        // c3 is the change in bp, with the 1 for the old value already taken out. At low cutoffs
        // that change is small, and adding it to bp in step loses less than rounding a factor
        // close to 1.
        c3 = float(f * (f * (q + f) * (q + f) - 2.0 * (q + f) - f));
        e1 = float(0.5 * f * f);
        e2 = float(f * (1.0 + 0.5 * g));
        h1 = float(0.5 * (1.0 + g));
        h2 = float(0.5 * (q + 2.0 * f + g * (q + f)));
    }

    // The output and both increments are worked out from the old state before lp and bp change.
    // From rest with x = 1, f = 0.5 and q = 1 give 0.125 low and 0.625 high, the same as two
    // passes.
    float step(float x, bool high)
    {
        const float d = x - lp;
        const float y = high ? h1 * d - h2 * bp : lp + (e1 * d + e2 * bp);
        const float lpStep = c1 * d + c2 * bp;
        const float bpStep = c2 * d + c3 * bp;
        lp += lpStep;
        bp += bpStep;
        return y;
    }
};

/** A full-scale saw at the given pitch with a little noise. */
struct TestSignal
{
    double phase = 0.0, hz, rate;
    uint32_t seed;

    TestSignal(double hzIn, double rateIn, uint32_t seedIn) : hz(hzIn), rate(rateIn), seed(seedIn) {}

    // The wave starts at its lowest point and stays within 0.99 of zero with the noise added. One
    // subtraction is enough to wrap the phase as long as hz is below rate.
    float next()
    {
        seed = seed * 1664525u + 1013904223u;
        const float v = float(0.98 * (2.0 * phase - 1.0) + 0.02 * (double(seed >> 8) / 16777216.0 - 0.5));
        phase += hz / rate;
        if (phase >= 1.0) phase -= 1.0;
        return v;
    }
};
} // namespace

TEST(StateVariableFilter, GroupedLinearFormsMatchTheSingleStep)
{
    // One channel and the side-by-side pair (right at its own cutoff, signal and block split), blocks
    // of odd lengths, cutoff gliding between blocks: every output within 1e-5 of full scale of the
    // single step's, and the state after each block as close.
    const struct
    {
        float fs, startHz, endHz, resonance;
    } cases[] = {{44100.0f, 20.0f, 80.0f, 0.0f},      {48000.0f, 300.0f, 1200.0f, 0.5f},
                 {44100.0f, 5000.0f, 500.0f, 0.9f},   {48000.0f, 2000.0f, 2100.0f, 1.0f},
                 {48000.0f, 12000.0f, 24000.0f, 0.3f}, {44100.0f, 60.0f, 60.0f, 1.0f}};
    const int sizes[] = {1, 31, 33, 127, 128, 8, 4, 7, 9, 64};
    constexpr float kTolerance = 1.0e-5f;
    for (const auto& c : cases)
        for (bool high : {false, true})
        {
            SCOPED_TRACE(testing::Message() << c.fs << " Hz rate, " << c.startHz << " Hz, resonance " << c.resonance
                                            << (high ? " high" : " low"));
            StateVariableFilter mono, left, right;
            for (StateVariableFilter* svf : {&mono, &left, &right})
                svf->setSampleRate(c.fs);
            SingleStepReference monoRef, leftRef, rightRef;
            TestSignal monoIn(110.0, c.fs, 1), leftIn(97.0, c.fs, 2), rightIn(233.0, c.fs, 3);
            float worst = 0.0f;
            for (int block = 0; block < 300; ++block)
            {
                const float hz = c.startHz + (c.endHz - c.startHz) * float(block) / 299.0f;
                mono.setCutoffResonance(hz, c.resonance, false);
                left.setCutoffResonance(hz, c.resonance, false);
                right.setCutoffResonance(0.7f * hz, c.resonance, false);
                monoRef.setCoefficients(mono.f, mono.q);
                leftRef.setCoefficients(left.f, left.q);
                rightRef.setCoefficients(right.f, right.q);
                const int n = sizes[block % 10];
                std::vector<float> m(static_cast<size_t>(n)), l(static_cast<size_t>(n)), r(static_cast<size_t>(n));
                for (int j = 0; j < n; ++j)
                {
                    m[size_t(j)] = monoIn.next();
                    l[size_t(j)] = leftIn.next();
                    r[size_t(j)] = rightIn.next();
                }
                std::vector<float> expectedM(m.size()), expectedL(m.size()), expectedR(m.size());
                // The expected samples must be computed first, because the filters below overwrite
                // m, l and r in place.
                for (int j = 0; j < n; ++j)
                {
                    expectedM[size_t(j)] = monoRef.step(m[size_t(j)], high);
                    expectedL[size_t(j)] = leftRef.step(l[size_t(j)], high);
                    expectedR[size_t(j)] = rightRef.step(r[size_t(j)], high);
                }
                if (high)
                {
                    mono.processHighpass(m.data(), n);
                    left.processHighpassPair(right, l.data(), r.data(), n);
                }
                else
                {
                    mono.processLowpass(m.data(), n);
                    left.processLowpassPair(right, l.data(), r.data(), n);
                }
                for (int j = 0; j < n; ++j)
                {
                    worst = std::max(worst, std::fabs(m[size_t(j)] - expectedM[size_t(j)]));
                    worst = std::max(worst, std::fabs(l[size_t(j)] - expectedL[size_t(j)]));
                    worst = std::max(worst, std::fabs(r[size_t(j)] - expectedR[size_t(j)]));
                }
                for (auto [svf, ref] : {std::pair{&mono, &monoRef}, {&left, &leftRef}, {&right, &rightRef}})
                {
                    // lp1 and bp1 hold the whole state of the linear forms; comparing them after
                    // each block also catches an error that has not yet reached the output.
                    worst = std::max(worst, std::fabs(svf->lp1 - ref->lp));
                    worst = std::max(worst, std::fabs(svf->bp1 - ref->bp));
                }
            }
            EXPECT_LT(worst, kTolerance); // about 3e-6 at the strongest resonance
        }
}

namespace
{
/** The driven, two-stage and morph forms per sample on plain members, as they ran before they kept their
    state in locals. */
struct DrivenReference
{
    float f = 0, q = 0, c = 0, lp1 = 0, bp1 = 0, lp2 = 0, bp2 = 0;
    LinearRamp wl, wh;

    struct Out
    {
        float lp, hp, bp;
    };
    // The caller chooses the stage by passing its lp and bp. The cubic term uses the band state
    // from before the pass and grows fast: with c = 0.027, a state of 1 loses 0.027 and a state of
    // 10 loses 27, more than it holds, so a loud signal can run away.
    Out pass(float x, float& lp, float& bp) const
    {
        const float bpOld = bp;
        lp = lp + f * bp;
        const float hp = x - q * bp - lp;
        bp = bp + f * hp - c * bpOld * bpOld * bpOld;
        return {lp, hp, bp};
    }
    // Both calls advance the same state, so a must be initialised before b; the order within one
    // declaration guarantees it.
    float stage(float x, float& lp, float& bp, int node) const
    {
        const Out a = pass(x, lp, bp), b = pass(x, lp, bp);
        return node == 0 ? (a.lp + b.lp) * 0.5f : (node == 1 ? (a.hp + b.hp) * 0.5f : (a.bp + b.bp) * 0.5f);
    }
    // For x = 3 this is (4 - 2) / 2 = 1, for -5 it is (4 - 6) / 2 = -1, and between -1 and 1 it
    // returns x, apart from rounding.
    static float limit(float x) { return (std::fabs(x + 1.0f) - std::fabs(x - 1.0f)) * 0.5f; }
    /** form: 0 driven low (guarded), 1 driven high, 2 driven band, 3..5 their two-stage forms, 6 morph, 7 morph two-stage. */
    float step(float x, int form)
    {
        if (form == 1 || form == 2) return stage(x, lp1, bp1, form);
        if (form >= 3 && form <= 5)
        {
            if (form == 4) x = limit(x);
            // form - 3 turns 3, 4 and 5 into the node numbers 0, 1 and 2. The second stage filters
            // the averaged output of the first.
            return stage(stage(x, lp1, bp1, form - 3), lp2, bp2, form - 3);
        }
        // Each ramp advances once per sample and only for the morph forms; the driven low-pass
        // uses fixed weights 1 and 0. Advancing once per pass would double the glide speed.
        const float l = form == 0 ? 1.0f : wl.advance(), h = form == 0 ? 0.0f : wh.advance();
        if (form == 7)
        {
            x = limit(x);
            const Out a = pass(x, lp1, bp1), b = pass(x, lp1, bp1);
            const float y = ((a.hp + b.hp) * h + (a.lp + b.lp) * l) * 0.5f;
            const Out d = pass(y, lp2, bp2), e = pass(y, lp2, bp2);
            return ((d.hp + e.hp) * h + (d.lp + e.lp) * l) * 0.5f;
        }
        const Out a = pass(x, lp1, bp1);
        bool replaced = false;
        if (std::fabs(a.bp) > 100.0f) lp1 = bp1 = lp2 = bp2 = 0.0f, replaced = true;
        const Out b = pass(x, lp1, bp1);
        if (std::fabs(b.bp) > 100.0f)
        {
            lp1 = bp1 = lp2 = bp2 = 0.0f;
            return x;
        }
        if (form == 0) return replaced ? (x + b.lp) * 0.5f : (a.lp + b.lp) * 0.5f;
        // After a runaway in the first pass, x stands in for that pass at full weight, not scaled
        // by h or l.
        return replaced ? (x + b.hp * h + b.lp * l) * 0.5f : ((a.hp + b.hp) * h + (a.lp + b.lp) * l) * 0.5f;
    }
};
} // namespace

TEST(StateVariableFilter, DrivenAndMorphFormsMatchThePerSampleUpdate)
{
    // Bit for bit: the same operations in the same order, at two rates, deep and high cutoffs, full
    // resonance (where the runaway guard fires on a loud input), blocks of odd lengths, a moving morph;
    // one unit alone and as the right unit of a pair.
    using Form = void (StateVariableFilter::*)(float*, int);
    // The position in this table is the form number that DrivenReference::step and the cast to
    // StateVariableFilter::Form below rely on, so the order must stay as it is.
    const Form forms[] = {&StateVariableFilter::processLowpassDriven,   &StateVariableFilter::processHighpassDriven,
                          &StateVariableFilter::processBandpassDriven,  &StateVariableFilter::processLowpassDriven24,
                          &StateVariableFilter::processHighpassDriven24, &StateVariableFilter::processBandpassDriven24,
                          &StateVariableFilter::processMorph,           &StateVariableFilter::processMorph24};
    const struct
    {
        float fs, hz, resonance, level;
    } cases[] = {{44100.0f, 40.0f, 0.2f, 1.0f}, {48000.0f, 3000.0f, 1.0f, 1.0f}, {48000.0f, 15000.0f, 0.7f, 4.0f},
                 {44100.0f, 800.0f, 1.0f, 60.0f}};
    const int sizes[] = {1, 31, 33, 127, 128};
    for (int form = 0; form < 8; ++form)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "form " << form << ", " << c.hz << " Hz at " << c.fs);
            StateVariableFilter svf;
            svf.setSampleRate(c.fs);
            svf.setCutoffResonance(c.hz, c.resonance, true);
            svf.variant = 0.2f;
            svf.setVariant();
            DrivenReference ref;
            ref.f = svf.f;
            ref.q = svf.q;
            ref.c = svf.cubic;
            ref.wl = svf.lowpassWeight;
            ref.wh = svf.highpassWeight;
            TestSignal in(150.0, c.fs, 5);
            StateVariableFilter pairUnit = svf;
            for (int block = 0; block < 40; ++block)
            {
                if (block == 20)
                {
                    svf.variant = 0.9f; // the weights glide from here
                    svf.setVariant();
                    pairUnit.variant = 0.9f;
                    pairUnit.setVariant();
                    // The ramps are copied again because setVariant has just given the filter's
                    // ramps new targets; this must happen before the block is processed.
                    ref.wl = svf.lowpassWeight;
                    ref.wh = svf.highpassWeight;
                }
                const int n = sizes[block % 5];
                std::vector<float> x(static_cast<size_t>(n));
                for (float& v : x)
                    v = c.level * in.next();
                std::vector<float> expected(x.size());
                for (size_t j = 0; j < x.size(); ++j)
                    expected[j] = ref.step(x[j], form);
                // The pair: this unit on the right channel beside a twin on the left.
                std::vector<float> left = x, right = x;
                // The twin is copied before svf runs the block, so the left channel starts from
                // the same state. It lasts for one block, while pairUnit carries its own state on
                // to the next.
                StateVariableFilter twin = svf;
                twin.processPair(StateVariableFilter::Form(form), pairUnit, left.data(), right.data(), n);
                (svf.*forms[form])(x.data(), n);
                // Vectors are compared element by element without tolerance. The fatal form ends
                // the test at the first bad block, since the differing state would spoil the
                // following ones.
                ASSERT_EQ(x, expected) << "block " << block;
                ASSERT_EQ(right, expected) << "block " << block;
                ASSERT_EQ(left, expected) << "block " << block;
                ASSERT_EQ(svf.lp1, ref.lp1);
                ASSERT_EQ(svf.bp2, ref.bp2);
                ASSERT_TRUE(pairUnit.sameStateAs(svf));
            }
        }
}
