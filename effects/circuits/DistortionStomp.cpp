/*
 * Runs a block through an input filter stack, a drive and clipping stage at a raised rate, two
 * output filter stacks and a level gain. A variant number fixed at construction selects the knob
 * table, the fixed filters, the clipper curve and the formulas that turn knobs into coefficients.
 * Filters are designed in two shared templates, first and second, then copied into a lane of both
 * channels' stacks. A new sample rate sets the templates' rate, loads the variant's fixed parts
 * and then replays the stored knobs, in that order. Knob changes move only targets and
 * coefficients; process steps the two gains once per block.
 */
#include "effects/circuits/DistortionStomp.h"

#include <algorithm>
#include <cmath>

namespace
{
// The first three entries of the five-knob table have the ranges of every other table.
const ParamDesc kDriveToneLevel[3] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr},
    {{0, 0.0f, 10.0f}, "Tone", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr},
};
// The order matches applyKnob: entry 1 (Low) goes to updateTone, entry 3 to updateHigh and entry 4
// to updateMid. kGrunge uses this table too, but its count of 4 hides Mid.
const ParamDesc kFiveKnob[5] = {
    {{0, 0.0f, 10.0f}, "Drive", nullptr}, {{0, 0.0f, 10.0f}, "Low", nullptr},
    {{0, 0.0f, 10.0f}, "Level", nullptr}, {{0, 0.0f, 10.0f}, "High", nullptr},
    {{0, 0.0f, 10.0f}, "Mid", nullptr},
};
const ParamDesc kOctaveFuzzTable[4] = {
    {{0, 0.0f, 10.0f}, "Sustain", nullptr},
    {{0, 0.0f, 10.0f}, "Mellow-Brite", nullptr},
    {{0, 0.0f, 10.0f}, "Volume", nullptr},
    {{2, 0.0f, 1.0f}, "Octave/Sustain", nullptr},
};

// Corner of the high-pass that follows the octave rectifier in driveAndClip.
constexpr float kOctaveSplitHz = 130.0f;
} // namespace

bool DistortionStomp::isVariant (int v)
{
    // 12 lies inside the range but has no enumerator, so it is excluded by hand.
    return v >= kScreamer && v <= kSuperOverdrive && v != 12;
}

DistortionStomp::DistortionStomp (int v) : variant (v)
{
    // sampleRate is still 0 here, so the call below passes the same-rate test and designs all
    // filters at 44.1 kHz. The object can therefore process before a host sets a rate.
    reset();
    DistortionStomp::setSampleRate (44100.0f, 1, 1);
}

// Must not exceed the length of the array table() returns for the same variant, nor the five
// entries of knobs, because setParameter indexes both after checking only this count.
int DistortionStomp::parameterCount() const
{
    switch (variant)
    {
        case kMetalZone: return 5;
        case kGrunge:
        case kOctaveFuzz: return 4;
        default: return 3;
    }
}

const ParamDesc* DistortionStomp::table() const
{
    switch (variant)
    {
        case kMetalZone:
        case kGrunge: return kFiveKnob;
        case kOctaveFuzz: return kOctaveFuzzTable;
        default: return kDriveToneLevel;
    }
}

// Clears signal memory only. Coefficients, knob values and the smoothed gains stay as they are, so
// no redesign is needed afterwards.
void DistortionStomp::reset()
{
    for (Channel& c : channel)
    {
        for (BiquadStack& s : c.stacks)
            s.clearState();
        c.octaveHighPass.clearState();
        c.oversampler.reset();
        c.bias = 0.0f;
    }
}

void DistortionStomp::setSampleRate (float rate, int numInputs, int)
{
    // Set before the early return, so a change between mono and stereo takes effect even at an
    // unchanged rate. The upper limit matches the two Channel objects.
    channelCount = std::clamp (numInputs, 1, 2);
    // The negated comparison also rejects NaN, for which rate > 0 is false. Rejected rates leave
    // the current design in place.
    if (! (rate > 0.0f) || ! std::isfinite (rate) || rate == sampleRate) return;
    sampleRate = rate;
    first.fs = second.fs = rate;
    for (Channel& c : channel)
    {
        c.octaveHighPass.fs = rate;
        c.octaveHighPass.setHighPass (kOctaveSplitHz);
    }
    // Per-sample coefficients of the bias follower. At 44.1 kHz the attack is about 0.0244 and the
    // release about 0.9896; the release alone brings the bias down to 1 % in rate / 100 samples,
    // which is 10 ms.
    biasAttack = 1.0f - std::pow (0.01f, 236.74242f / rate);
    biasRelease = std::pow (0.01f, 100.0f / rate);
    // Has to come before the knobs, since it sets all the lanes to identity and would wipe out
    // knob-driven filters. Running all five knobs is harmless for smaller variants: their unused
    // handlers change nothing.
    setupVariant();
    for (int k = 0; k < 5; ++k)
        applyKnob (k);
}

