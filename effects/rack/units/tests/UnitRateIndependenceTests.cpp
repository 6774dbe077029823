// Every unit sounds the same at the host rates a user meets: its magnitude response below 15 kHz,
// measured with white noise in bands, at 96 kHz matches the one at 44.1 kHz.

#include "effects/rack/units/tests/DelayMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace
{
/** Band edges in Hz: octaves from 44 Hz, then 11.3 to 15 kHz. */
constexpr double kBandEdges[] = {44.0, 88.0, 177.0, 354.0, 707.0, 1414.0, 2828.0, 5657.0, 11314.0, 15000.0};
constexpr int kBands = int(std::size(kBandEdges)) - 1;
constexpr int kSegment = 8192;

/** One parameter, by name, and its value. */
struct NamedSetting
{
    const char* name;
    float value;
};

/** The highest frequency of the test signal: the same audio band at every rate. */
constexpr double kSignalTop = 20000.0;

/**
    The same noise at every rate: white noise made at 44.1 kHz, band-limited to kSignalTop and read at
    the given rate through a windowed-sinc interpolator. A distorting unit then meets the same signal at
    96 kHz as at 44.1 kHz, not one that spreads its power over twice the band (half of it ultrasonic).
*/
const StereoSignal& sameNoiseAt(float rate, size_t frames)
{
    struct Made
    {
        float rate;
        size_t frames;
        StereoSignal signal;
    };
    static std::deque<Made> made;
    for (const Made& m : made)
        if (m.rate == rate && m.frames == frames) return m.signal;
    constexpr int kHalfLength = 64;
    constexpr double kSourceRate = 44100.0;
    const double step = kSourceRate / rate;
    const StereoSignal source = makeNoise(size_t(double(frames) * step) + 2 * kHalfLength + 2, 0.1f, 4242u);
    const double cutoff = 2.0 * kSignalTop / kSourceRate;
    StereoSignal out(frames);
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) * step + kHalfLength;
        const long centre = long(std::floor(t));
        double left = 0.0, right = 0.0;
        for (long k = centre - kHalfLength + 1; k <= centre + kHalfLength; ++k)
        {
            const double x = t - double(k);
            const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * cutoff * x) / (M_PI * cutoff * x);
            const double window = 0.42 + 0.5 * std::cos(M_PI * x / kHalfLength) + 0.08 * std::cos(2.0 * M_PI * x / kHalfLength);
            const double h = cutoff * sinc * window;
            left += h * source.left[size_t(k)];
            right += h * source.right[size_t(k)];
        }
        out.left[i] = float(left);
        out.right[i] = float(right);
    }
    made.push_back({rate, frames, std::move(out)});
    return made.back().signal;
}

/** The power of the left channel of signal in each band, summed over Hann-windowed half-overlapping
    segments of frames [skip, frames). */
std::vector<double> bandPowers(const StereoSignal& signal, float rate, size_t skip, size_t frames)
{
    std::vector<double> window(kSegment);
    for (int i = 0; i < kSegment; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSegment);
    std::vector<double> power(kBands, 0.0);
    std::vector<std::complex<double>> x(kSegment);
    for (size_t at = skip; at + kSegment <= frames; at += kSegment / 2)
    {
        for (int i = 0; i < kSegment; ++i)
            x[size_t(i)] = signal.left[at + size_t(i)] * window[size_t(i)];
        delay_measurement::fft(x, -1);
        for (int b = 0; b < kBands; ++b)
        {
            const int lo = int(std::ceil(kBandEdges[b] * kSegment / rate));
            const int hi = int(std::floor(kBandEdges[b + 1] * kSegment / rate));
            for (int k = lo; k <= hi; ++k)
                power[size_t(b)] += std::norm(x[size_t(k)]);
        }
    }
    return power;
}

/** The band powers of sameNoiseAt(rate, frames) from skip on, made once for every unit measured with them. */
const std::vector<double>& sameNoisePowers(float rate, size_t skip, size_t frames)
{
    struct Made
    {
        float rate;
        size_t skip, frames;
        std::vector<double> powers;
    };
    static std::deque<Made> made;
    for (const Made& m : made)
        if (m.rate == rate && m.skip == skip && m.frames == frames) return m.powers;
    made.push_back({rate, skip, frames, bandPowers(sameNoiseAt(rate, frames), rate, skip, frames)});
    return made.back().powers;
}

