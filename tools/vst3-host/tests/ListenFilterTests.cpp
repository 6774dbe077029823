// The layer filter heard through the plug-in: a saw through each filter type, cutoff and resonance,
// measured partial by partial against the unfiltered saw and compared with the filters' responses;
// each case is heard from the instance that loaded the multi and again after a state round trip.

#include "tools/vst3-host/tests/ListeningTables.h"

#include "effects/rack/units/VowelFilter.h"
#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <string>

namespace
{

/** The saw's key (C2, about 65.4 Hz): its partials sample the response every 65.4 Hz. */
constexpr int kSawKey = 36;
/** Each case holds its note for 0.4 s of a 0.5 s span; the spectrum is read from 0.1 s for 0.25 s. */
constexpr double kHeld = 0.4, kSpan = 0.5, kFrom = 0.1, kLength = 0.25;
/** Partials whose expected gain is below this are left out (they sink into the saw's aliasing floor). */
constexpr double kFloorDb = -40.0;
/** Partials up to this frequency are compared. */
constexpr double kTopHz = 12000.0;

/** Damping of the state-variable filter at resonance r; nonlinear forms keep a little damping at 0. */
double svfDamping(double r, bool nonlinear)
{
    const double d = nonlinear && r < 0.01 ? 0.009 : 0.9 * r;
    return std::min(2.0 * (1.0 - std::pow(d, 0.25)), 2.0);
}

/** The state-variable filter's low-pass, high-pass and band-pass outputs, as analog two-pole responses. */
double svfDenominatorDb(double x, double q)
{
    return 10.0 * std::log10((1.0 - x * x) * (1.0 - x * x) + q * q * x * x);
}
double svfLowPassDb(double f, double fc, double q)
{
    return -svfDenominatorDb(f / fc, q);
}
double svfHighPassDb(double f, double fc, double q)
{
    return 40.0 * std::log10(f / fc) - svfDenominatorDb(f / fc, q);
}
double svfBandPassDb(double f, double fc, double q)
{
    return 20.0 * std::log10(f / fc) - svfDenominatorDb(f / fc, q);
}

/** z^-1 at frequency f. */
std::complex<double> unitDelay(double f)
{
    return std::polar(1.0, -2.0 * M_PI * f / kListenRate);
}

/** The band-pass biquad with its fed-back output (v = x + 0.9 y1) and output gain. */
double bandpassBiquadDb(double f, double fc, double r)
{
    const double w = fc * 6.2824 / kListenRate;
    const double alpha = std::sin(w) * 0.5 / (0.9 * r + 0.1), n = 1.0 / (1.0 + alpha);
    const std::complex<double> z = unitDelay(f);
    const std::complex<double> b = alpha * n * (1.0 - z * z);
    const std::complex<double> a = 1.0 - 2.0 * std::cos(w) * n * z + (1.0 - alpha) * n * z * z;
    return 20.0 * std::log10(std::abs((0.36 * r + 0.54) * b / (a - 0.9 * z * b)));
}

/** The notch biquad. */
double notchBiquadDb(double f, double fc, double r)
{
    const double w = fc * 6.2824 / kListenRate;
    const double alpha = std::sin(w) * 0.5 / (0.9 - 0.8 * r), n = 1.0 / (1.0 + alpha);
    const std::complex<double> z = unitDelay(f);
    const std::complex<double> b = n * (1.0 - 2.0 * std::cos(w) * z + z * z);
    const std::complex<double> a = 1.0 - 2.0 * std::cos(w) * n * z + (1.0 - alpha) * n * z * z;
    return 20.0 * std::log10(std::abs(b / a));
}

/** The saw of every case, with layer A's filter as setup leaves it. */
ListenCase sawCase(PartSetup filter, float velocity = 0.8f)
{
    return {[filter](KestrinEngine& part)
            {
                makeListeningSaw(part);
                if (filter) filter(part);
            },
            {{0, framesAt(kHeld), kSawKey, velocity, 0}}};
}

/** The spectrum of a case's left channel while its note holds. */
Spectrum heldSpectrum(const Vst3HostRenderResult& audio)
{
    return Spectrum(audio.left, framesOf(kFrom), framesOf(kLength));
}

/** The partial of the saw nearest to f. */
double partialNear(double f)
{
    const double f0 = keyHz(kSawKey);
    return std::max(1.0, std::round(f / f0)) * f0;
}

/** The largest difference (dB) of the measured gains from response over the partials, and where it is. */
double worstDeviation(const Spectrum& filtered, const Spectrum& reference,
                      const std::function<double(double)>& response, double& where)
{
    double worst = 0.0;
    for (double f = keyHz(kSawKey); f <= kTopHz; f += keyHz(kSawKey))
    {
        const double expected = response(f);
        if (expected < kFloorDb) continue;
        const double deviation = std::fabs(partialGainDb(filtered, reference, f) - expected);
        if (deviation > worst)
        {
            worst = deviation;
            where = f;
        }
    }
    return worst;
}

} // namespace