void DistortionStomp::getInfo (ModelInfo& info)
{
    info.params = table();
    info.numParams = parameterCount();
    info.category = 1;
    info.flags = 0;
    // Tests for 2 as driveAndClip does: any other factor runs the four-times path and reports 13.
    info.latency = oversampling == 2 ? 12 : 13;
}

float DistortionStomp::setParameter (int index, float value, int convertOnly)
{
    // Bad indexes and NaN return 0 and store nothing. With a non-zero convertOnly the native value
    // is computed but the knob and filters stay untouched.
    if (index < 0 || index >= parameterCount() || std::isnan (value)) return 0.0f;
    const float native = table()[index].range.toNative (std::clamp (value, 0.0f, 1.0f));
    if (convertOnly == 0)
    {
        knobs[index] = std::clamp (value, 0.0f, 1.0f);
        applyKnob (index);
    }
    return native;
}

float DistortionStomp::setNativeParameter (int index, float native, int convertOnly)
{
    if (index < 0 || index >= parameterCount() || std::isnan (native)) return 0.0f;
    // Setting goes through setParameter, so the stored knob is clamped to 0..1 there.
    const float normalised = table()[index].range.toNormalized (native);
    if (convertOnly == 0) setParameter (index, normalised, 0);
    return normalised;
}

void DistortionStomp::applyKnob (int index)
{
    switch (index)
    {
        case 0: updateDrive(); break;
        case 1: updateTone(); break;
        case 2: updateLevel(); break;
        case 3: updateHigh(); break;
        case 4: updateMid(); break;
        default: break;
    }
}

// Copies whatever the template holds now, so the design call must come directly before it. Both
// channels are loaded even in mono, which leaves the second one ready if the channel count grows.
void DistortionStomp::loadFirst (int block, int lane)
{
    for (Channel& c : channel)
        c.stacks[block].setBilinSection (lane, first.coefficients());
}

void DistortionStomp::loadSecond (int block, int lane)
{
    for (Channel& c : channel)
        c.stacks[block].setBiquadSection (lane, second.coefficients());
}

// Coefficients run from the highest power of s down, numerator first. The gain at DC is therefore
// b0 / a0 and the gain at the top b2 / a2, which is a quick check on the circuit numbers below.
void DistortionStomp::loadSecond (int block, int lane, double b2, double b1, double b0, double a2, double a1,
                                  double a0)
{
    second.setAnalogCoefficients (b2, b1, b0, a2, a1, a0);
    loadSecond (block, lane);
}

void DistortionStomp::loadFirst (int block, int lane, float b1, float b0, float a1, float a0)
{
    first.setAnalogCoefficients (b1, b0, a1, a0);
    loadFirst (block, lane);
}

