// The distortion stomps against their circuits: at a low level every pedal is its filters times
// its drive and level gains, delayed by the reported latency; louder, it distorts more with drive.

#include "effects/circuits/DistortionStomp.h"
#include "effects/circuits/tests/ModelSignals.h"
#include "effects/studio/ModelFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <numbers>

using namespace model_signals;

namespace
{
using cd = std::complex<double>;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Analog prototypes of the pedals' sections, evaluated in double precision at s.
cd biquad (cd s, double b2, double b1, double b0, double a2, double a1, double a0)
{
    // Coefficients run from the highest power down, numerator first, so b0 / a0 is the gain at DC
    // and b2 / a2 the gain at high frequencies.
    return (b2 * s * s + b1 * s + b0) / (a2 * s * s + a1 * s + a0);
}
cd first (cd s, double b1, double b0, double a1, double a0)
{
    return (b1 * s + b0) / (a1 * s + a0);
}
cd highPass (cd s, double f)
{
    // Corners are given in Hz and converted here, whereas the raw biquad and first coefficients
    // already work in rad/s.
    return s / (s + kTwoPi * f);
}
cd lowPass (cd s, double f)
{
    return kTwoPi * f / (s + kTwoPi * f);
}
cd highPass2 (cd s, double f, double damping)
{
    // The damping is 1 / Q. The value 2 used below makes the denominator (s + w)^2, the same as
    // two first-order high-passes at f.
    const double w = kTwoPi * f;
    return s * s / (s * s + damping * w * s + w * w);
}
cd peak (cd s, double dB, double f, double q)
{
    // At s = jw the s * s and w * w terms cancel and the ratio is exactly g, so 4.5 dB gives a
    // gain of 1.68 at f and 1 far from it.
    const double w = kTwoPi * f, g = std::pow (10.0, dB / 20.0);
    return (s * s + g * w / q * s + w * w) / (s * s + w / q * s + w * w);
}
/** Unity at DC, ratio (below 1) at high frequencies, the corner moved down by the ratio. */
cd highShelfCut (cd s, double f, double ratio)
{
    // The pole lies at f * ratio and the zero at f. For 2100 Hz and 0.355 the gain falls from
    // about 745 Hz and levels out past 2100 Hz at 0.355, or -9 dB.
    const double w = kTwoPi * f * ratio;
    return (ratio * s + w) / (s + w);
}

/** One pedal at Drive 0, every other knob centred and Level full: its circuit's response and
    the gain through its clipper's linear region; and the level of a tone that a low drive
    leaves (nearly) clean and a high drive clips. */
struct Pedal
{
    // Passed to the model's constructor; it is not the position in kPedals, where variant 13 is
    // the entry at index 12.
    int variant;
    // The sample rate is passed along because some low-pass corners are limited to 0.49 of it.
    std::function<cd (cd s, double rate)> circuit;
    // Amplitude for the harmonics test, chosen per pedal because the gains ahead of the clippers
    // differ widely.
    double toneLevel = 0.02;
    /** False where a matched (corrected) low-pass adds its own phase lead. */
    bool analogPhase = true;
};

// Each response is the product of its sections and constant gains, with a centred knob written as
// 0.5 before its taper. Where a level factor closes the product, it is the gain at full Level,
// which the level test below checks for several variants.
const Pedal kPedals[] = {
    {0,
     [] (cd s, double rate) {
         // The centred knob after its taper: 0.5^0.16 is about 0.895.
         const double x = std::pow (0.5, 0.16);
         const double g = 11.9148932;
         // The corner would be 1 / 1.79447779e-5 = 55.7 kHz. At the test's 96 kHz the limit of
         // 47.04 kHz is lower, so that is what applies.
         return highPass (s, 723) * lowPass (s, std::min (1.0 / 1.79447779e-5, 0.49 * rate))
                * biquad (s, 0, 46.2 * x + 0.484 - 44 * x * x, 10000, 0.00968 * (x - x * x) + 0.00010648,
                          46.2 * x + 4.9324 - 48.4 * x * x, 11000)
                * highPass (s, 11) * (g + 1.0);
     }, 0.02, false},
    {1,
     [] (cd s, double) {
         const double x = std::pow (0.5, 0.2);
         // The closing 10^1.52 is a gain of 30.4 dB, about 33.1.
         return biquad (s, 0.18287, 1932.16, 2431660, 1, 13537, 2970000) * highPass2 (s, 88, 2) * highPass (s, 560)
                * peak (s, 4.5, 150, 2.5) * lowPass (s, 3200)
                * biquad (s, 5.6447997e-9 * x, 0.00018 * x + 3.136e-5, 1, 1.12895995e-8, 0.00040624, 2)
                * std::pow (10.0, 1.52);
     }},
    {2,
     [] (cd s, double) {
         // With b2 and b0 zero the first section is a band-pass, centred at sqrt (4421322) rad/s
         // or about 335 Hz, with a gain of 0.986 there.
         return biquad (s, 0, 17592.4, 0, 1, 17843.72, 4421322) * highPass (s, 45) * highPass (s, 40) * 1.667 * 0.3;
     }},
    {3,
     [] (cd s, double rate) {
         const double r = 21.276594;
         // An exponential taper: 0.5^0.4 = 0.758 and 70^0.758 is about 25. The last section then
         // has its corner near 1.33 kHz.
         const double z = std::pow (70.0, std::pow (0.5, 0.4));
         // The factor r in the denominator cancels the later gain r at DC, so the pair is 1 there
         // and rises to about 24 in the treble.
         return biquad (s, 7.14385e-6, 0.0098448, 1, 2.9688962e-7 * r, 0.0027448 * r, r)
                * lowPass (s, std::min (1.0 / 1.38226e-6, 0.49 * rate))
                * first (s, 0, 1000000, 4.686957 * (z - 1) + 11.55, 1420.2899 * (z - 1) + 1003500) * 1.667 * r * 0.4;
     }, 0.02, false},
    {4,
     [] (cd s, double) {
         // The first section passes lows at 41020 / 2051000 = 0.02 and highs at about 0.12.
         // Variant 5 opens with the same section, so a change to these values concerns both.
         return biquad (s, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000) * biquad (s, 0, 66, 0, 0.01551, 74, 20000)
                * highPass (s, 105) * peak (s, 9.8, 4800, 1) * peak (s, 4.4, 122, 1.6) * highPass (s, 60)
                * highShelfCut (s, 2100, 0.355) * 104.1875 * 0.2;
     }},
    {5,
     [] (cd s, double) {
         const double w = 100000.0;
         // The second section is two first-order low-passes multiplied out, (s + w)(s + 4253.59),
         // with corners near 15.9 kHz and 677 Hz and unity gain at DC. The factor 875 is over
         // eight times variant 4's 104, hence the much smaller tone level.
         return biquad (s, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000)
                * biquad (s, 0, 0, 4253.59082 * w, 1, w + 4253.59082, 4253.59082 * w) * highPass (s, 105)
                * peak (s, 9.8, 6800, 1.1) * peak (s, 5, 60, 1.2) * highPass (s, 40) * 875.175049 * 0.2;
     }, 8e-4},
    {6,
     [] (cd s, double) {
         // The two low-passes at 5 kHz together take 6 dB there, not 3.
         return highPass (s, 60) * lowPass (s, 5000) * highPass (s, 50) * lowPass (s, 5000) * std::pow (10.0, 0.915) * 0.4;
     }, 0.04, false},
    {7,
     [] (cd s, double) {
         // v and u are two parts of one resistance and must keep adding up to 54700: here x =
         // 0.871 gives v of about 6470 and u of about 48230.
         const double x = std::pow (0.5, 0.2), v = 50000.0 * (1.0 - x), u = 54700.0 - v;
         return biquad (s, 0, 10681.1, 0, 1, 11309.4, 6710935) * highPass2 (s, 100, 2) * highPass2 (s, 90, 2)
                * biquad (s, 0.3141 * u + 0.0069795 * v + 153.549, 297.07425 * v + 8651000 + 300.34125 * u, 9.00225e10,
                          (6.98e-6 * u + 0.3174897) * v + 0.3140775 * u + 153.549,
                          (0.00667425 * u + 445.57755) * v + 2415.3413 * u + 1.0274463e8, 2022500 * u + 1.350235e11)
                * 1.667 * std::pow (10.0, 0.1) * 0.6;
     }},
    {8,
     [] (cd s, double) {
         const double w = 125660.0, a = 10000.0, b = 10000.0;
         // The second section is a high-pass at 4649.42 rad/s (740 Hz) times a low-pass at w (20
         // kHz), multiplied out into one band-pass.
         return highPass (s, 40) * biquad (s, 0, w, 0, 1, w + 4649.42, 4649.42 * w)
                * biquad (s, 0.0102 * a, 19.8 * b + 14.96 * a + 134640, 100000 * b + 6.8e8,
                          (2.1111e-7 * a + 0.0211) * b + 0.0216 * a + 52.001,
                          (0.0011 * a + 116.7511) * b + 121.4182 * a + 828310, (b + 106800) * a + 109000 * b + 1.6412e9)
                * 93.352005 * 0.8;
     }},
    {9,
     [] (cd s, double) {
         const double t = 0.5, u = 50000.0;
         // The second section is a second-order low-pass with unity gain at DC. In the last one
         // the t * (1 - t) terms vanish at both ends of the knob and are largest at its centre.
         return highPass (s, 120) * biquad (s, 0, 0, 130271088, 1, 23247.1, 130271088)
                * biquad (s, 0, 11309.4, 0, 1, 11937.7, 7105696)
                * biquad (s, 834.6 * t, 2974600, 1.07e10 - 5.35e9 * t,
                          (560 * (1 - t) + 218.4) * t + 1367.9 + 1778.4 * t * (1 - t), 98.6 * t * u + 3521600 * t + 11618844,
                          100000 * t * u + 4.7e9 * t + 2.41355e10)
                * 22.4 * std::pow (10.0, 0.15) * 0.6;
     }},
    {10,
     [] (cd s, double) {
         // The knob splits 100000 into p and q, here about 75800 and 24200; the two must keep that
         // sum.
         const double p = 100000.0 * std::pow (0.5, 0.4), q = 100000.0 - p;
         return biquad (s, 0, 43352.7, 0, 1, 43949.586, 25876576) * highShelfCut (s, 20000, 0.4)
                * biquad (s, 0.189 * p + 1215 + 0.0675 * q, 450 * q + 6390000, 0, (6.48e-7 * q + 0.2933) * p + 0.296 * q + 2197.8,
                          (0.0032 * q + 1472) * p + 1468.5 * q + 27452800, 32000 * q + 1.472e10)
                * 0.25 * std::pow (10.0, 1.875);
     }},
    {11,
     [] (cd s, double) {
         // k is about 2.83. The first-order section times k is 1 at DC and k above a few tens of
         // hertz, and 1.66667 * 0.6 is 1, so the passband gain is k.
         const double r = 547000.0, k = 1000000.0 / r + 1.0;
         return highPass (s, 35) * first (s, 5e-8 * r + 0.05, 1, 5e-8 * r * k, k) * 1.66667 * k * 0.6;
     }, 0.05},
    {13,
     [] (cd s, double) {
         const double z = std::sqrt (70.0);
         // r1 and r2 always add up to 22000. The taper takes r1 from 220 at z = 1 to 21780 at z =
         // 70; centred, z = 8.37 gives about 2520.
         const double r1 = 312.46378 * (z - 1) + 220, r2 = 22000 - r1, k = r1 * r2 + 10340000, c = 2.7e-8 * r1 * r2;
         return highPass (s, 723) * highPass (s, 88)
                * biquad (s, 2.7e-8 * k, (r1 + r2) + 2791.7998 + 10000 * (0.00027 * r1 + c), 2.2e8, 4.86e-8 * k,
                          1.8 * (r1 + r2) + 20000 * c + 2.7 * r2 + 0.2538 * r2 + 0.2538 * r1, 4.4e8)
                * lowPass (s, 1591.54932) * highPass (s, 11) * (9.148936 + 1.0) * 0.6802721;
     }, 0.02, false},
};

// Sets the state the kPedals circuits describe: index 0 is Drive at 0 and index 2 is Level at
// full. The other knobs keep their defaults, which the circuits write as 0.5.
std::unique_ptr<DistortionStomp> makePedal (int variant, float rate)
{
    auto pedal = std::make_unique<DistortionStomp> (variant);
    pedal->setSampleRate (rate, 2, 2);
    pedal->setParameter (0, 0.0f, 0);
    pedal->setParameter (2, 1.0f, 0);
    return pedal;
}
} // namespace

