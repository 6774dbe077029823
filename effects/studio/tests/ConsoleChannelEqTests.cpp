// The console channel strip against its networks: every band's digital response follows the
// analog transfer function of its components, evaluated here in double precision; the gain
// law, the cue, the glides and the oversampling latency.

#include "effects/studio/Neve1084.h"
#include "effects/studio/tests/StudioTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using ChannelEqParam = Neve1084::Param;
using Poly = std::vector<double>;

// The bands reaching into the treble are compared at a high rate, where the corrected bilinear
// transform keeps close to the analog curve; the low shelf and the high-pass at a plain rate,
// where single-precision poles near DC are still well resolved.
constexpr double kChannelEqRate = 192000.0;
constexpr double kLowRate = 48000.0;
const std::vector<double> kGrid {20, 50, 100, 200, 400, 700, 1000, 2000, 3500, 5000, 7000, 10000};
// The grid stops at 3.5 kHz because the bands checked on it run at kLowRate, where the frequency
// warping of the bilinear transform grows towards the 24 kHz limit.
const std::vector<double> kLowGrid {20, 50, 100, 200, 400, 700, 1000, 2000, 3500};

// Coefficients stand in ascending powers of s, the constant first. So num[0] / den[0] is the gain
// at DC, and for equal lengths the ratio of the last entries is the gain far above the band.
struct Analog
{
    Poly num, den;
};

// Numerator and denominator share their first two coefficients, so the shelf has unity gain at DC
// and the gain knob acts only through the s squared term. Gain 1 gives a = 1000 and ra = 9000,
// which raises the far treble by about 18.1 dB; gain 0 swaps the two values and gives the same
// amount of cut.
Analog highBand (double freq, double gain, bool cued)
{
    const double a = cued ? 2060.0002 : 1000.0 + 8000.0 * (1.0 - gain);
    const double C = 1e-8 + 2.2e-8 * (1.0 - freq);
    const double ra = 10000.0 - a;
    const Poly den {1.488e8 * C + 1.116, 1.116 * C * a + 7.44e11 * C * C + 75729.9 * C + 1.116 * C * ra,
                    75729.9 * C * C * a + 1.116 * C * C * a * ra};
    // The s squared term is what remains of the uncued numerator after subtracting the
    // denominator. The zero constant removes DC, while the top of the spectrum still passes. Here
    // a is fixed, so the gain argument has no effect.
    if (cued) return {{0.0, 1.116 * C * ra, 75729.9 * C * C * (10000.0 - 2.0 * a)}, den};
    return {{den[0], den[1], (75729.9 * C * C + 1.116 * C * C * a) * ra}, den};
}

// A bell whose numerator and denominator differ only in the s term: X3 * ra above, X3 * a below.
// DC and the far treble therefore stay at unity, and at gain 0.5, where a and ra are both 5000,
// the whole curve is flat.
Analog midBand (double freq, double gain, double q, bool cued)
{
    static const double rows[7][3] = {{8.16e-6, 0.189312, 2000},   {1.6456e-5, 0.3817792, 2000},
                                      {3.196e-5, 0.74147195, 2000}, {8.296e-5, 1.9246719, 2000},
                                      {1.496e-4, 3.47072, 4500},    {3.196e-4, 7.41472, 11000},
                                      {6.8e-4, 15.776, 20000}};
    const double a = cued ? 2060.0002 : 100.0 + 9800.0 * (1.0 - gain);
    // A smaller rq shrinks the shared part of the s term, so raising q narrows the bell and also
    // makes its peak or dip larger at the same gain.
    const double rq = 6800.0 - 3233.0 * q;
    // The frequency knob runs backwards through the table: freq 1 gives p = 1 and freq 0 gives p =
    // 6. Freq 0.5 gives p = 3.5, halfway between rows 3 and 4, so the third column becomes (2000 +
    // 4500) / 2 = 3250.
    const double p = 1.0 + 5.0 * (1.0 - freq);
    const int k = int (p);
    const double f = p - k;
    double X[3];
    // At freq 0 the index reaches the last row, so that row is taken as it is; interpolating there
    // would read a row past the end of the table.
    for (int j = 0; j < 3; ++j)
        X[j] = k >= 6 ? rows[6][j] : rows[k][j] + (rows[k + 1][j] - rows[k][j]) * f;
    // The table columns are stored in the order X1, X3, X2, so the last two indices are crossed on
    // purpose when they are named.
    const double X1 = X[0], X3 = X[1], X2 = X[2], ra = 10000.0 - a;
    // Swapping a and ra leaves this sum unchanged. That is why it can serve both polynomials, and
    // why gain settings mirrored around 0.5 give reciprocal curves.
    const double shared = X1 * ra * rq + X1 * a * ra + X1 * a * rq;
    const Poly den {6.8e7, X3 * a + shared, X1 * X2};
    // Numerator minus denominator of the uncued bell: the constant and s squared terms cancel and
    // only the s term is left, so the response falls to zero on both sides of the band.
    if (cued) return {{0.0, X3 * (10000.0 - 2.0 * a), 0.0}, den};
    return {{6.8e7, X3 * ra + shared, X1 * X2}, den};
}

