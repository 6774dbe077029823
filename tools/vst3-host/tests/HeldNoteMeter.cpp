/*
 * Measures a held note in two stages. The first takes RMS levels and searches short frames for a
 * period, whose median gives a coarse pitch; the second looks up harmonics of that pitch in one
 * long windowed spectrum, computed on first need and kept for later queries. The methods share the
 * transform buffers and that cached spectrum, so measure must run first on each note, and one
 * meter cannot serve two threads at once.
 */
#include "tools/vst3-host/tests/HeldNoteMeter.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
/** Frames of one period search, the first half of which is compared with its shifts; the transform length. */
constexpr size_t kFrame = 4096, kCompared = kFrame / 2, kLagTransform = 2 * kFrame;
/** The long spectrum's length: about 0.37 Hz a bin at 48 kHz. */
constexpr size_t kLongTransform = size_t(1) << 17;
/** The normalised difference below which a dip counts as the period. */
constexpr double kDipThreshold = 0.15;
/** A period (frames) short enough that whole-frame lags can match several periods better than one. */
constexpr double kShortPeriod = 48.0;
/** The highest fundamental searched. */
constexpr double kHighestHz = 4500.0;

// One lock for all meters, since FFTW's planner keeps global state; only executing plans is
// thread-safe.
std::mutex& planLock()
{
    static std::mutex lock;
    return lock;
}

// Frames past the end read as silence, so a note shorter than the hold or the pitch window can
// still be measured.
double sampleAt(const std::vector<float>& note, size_t i) { return i < note.size() ? double(note[i]) : 0.0; }

double rmsOf(const std::vector<float>& note, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += sampleAt(note, i) * sampleAt(note, i);
    return count > 0 ? std::sqrt(sum / double(count)) : 0.0;
}

// Takes a copy because sorting would otherwise reorder the caller's values, which measure still
// needs in full.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

/** The offset (-0.5..0.5) of a parabola's extremum through three equally spaced values. */
double parabolaOffset(double a, double b, double c)
{
    // For 4, 1, 2 the curvature is 4 and the offset 0.25, towards the smaller neighbour. Three
    // values on a line have no extremum and give 0.
    const double d = a - 2.0 * b + c;
    return d != 0.0 ? std::clamp(0.5 * (a - c) / d, -0.5, 0.5) : 0.0;
}
} // namespace

// The pitch window skips the first 0.2 s, where the attack may be unsteady, and lasts 0.8 s:
// frames 9600 to 48000 at 48 kHz. Its length must not exceed kLongTransform, as the window is
// copied whole into longIn.
HeldNoteMeter::HeldNoteMeter(double rateIn, double holdSeconds)
    : rate(rateIn), holdFrames(size_t(holdSeconds * rateIn)), pitchFrom(size_t(0.2 * rateIn)),
      pitchLength(size_t(0.8 * rateIn)), frameIn(kLagTransform), lagIn(kLagTransform), correlation(kLagTransform),
      longIn(kLongTransform), longMagnitude(kLongTransform / 2 + 1)
{
    std::lock_guard<std::mutex> lock(planLock());
    frameSpectrum = fftw_alloc_complex(kLagTransform / 2 + 1);
    lagSpectrum = fftw_alloc_complex(kLagTransform / 2 + 1);
    longSpectrum = fftw_alloc_complex(kLongTransform / 2 + 1);
    // The plans keep the addresses of these buffers, so the vectors must not be resized or
    // reassigned while the meter lives.
    frameForward = fftw_plan_dft_r2c_1d(int(kLagTransform), frameIn.data(), frameSpectrum, FFTW_ESTIMATE);
    lagForward = fftw_plan_dft_r2c_1d(int(kLagTransform), lagIn.data(), lagSpectrum, FFTW_ESTIMATE);
    // This plan reads the buffer that frameForward writes: framePeriod puts the product there, and
    // the inverse transform may destroy it.
    backward = fftw_plan_dft_c2r_1d(int(kLagTransform), frameSpectrum, correlation.data(), FFTW_ESTIMATE);
    longForward = fftw_plan_dft_r2c_1d(int(kLongTransform), longIn.data(), longSpectrum, FFTW_ESTIMATE);
}