void DistortionStomp::setupVariant()
{
    // Lanes that a variant does not load must pass the signal unchanged. Below, only fixed filters
    // are loaded; the lanes moved by knobs are different ones in each variant, so a knob never
    // overwrites a fixed filter.
    for (Channel& c : channel)
        for (BiquadStack& s : c.stacks)
            for (int lane = 0; lane < 4; ++lane)
                s.setSectionIdentity (lane);
    first.setIdentity();
    second.setIdentity();
    drivenPlusDry = false;
    biasShift = false;
    // Default curve, kept by the variants that do not configure their own below.
    clipper.configure (2, 1.0f, -1.0f, 0.4f, -0.4f);

    auto highPass = [this] (int block, int lane, float f) {
        first.setHighPass (f);
        loadFirst (block, lane);
    };
    auto lowPass = [this] (int block, int lane, float f) {
        first.setLowPassAnalog (f);
        loadFirst (block, lane);
    };
    auto peak = [this] (int block, int lane, float dB, float f, float q) {
        second.setPeak (dB, f, q);
        loadSecond (block, lane);
    };
    auto highPass2 = [this] (int block, int lane, float f, float damping) {
        second.setHighPass (f, damping);
        loadSecond (block, lane);
    };
    auto shelf = [this] (int block, int lane, float f, float ratio) {
        first.setHighShelf (f, ratio);
        loadFirst (block, lane);
    };

    switch (variant)
    {
        case kScreamer:
            highPass (kInput, 2, 723.0f);
            // Makes driveAndClip hand the drive gain to the clipper instead of scaling the block
            // first.
            drivenPlusDry = true;
            clipper.configure (2, 0.5f, -0.5f, 0.25f, -0.25f);
            break;
        case kBluesDriver:
            // Gain is about 0.82 at DC (2431660 / 2970000) and 0.18 at the top.
            loadSecond (kInput, 0, 0.18287, 1932.16, 2431660, 1, 13537, 2970000);
            highPass2 (kInput, 1, 88.0f, 2.0f);
            peak (kOutput, 1, 4.5f, 150.0f, 2.5f);
            clipper.configure (2, 1.2f, -0.8f, 0.3f, -0.2f);
            break;
        case kDistortionPlus:
            // A band-pass: with b2 and b0 zero it peaks at sqrt(4421322) = 2103 rad/s, about 335
            // Hz, with a gain of 17592.4 / 17843.72 = 0.99.
            loadSecond (kInput, 0, 0, 17592.4, 0, 1, 17843.72, 4421322);
            biasShift = true;
            highPass (kOutput, 2, 40.0f);
            break;
        case kMetalZone:
        case kGrunge:
            // Shared by both pedals: gain 0.02 at DC, about 1.36 near 959 Hz and 0.12 at the top.
            loadSecond (kInput, 0, 0.00676, 247.32, 41020, 0.0565, 183.0014, 2051000);
            highPass (kInput, 2, 105.0f);
            if (variant == kMetalZone)
            {
                loadSecond (kInput, 1, 0, 66, 0, 0.01551, 74, 20000);
                peak (kOutput, 0, 9.8f, 4800.0f, 1.0f);
                peak (kOutput, 1, 4.4f, 122.0f, 1.6f);
                highPass (kOutput, 2, 60.0f);
                shelf (kEqualiser, 0, 2100.0f, 0.355f);
            }
            else
            {
                peak (kOutput, 0, 9.8f, 6800.0f, 1.1f);
                peak (kOutput, 1, 5.0f, 60.0f, 1.2f);
                highPass (kOutput, 2, 40.0f);
            }
            break;
        case kFuzzFace:
            highPass (kInput, 0, 60.0f);
            lowPass (kInput, 2, 5000.0f);
            clipper.configure (1, 0.7f, -1.1f, 0.6f, -0.8f);
            highPass (kOutput, 1, 50.0f);
            lowPass (kOutput, 2, 5000.0f);
            break;
        case kOctaveFuzz:
            loadSecond (kInput, 0, 0, 10681.1, 0, 1, 11309.4, 6710935);
            highPass2 (kInput, 1, 100.0f, 2.0f);
            highPass2 (kOutput, 1, 90.0f, 2.0f);
            break;
        case kDistortion1:
            highPass (kOutput, 2, 40.0f);
            biasShift = true;
            break;
        case kBigMuff:
            highPass (kInput, 2, 120.0f);
            loadSecond (kInput, 0, 0, 0, 130271088, 1, 23247.1, 130271088);
            loadSecond (kInput, 1, 0, 11309.4, 0, 1, 11937.7, 7105696);
            break;
        case kToneBender:
            loadSecond (kInput, 0, 0, 43352.7, 0, 1, 43949.586, 25876576);
            shelf (kOutput, 2, 20000.0f, 0.4f);
            break;
        case kOverdrive250: highPass (kInput, 2, 35.0f); break;
        case kSuperOverdrive:
            highPass (kInput, 2, 723.0f);
            highPass (kInput, 3, 88.0f);
            drivenPlusDry = true;
            clipper.configure (2, 1.2f, -0.6f, 0.74f, -0.37f);
            break;
        // kRat arrives here: its filters all come from updateDrive and updateTone, and it keeps
        // the default clipper curve.
        default: break;
    }
}

