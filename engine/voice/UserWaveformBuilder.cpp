/*
 * Builds band-limited copies of a waveform by taking its spectrum, clearing the harmonics above
 * each table's limit and transforming back. The caller supplies the renderer and the destination,
 * which must hold all tables; filePath separately turns a waveform's name into its file path.
 */
#include "engine/voice/UserWaveformBuilder.h"

#include "engine/voice/HalfcomplexFft.h"

#include <cmath>
#include <string>
#include <vector>

namespace UserWaveformBuilder
{
namespace
{
/** Twice the frequency of key 2 t, in single precision. */
float tableFrequency(int table)
{
    // Key 69 is 440 Hz in this formula, while TuningTable puts 440 Hz at key 57; do not mix the
    // two numberings.
    const int key = (128 / kTableCount) * table;
    return 2.0f * 440.0f * std::pow(2.0f, float(key - 69) * 0.083333336f);
}

void renderSpectrum(const Renderer& render, float frequency, const HalfcomplexFft& fft, std::vector<double>& spectrum)
{
    std::vector<float> rendered(kTableSize, 0.0f);
    render(frequency, rendered.data());
    const std::vector<double> samples(rendered.begin(), rendered.end());
    fft.forward(samples, spectrum);
}
} // namespace

float* stagingBuffer()
{
    static std::vector<float> buffer(size_t(kTableSize) * kTableCount, 0.0f);
    return buffer.data();
}

int highestHarmonic(int table)
{
    // Table 30 is key 60, so d = 523.25 and 44100 / d = 84.3: harmonic 84 is the last one kept.
    // Table 0 would allow 2697 and is held to half the table size.
    const float limit = 44100.0f / tableFrequency(table);
    int j = kTableSize / 2;
    while (j > 0 && float(j) > limit)
        --j;
    return j;
}

void bandLimit(const Renderer& render, bool rerender, float* staging)
{
    constexpr int n = kTableSize;
    const HalfcomplexFft fft(n);
    std::vector<double> reference, work, table;
    renderSpectrum(render, kReferenceFrequency, fft, reference);
    for (int t = 0; t < kTableCount; ++t)
    {
        if (rerender) renderSpectrum(render, tableFrequency(t), fft, reference);
        work = reference;
        for (int j = highestHarmonic(t) + 1; j <= n / 2; ++j)
        {
            // Harmonic j has its two parts at j and n - j; n / 2 has just one. The transform pair
            // scales by n, which the division below removes.
            work[size_t(j)] = 0.0;
            if (j < n / 2) work[size_t(n - j)] = 0.0;
        }
        fft.backward(work, table);
        float* out = staging + size_t(t) * n;
        for (int s = 0; s < n; ++s)
            out[s] = float(table[size_t(s)] / n);
    }
}

bool filePath(const char* folder, const char* name, XjString& out)
{
    std::string file = name != nullptr ? name : "";
    bool onlyDots = true;
    for (char& c : file)
    {
        // Different names can meet in one file: "a b" and "a-b" both become "a_b".
        if (c == ' ' || c == '-' || c == '+' || c == '/' || c == '\\') c = '_';
        onlyDots = onlyDots && c == '.';
    }
    if (folder == nullptr || folder[0] == '\0' || file.empty() || onlyDots) return false;
    out = (std::string(folder) + "/" + file + ".stmwf").c_str();
    return true;
}
} // namespace UserWaveformBuilder