HeldNoteMeter::~HeldNoteMeter()
{
    // Destroying plans touches the planner's global state too, so it needs the same lock.
    std::lock_guard<std::mutex> lock(planLock());
    fftw_destroy_plan(frameForward);
    fftw_destroy_plan(lagForward);
    fftw_destroy_plan(backward);
    fftw_destroy_plan(longForward);
    fftw_free(frameSpectrum);
    fftw_free(lagSpectrum);
    fftw_free(longSpectrum);
}

HeldNoteMeasure HeldNoteMeter::measure(const std::vector<float>& note)
{
    HeldNoteMeasure m;
    // The cache is keyed by address alone, and a new note may sit in the same vector as the last
    // one.
    spectrumOf = nullptr;
    const size_t window = size_t(0.02 * rate);
    for (size_t from = 0; from + window <= holdFrames; from += window)
        m.peak = std::max(m.peak, rmsOf(note, from, window));
    // The stretch stops 20 ms short of the release: with a 3 s hold at 48 kHz it covers frames
    // 134400 to 143040. The hold must be at least 0.2 s, or the unsigned start wraps.
    m.end = rmsOf(note, holdFrames - size_t(0.2 * rate), size_t(0.18 * rate));

    std::vector<double> hz, differences;
    for (size_t from = pitchFrom; from + kFrame <= pitchFrom + pitchLength; from += kFrame)
    {
        double period = 0.0, difference = 1.0;
        framePeriod(note, from, period, difference);
        if (period <= 0.0) continue;
        hz.push_back(rate / period);
        differences.push_back(difference);
    }
    // Counts the frames without a period as well, so they weigh against steadiness. At 48 kHz
    // there are 9 frames, and 6 must agree.
    const size_t frames = pitchLength / kFrame;
    if (hz.empty()) return m;
    m.coarseHz = median(hz);
    m.periodicity = 1.0 - median(differences);
    const auto near = [&m](double f) { return std::fabs(f / m.coarseHz - 1.0) < 0.02; };
    m.steady = size_t(std::count_if(hz.begin(), hz.end(), near)) * 3 >= frames * 2;
    return m;
}