TEST(ListenFilter, EachTypeShapesTheSpectrumOfASawAsItsResponse)
{
    // A table of types at the cutoff knob 0.4 (1262.8 Hz), resonance 0. Where the filter's response is
    // given as a formula, every partial's gain follows it; the other low-passes keep their pass band and
    // fall by 6 dB per octave and pole above the cutoff.
    const double knob = 0.4, fc = filterKnobHz(knob);
    struct Row
    {
        const char* name;
        int type;
        std::function<double(double)> response; // gain in dB at a frequency, when given
        int poles;                              // otherwise: a low-pass of this many poles
    };
    const Row rows[] = {
        {"LPF Crisp 12db", 23, [fc](double f) { return svfLowPassDb(f, fc, svfDamping(0.0, false)); }, 0},
        {"HPF Crisp", 7,
         [](double f) { return svfHighPassDb(f, filterKnobHz(0.825 * 0.4), svfDamping(0.0, false)); }, 0},
        {"Bandpass", 3,
         [](double f) { return bandpassBiquadDb(f, filterKnobHz(1.0 - (1.0 - 0.4) * (1.0 - 0.4)), 0.0); }, 0},
        {"Notch", 4, [fc](double f) { return notchBiquadDb(f, fc, 0.0); }, 0},
        {"Bandpass Juicy 12db", 29, [fc](double f) { return svfBandPassDb(f, fc, svfDamping(0.0, true)); }, 0},
        {"LPF Warm 24db", 15, nullptr, 4},
        {"LPF Gentle 6db", 9, nullptr, 1},
    };
    std::vector<ListenCase> cases = {sawCase(nullptr)}; // case 0: the unfiltered saw
    for (const Row& row : rows)
        cases.push_back(sawCase([&row, knob](KestrinEngine& part) { setLayerFilter(part, row.type, knob, 0.0f); }));

    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore(cases, framesAt(kSpan), heard));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        for (const HeardRender& h : bothRenders(heard[i + 1]))
        {
            SCOPED_TRACE(std::string(row.name) + ", " + h.name);
            const Spectrum reference = heldSpectrum(heard[0].before), filtered = heldSpectrum(h.audio);
            ASSERT_GT(rmsLevel(h.audio.left, framesOf(kFrom), framesOf(kLength)), 0.01) << "silent";
            if (row.response)
            {
                double where = 0.0;
                EXPECT_LT(worstDeviation(filtered, reference, row.response, where), 1.5) << "at " << where << " Hz";
                continue;
            }
            EXPECT_NEAR(partialGainDb(filtered, reference, partialNear(fc / 8.0)), 0.0, 1.0) << "pass band";
            const double octave = partialGainDb(filtered, reference, partialNear(3.0 * fc)) -
                                  partialGainDb(filtered, reference, partialNear(6.0 * fc));
            EXPECT_NEAR(octave, 6.0 * row.poles, 0.5 * row.poles + 1.5) << "fall per octave above the cutoff";
        }
        // The saw starts at a fixed phase: the restored instance plays the same samples.
        EXPECT_LT(largestDifference(heard[i + 1].before.left, heard[i + 1].after.left), 1e-6) << row.name;
    }
}

