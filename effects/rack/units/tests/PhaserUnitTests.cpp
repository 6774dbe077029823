// The two phasers against the analytic response of their all-pass chains: with the LFO held
// still, the measured response (an impulse through the unit) equals the chain's transfer
// function in double precision, so the notches sit where the chain and the LFO phase put them.

#include "effects/rack/units/EffPhaser.h"
#include "effects/rack/units/VOdizOvuvor.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <string>

namespace
{
using Complex = std::complex<double>;
constexpr double kPhaserRate = 48000.0;

/** The response of a recorded impulse response at f Hz (a direct DFT in double precision). */
Complex responseAt(const std::vector<float>& ir, double f)
{
    Complex sum = 0.0;
    const double w = 2.0 * std::numbers::pi * f / kPhaserRate;
    for (size_t n = 0; n < ir.size(); ++n)
        sum += double(ir[n]) * std::polar(1.0, -w * double(n));
    return sum;
}

/** Runs warm-up frames of silence, then an impulse of the given size and frames - 1 of silence. */
StereoSignal impulseThrough(EffModule& unit, size_t warmUp, size_t frames, float size = 1.0f)
{
    StereoSignal quiet(warmUp);
    runUnit(unit, quiet);
    StereoSignal signal(frames);
    signal.left[0] = signal.right[0] = size;
    runUnit(unit, signal);
    return signal;
}

/** Frequencies of a log-spaced grid between lo and hi. */
std::vector<double> grid(double lo, double hi, int count)
{
    std::vector<double> f;
    for (int i = 0; i < count; ++i)
        f.push_back(lo * std::pow(hi / lo, double(i) / double(count - 1)));
    return f;
}

/** The frequency of the smallest |H| around f0: a coarse search over +-20 %, then a fine one around the best. */
template <class Response>
double notchNear(double f0, Response&& h)
{
    double best = f0;
    for (double span : {0.2, 0.004})
    {
        const double centre = best;
        double smallest = 1e30;
        for (int i = -200; i <= 200; ++i)
        {
            const double f = centre * (1.0 + span * double(i) / 200.0);
            const double m = std::abs(h(f));
            if (m < smallest)
            {
                smallest = m;
                best = f;
            }
        }
    }
    return best;
}

/** The EZ-Phaser's stage (-a + z^-1) / (1 - a z^-1) at corner position m = tan(w0 / 2). */
Complex ezStage(double m, double f)
{
    const double a = (1.0 - m) / (1.0 + m);
    const Complex z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / kPhaserRate);
    return (-a + z1) / (1.0 - a * z1);
}

struct EzCase
{
    const char* name;
    float poles;
    float feedback;
    float depth;
    int lfoFrames; // frames run at 3 Hz before the LFO is stopped
};
} // namespace

TEST(EzPhaser, ResponseIsTheFeedbackAllPassChainAtTheLfoPosition)
{
    const EzCase cases[] = {
        {"four stages, no feedback", 0.0f, 0.0f, 0.0f, 0},
        {"eight stages, feedback 0.5", intToParam(1), 0.5f, 0.0f, 0},
        {"four stages, feedback above the limit", 0.0f, 1.0f, 0.0f, 0},
        {"eight stages, LFO an eighth of a cycle on", intToParam(1), 0.3f, 0.8f, 2000},
    };
    for (const EzCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        EffPhaser unit;
        unit.setSampleRate(float(kPhaserRate));
        unit.setParameter(3, 0.0f); // free-running
        unit.setParameter(1, c.lfoFrames > 0 ? 0.2f : 0.0f); // 3 Hz, or standing still
        unit.setParameter(0, 0.5f);
        unit.setParameter(2, c.depth);
        unit.setParameter(4, c.poles);
        unit.setParameter(5, 0.5f); // centre 1100 Hz
        unit.setParameter(6, c.feedback);
        unit.setParameter(7, 0.8f);
        StereoSignal moving(size_t(c.lfoFrames));
        runUnit(unit, moving);
        unit.setParameter(1, 0.0f);
        const std::vector<float> ir = impulseThrough(unit, 1024, 32768).left;

        const int stages = c.poles > 0.0f ? 8 : 4;
        ASSERT_EQ(unit.getStageCount(), stages);
        const double feedback = std::min(c.feedback, 0.95f);
        const double nyquist = kPhaserRate / 2.0;
        const double lower = 1100.0 * (1.0 - c.depth) / nyquist, upper = 1100.0 * (1.0 + c.depth) / nyquist;
        const double v = std::cos(2.0 * std::numbers::pi * 3.0 * c.lfoFrames / kPhaserRate);
        const double m = (v + 1.0) * 0.5 * (upper - lower) + lower;
        // The chain's output of 44.1 kHz's one sample before (read by linear interpolation between the
        // samples around it) feeds back into its input.
        auto expected = [&](double f) {
            const Complex chain = std::pow(ezStage(m, f), stages);
            const double w = 2.0 * std::numbers::pi * f / kPhaserRate, between = kPhaserRate / 44100.0 - 1.0;
            const Complex z1 = (1.0 - between) * std::polar(1.0, -w) + between * std::polar(1.0, -2.0 * w);
            return 0.8 * (0.5 + 0.5 * chain / (1.0 - feedback * z1 * chain));
        };
        for (double f : grid(40.0, 20000.0, 120))
            EXPECT_NEAR(std::abs(responseAt(ir, f)), std::abs(expected(f)), 2e-3 * (1.0 + std::abs(expected(f))))
                << f << " Hz";

        // The first notch lies near where every stage turns the phase by pi / stages.
        const double nearNotch = kPhaserRate / std::numbers::pi * std::atan(m * std::tan(std::numbers::pi / (2.0 * stages)));
        const double firstNotch = notchNear(nearNotch, expected);
        const double measured = notchNear(nearNotch, [&](double f) { return responseAt(ir, f); });
        EXPECT_NEAR(measured, firstNotch, firstNotch * 0.003);
    }
}