// Third order, so the model needs two sections to match it. The two highest coefficients are
// shared, which leaves the treble at unity; the shelf's gain is set by the constant terms, about
// +18.4 dB at gain 1 and -17.7 dB at gain 0.
Analog lowBand (double freq, double gain, bool cued)
{
    const double p = 3.0 - 2.88 * freq;
    const int k = int (p);
    const double f = p - k;
    // Piecewise linear in p, with segments that meet at 4.7e-8, 1e-7 and 2e-7. Freq 0.5 gives p =
    // 1.56, so C = 4.7e-8 + 5.3e-8 * 0.56 = 7.668e-8. Freq 0 gives p = 3 and takes the constant
    // last branch.
    const double C = k == 0 ? 1.5e-8 + 3.2e-8 * f : k == 1 ? 4.7e-8 + 5.3e-8 * f : k == 2 ? 1e-7 * (1 + f) : 2e-7;
    // The travel is not quite symmetrical: gain 0.5 gives a = 24750 and b = 25250, which leaves
    // about 0.14 dB of boost at DC rather than an exactly flat band.
    const double a = cued ? 10300.001 : 49000.0 - 48500.0 * gain;
    const double b = 50000.0 - a;
    const double n2 = (8.36256e11 * C + 55051.273) * C * a * b + 2.6354608e8 * C * 50000.0;
    const double n3 = 2.6354608e8 * C * C * a * b;
    const double common = 2.6354608e8 + 4.18128e16 * C + 1.3488e8 * a * b * C;
    Poly num {1.3488e8 * b + 8.36256e11, (2.0232 * a + 30368.232) * b + 24683.04 * a + common, n2, n3};
    const Poly den {1.3488e8 * a + 8.36256e11, (2.0232 * a + 24683.04) * b + 30368.232 * a + common, n2, n3};
    // The subtraction cancels the shared n2 and n3 terms and leaves only a constant and an s term
    // over a third-order denominator. The cued band thus dies away towards the treble but still
    // passes at DC.
    if (cued)
        for (size_t i = 0; i < 4; ++i)
            num[i] -= den[i];
    return {num, den};
}

// Only the s cubed term is present above, and it equals the highest term below: unity gain far
// above the corner and a third-order fall beneath it.
Analog highPassFilter (double h)
{
    const double q = 3.0 - 2.997 * h;
    const int k = int (q);
    const double f = q - k;
    // These starting values are the end point h = 0, where q is exactly 3 and none of the branches
    // below applies. They also equal the end of the last segment, so the curve has no jump there.
    // For h = 0.4, q is 1.8012 and the middle branch gives e of about 6.2.
    double e = 10, d = 1e-6;
    if (k == 0) e = 1.3 + 1.7 * f, d = 1e-7 + 1.2e-7 * f;
    if (k == 1) e = 3 + 4 * f, d = 2.2e-7 + 2.5e-7 * f;
    if (k == 2) e = 7 + 3 * f, d = 4.7e-7 + 5.3e-7 * f;
    return {{0, 0, 0, 6900 * d * d * e}, {1, 6900 * d, 2 * d * e + 9.18e6 * d * d, 6900 * d * d * e}};
}