/**
    The output's band power over the input's, in dB, of the unit's left channel, per band, with the
    unit at its defaults and then the settings; the first settle seconds are not measured.
*/
std::vector<double> bandResponse(int type, float rate, double seconds, double settle,
                                 const std::vector<NamedSetting>& settings = {})
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setSampleRate(rate);
    unit->setBlockSize(128);
    unit->setTempo(120.0f);
    for (int k = 0; k < getEffectParamCount(type); ++k)
        unit->setParameter(k, getEffectParamDefault(type, k));
    for (const NamedSetting& s : settings)
        for (int k = 0; k < unit->getNumParams(); ++k)
        {
            char name[256] = {};
            unit->getParameterName(k, name);
            if (std::string(name) == s.name) unit->setParameter(k, s.value);
        }
    const size_t skip = size_t(settle * rate);
    const size_t frames = skip + size_t(seconds * rate) / kSegment * kSegment;
    const StereoSignal& input = sameNoiseAt(rate, frames);
    StereoSignal output = input;
    runUnit(*unit, output, 128);
    const std::vector<double>& inPower = sameNoisePowers(rate, skip, frames);
    const std::vector<double> outPower = bandPowers(output, rate, skip, frames);
    std::vector<double> dB(kBands);
    for (int b = 0; b < kBands; ++b)
        dB[size_t(b)] = 10.0 * std::log10((outPower[size_t(b)] + 1e-30) / (inPower[size_t(b)] + 1e-30));
    return dB;
}

/** Largest difference, in dB, that noise measurements of one response at two rates show. */
constexpr double kToleranceDb = 1.5;
/** Bands below this level at 44.1 kHz hold too little of the signal to compare. */
constexpr double kQuietBandDb = -40.0;

/**
    Types whose response at their defaults still moves with the rate by more than the tolerance, each
    with the reason it does. A type mended takes itself off: the test then fails until it is removed.
*/
const int kRateDependent[] = {
    2,   // Tape Slammer: its drive's low-pass and its dynamics stay computed for 44.1 kHz at every rate.
    13,  // Wah-Wah: only above 8 kHz, duller at 44.1 kHz (2.6 dB at 13 kHz): its band-pass is a bilinear
         // design whose zero at half the rate pulls the treble down more at 44.1 kHz.
    14,  // Power Filter: only above 5.6 kHz, its resonant peak at the top cutoff (18.3 kHz) up to 2.3 dB
         // weaker at 44.1 kHz: the filter runs at twice the rate on each input sample repeated twice,
         // a hold that dulls the treble near 44.1 kHz's upper limit (1.9 dB at 18 kHz), and returns
         // through a half-band decimator whose edge is a fraction of the rate. At lower cutoffs, and
         // without resonance, the rates agree within 1.2 dB.
    16,  // Valve Radio: only above 11 kHz; its radio filters reach 22 kHz, the upper limit of 44.1 kHz.
    21,  // ZAV-Aredev: a swept phaser measured here over 1.1 s at 44.1 kHz and 1.2 s at 96 kHz (whole
         // segments), so over different parts of its sweep (1.9 dB at 13 kHz); over several sweeps the
         // rates agree within 1 dB up to 8 kHz (OctaveBandsTo8kHzKeepTheirLevelsUpTo192kHz).
    22,  // EZ-Phaser: as ZAV-Aredev (1.9 dB at 500 Hz).
    34,  // Zazivedo Ruzudid: only above 8 kHz, duller at 44.1 kHz (2.5 dB at 13 kHz); its stomp models
         // run oversampled through half-band filters whose edges are fractions of the rate.
    35,  // Foxxy Fuzz: as the Zazivedo Ruzudid (2.5 dB at 13 kHz).
    36,  // Metalzone Distortion: as the Zazivedo Ruzudid (4 dB at 13 kHz).
    43,  // Analog Vibrato: only above 8 kHz, duller at 44.1 kHz (5.6 dB at 13 kHz): its modulated delay
         // reads between samples, which loses more treble nearer the rate's upper limit.
    45,  // Crying Wah: above 11 kHz by 1.5 dB with the noise, where a quiet sine differs by 0.6 dB: its
         // distortion products there differ.
    49,  // Quad Resonators: only above 5.6 kHz, duller at 44.1 kHz (5.8 dB at 13 kHz): its combs read
         // their delays by linear interpolation inside the feedback loop, as the Envelope Filter's.
    50,  // Envelope Filter: its default comb reads its delay by linear interpolation inside the
         // feedback loop, which damps the treble resonances more at 44.1 kHz (9 dB above 11 kHz at a
         // fixed cutoff); the compressor behind it then lowers every band at 96 kHz by 2 to 3 dB.
    51,  // Toxic Smasher: a crusher and waveshaper; at 96 kHz part of its distortion products lie
         // above 22 kHz, out of the measured band, where at 44.1 kHz they fold back into it.
    63,  // Velvet Verb: its tape stage stays computed for 44.1 kHz (as the Tape Slammer).
    72,  // Vintage British Desk: its third-order low-pass is mapped by the plain bilinear transform,
         // which at 44.1 kHz pulls the treble above 11 kHz down by several dB; at 96 kHz it follows
         // its network.
    77,  // Magnetic Echo: only above 11 kHz, its echoes duller at 44.1 kHz (1.6 dB; 2.2 dB with the echo
         // alone): the heads read the drum between samples by cubic interpolation (2 dB lost at 13 kHz
         // halfway between samples at 44.1 kHz, 0.1 dB at 96 kHz), and the saturation runs through a
         // 2x cubic upsampler and a half-band decimator. The dry path is the same at every rate.
    90,  // Delvin Echo: 1.7 dB at 5.6 to 11 kHz. Its echo's heads read between samples by cubic
         // interpolation, as the Magnetic Echo's; its ducking compressor is keyed by the echo itself,
         // which at 96 kHz is brighter and ducks itself more (a fault still open).
    95,  // Brakken Root: only above 11 kHz (2.7 dB brighter at 44.1 kHz), where its octave-down copy is
         // the input above 22 kHz: at 44.1 kHz the resampling's images, at higher rates nothing. Below,
         // a shelf above 44.1 kHz takes back the treble the copy keeps there (see the octave bands).
    98,  // T-Verb: holds a Velvet Verb.
    103, // Classic NV-1084 EQ: the console EQ of type 72.
    111, // Dizurezez Pitch Shifter: only above 11 kHz, duller at 44.1 kHz (2 dB at 13 kHz), as its
         // interpolated delay reads lose more treble nearer the rate's upper limit.
    113, // Dizurezez Ring Modulator: its 20 kHz oversampling filters, state-variable low-passes at twice
         // the rate, dull the treble more at 44.1 kHz (4.8 dB at 13 kHz).
    114, // Dizurezez Stereo Delay: as the pitch shifter (1.5 dB at 13 kHz).
    116, // Dizurezez Matrix Reverb 8x8: its lines are read between samples inside the feedback network,
         // which darkens the tail more at 44.1 kHz (6 dB at 8 kHz); its sparse low modes differ by 1.5 dB.
    119, // Dizurezez Downshift: an octave down, its output above 10 kHz is the input above 20 kHz, which
         // the test signal does not carry.
};