// Finds the lag at which the frame's first half best matches the frame shifted by that lag. The
// squared difference is the energy of both stretches less twice their correlation, which the
// transforms give for every lag at once. Padding to twice the frame length keeps the circular
// correlation from wrapping into the lags used.
void HeldNoteMeter::framePeriod(const std::vector<float>& note, size_t from, double& period, double& difference)
{
    period = 0.0;
    difference = 1.0;
    std::fill(frameIn.begin(), frameIn.end(), 0.0);
    std::fill(lagIn.begin(), lagIn.end(), 0.0);
    std::vector<double> energy(kFrame + 1, 0.0); // running sum of squares
    for (size_t i = 0; i < kFrame; ++i)
    {
        const double x = sampleAt(note, from + i);
        lagIn[i] = x;
        if (i < kCompared) frameIn[i] = x;
        energy[i + 1] = energy[i] + x * x;
    }
    const double compared = energy[kCompared];
    // An RMS under one millionth counts as silence and leaves the period at 0.
    if (compared < 1e-12 * double(kCompared)) return;
    fftw_execute(frameForward);
    fftw_execute(lagForward);
    // The cross-correlation of the compared half with the whole frame: conj(A) x B.
    for (size_t k = 0; k < kLagTransform / 2 + 1; ++k)
    {
        // The minus sign forms the conjugate; without it the product would be a convolution, not a
        // correlation.
        const double ar = frameSpectrum[k][0], ai = -frameSpectrum[k][1];
        const double br = lagSpectrum[k][0], bi = lagSpectrum[k][1];
        frameSpectrum[k][0] = ar * br - ai * bi;
        frameSpectrum[k][1] = ar * bi + ai * br;
    }
    fftw_execute(backward);
    // FFTW's inverse is unscaled, so the result is divided by the transform length.
    const double scale = 1.0 / double(kLagTransform);

    const size_t shortest = size_t(std::ceil(rate / kHighestHz));
    std::vector<double> normalised(kCompared, 1.0);
    double running = 0.0;
    for (size_t lag = 1; lag < kCompared; ++lag)
    {
        // Rounding can push a near-perfect match slightly below zero, hence the clamp.
        const double d = std::max(0.0, compared + (energy[lag + kCompared] - energy[lag]) -
                                           2.0 * correlation[lag] * scale);
        running += d;
        // Divides by the mean difference over the lags so far. Small lags, which match well merely
        // because the waveform has hardly moved, thus stay near 1 and are not taken for a period.
        normalised[lag] = running > 0.0 ? d * double(lag) / running : 1.0;
    }
    size_t chosen = 0;
    // Takes the first dip under the threshold and walks down to its bottom. Multiples of the
    // period match as well, so the overall minimum could land an octave or more too low.
    for (size_t lag = shortest; lag + 1 < kCompared; ++lag)
        if (normalised[lag] < kDipThreshold)
        {
            while (lag + 2 < kCompared && normalised[lag + 1] < normalised[lag])
                ++lag;
            chosen = lag;
            break;
        }
    // With no clear dip the best lag still counts, but its large difference lowers the
    // periodicity, which is how noise ends up unpitched.
    if (chosen == 0)
        chosen = size_t(std::min_element(normalised.begin() + std::ptrdiff_t(shortest), normalised.end() - 1) -
                        normalised.begin());
    if (chosen < 1 || chosen + 1 >= kCompared) return;
    // At 48 kHz a 440 Hz tone has a period of 109.09 frames, so lag 109 alone would read slightly
    // sharp.
    period = double(chosen) + parabolaOffset(normalised[chosen - 1], normalised[chosen], normalised[chosen + 1]);
    difference = normalised[chosen];
}

void HeldNoteMeter::longSpectrumOf(const std::vector<float>& note)
{
    if (spectrumOf == &note) return;
    std::fill(longIn.begin(), longIn.end(), 0.0);
    for (size_t i = 0; i < pitchLength; ++i)
    {
        // The Hann window keeps a strong partial's leakage from hiding or imitating weaker lines
        // nearby.
        const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(pitchLength - 1));
        longIn[i] = sampleAt(note, pitchFrom + i) * hann;
    }
    fftw_execute(longForward);
    for (size_t k = 0; k < longMagnitude.size(); ++k)
        longMagnitude[k] = std::hypot(longSpectrum[k][0], longSpectrum[k][1]);
    spectrumOf = &note;
}

double HeldNoteMeter::peakBin(double lo, double hi, double* magnitude) const
{
    const double binHz = rate / double(kLongTransform);
    // The limits leave a neighbour on each side of any peak for the interpolation. Around 440 Hz
    // at 48 kHz, a 1.5 % search covers bins 1183 to 1220.
    const size_t first = std::max<size_t>(1, size_t(lo / binHz));
    const size_t last = std::min(longMagnitude.size() - 2, size_t(hi / binHz) + 1);
    if (first >= last) return -1.0;
    size_t peak = first;
    for (size_t k = first; k <= last; ++k)
        if (longMagnitude[k] > longMagnitude[peak]) peak = k;
    if (magnitude != nullptr) *magnitude = longMagnitude[peak];
    if (longMagnitude[peak] <= 0.0) return -1.0;
    // A parabola fits a windowed peak better in log magnitude; the tiny addend avoids the
    // logarithm of zero.
    const auto logOf = [this](size_t k) { return std::log(longMagnitude[k] + 1e-30); };
    return double(peak) + parabolaOffset(logOf(peak - 1), logOf(peak), logOf(peak + 1));
}