class StompCircuit : public ::testing::TestWithParam<Pedal>
{
};

TEST_P (StompCircuit, LowLevelResponseIsTheCircuitDelayedByTheLatency)
{
    const Pedal& pedal = GetParam();
    constexpr double rate = 96000.0;
    auto model = makePedal (pedal.variant, float (rate));
    ModelInfo info;
    model->getInfo (info);
    // Stops here on a mismatch, since the expected phase below is built from this latency.
    ASSERT_EQ (info.latency, 12);

    // 300 blocks hold whole periods of each tone; 400 blocks let the gains and filters settle.
    constexpr int skip = 400, blocks = 300;
    for (double f : {200.0, 1000.0, 4000.0})
    {
        // Clears what the previous tone left in the filters and delays.
        model->reset();
        // The level must stay in the linear region even at high gain: 2e-5 times variant 5's 875
        // is about 0.0175.
        const std::vector<float> out = runSine (*model, rate, f, 2e-5, skip, blocks);
        // The offset of the skipped samples keeps the phase relative to the start of the run.
        // Tests that use only magnitudes pass 0.
        const cd measured = toneAt (out, rate, f, long (skip) * kBlockSize) / 2e-5;
        // The bilinear transform maps f to this analog frequency.
        const cd s (0.0, 2.0 * rate * std::tan (std::numbers::pi * f / rate));
        // The latency appears as a phase turn: 12 samples at 96 kHz are 45 degrees at 1 kHz and
        // 180 degrees at 4 kHz.
        const cd expected = pedal.circuit (s, rate) * std::polar (1.0, -kTwoPi * f * info.latency / rate);
        EXPECT_NEAR (toDb (std::abs (measured)), toDb (std::abs (expected)), 0.1) << "variant " << pedal.variant << " at " << f;
        // What phase is left over, as a delay: the half-band pair around the clipper delays by
        // about 2.5 samples where it counts 3, so the path lags within a sample of the latency.
        const double excess = -std::arg (measured / expected) * rate / (kTwoPi * f);
        // The phase is only known within half a turn, which at 4 kHz is 12 samples either way,
        // well beyond the tolerance. Pedals with a corrected low-pass are checked for magnitude
        // alone.
        if (pedal.analogPhase)
        {
            EXPECT_NEAR (excess, 0.0, 0.75) << "variant " << pedal.variant << " at " << f;
        }
    }
}