bool knownRateDependent(int type)
{
    return std::find(std::begin(kRateDependent), std::end(kRateDependent), type) != std::end(kRateDependent);
}
} // namespace

// Each type at its defaults: band by band below 15 kHz, 96 kHz sounds as 44.1 kHz does.
TEST(UnitRateIndependence, EveryTypeSoundsAlikeAt44And96kHz)
{
    for (int type : builtEffectTypes())
    {
        SCOPED_TRACE(std::string(getEffectTypeDisplayName(type)) + " (" + std::to_string(type) + ")");
        const auto reference = bandResponse(type, 44100.0f, 1.2, 0.4);
        const auto heard = bandResponse(type, 96000.0f, 1.2, 0.4);
        double worst = 0.0;
        for (int b = 0; b < kBands; ++b)
            if (reference[size_t(b)] > kQuietBandDb)
                worst = std::max(worst, std::fabs(reference[size_t(b)] - heard[size_t(b)]));
        if (knownRateDependent(type))
            EXPECT_GT(worst, kToleranceDb) << "mended: take it off the list";
        else
            EXPECT_LE(worst, kToleranceDb);
    }
}

// The echoes' tone filters keep their corners in Hz: the wet echo's response at 96 and 192 kHz
// matches 44.1 kHz's band by band below 15 kHz. At the bright oil-can positions the corner lies so
// near 44.1 kHz's upper limit that its response there bends down: they are compared below 11.3 kHz,
// the brightest below 5.7 kHz.
TEST(UnitRateIndependence, EchoToneFiltersKeepTheirCornersAtEveryRate)
{
    builtEffectTypes();
    struct Case
    {
        int type;
        std::vector<NamedSetting> settings;
        int bands;
    };
    const std::vector<NamedSetting> plainEcho = {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Flutter Amount", 0.0f}};
    auto oilCan = [&](float year) {
        std::vector<NamedSetting> settings = plainEcho;
        settings.push_back({"Year", year});
        return settings;
    };
    const Case cases[] = {
        {25, {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Tone", 0.0f}}, kBands},
        {25, {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Tone", 0.5f}}, kBands},
        {25, {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Tone", 1.0f}}, kBands},
        {29, oilCan(0.0f), kBands},
        {29, oilCan(0.2f), kBands},
        {29, oilCan(0.4f), kBands},
        {29, oilCan(0.6f), kBands - 1},
        {29, oilCan(0.8f), kBands - 2},
    };
    for (const Case& c : cases)
    {
        const auto reference = bandResponse(c.type, 44100.0f, 2.0, 4.5, c.settings);
        for (float rate : {96000.0f, 192000.0f})
        {
            SCOPED_TRACE(std::string(getEffectTypeDisplayName(c.type)) + " " + c.settings.back().name + " " +
                         std::to_string(c.settings.back().value) + " at " + std::to_string(int(rate)) + " Hz");
            const auto heard = bandResponse(c.type, rate, 2.0, 4.5, c.settings);
            for (int b = 0; b < c.bands; ++b)
                EXPECT_NEAR(heard[size_t(b)], reference[size_t(b)], kToleranceDb)
                    << "band " << kBandEdges[b] << " to " << kBandEdges[b + 1] << " Hz";
        }
    }
}


// Types whose tone once followed the host rate: octave bands of noise from 63 Hz to 8 kHz through each at
// its defaults keep within 1 dB of 44.1 kHz's at every rate up to 192 kHz. Where a distortion folds part
// of its products back into the band at one rate and not at another (aliasing), the case allows for it.
TEST(UnitRateIndependence, OctaveBandsTo8kHzKeepTheirLevelsUpTo192kHz)
{
    builtEffectTypes();
    constexpr int kOctaves = kBands - 1; // 63 Hz to 8 kHz
    struct Case
    {
        int type;
        double toleranceDb;       // 48 to 96 kHz
        double toleranceAt192kDb; // 192 kHz
        double seconds = 1.2;     // measured; swept units over several sweeps
    };
    const Case cases[] = {
        // Divari Vuroza Zaze+Zidirev: its console's low-frequency limiter listened through a 3 Hz low-pass
        // designed for 44.1 kHz, which at 192 kHz sat at 13 Hz (+10 dB at 63 Hz).
        {69, 1.0, 1.0},
        {100, 1.0, 1.0}, // Vedode Dedeva: type 69 under another name.
        // Rotating Speaker: its treble band's top low-pass lies near 44.1 kHz's upper limit, where the rate
        // bends it; at other rates it is designed to sound as it does there.
        {121, 1.0, 1.0},
        // The amplifiers: above 48 kHz the tube stages' products above the audio band reached the power
        // stage's sag, which then pulled every band down (5 dB at 88.2 kHz). What remains is aliasing: up to
        // 96 kHz the stages run at 88.2 or 96 kHz, at 192 kHz at 192 kHz, and they fold less back into the
        // band the faster they run (up to 2.7 dB at 192 kHz, 1.1 dB already between 44.1 and 48 kHz).
        {54, 1.3, 3.0}, // Brit-Vox
        {55, 1.3, 3.0}, // Rock Stack
        {56, 1.3, 3.0}, // Bassman
        // The phasers: their feedback closed over one sample, which is a shorter time the higher the rate,
        // and ZAV-Aredev's knobs set its all-pass coefficient itself, a fraction of the rate; the loop now
        // closes over 44.1 kHz's one sample and the coefficient keeps its frequency in Hz at every rate.
        {21, 1.0, 1.0, 4.0}, // ZAV-Aredev
        {22, 1.0, 1.0, 4.0}, // EZ-Phaser
        // Reported to follow the rate; at their defaults with this noise they keep within 1 dB.
        {36, 1.0, 1.0}, // Metalzone Distortion
        {45, 1.0, 1.0}, // Crying Wah
        {89, 1.0, 1.0}, // Delvin Fire
        // Daz-I-Rad: its output filters, voiced at 44.1 kHz, lost their treble roll-off at higher rates
        // (+2.3 to +3 dB at 5.6 to 11 kHz from 88.2 kHz on). This was the filters' bilinear mapping, not
        // aliasing: the same difference shows in their linear response.
        {47, 1.0, 1.0},
        // Brakken Root: its octave-down copy in the 8 kHz band is the input near 16 kHz, which the pitch
        // shifter's four-point resampling dulls more at 44.1 kHz than at higher rates (+1.7 dB from
        // 88.2 kHz on, +1.9 dB at 192 kHz); a matching low-pass above 44.1 kHz now makes up for it.
        {95, 1.0, 1.0},
    };
    for (const Case& c : cases)
    {
        const auto reference = bandResponse(c.type, 44100.0f, c.seconds, 0.4);
        for (float rate : {48000.0f, 88200.0f, 96000.0f, 192000.0f})
        {
            SCOPED_TRACE(std::string(getEffectTypeDisplayName(c.type)) + " (" + std::to_string(c.type) + ") at " +
                         std::to_string(int(rate)) + " Hz");
            const auto heard = bandResponse(c.type, rate, c.seconds, 0.4);
            const double tolerance = rate > 100000.0f ? c.toleranceAt192kDb : c.toleranceDb;
            for (int b = 0; b < kOctaves; ++b)
                EXPECT_NEAR(heard[size_t(b)], reference[size_t(b)], tolerance)
                    << "band " << kBandEdges[b] << " to " << kBandEdges[b + 1] << " Hz";
        }
    }
}