// Equal constant terms give unity gain at DC, and the s cubed term below gives a third-order fall
// above the corner.
Analog lowPassFilter (double v)
{
    const double q = 4.0 * (1.0 - v);
    const int k = int (q);
    const double f = q - k;
    // The values for v = 0, where q is 4 and no branch matches; they continue the k = 3 segment
    // without a jump. For v = 0.6, q is 1.6, so d = 0.08 + 0.02 * 0.6 = 0.092 and c = 4.62e-9.
    double d = 0.2, c = 6.8e-9;
    if (k == 0) d = 0.05 + 0.03 * f, c = 3.3e-9;
    if (k == 1) d = 0.08 + 0.02 * f, c = 3.3e-9 + 2.2e-9 * f;
    if (k == 2) d = 0.1 + 0.06 * f, c = 5.5e-9 - 8e-10 * f;
    if (k == 3) d = 0.16 + 0.04 * f, c = 4.7e-9 + 2.1e-9 * f;
    return {{6900}, {6900, 1.836e7 * c + d, 6900 * c * d, 9.18e6 * c * c * d}};
}

// Builds a model whose sections can be read straight away, without running audio. Parameters that
// are not listed keep the model's own values, which the flatness test below depends on. The reset
// has to come after the last setting, or a gliding band would still show its old coefficients.
std::unique_ptr<Neve1084> strip (std::initializer_list<std::pair<int, float>> settings, double rate = kChannelEqRate)
{
    auto m = std::make_unique<Neve1084>();
    m->setSampleRate (float (rate), 2, 2);
    for (auto [index, value] : settings)
        m->setNativeParameter (index, value, 0);
    m->reset(); // lands the glides
    return m;
}

// Takes the digital response as a callable from Hz to dB, so a band made of two cascaded sections
// can be passed as the product of their magnitudes. A miss does not stop the sweep, so a failing
// band reports each frequency where it strays.
template <typename Digital>
void expectFollows (const Analog& analog, Digital digitalDb, const char* what, double tolerance = 0.25,
                    const std::vector<double>& grid = kGrid)
{
    for (double f : grid)
        EXPECT_NEAR (digitalDb (f), analogDb (analog.num, analog.den, f), tolerance) << what << " at " << f << " Hz";
}
} // namespace