TEST_P (StompCircuit, HarmonicsGrowWithDrive)
{
    const Pedal& pedal = GetParam();
    constexpr double rate = 48000.0, f = 500.0;
    double thd[2];
    for (int i = 0; i < 2; ++i)
    {
        auto model = makePedal (pedal.variant, float (rate));
        // Replaces the Drive of 0 that makePedal set; Level stays at full for both runs.
        model->setParameter (0, i == 0 ? 0.1f : 0.9f, 0);
        thd[i] = harmonicDistortion (runSine (*model, rate, f, pedal.toneLevel, 200, 300), rate, f);
    }
    EXPECT_GT (thd[1], 1.3 * thd[0]) << "variant " << pedal.variant << ": " << thd[0] << " -> " << thd[1];
    // The floor of 2% keeps two tiny distortion figures from passing on their ratio alone.
    EXPECT_GT (thd[1], 0.02) << "variant " << pedal.variant;
}

INSTANTIATE_TEST_SUITE_P (EveryVariant, StompCircuit, ::testing::ValuesIn (kPedals),
                          [] (const ::testing::TestParamInfo<Pedal>& p) { return "variant" + std::to_string (p.param.variant); });

TEST (DistortionStomp, FactoryIdsGiveTheirVariants)
{
    // Indexed by factory id, so id 2 must create variant 13.
    const int variants[13] = {1, 0, 13, 11, 2, 3, 4, 5, 8, 9, 6, 7, 10};
    for (int id = 0; id <= 12; ++id)
    {
        std::unique_ptr<TEffect> model (createTEffectModel (id));
        auto* stomp = dynamic_cast<DistortionStomp*> (model.get());
        // The failure has to end the test, because stomp is dereferenced next.
        ASSERT_NE (stomp, nullptr) << id;
        EXPECT_EQ (stomp->getVariant(), variants[id]) << id;
    }

    // The grunge model is variant 5 with Low at full: the same sound as a variant 5 turned so.
    std::unique_ptr<TEffect> grunge (createTEffectModel (kModelGrungeStomp));
    auto turned = makePedal (DistortionStomp::kGrunge, 44100.0f);
    grunge->setSampleRate (44100.0f, 2, 2);
    grunge->setParameter (0, 0.0f, 0);
    grunge->setParameter (2, 1.0f, 0);
    // Index 1 is Low; makePedal has already given this pedal the same Drive and Level as the
    // grunge model.
    turned->setParameter (1, 1.0f, 0);
    // Compared sample for sample from the first block, so start-up behaviour must match as well as
    // the settled sound.
    EXPECT_EQ (runSine (*grunge, 44100.0, 300.0, 0.1, 0, 100), runSine (*turned, 44100.0, 300.0, 0.1, 0, 100));
}