TEST(ListenFilter, AModalLowPassIsHeardFromTheFirstNoteAfterARestore)
{
    // "LPF Power 24db" runs on the modal filter, whose buffers a part makes once a layer chooses such a
    // type: the restored instance plays it from its first note. At the knob 0.2 its cutoff lies below
    // 1 kHz, so the saw's partials near 8 kHz fall far below the unfiltered saw's.
    std::vector<ListenCase> cases = {sawCase(nullptr),
                                     sawCase([](KestrinEngine& part) { setLayerFilter(part, 25, 0.2f, 0.0f); })};
    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore(cases, framesAt(kSpan), heard));
    const Spectrum reference = heldSpectrum(heard[0].before);
    for (const HeardRender& h : bothRenders(heard[1]))
    {
        SCOPED_TRACE(h.name);
        ASSERT_GT(rmsLevel(h.audio.left, framesOf(kFrom), framesOf(kLength)), 0.001) << "silent";
        EXPECT_LT(partialGainDb(heldSpectrum(h.audio), reference, partialNear(8000.0)), -20.0);
    }
    EXPECT_LT(largestDifference(heard[1].before.left, heard[1].after.left), 1e-6);
}

namespace
{

/** The cutoff knob that puts "LPF Crisp 12db" on the saw's 16th partial (1046.5 Hz). */
float knobOnPartial16()
{
    return static_cast<float>(std::cbrt((16.0 * keyHz(kSawKey) - 50.0) / 18950.0));
}

/**
    One multi for cutoff and resonance: case 0 the unfiltered saw, cases 1 to 5 "LPF Crisp 12db"
    without resonance at rising cutoff knobs (case 3 on the 16th partial), cases 6 and 7 on the 16th
    partial with resonance.
*/
const float kCutoffKnobs[] = {0.2f, 0.3f, knobOnPartial16(), 0.5f, 0.6f};
const float kResonances[] = {0.0f, 0.5f, 0.9f};
const size_t kResonanceCases[] = {3, 6, 7};

std::vector<ListenCase> cutoffAndResonanceCases()
{
    std::vector<ListenCase> cases = {sawCase(nullptr)};
    for (float knob : kCutoffKnobs)
        cases.push_back(sawCase([knob](KestrinEngine& part) { setLayerFilter(part, 23, knob, 0.0f); }));
    for (float r : {kResonances[1], kResonances[2]})
        cases.push_back(sawCase([r](KestrinEngine& part) { setLayerFilter(part, 23, knobOnPartial16(), r); }));
    return cases;
}

SharedListening cutoffAndResonance(cutoffAndResonanceCases, framesAt(kSpan));

} // namespace