void DistortionStomp::updateDrive()
{
    const float d = knobs[0];
    float g = drive.target;
    switch (variant)
    {
        case kScreamer:
        {
            // q runs from 0 to 14, so the gain goes from 11.9 to about 116 while the low-pass
            // corner falls from about 55700 to 5700: more drive means less treble.
            const float q = std::pow (15.0f, d) - 1.0f;
            g = 7.44680929f * q + 11.9148932f;
            first.setLowPassAnalog (1.0f / (1.12154867e-5f * q + 1.79447779e-5f));
            loadFirst (kInput, 3);
            break;
        }
        case kBluesDriver:
            first.setHighPass (560.0f - 260.0f * d);
            loadFirst (kInput, 2);
            first.setLowPass (3200.0f - 1840.0f * d);
            loadFirst (kOutput, 2);
            g = std::pow (10.0f, 1.11f * d + 1.52f);
            break;
        case kDistortionPlus:
        {
            // x runs from 1 to about 200. The 45 Hz floor holds until x reaches 12.5, at a drive
            // of about 0.48; above that the bass cut rises with the gain, up to about 718 Hz.
            const float x = std::pow (10.0f, 2.3f * d);
            first.setHighPass (std::max (3.6f * x, 45.0f));
            loadFirst (kInput, 2);
            g = 1.667f * x;
            break;
        }
        case kRat:
        {
            // The section's DC gain is 1 / r and g is 1.667 * r, so their product stays 1.667 at
            // any drive. The knob raises the gain above the bass, with r going from 21.3 to about
            // 2106.
            const float q = std::pow (70.0f, d) - 1.0f;
            const float r = 30.218933f * q + 21.276594f;
            loadSecond (kInput, 0, 9.724668e-6 * q + 7.14385e-6, 0.010084059 * q + 0.0098448, 1, 2.9688962e-7 * r,
                        0.0027448 * r, r);
            first.setLowPassAnalog (1.0f / (1.96321e-6f * q + 1.38226e-6f));
            loadFirst (kInput, 2);
            g = 1.667f * r;
            break;
        }
        case kMetalZone: g = 104.1875f * std::pow (100.0f, d); break;
        case kGrunge:
        {
            // Two real poles with unity gain at DC. The movable one falls from 100000 rad/s at
            // zero drive to about 9091 at full; the 0.00001 keeps the division finite at zero.
            const double w = 1.0 / (0.0001 * d + 0.00001);
            loadSecond (kInput, 1, 0, 0, 4253.59082 * w, 1, w + 4253.59082, 4253.59082 * w);
            g = 875.175049f * std::pow (10.0f, d);
            break;
        }
        case kFuzzFace: g = std::pow (10.0f, 0.6f * d + 0.915f); break;
        case kOctaveFuzz: g = 1.667f * std::pow (10.0f, 2.0f * d + 0.1f); break;
        case kDistortion1:
        {
            // The cap acts near zero drive, where the quotient would reach 4000000. In the gain,
            // 1.047 keeps the divisor at 0.047 or more, so full drive gives about 22.3 times the
            // minimum.
            const double w = std::min (1.0 / (2.5e-5 * d + 2.5e-7), 125660.0);
            g = 93.352005f * (d / (1.047f - d) + 1.0f);
            loadSecond (kInput, 0, 0, w, 0, 1, w + 4649.42, 4649.42 * w);
            break;
        }
        case kBigMuff: g = 22.4f * std::pow (10.0f, 1.95f * d + 0.15f); break;
        case kToneBender: g = 0.25f * std::pow (10.0f, d + 1.875f); break;
        case kOverdrive250:
        {
            // DC gain is 1 / k and g is 1.66667 * k, so bass stays at 1.667. The top gain of the
            // section is 1, because k * r equals r + 1000000; full drive gives k = 22.3.
            const float r = 500000.0f * (1.0f - d) + 47000.0f;
            const float k = 1000000.0f / r + 1.0f;
            loadFirst (kInput, 0, 5e-8f * r + 0.05f, 1.0f, 5e-8f * r * k, k);
            g = 1.66667f * k;
            break;
        }
        case kSuperOverdrive: g = 14.893619f * (std::pow (15.0f, d) - 1.0f) + 9.148936f; break;
        default: break;
    }
    drive.target = g;
}

