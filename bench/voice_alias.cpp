// Alias measurement of the band-limited saw ("Sawsquare Fat", shape 0): renders it at
// pitches from 30 Hz to 8 kHz at 44.1 and 48 kHz and prints, per pitch, the measured
// pitch and the worst alias level: the strongest spectral peak away from the harmonics
// (and DC), relative to the fundamental, in dB. Seven-term Blackman-Harris window over
// 65536 samples; the floor is set by the float samples (about -140 dB).
//
// Usage: bench_voice_alias

#include "engine/voice/HalfcomplexFft.h"
#include "engine/voice/SynthOscKernel.h"
#include "engine/voice/SynthWaveforms.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kLength = 65536;
/** Bins on each side of a harmonic that belong to it (the window's main lobe is +-8). */
constexpr int kGuardBins = 12;

struct Measurement
{
    double pitch;
    double aliasDb;
    double aliasHz;
};

std::vector<double> powerSpectrum(const std::vector<float>& samples)
{
    std::vector<double> data(kLength);
    for (int i = 0; i < kLength; ++i)
    {
        // Seven-term Blackman-Harris: side lobes below -180 dB, main lobe +-8 bins.
        static const double a[7] = {0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
                                    0.01081174209837, 0.00077658482522, 0.00001388721735};
        const double x = 2.0 * M_PI * i / kLength;
        double w = 0.0;
        for (int t = 0; t < 7; ++t)
            w += (t % 2 == 0 ? a[t] : -a[t]) * std::cos(t * x);
        data[size_t(i)] = samples[size_t(i)] * w;
    }
    std::vector<double> spectrum;
    HalfcomplexFft(kLength).forward(data, spectrum);
    std::vector<double> power(kLength / 2 + 1);
    for (int k = 0; k <= kLength / 2; ++k)
    {
        const double im = k == 0 || k == kLength / 2 ? 0.0 : spectrum[size_t(kLength - k)];
        power[size_t(k)] = spectrum[size_t(k)] * spectrum[size_t(k)] + im * im;
    }
    return power;
}

Measurement measure(float pitch, float sampleRate)
{
    SynthOscKernel kernel;
    kernel.start(2.0f * pitch, sampleRate, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 0.0f, 0, 0.05f);
    std::vector<float> samples(kLength + 1024);
    for (size_t done = 0; done < samples.size(); done += 128)
        kernel.renderBlock(samples.data() + done, samples.data() + done, 128, 0.0f, 0.0f, 0.0f, 0, nullptr);
    samples.erase(samples.begin(), samples.begin() + 1024);
    const std::vector<double> power = powerSpectrum(samples);

    const double binHz = sampleRate / double(kLength);
    std::vector<bool> harmonic(power.size(), false);
    for (int k = 0; k <= kGuardBins; ++k)
        harmonic[size_t(k)] = true;
    for (double f = pitch; f < sampleRate / 2.0; f += pitch)
    {
        const int centre = int(std::lround(f / binHz));
        for (int k = std::max(0, centre - kGuardBins);
             k <= std::min(int(power.size()) - 1, centre + kGuardBins); ++k)
            harmonic[size_t(k)] = true;
    }
    // The fundamental: the strongest bin near the pitch, refined by parabolic interpolation.
    const int guess = int(std::lround(pitch / binHz));
    int peak = guess;
    for (int k = std::max(1, guess - kGuardBins); k <= guess + kGuardBins; ++k)
        if (power[size_t(k)] > power[size_t(peak)]) peak = k;
    const double a = std::log(power[size_t(peak - 1)]), b = std::log(power[size_t(peak)]),
                 c = std::log(power[size_t(peak + 1)]);
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);

    double worst = 0.0;
    int worstBin = 0;
    for (size_t k = 0; k < power.size(); ++k)
        if (!harmonic[k] && power[k] > worst)
        {
            worst = power[k];
            worstBin = int(k);
        }
    return {(peak + offset) * binHz, 10.0 * std::log10(std::max(worst, 1e-30) / power[size_t(peak)]),
            worstBin * binHz};
}

} // namespace

int main()
{
    std::printf("Band-limited saw: worst alias level relative to the fundamental\n");
    for (float sampleRate : {44100.0f, 48000.0f})
    {
        std::printf("\nsample rate %.0f Hz\n%10s %12s %12s %14s\n", sampleRate, "pitch Hz", "measured Hz",
                    "alias dB", "at Hz");
        double overall = -1000.0;
        // Third-octave steps from 30 Hz to 8 kHz.
        for (double pitch = 30.0; pitch <= 8000.0 * 1.0001; pitch *= std::pow(2.0, 1.0 / 3.0))
        {
            const Measurement m = measure(float(std::min(pitch, 8000.0)), sampleRate);
            std::printf("%10.1f %12.2f %12.1f %14.1f\n", std::min(pitch, 8000.0), m.pitch, m.aliasDb,
                        m.aliasHz);
            overall = std::max(overall, m.aliasDb);
        }
        const Measurement top = measure(8000.0f, sampleRate);
        std::printf("%10.1f %12.2f %12.1f %14.1f\n", 8000.0, top.pitch, top.aliasDb, top.aliasHz);
        overall = std::max(overall, top.aliasDb);
        std::printf("worst at %.0f Hz: %.1f dB\n", sampleRate, overall);
    }
    return 0;
}