TEST(ListenFilter, CutoffSetsWhereALowPassFalls)
{
    // "LPF Crisp 12db" without resonance is 6 dB down at its cutoff, 18950 k^3 + 50 Hz for the knob k;
    // above twice the cutoff every partial is at least 14 dB down, and the centroid rises with the knob.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(cutoffAndResonance.hear(heard));
    const Spectrum reference = heldSpectrum((*heard)[0].before);
    const double f0 = keyHz(kSawKey);
    for (size_t r = 0; r < 2; ++r) // before and after the state round trip
    {
        double previousCentroid = 0.0;
        for (size_t i = 0; i < std::size(kCutoffKnobs); ++i)
        {
            const HeardRender h = bothRenders((*heard)[i + 1])[r];
            const Vst3HostRenderResult& audio = h.audio;
            const double fc = filterKnobHz(kCutoffKnobs[i]);
            SCOPED_TRACE("knob " + std::to_string(kCutoffKnobs[i]) + ", " + h.name);
            ASSERT_GT(rmsLevel(audio.left, framesOf(kFrom), framesOf(kLength)), 0.01) << "silent";
            const Spectrum filtered = heldSpectrum(audio);

            // Where the gain crosses -6 dB, between the partials on either side of it (log-frequency).
            double crossing = 0.0, previous = 0.0;
            for (double f = f0; f <= kTopHz * 2.0 && crossing == 0.0; f += f0)
            {
                const double gain = partialGainDb(filtered, reference, f);
                if (f > f0 && gain <= -6.02 && previous > -6.02)
                    crossing = std::exp(std::log(f - f0) + (previous + 6.02) / (previous - gain) * std::log(f / (f - f0)));
                previous = gain;
            }
            EXPECT_NEAR(crossing, fc, 0.04 * fc) << "the -6 dB point";
            EXPECT_LT(toDecibels(std::sqrt(bandEnergy(filtered, 2.0 * fc, kListenRate / 2.0) /
                                           bandEnergy(reference, 2.0 * fc, kListenRate / 2.0))),
                      -14.0)
                << "energy above twice the cutoff";
            const double centroid = spectralCentroid(audio.left, framesOf(kFrom), framesOf(kLength));
            EXPECT_GT(centroid, previousCentroid * 1.05) << "the centroid rises with the cutoff";
            previousCentroid = centroid;
        }
    }
    for (size_t i = 0; i < std::size(kCutoffKnobs); ++i)
        EXPECT_LT(largestDifference((*heard)[i + 1].before.left, (*heard)[i + 1].after.left), 1e-6)
            << "knob " << kCutoffKnobs[i];
}

TEST(ListenFilter, ResonanceRaisesAPeakAtTheCutoff)
{
    // "LPF Crisp 12db" with its cutoff on the saw's 16th partial: the gain there is 1 / q,
    // q = 2 (1 - (0.9 r)^(1/4)), so the peak grows with the resonance r, and the strongest partial
    // around the cutoff is next to it once the resonance is up.
    const double fc = 16.0 * keyHz(kSawKey);
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(cutoffAndResonance.hear(heard));
    const Spectrum reference = heldSpectrum((*heard)[0].before);
    for (size_t r = 0; r < 2; ++r) // before and after the state round trip
    {
        double previousPeak = -100.0;
        for (size_t i = 0; i < std::size(kResonances); ++i)
        {
            const HeardRender h = bothRenders((*heard)[kResonanceCases[i]])[r];
            const Vst3HostRenderResult& audio = h.audio;
            const double q = svfDamping(kResonances[i], false);
            SCOPED_TRACE("resonance " + std::to_string(kResonances[i]) + ", " + h.name);
            ASSERT_GT(rmsLevel(audio.left, framesOf(kFrom), framesOf(kLength)), 0.01) << "silent";
            const Spectrum filtered = heldSpectrum(audio);
            const double peak = partialGainDb(filtered, reference, fc);
            EXPECT_NEAR(peak, -20.0 * std::log10(q), 1.0) << "gain at the cutoff";
            EXPECT_GT(peak, previousPeak + 3.0) << "the peak grows";
            previousPeak = peak;
            double where = 0.0;
            EXPECT_LT(worstDeviation(filtered, reference, [fc, q](double f) { return svfLowPassDb(f, fc, q); }, where),
                      1.5)
                << "at " << where << " Hz";
            if (kResonances[i] < 0.5f) continue;
            double strongest = 0.0, strongestGain = -1000.0;
            for (double f = fc / 2.0; f <= 2.0 * fc; f += keyHz(kSawKey))
                if (const double gain = partialGainDb(filtered, reference, f); gain > strongestGain)
                {
                    strongestGain = gain;
                    strongest = f;
                }
            EXPECT_NEAR(strongest, fc, 1.5 * keyHz(kSawKey)) << "the strongest partial";
        }
    }
    for (size_t i = 1; i < std::size(kResonances); ++i)
        EXPECT_LT(largestDifference((*heard)[kResonanceCases[i]].before.left, (*heard)[kResonanceCases[i]].after.left),
                  1e-6)
            << "resonance " << kResonances[i];
}