TEST(EzPhaser, MixGlidesOver128SamplesOnBothChannels)
{
    EffPhaser unit;
    unit.setSampleRate(float(kPhaserRate));
    StereoSignal settle(512);
    runUnit(unit, settle);
    unit.setParameter(7, 1.0f);
    unit.setParameter(0, 0.0f); // dry only, reached in 128 samples
    StereoSignal dc(256);
    std::fill(dc.left.begin(), dc.left.end(), 1.0f);
    std::fill(dc.right.begin(), dc.right.end(), 1.0f);
    StereoSignal original = dc;
    runUnit(unit, dc, 1);
    for (size_t i = 130; i < dc.size(); ++i)
    {
        EXPECT_FLOAT_EQ(dc.left[i], original.left[i]);
        EXPECT_FLOAT_EQ(dc.right[i], dc.left[i]);
    }
    EXPECT_NE(dc.left[60], original.left[60]); // still gliding halfway
}

namespace
{
struct ZavLfoCase
{
    const char* name;
    float sweep;
    float freqRange;
    float stereo;
    int lfoFrames; // frames run at the sweep rate before the LFO is stopped
};

/** The phase (of 2^24 units a cycle) the fixed-point LFO reaches after frames at the case's rate. */
uint32_t lfoPhaseAfter(const ZavLfoCase& c)
{
    const double hz = (std::exp(4.0 * c.sweep) - 1.0) * 0.0373147207275481 * (c.freqRange > 0.5f ? 5.0 : 1.0);
    const uint64_t increment = uint64_t(hz * 16777216.0 / kPhaserRate);
    return uint32_t((increment * uint64_t(c.lfoFrames)) % 16777216u);
}
} // namespace