int HeldNoteMeter::loudestHarmonic(const std::vector<float>& note, double hz)
{
    longSpectrumOf(note);
    int loudest = 1;
    double loudestMagnitude = -1.0;
    // Stops where the search band would pass 0.45 of the rate, just under the Nyquist limit. Equal
    // magnitudes keep the lower number, and a silent window gives 1.
    for (int k = 1; k <= 8 && k * hz * 1.015 < 0.45 * rate; ++k)
    {
        double magnitude = 0.0;
        if (peakBin(k * hz / 1.015, k * hz * 1.015, &magnitude) >= 0.0 && magnitude > loudestMagnitude)
        {
            loudest = k;
            loudestMagnitude = magnitude;
        }
    }
    return loudest;
}

bool HeldNoteMeter::hasRivalLine(const std::vector<float>& note, double hz, int harmonic)
{
    longSpectrumOf(note);
    const double binHz = rate / double(kLongTransform), centre = harmonic * hz;
    const size_t first = std::max<size_t>(1, size_t(centre / 1.015 / binHz));
    const size_t last = std::min(longMagnitude.size() - 2, size_t(centre * 1.015 / binHz) + 1);
    // Takes the bin at the refined frequency as the reference level, so a coarse hz could miss the
    // line and compare against its flank.
    const size_t loudest = size_t(std::lround(centre / binHz));
    if (loudest < first || loudest > last) return false;
    for (size_t k = first; k <= last; ++k)
    {
        const bool localPeak = longMagnitude[k] >= longMagnitude[k - 1] && longMagnitude[k] > longMagnitude[k + 1];
        // Bins closer than 10 cents belong to the line itself. At 879.3 Hz that is about 14 bins,
        // while a line at 891.3 Hz is some 23 cents away and can count.
        const double apart = std::fabs(1200.0 * std::log2(double(k) / double(loudest)));
        if (localPeak && apart >= 10.0 && longMagnitude[k] > 0.7 * longMagnitude[loudest]) return true;
    }
    return false;
}

// Given 524.45 Hz for a 2097.8 Hz tone, the loudest harmonic is 4. Partials 4, 8, 12 and 16 carry
// the sound and those between are nearly empty, so m = 4 passes, the period being about 23 frames.
// If no m passes, hz is returned unchanged.
double HeldNoteMeter::fundamental(const std::vector<float>& note, double hz)
{
    if (hz <= 0.0) return hz;
    const int loudest = loudestHarmonic(note, hz);
    const auto partial = [this, hz](int k)
    {
        double magnitude = 0.0;
        return peakBin(k * hz / 1.015, k * hz * 1.015, &magnitude) >= 0.0 ? magnitude : 0.0;
    };
    const int highest = std::min(16, int(0.45 * rate / (hz * 1.015)));
    // The largest m first: a tone locked on at a quarter of its pitch also passes the test for m = 2.
    for (int m = loudest; m >= 2; --m)
    {
        // Unless m divides the loudest harmonic's number, that harmonic itself would lie between
        // the multiples.
        if (loudest % m != 0) continue;
        double multiples = 0.0, between = 0.0;
        for (int k = 1; k <= highest; ++k)
            (k % m == 0 ? multiples : between) = std::max(k % m == 0 ? multiples : between, partial(k));
        // Only a short period (under 48 frames) is matched that poorly by whole-frame lags.
        if (multiples > 0.0 && between < 0.1 * multiples && rate / (m * hz) < kShortPeriod) return m * hz;
    }
    return hz;
}

double HeldNoteMeter::refine(const std::vector<float>& note, double hz, int harmonic, bool wide)
{
    longSpectrumOf(note);
    const double spread = wide ? 1.06 : 1.015;
    const double bin = peakBin(harmonic * hz / spread, harmonic * hz * spread);
    // Dividing by the harmonic's number divides the reading error too: one bin off on harmonic 3
    // shifts the result by only 0.12 Hz at 48 kHz.
    return bin > 0.0 ? bin * rate / double(kLongTransform) / harmonic : 0.0;
}