TEST (DistortionStomp, TablesAndRefusedIndexes)
{
    struct Case
    {
        int variant, count;
        const char* lastName;
    };
    for (const Case& c : {Case {0, 3, "Level"}, Case {4, 5, "Mid"}, Case {5, 4, "High"}, Case {7, 4, "Octave/Sustain"}})
    {
        DistortionStomp model (c.variant);
        ModelInfo info;
        model.getInfo (info);
        // Guards the params[c.count - 1] access below.
        ASSERT_EQ (info.numParams, c.count);
        EXPECT_STREQ (info.params[c.count - 1].name, c.lastName);
        EXPECT_EQ (info.category, 1);

        // An index outside the variant's own table is refused: nothing converts, nothing changes.
        auto touched = makePedal (c.variant, 44100.0f);
        // An untouched twin: if a refused call altered any setting that affects sound, the two
        // runs would differ.
        auto fresh = makePedal (c.variant, 44100.0f);
        // One below the table, the first index past its end, and one further out.
        for (int index : {-1, c.count, 7})
        {
            EXPECT_EQ (touched->setParameter (index, 1.0f, 0), 0.0f);
            EXPECT_EQ (touched->setNativeParameter (index, 10.0f, 0), 0.0f);
        }
        EXPECT_EQ (runSine (*touched, 44100.0, 700.0, 0.3, 0, 50), runSine (*fresh, 44100.0, 700.0, 0.3, 0, 50));
    }

    // Native values clamp to 0..10 and come back normalised; a query applies nothing.
    DistortionStomp model (DistortionStomp::kDistortion1);
    // The last argument 1 asks for a conversion only. This call takes native to normalised, 25
    // clamped to 10 giving 1.0; setParameter goes the other way, 0.3 giving 3.0.
    EXPECT_FLOAT_EQ (model.setNativeParameter (0, 25.0f, 1), 1.0f);
    EXPECT_FLOAT_EQ (model.setParameter (0, 0.3f, 1), 3.0f);
    const float before = model.getDriveTarget();
    model.setNativeParameter (0, 25.0f, 1);
    EXPECT_EQ (model.getDriveTarget(), before);
    model.setNativeParameter (0, 10.0f, 0);
    // At full Drive the gain is 93.352005 * 22.28, about 2080; the first factor is the gain in
    // variant 8's circuit above, which is taken at Drive 0.
    EXPECT_NEAR (model.getDriveTarget(), 93.352005 * (1.0 / 0.047 + 1.0), 0.5);
}