TEST(ZavAredev, ChannelsRespondAsTheirChainsAtTheirLfoPhases)
{
    const ZavLfoCase cases[] = {
        {"still: left at phase 0, right a quarter cycle on", 0.0f, 0.0f, 0.5f, 0},
        {"free 0.58 Hz, right an eighth on", 0.7f, 0.0f, 0.25f, 12000},
        {"freq. range five times faster, right in antiphase", 0.7f, 1.0f, 1.0f, 12000},
        {"freq. range at 0.5 keeps the free rate", 0.7f, 0.5f, 0.75f, 20000},
    };
    for (const ZavLfoCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two units fed alike but for the impulse: their difference is the response, free of the input noise.
        auto setUp = [&](VOdizOvuvor& unit) {
            unit.setSampleRate(float(kPhaserRate));
            const std::pair<int, float> settings[] = {
                {5, 0.0f}, {1, c.sweep}, {15, c.freqRange}, {0, 0.5f},  {2, 0.2f}, {3, 0.6f}, {4, intToParam(6)},
                {6, c.stereo}, {7, 0.3f}, {8, 0.0f}, {13, 0.0f}, {14, 0.52f}};
            for (auto [index, value] : settings)
                unit.setParameter(index, value);
            StereoSignal moving(size_t(c.lfoFrames));
            runUnit(unit, moving);
            unit.setParameter(1, 0.0f); // the LFO stands still from the next block on
        };
        VOdizOvuvor withImpulse, without;
        setUp(withImpulse);
        setUp(without);
        const StereoSignal a = impulseThrough(withImpulse, 1024, 16384, 0.25f);
        const StereoSignal b = impulseThrough(without, 1024, 16384, 0.0f);

        const int stages = std::clamp(int(std::floor(0.05 * 6 * 23 + 0.5)), 3, 23);
        ASSERT_EQ(withImpulse.getStageCount(), stages);
        const double fb = 0.99 * 0.3;
        const double gain = std::pow(10.0, -0.5) * std::sqrt(1.0 - 0.9801 * 0.09);
        // The right LFO runs stereo x half a cycle ahead; each reads the raised sine at its phase, and
        // the coefficient is -l - v h.
        const uint32_t left = lfoPhaseAfter(c);
        const uint32_t phases[2] = {left, left + uint32_t(double(c.stereo) * 8388608.0)};
        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE(ch == 0 ? "left" : "right");
            std::vector<float> ir(a.size());
            for (size_t i = 0; i < ir.size(); ++i)
                ir[i] = ((ch == 0 ? a.left[i] - b.left[i] : a.right[i] - b.right[i])) * 4.0f;
            const double v = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * double(phases[ch] % 16777216u) / 16777216.0);
            // The knobs make the coefficient for 44.1 kHz; at this rate the stages take the one that turns
            // them by a quarter at the same frequency in Hz. The loop closes over 44.1 kHz's one sample,
            // read by linear interpolation between the samples around it.
            const double k44 = -0.4 - v * 0.2;
            const double t = std::tan(std::atan((1.0 + k44) / (1.0 - k44)) * 44100.0 / kPhaserRate);
            const double k = (t - 1.0) / (t + 1.0);
            auto expected = [&](double f) {
                const double w = 2.0 * std::numbers::pi * f / kPhaserRate, between = kPhaserRate / 44100.0 - 1.0;
                const Complex z1 = std::polar(1.0, -w);
                const Complex loop = (1.0 - between) * z1 + between * std::polar(1.0, -2.0 * w);
                const Complex chain = std::pow((k + z1) / (1.0 + k * z1), stages);
                return gain * (0.5 + 0.5 * chain / (1.0 - fb * loop * chain));
            };
            for (double f : grid(40.0, 20000.0, 100))
                EXPECT_NEAR(std::abs(responseAt(ir, f)), std::abs(expected(f)), 2e-3) << f << " Hz";

            // Each stage turns by pi / stages near the notch; the fed-back delay moves it a little.
            const double w = 2.0 * std::atan(std::tan(std::numbers::pi / (2.0 * stages)) * (1.0 + k) / (1.0 - k));
            const double approx = w / (2.0 * std::numbers::pi) * kPhaserRate;
            const double analytic = notchNear(approx, expected);
            EXPECT_NEAR(notchNear(approx, [&](double f) { return responseAt(ir, f); }), analytic, analytic * 0.003);
        }
    }
}