TEST (ConsoleChannelEq, BandsFollowTheirNetworks)
{
    struct TwoKnobs
    {
        float freq, gain;
    };
    for (const TwoKnobs k : {TwoKnobs {0, 0}, TwoKnobs {0, 1}, TwoKnobs {1, 1}, TwoKnobs {0.5f, 0.2f}})
    {
        auto m = strip ({{ChannelEqParam::kHighFreq, k.freq}, {ChannelEqParam::kHighGain, k.gain}});
        expectFollows (highBand (k.freq, k.gain, false),
                       [&] (double f) { return toDb (m->highSection().magnitudeAt (float (f))); }, "high");
    }
    for (const TwoKnobs k : {TwoKnobs {0, 1}, TwoKnobs {1, 0}, TwoKnobs {0.5f, 0.9f}, TwoKnobs {0.2f, 0.0f}})
    {
        auto m = strip ({{ChannelEqParam::kLowFreq, k.freq}, {ChannelEqParam::kLowGain, k.gain}}, kLowRate);
        // Sections in series multiply, so the product of both magnitudes is compared with the
        // single third-order network. The two filters below are handled the same way.
        expectFollows (lowBand (k.freq, k.gain, false), [&] (double f) {
            return toDb (m->lowSection().magnitudeAt (float (f)) * m->lowFirstSection().magnitudeAt (float (f)));
        }, "low", 0.25, kLowGrid);
    }
    struct MidKnobs
    {
        float freq, gain, q;
    };
    for (const MidKnobs k : {MidKnobs {0, 1, 0}, MidKnobs {1, 0, 1}, MidKnobs {0.3f, 0.8f, 1}, MidKnobs {0.7f, 0.1f, 0}})
    {
        // Both mid bands get identical settings because they are checked against one and the same
        // analog curve.
        auto m = strip ({{ChannelEqParam::kMid1Freq, k.freq}, {ChannelEqParam::kMid1Gain, k.gain}, {ChannelEqParam::kMid1Q, k.q}, {ChannelEqParam::kMid2Freq, k.freq},
                         {ChannelEqParam::kMid2Gain, k.gain}, {ChannelEqParam::kMid2Q, k.q}});
        const Analog a = midBand (k.freq, k.gain, k.q, false);
        expectFollows (a, [&] (double f) { return toDb (m->mid1Section().magnitudeAt (float (f))); }, "mid1");
        expectFollows (a, [&] (double f) { return toDb (m->mid2Section().magnitudeAt (float (f))); }, "mid2");
    }
    for (float h : {0.0f, 0.4f, 1.0f})
    {
        auto m = strip ({{ChannelEqParam::kHpfFreq, h}}, kLowRate);
        expectFollows (highPassFilter (h), [&] (double f) {
            return toDb (m->highPassSection().magnitudeAt (float (f))
                         * m->highPassFirstSection().magnitudeAt (float (f)));
        }, "high-pass", 0.25, kLowGrid);
    }
    for (float v : {0.0f, 0.6f, 1.0f})
    {
        auto m = strip ({{ChannelEqParam::kLpfFreq, v}});
        expectFollows (lowPassFilter (v), [&] (double f) {
            return toDb (m->lowPassSection().magnitudeAt (float (f))
                         * m->lowPassFirstSection().magnitudeAt (float (f)));
        }, "low-pass");
    }
}

TEST (ConsoleChannelEq, CuedBandsAreBandPassesOfTheirNetworks)
{
    auto m = strip ({{ChannelEqParam::kCue, float (Neve1084::kCueMid2)}, {ChannelEqParam::kMid2Freq, 0.4f}, {ChannelEqParam::kMid2Q, 1.0f}});
    // The cued numerator has no constant term, so the response must vanish at 0 Hz; the grid
    // comparison starts at 20 Hz and would not show this.
    EXPECT_LT (m->mid2Section().magnitudeAt (0.0f), 1e-4f) << "a zero at DC";
    expectFollows (midBand (0.4, 0.0, 1.0, true), [&] (double f) { return toDb (m->mid2Section().magnitudeAt (float (f))); },
                   "cued mid2");
    auto h = strip ({{ChannelEqParam::kCue, float (Neve1084::kCueHigh)}, {ChannelEqParam::kHighFreq, 0.3f}});
    expectFollows (highBand (0.3, 0.0, true), [&] (double f) { return toDb (h->highSection().magnitudeAt (float (f))); },
                   "cued high");
    auto l = strip ({{ChannelEqParam::kCue, float (Neve1084::kCueLow)}, {ChannelEqParam::kLowFreq, 0.6f}}, kLowRate);
    expectFollows (lowBand (0.6, 0.0, true), [&] (double f) {
        return toDb (l->lowSection().magnitudeAt (float (f)) * l->lowFirstSection().magnitudeAt (float (f)));
    }, "cued low", 0.5, kLowGrid);

    // Through the process: only mid2 runs, so a tone far below the band is strongly cut while
    // one at the band passes at the band's own gain.
    const double centre = 1500.0;
    auto solo = strip ({{ChannelEqParam::kCue, float (Neve1084::kCueMid2)}, {ChannelEqParam::kMid2Freq, 0.6f}});
    const double lowTone = toneAmplitude (runModel (*solo, sine (kChannelEqRate, 40.0, 0.1, 96000)), kChannelEqRate, 40.0, 48000);
    const double inBand = toneAmplitude (runModel (*solo, sine (kChannelEqRate, centre, 0.1, 96000)), kChannelEqRate, centre, 48000);
    // The expected level is read from the section at the same 1500 Hz, so the tone does not have
    // to sit on the band's peak, which lies near 3.2 kHz at this setting.
    EXPECT_NEAR (toDb (inBand / 0.1), toDb (solo->mid2Section().magnitudeAt (float (centre))), 0.05);
    EXPECT_LT (toDb (lowTone / 0.1), toDb (inBand / 0.1) - 20.0);
}