TEST (DistortionStomp, LevelSpansThirtyDecibelsTimesTheVariantFactor)
{
    for (auto [variant, factor] : {std::pair {0, 1.0}, {2, 0.3}, {4, 0.2}, {8, 0.8}, {13, 0.6802721}})
    {
        DistortionStomp model (variant);
        model.setParameter (2, 0.0f, 0);
        // 10^-1.5 is -30 dB, so a factor of 0.2 gives about 0.00632 at the bottom of the knob and
        // 0.2 at the top.
        EXPECT_NEAR (model.getLevelTarget(), factor * std::pow (10.0, -1.5), 1e-6) << variant;
        model.setParameter (2, 1.0f, 0);
        EXPECT_NEAR (model.getLevelTarget(), factor, 1e-6) << variant;
    }
}

TEST (DistortionStomp, OctaveSwitchRectifiesBeforeTheClipper)
{
    constexpr double rate = 48000.0, f = 400.0;
    double second[2], fundamental[2];
    for (int on = 0; on < 2; ++on)
    {
        auto model = makePedal (DistortionStomp::kOctaveFuzz, float (rate));
        model->setParameter (3, on != 0 ? 1.0f : 0.0f, 0);
        EXPECT_EQ (model->isOctaveOn(), on != 0);
        // The low level keeps the clipper from adding harmonics of its own, so a line at 800 Hz
        // can be put down to the rectifier.
        const std::vector<float> out = runSine (*model, rate, f, 1e-4, 200, 300);
        fundamental[on] = std::abs (toneAt (out, rate, f, 0));
        second[on] = std::abs (toneAt (out, rate, 2 * f, 0));
    }
    // Off: a small tone stays in the clipper's linear region, so nothing at the octave.
    EXPECT_LT (second[0], 1e-3 * fundamental[0]);
    // On: the full-wave rectified tone has its strongest line an octave up.
    EXPECT_GT (second[1], 10.0 * fundamental[1]);
}