TEST(ZavAredev, SelectingAProgramSetsEveryValueOfIt)
{
    struct ProgramCase
    {
        int program;
        float values[17]; // as the factory table lists them, "sync" (5) off
    };
    const ProgramCase cases[] = {
        {1, {0.98f, 0.9f, 0.32f, 0.87f, 0.27f, 0.0f, 0.97f, 0.84f, 0.695f, 0.46f, 0.97f, 0.19f, 0.01f, 0.4f, 0.585859f,
             0.77f, 0.0f}},
        {19, {0.5f, 1.0f, 0.29f, 0.275f, 0.975f, 0.0f, 1.0f, 0.995f, 0.765f, 0.12f, 0.1f, 1.0f, 1.0f, 0.225f, 0.606061f,
              1.0f, 0.0f}},
        {23, {0.717172f, 0.173333f, 0.306667f, 1.0f, 1.0f, 0.0f, 0.0f, 0.866667f, 0.405f, 0.0f, 0.226667f, 0.57f,
              0.316667f, 0.365f, 0.490272f, 0.0f, 0.0f}},
        {47, {0.658284f, 0.641743f, 0.793094f, 0.878964f, 0.227063f, 0.0f, 0.491695f, 0.749372f, 0.26133f, 0.433912f,
              0.269723f, 0.368017f, 0.439982f, 0.964415f, 0.723045f, 1.0f, 0.0f}},
        {63, {0.5f, 0.5f, 0.1f, 0.8f, 0.347826f, 0.0f, 0.5f, 0.4f, 0.0f, 0.0f, 0.2f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}},
    };
    VOdizOvuvor unit;
    unit.setParameter(5, 1.0f); // sync on: selecting a program turns it off again
    for (const ProgramCase& c : cases)
    {
        SCOPED_TRACE("program " + std::to_string(c.program));
        unit.setProgram(c.program);
        ASSERT_EQ(unit.getProgram(), c.program);
        for (int i = 0; i < 17; ++i)
        {
            if (i == 4) continue;
            EXPECT_EQ(unit.getParameter(i), c.values[i]) << "parameter " << i;
        }
        // "nr. stages" goes through the menu like a value the rack sets.
        const int choice = paramToInt(c.values[4]);
        EXPECT_EQ(unit.getParameter(4), intToParam(choice));
        EXPECT_EQ(unit.getStageCount(), std::clamp(int(std::floor(0.05 * choice * 23 + 0.5)), 3, 23));
        // A "freq. range" above 0.5 runs the free LFO five times faster.
        const double free = (std::exp(4.0 * c.values[1]) - 1.0) * 0.0373147207275481;
        EXPECT_NEAR(unit.lfoRateHz(), free * (c.values[15] > 0.5f ? 5.0 : 1.0), 1e-5 * free);
    }
    EXPECT_STREQ(unit.getProgramName(63), "init");
    EXPECT_STRNE(unit.getProgramName(0), "");

    // The programs hold the live values: a change stays with its program, and a bad index selects nothing.
    unit.setProgram(2);
    unit.setParameter(7, 0.125f);
    unit.setProgram(3);
    EXPECT_EQ(unit.getParameter(7), 0.64f);
    unit.setProgram(64);
    unit.setProgram(-1);
    EXPECT_EQ(unit.getProgram(), 3);
    unit.setProgram(2);
    EXPECT_EQ(unit.getParameter(7), 0.125f);
    EXPECT_EQ(unit.getParameter(0), 0.69f);
}

TEST(ZavAredev, StageMenuAndOutputGainFollowTheirTables)
{
    VOdizOvuvor unit;
    const std::pair<int, int> stages[] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 5}, {10, 12}, {20, 23}, {40, 23}};
    for (auto [choice, count] : stages)
    {
        unit.setParameter(4, intToParam(choice));
        EXPECT_EQ(unit.getStageCount(), count) << "choice " << choice;
        EXPECT_EQ(unit.getParameter(4), intToParam(choice));
    }
    const std::pair<float, double> gains[] = {{1.0f, 10.0}, {0.52f, -10.0}, {0.16f, -40.0}, {0.04f, -60.0}, {0.0f, -200.0}};
    for (auto [x, dB] : gains)
        EXPECT_NEAR(20.0 * std::log10(VOdizOvuvor::outGain(x)), dB, 1e-3) << x;

    // Values outside 0..1 are ignored.
    unit.setParameter(7, 0.25f);
    unit.setParameter(7, 1.5f);
    unit.setParameter(7, std::nanf(""));
    EXPECT_EQ(unit.getParameter(7), 0.25f);
}

TEST(ZavAredev, InvertedEnvelopeRangeStaysStableOnLoudInput)
{
    // "max env" below "min env" turns the envelope's sweep downward; a loud input must not drive the
    // all-pass coefficients past unity.
    VOdizOvuvor unit;
    unit.setSampleRate(float(kPhaserRate));
    const std::pair<int, float> settings[] = {{11, 1.0f}, {12, 0.0f}, {8, 1.0f}, {9, 0.0f}, {10, 0.0f}};
    for (auto [index, value] : settings)
        unit.setParameter(index, value);
    StereoSignal s(12800);
    for (size_t i = 0; i < s.size(); ++i)
        s.left[i] = s.right[i] = 2.0f * std::sin(0.05f * float(i));
    runUnit(unit, s);
    EXPECT_TRUE(allFinite(s));
    EXPECT_LT(peakBetween(s, 0, s.size()), 20.0f);
}