TEST (ConsoleChannelEq, KnobsAtTheMiddleAreFlatAndMidBandsSitAtTheirLabels)
{
    // No settings are given, so this also checks that the model starts with these gains at the
    // middle, where a equals ra and both polynomials are identical.
    auto flat = strip ({});
    for (double f : kGrid)
    {
        EXPECT_NEAR (toDb (flat->mid1Section().magnitudeAt (float (f))), 0.0, 0.01) << f;
        EXPECT_NEAR (toDb (flat->highSection().magnitudeAt (float (f))), 0.0, 0.01) << f;
    }
    // Freq 1 puts the bell near 7.2 kHz, Freq 0 near 360 Hz; a boost peaks there and a cut dips there.
    struct Label
    {
        float freq;
        double hz;
    };
    // The centre lies where the constant and s squared terms cancel, at sqrt (6.8e7 / (X1 * X2)) /
    // (2 pi). Freq 1 uses table row 1 and gives about 7234 Hz; freq 0 uses row 6 and gives about
    // 356 Hz.
    for (const Label l : {Label {1.0f, 7200.0}, Label {0.0f, 360.0}})
        for (float gain : {1.0f, 0.0f})
        {
            const Analog a = midBand (l.freq, gain, 0.0, false);
            double best = 0.0, extreme = 0.0;
            for (double f = 100.0; f < 20000.0; f *= 1.005)
            {
                const double dB = analogDb (a.num, a.den, f);
                // Magnitudes are compared but the signed value is kept, so one loop finds both the
                // peak of a boost and the dip of a cut. The 0.5 % steps limit how exactly the
                // frequency is found.
                if (std::fabs (dB) > std::fabs (extreme)) extreme = dB, best = f;
            }
            EXPECT_NEAR (best / l.hz, 1.0, 0.12) << "freq " << l.freq << " gain " << gain;
            EXPECT_GT (gain > 0.5f ? extreme : -extreme, 10.0);
            auto m = strip ({{ChannelEqParam::kMid1Freq, l.freq}, {ChannelEqParam::kMid1Gain, gain}, {ChannelEqParam::kMid1Q, 0.0f}});
            EXPECT_NEAR (toDb (m->mid1Section().magnitudeAt (float (best))), extreme, 0.3);
        }
}

TEST (ConsoleChannelEq, GainKnobMutesAtTheCentreAndColoursOnlyInItsUpperRange)
{
    struct Case
    {
        float knob;
        float gain;
        bool colour;
    };
    // The gains are -12, 0 and +12 dB at knob 0, 0.2 and 0.4. From 0.6 to 1.0 the same range is
    // covered again with colouration on, and the centre between the two ranges is a true zero.
    for (const Case c : {Case {0.0f, 0.2511886f, false}, Case {0.2f, 1.0f, false}, Case {0.4f, 3.981072f, false},
                         Case {0.5f, 0.0f, false}, Case {0.6f, 0.2511886f, true}, Case {1.0f, 3.981072f, true}})
    {
        Neve1084 m;
        m.setNativeParameter (ChannelEqParam::kGain, c.knob, 0);
        // The target is read rather than the gain in use, so the law can be checked without
        // processing blocks until the gain settles.
        EXPECT_NEAR (m.inputGainTargetValue(), c.gain, 1e-5f) << c.knob;
        EXPECT_EQ (m.colourationOn(), c.colour) << c.knob;
        m.setNativeParameter (ChannelEqParam::kPhase, 1.0f, 0);
        EXPECT_NEAR (m.inputGainTargetValue(), -c.gain, 1e-5f) << "phase flips the sign";
    }
    // Muted input: after the gain has settled, the output is silent.
    Neve1084 muted;
    muted.setNativeParameter (ChannelEqParam::kGain, 0.5f, 0);
    runSilence (muted, 300);
    const std::vector<float> out = runModel (muted, sine (44100.0, 1000.0, 0.5, 3200));
    EXPECT_LT (*std::max_element (out.begin(), out.end()), 1e-6f);
}