TEST(ListenFilter, FreshInstancePlaysItsFirstNoteThroughTheLoadedFilter)
{
    // An instance that starts with a multi plays it as loaded from its first block on: the first note
    // of a filtered saw sounds like the same note played once everything has settled. (Both notes end
    // on a 128-frame boundary, where releases start.)
    Vst3HostContext context;
    Vst3HostPlugin plugin(context);
    ASSERT_TRUE(startWithParts(plugin, {[](KestrinEngine& part)
                                        {
                                            makeListeningSaw(part);
                                            setLayerFilter(part, 23, 0.3f, 0.0f);
                                        }}));
    const int length = 96 * 128, second = 192 * 128;
    const Vst3HostRenderResult audio =
        renderNotes(plugin, {{0, length, kSawKey, 0.8f, 0}, {second, length, kSawKey, 0.8f, 0}}, 2 * second,
                    kListenBlock);
    ASSERT_GT(rmsLevel(audio.left, static_cast<size_t>(second), framesOf(0.1)), 0.01) << "the settled note is silent";
    const std::vector<float> first(audio.left.begin(), audio.left.begin() + second);
    const std::vector<float> later(audio.left.begin() + second, audio.left.end());
    EXPECT_LT(largestDifference(first, later), 1e-6);
}

namespace
{
/** The mean gain (dB) of the saw's partials n x step + offset (n = 1, 2, ...) up to topHz. */
double meanPartialGain(const Spectrum& filtered, const Spectrum& reference, int step, int offset, double topHz)
{
    double sum = 0.0;
    int count = 0;
    for (int n = offset > 0 ? 0 : 1; (n * step + offset) * keyHz(kSawKey) <= topHz; ++n)
    {
        sum += partialGainDb(filtered, reference, (n * step + offset) * keyHz(kSawKey));
        ++count;
    }
    return count > 0 ? sum / count : 0.0;
}
} // namespace