void DistortionStomp::updateTone()
{
    const double t = knobs[1];
    switch (variant)
    {
        case kScreamer:
        {
            // The small exponent bends the knob: t = 0.5 already gives x = 0.895. The x - x * x
            // term vanishes at both ends.
            const double x = std::pow (t, 0.16);
            loadSecond (kOutput, 0, 0, 46.2 * x + 0.484 - 44.0 * x * x, 10000, 0.00968 * (x - x * x) + 0.00010648,
                        46.2 * x + 4.9324 - 48.4 * x * x, 11000);
            first.setHighPass (11.0f);
            loadFirst (kOutput, 2);
            break;
        }
        case kBluesDriver:
        {
            const double x = std::pow (t, 0.2);
            loadSecond (kOutput, 0, 5.6447997e-9 * x, 0.00018 * x + 3.136e-5, 1, 1.12895995e-8, 0.00040624, 2);
            break;
        }
        case kDistortionPlus:
        case kOverdrive250:
            // The shelf ratio runs from 0.25 to 3.98, about 12 dB either way, and is 1 at the
            // centre.
            first.setHighShelf (3500.0f, std::pow (10.0f, 1.2f * float (t - 0.5)));
            loadFirst (kOutput, 0);
            break;
        case kRat:
        {
            // z falls from 70 to 1 as the knob rises, which moves the low-pass corner from about
            // 523 Hz to 13.8 kHz.
            const float z = std::pow (70.0f, float (std::pow (1.0 - t, 0.4)));
            loadFirst (kOutput, 2, 0.0f, 1000000.0f, 4.686957f * (z - 1.0f) + 11.55f, 1420.2899f * (z - 1.0f) + 1003500.0f);
            break;
        }
        case kMetalZone:
        {
            // Square-root taper around the centre; the 0.85 keeps s within about 0.04 to 0.96. At
            // t = 0.5, s is 0.5 and p equals q, so numerator and denominator match and the band is
            // flat. Above that q exceeds p and the band is boosted.
            const double u = std::sqrt (0.85 * std::fabs (2.0 * t - 1.0));
            const double s = t > 0.5 ? 0.5 * (u + 1.0) : 0.5 - 0.5 * u;
            const double r = 100000.0 * (1.0 - s);
            const double p = (100000.0 * s + 22000.0) * r;
            const double q = (r + 22000.0) * 100000.0 * s;
            loadSecond (kEqualiser, 1, 2.2748e-11 * q + 0.22748, 2.2e-7 * q + 58.74, 100000, 2.2748e-11 * p + 0.22748,
                        2.2e-7 * p + 58.74, 100000);
            break;
        }
        case kGrunge:
        {
            // The same p and q balance as kMetalZone, without the taper. The limit stops the boost
            // from growing over the last part of the knob's travel.
            const double tt = std::min (t, 0.94);
            const double r = 100000.0 * (1.0 - tt);
            const double p = (100000.0 * tt + 22000.0) * r;
            const double q = (r + 22000.0) * 100000.0 * tt;
            loadSecond (kEqualiser, 2, 1.551e-11 * q + 0.1551, 3.3e-7 * q + 37.7, 100000, 1.551e-11 * p + 0.1551,
                        3.3e-7 * p + 37.7, 100000);
            break;
        }
        case kFuzzFace:
            second.setPeak (float (24.0 * (t - 0.5)), 800.0f, 1.4f);
            loadSecond (kOutput, 0);
            break;
        case kOctaveFuzz:
        {
            const double x = std::pow (t, 0.2);
            const double v = 50000.0 * (1.0 - x);
            const double u = 54700.0 - v;
            loadSecond (kOutput, 0, 0.3141 * u + 0.0069795 * v + 153.549, 297.07425 * v + 8651000 + 300.34125 * u,
                        9.00225e10, (6.98e-6 * u + 0.3174897) * v + 0.3140775 * u + 153.549,
                        (0.00667425 * u + 445.57755) * v + 2415.3413 * u + 1.0274463e8, 2022500 * u + 1.350235e11);
            break;
        }
        case kDistortion1:
        {
            const double a = 20000.0 * t;
            const double b = 20000.0 - a;
            loadSecond (kOutput, 0, 0.0102 * a, 19.8 * b + 14.96 * a + 134640, 100000 * b + 6.8e8,
                        (2.1111e-7 * a + 0.0211) * b + 0.0216 * a + 52.001, (0.0011 * a + 116.7511) * b + 121.4182 * a + 828310,
                        (b + 106800) * a + 109000 * b + 1.6412e9);
            break;
        }
        case kBigMuff:
        {
            // The knob trades bass for treble: DC gain goes from 0.44 at t = 0 to 0.19 at t = 1,
            // while the top gain goes from 0 to 0.53.
            const double u = 100000.0 * (1.0 - t);
            loadSecond (kOutput, 0, 834.6 * t, 2974600, 1.07e10 - 5.35e9 * t,
                        (560.0 * (1.0 - t) + 218.4) * t + 1367.9 + 1778.4 * t * (1.0 - t), 98.6 * t * u + 3521600 * t + 11618844,
                        100000 * t * u + 4.7e9 * t + 2.41355e10);
            break;
        }
        case kToneBender:
        {
            const double p = 100000.0 * std::pow (t, 0.4);
            const double q = 100000.0 - p;
            loadSecond (kOutput, 0, 0.189 * p + 1215 + 0.0675 * q, 450 * q + 6390000, 0,
                        (6.48e-7 * q + 0.2933) * p + 0.296 * q + 2197.8, (0.0032 * q + 1472) * p + 1468.5 * q + 27452800,
                        32000 * q + 1.472e10);
            break;
        }
        case kSuperOverdrive:
        {
            // The exponent stays within 0.01 to 0.99, so r1 runs from about 234 to 20870 and r2 =
            // 22000 - r1 never reaches zero.
            const double z = std::pow (70.0, 0.98 * t + 0.01);
            const double r1 = 312.46378 * (z - 1.0) + 220.0;
            const double r2 = 22000.0 - r1;
            const double k = r1 * r2 + 10340000.0;
            const double c = 2.7e-8 * r1 * r2;
            loadSecond (kOutput, 0, 2.7e-8 * k, (r1 + r2) + 2791.7998 + 10000.0 * (0.00027 * r1 + c), 2.2e8, 4.86e-8 * k,
                        1.8 * (r1 + r2) + 20000.0 * c + 2.7 * r2 + 0.2538 * r2 + 0.2538 * r1, 4.4e8);
            first.setLowPassAnalog (1591.54932f);
            loadFirst (kOutput, 1);
            first.setHighPass (11.0f);
            loadFirst (kOutput, 2);
            break;
        }
        default: break;
    }
}