TEST (ConsoleChannelEq, LowBandGlidesOneThousandBlocksAndResetLandsIt)
{
    auto m = strip ({{ChannelEqParam::kLowGain, 0.0f}});
    m->setNativeParameter (ChannelEqParam::kLowGain, 1.0f, 0);
    auto target = strip ({{ChannelEqParam::kLowGain, 1.0f}});
    float previous = m->lowSection().b0;
    int changes = 0;
    for (int b = 0; b < 1005; ++b)
    {
        runSilence (*m, 1);
        // Counts the blocks after which the coefficient differs from the one before, which
        // measures the glide's length from outside.
        changes += m->lowSection().b0 != previous;
        previous = m->lowSection().b0;
    }
    // The lower bound leaves room for steps too small to alter a float. The upper one shows that
    // the glide ends: at least four of the 1005 blocks must leave b0 untouched.
    EXPECT_GE (changes, 990);
    EXPECT_LE (changes, 1001);
    EXPECT_NEAR (m->lowSection().b0, target->lowSection().b0, 1e-6f);

    // A reset mid-glide lands the band on its target at once.
    auto jumped = strip ({{ChannelEqParam::kLowGain, 0.0f}});
    jumped->setNativeParameter (ChannelEqParam::kLowGain, 1.0f, 0);
    runSilence (*jumped, 10);
    jumped->reset();
    // Exact equality is required here, unlike after the full glide above, because a reset must
    // give the very coefficients that a freshly set model has. Only 10 of about 1000 blocks have
    // run, so the glide itself cannot have arrived.
    EXPECT_EQ (jumped->lowSection().b0, target->lowSection().b0);
    EXPECT_EQ (jumped->lowFirstSection().a1, target->lowFirstSection().a1);
}

TEST (ConsoleChannelEq, OversamplingReportsAndKeepsSixSamplesOfLatency)
{
    Neve1084 m;
    ModelInfo info;
    m.getInfo (info);
    EXPECT_EQ (info.latency, 0);
    m.setNativeParameter (ChannelEqParam::kOversampling, 1.0f, 0);
    m.getInfo (info);
    EXPECT_EQ (info.latency, 6);
    // With the processing inactive, the click must come through unchanged apart from the reported
    // delay: sample 10 plus 6 gives index 16, at exactly full height.
    m.setActive (0);
    std::vector<float> click (256, 0.0f);
    click[10] = 1.0f;
    const std::vector<float> out = runModel (m, click);
    EXPECT_EQ (peakIndex (out), 16u);
    EXPECT_FLOAT_EQ (out[16], 1.0f);
}

// The high shelf at its highest positions, where its network has one corner near 440 Hz and one near
// 17 kHz: at 44.1 and 48 kHz the upper corner lies close to the rate's limit, and the corrected design
// still follows the network through the treble.
TEST (ConsoleChannelEq, HighShelfAtItsTopPositionsFollowsItsNetworkAtEveryRate)
{
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (float freq : {0.8f, 0.9f, 1.0f})
            for (float gain : {0.0f, 0.25f, 0.75f, 1.0f})
            {
                auto m = strip ({{ChannelEqParam::kHighFreq, freq}, {ChannelEqParam::kHighGain, gain}}, rate);
                const Analog analog = highBand (freq, gain, false);
                // The sweep ends at 17640 Hz for 44.1 kHz and 19200 Hz for 48 kHz, short of half
                // the rate, and at 20 kHz for 96 kHz.
                for (double f = 100.0; f < std::min (0.4 * rate, 20000.0); f *= 1.05)
                    EXPECT_NEAR (toDb (m->highSection().magnitudeAt (float (f))), analogDb (analog.num, analog.den, f), 0.5)
                        << "High Freq " << freq << ", High Gain " << gain << " at " << f << " Hz, rate " << rate;
            }
}