TEST(ListenFilter, EffectUnitTypesShapeTheSawAsTheirUnits)
{
    // The flanger types are combs of half the flanger's delay, 0.025 x knob x rate: at the knob 10 / f0
    // their peaks fall every 4th partial, on partials 4n for the "+" types and 4n + 2 for the "-" types
    // (the Resonators take 1.22 x the knob, and their damping low-pass keeps the lowest peaks only).
    // The all-pass in feedback fb = 0.75 r + 0.25 swings between 1 / (1 + fb) and 1 / (1 - fb); the
    // formant type gives the Formant Filter's response at its vowel (a quiet note, below its clipper).
    const float comb = static_cast<float>(10.0 / keyHz(kSawKey));
    struct Row
    {
        const char* name;
        int type;
        float knob;
        int peakOffset; // comb types: partials 4n + this are peaks, 4n + 2 - this notches
        double topHz;
    };
    const Row rows[] = {{"Metal Pipe+", 21, comb, 0, 2000.0},        {"Metal Pipe-", 20, comb, 2, 2000.0},
                        {"Resonator+", 37, comb / 1.22f, 0, 600.0},  {"Resonator-", 36, comb / 1.22f, 2, 600.0},
                        {"Allpass", 22, 0.5f, -1, 0.0},               {"Formant", 19, 0.0f, -1, 0.0}};
    const float resonance = 0.5f;
    const float quiet = 0.1f;
    std::vector<ListenCase> cases = {sawCase(nullptr)};
    for (const Row& row : rows)
        cases.push_back(
            sawCase([&row, resonance](KestrinEngine& part) { setLayerFilter(part, row.type, row.knob, resonance); },
                    row.type == 19 ? quiet : 0.8f));
    cases.push_back(sawCase(nullptr, quiet));
    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore(cases, framesAt(kSpan), heard));
    const Spectrum loudReference = heldSpectrum(heard[0].before), quietReference = heldSpectrum(heard.back().before);

    // The Formant Filter set as the type sets it, its impulse response at the listening rate.
    VowelFilter vowel;
    vowel.setProgram(0);
    vowel.setSampleRate(static_cast<float>(kListenRate));
    vowel.reset();
    for (const auto& [index, value] :
         std::vector<std::pair<int, float>>{{0, 1.0f}, {4, 0.2f}, {5, 1.0f}, {3, resonance}, {2, 0.0f}, {1, 0.5f}})
        vowel.setParameter(index, value);
    std::vector<float> settle(4096, 0.0f), impulse(16384, 0.0f), spare(16384, 0.0f);
    for (size_t at = 0; at < settle.size(); at += 128)
    {
        float* channels[2] = {settle.data() + at, settle.data() + at};
        vowel.process(channels, channels, 128);
    }
    impulse[0] = 1.0f;
    for (size_t at = 0; at < impulse.size(); at += 128)
    {
        float* in[2] = {impulse.data() + at, spare.data() + at};
        vowel.process(in, in, 128);
    }
    const auto formantDb = [&impulse](double f)
    {
        std::complex<double> sum = 0.0;
        for (size_t n = 0; n < impulse.size(); ++n)
            sum += double(impulse[n]) * std::polar(1.0, -2.0 * M_PI * f * double(n) / kListenRate);
        return 20.0 * std::log10(std::abs(sum) + 1e-12);
    };

    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        for (const HeardRender& h : bothRenders(heard[i + 1]))
        {
            SCOPED_TRACE(std::string(row.name) + ", " + h.name);
            ASSERT_GT(rmsLevel(h.audio.left, framesOf(kFrom), framesOf(kLength)), 0.001) << "silent";
            const Spectrum filtered = heldSpectrum(h.audio);
            const Spectrum& reference = row.type == 19 ? quietReference : loudReference;
            if (row.peakOffset >= 0)
            {
                const double peaks = meanPartialGain(filtered, reference, 4, row.peakOffset == 0 ? 0 : 2, row.topHz);
                const double notches = meanPartialGain(filtered, reference, 4, row.peakOffset == 0 ? 2 : 0, row.topHz);
                EXPECT_GT(peaks - notches, 8.0) << "peaks " << peaks << " dB, notches " << notches << " dB";
            }
            else if (row.type == 22)
            {
                const double fb = 0.75 * resonance + 0.25;
                double highest = -100.0, lowest = 100.0;
                for (double f = keyHz(kSawKey); f <= kTopHz; f += keyHz(kSawKey))
                {
                    const double gain = partialGainDb(filtered, reference, f);
                    highest = std::max(highest, gain);
                    lowest = std::min(lowest, gain);
                }
                EXPECT_LT(highest, 20.0 * std::log10(1.0 / (1.0 - fb)) + 1.0);
                EXPECT_GT(highest, 20.0 * std::log10(1.0 / (1.0 - fb)) - 4.0);
                EXPECT_GT(lowest, 20.0 * std::log10(1.0 / (1.0 + fb)) - 1.0);
                EXPECT_LT(lowest, 20.0 * std::log10(1.0 / (1.0 + fb)) + 2.0);
            }
            else
            {
                // Partials in the response's deep dips sink into the saw's floor: those 20 dB below its
                // strongest partial are left out.
                double strongest = -100.0;
                for (double f = keyHz(kSawKey); f <= kTopHz; f += keyHz(kSawKey))
                    strongest = std::max(strongest, formantDb(f));
                const auto audible = [&](double f)
                {
                    const double expected = formantDb(f);
                    return expected < strongest - 20.0 ? -100.0 : expected;
                };
                double where = 0.0;
                EXPECT_LT(worstDeviation(filtered, reference, audible, where), 1.0) << "at " << where << " Hz";
            }
        }
        EXPECT_LT(largestDifference(heard[i + 1].before.left, heard[i + 1].after.left), 1e-6) << row.name;
    }
}