void DistortionStomp::updateLevel()
{
    float factor = 1.0f;
    switch (variant)
    {
        case kDistortionPlus: factor = 0.3f; break;
        case kRat:
        case kFuzzFace: factor = 0.4f; break;
        case kMetalZone:
        case kGrunge: factor = 0.2f; break;
        case kOctaveFuzz:
        case kBigMuff:
        case kOverdrive250: factor = 0.6f; break;
        case kDistortion1: factor = 0.8f; break;
        case kSuperOverdrive: factor = 0.6802721f; break;
        default: break;
    }
    // The knob spans 30 dB: full gives the factor itself and zero gives 0.032 of it, not silence.
    // For kRat at 0.5 the target is 0.178 * 0.4 = 0.071.
    level.target = std::pow (10.0f, 1.5f * (knobs[2] - 1.0f)) * factor;
}

void DistortionStomp::updateHigh()
{
    const float h = knobs[3];
    if (variant == kMetalZone)
    {
        second.setPeak (30.0f * (h - 0.5f), 800.0f, 1.0f);
        loadSecond (kEqualiser, 2);
    }
    else if (variant == kGrunge)
    {
        // r1 and r2 always sum to 100000 and are equal at the centre, where the section is flat.
        // At h = 1 they are 90000 and 10000, giving a top gain of 24.93 / 10.50 = 2.4 with DC
        // still at 1.
        const float r1 = 50000.0f + 80000.0f * (h - 0.5f);
        const float r2 = 50000.0f - 80000.0f * (h - 0.5f);
        loadFirst (kEqualiser, 1, 8.2e-9f * (r2 + 22000.0f) * r1 + 1.312f, 100000.0f, 8.2e-9f * (r1 + 22000.0f) * r2 + 1.312f,
                   100000.0f);
    }
    else if (variant == kOctaveFuzz)
    {
        // This knob is a switch here; exactly 0.5, the initial value, counts as off.
        octave = h > 0.5f;
    }
}

void DistortionStomp::updateMid()
{
    if (variant != kMetalZone) return;
    const float m = knobs[4];
    // Tapered like the Low knob but with exponent 0.4, which moves s faster near the centre. The
    // section is flat at m = 0.5 and reaches a top gain of about 4.5 at m = 1.
    const float u = std::pow (0.85f * std::fabs (2.0f * m - 1.0f), 0.4f);
    const float s = m > 0.5f ? 0.5f * (u + 1.0f) : 0.5f - 0.5f * u;
    const float r = 100000.0f * (1.0f - s);
    loadFirst (kEqualiser, 3, (r + 22000.0f) * s * 0.001f + 2.2f, 100000.0f, (100000.0f * s + 22000.0f) * r * 1e-8f + 2.2f,
               100000.0f);
}

void DistortionStomp::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // Stepped once per block, outside the channel loop, so both channels get the same gain and the
    // smoothing speed does not depend on the channel count.
    const float g = drive.step();
    const float l = level.step();
    for (int ch = 0; ch < channelCount; ++ch)
    {
        Channel& c = channel[ch];
        float* x = outputs[ch];
        // From here on the work is done in place in the output block, so a stage that is switched
        // out simply leaves the signal as it is.
        outputs[ch].copyFrom (inputs[ch]);
        if (stageOn[0]) c.stacks[kInput].process (x);
        if (stageOn[1]) driveAndClip (c, x, g);
        if (stageOn[2])
        {
            c.stacks[kOutput].process (x);
            // The equaliser follows the output filter's switch and has none of its own.
            c.stacks[kEqualiser].process (x);
        }
        scaleBlock (x, l);
    }
}

void DistortionStomp::setStageSwitches (int inputFilter, int driveStage, int outputFilter)
{
    stageOn[0] = inputFilter != 0;
    stageOn[1] = driveStage != 0;
    stageOn[2] = outputFilter != 0;
}

void DistortionStomp::driveAndClip (Channel& c, float* x, float g)
{
    const bool fourTimes = oversampling != 2;
    const int frames = fourTimes ? 4 * kBlockSize : 2 * kBlockSize;
    // Taking the absolute value folds the negative half-waves up, which doubles a tone's frequency
    // but adds an offset; the high-pass removes that offset before the gain.
    if (octave)
    {
        absBlock (x);
        c.octaveHighPass.process (x);
    }
    if (biasShift)
    {
        // The follower charges only from the part of x above 0.07, measured before the shift, and
        // is subtracted from the same sample. Loud passages thus push the wave downwards and make
        // the clipping uneven. The value is kept in the channel so it carries over between blocks.
        float e = c.bias;
        for (int n = 0; n < kBlockSize; ++n)
        {
            e = (std::max (x[n] - 0.07f, 0.0f) * biasAttack + e) * biasRelease;
            x[n] -= e;
        }
        c.bias = e;
    }
    if (! drivenPlusDry) scaleBlock (x, g);

    Oversampler& os = c.oversampler;
    if (fourTimes)
    {
        // Doubles twice, with the intermediate 2x signal in upBuffer. work is shared by both
        // channels, which is fine because one is finished before the next starts; the filter
        // states belong to the channel.
        upsample2xAllpass (os.upState1, os.upBuffer, x, kBlockSize);
        upsample2xAllpass4 (os.upState2, work, os.upBuffer, 2 * kBlockSize);
    }
    else
    {
        upsample2xAllpass (os.upState1, work, x, kBlockSize);
    }
    // The gain must be applied exactly once: here for the dry-sum variants, or by scaleBlock above
    // for the others.
    if (drivenPlusDry)
        clipper.processScaledAdd (work, g, frames);
    else
        clipper.process (work, frames);
    if (fourTimes)
        os.decimate4x (x, work);
    else
        os.decimate2x (x, work);
}

LumoraDiode69::LumoraDiode69() : DistortionStomp (kGrunge)
{
    // Runs after the base constructor has built the filters, so it reloads only the Low section.
    // The knob value is stored, so later rate changes keep it; updateTone limits the 1.0 to 0.94.
    setParameter (1, 1.0f, 0);
}
