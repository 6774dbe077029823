// Generates the stored data of the built-in synth waveforms and writes it as a C++
// source file (engine/voice/SynthWaveformData.cpp).
//
// What is stored:
// - the key ranges of the frequency map: the first map index and the harmonic count of
//   each of the 58 tables (walk of every second note, a new table whenever the count of
//   harmonics below 22050 Hz changes);
// - for each of the four waveform families, the sine and cosine amplitude of every
//   harmonic 1..2047 of the full-band waveform, its DC offset and its window kind; the
//   band-limited tables are made from these at start-up (window, then inverse FFT);
// - the crash bank: the sine partials (harmonic, amplitude) of each of its 58 tables.
//
// Usage: nimbra_synthwave_gen [output.cpp]   (default: standard output)

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{

constexpr int kTables = 58;
constexpr int kTableSize = 4096;
constexpr int kMaxHarmonic = kTableSize / 2 - 1; // 2047: the highest harmonic a table holds
constexpr int kFamilies = 4;

struct KeyRange
{
    int start;
    int harmonics;
};

/** The frequency map's walk: notes 0, 2, ..., 126. */
std::vector<KeyRange> keyRanges()
{
    std::vector<KeyRange> ranges;
    int previousCount = -1;
    int previousEnd = -1;
    for (int j = 0; j <= 126; j += 2)
    {
        const double f = std::pow(2.0, (j - 69) / 12.0) * 440.0;
        const int n = int(22050.0 / f);
        if (n == previousCount) continue;
        ranges.push_back({previousEnd + 1, n});
        previousEnd = int(2.0 * f);
        previousCount = n;
    }
    return ranges;
}

struct Family
{
    const char* name;
    std::vector<double> sine = std::vector<double>(kMaxHarmonic + 1, 0.0);
    std::vector<double> cosine = std::vector<double>(kMaxHarmonic + 1, 0.0);
    double offset = 0.0;
    /** 0 none, 1 raised cosine 0.5 + 0.5 cos(pi (h - 1) / n), 2 cos(pi (h - 1) / (2 n)). */
    int window = 0;
};

std::vector<Family> families()
{
    std::vector<Family> list(kFamilies);
    // "Sawsquare Thin": a falling ramp plus a cosine-phase parabola term that rolls off
    // faster above the tenth harmonic, which lifts the start of the ramp (asymmetric peaks).
    list[0].name = "Sawsquare Thin";
    list[0].window = 1;
    list[0].offset = -0.0041;
    for (int h = 1; h <= kMaxHarmonic; ++h)
    {
        const double r = h / 10.0;
        list[0].sine[h] = 0.2718 / h;
        list[0].cosine[h] = 0.092 / (double(h) * h) / (1.0 + r * r);
    }
    // "Sawsquare Fat": a rising ramp.
    list[1].name = "Sawsquare Fat";
    list[1].window = 1;
    for (int h = 1; h <= kMaxHarmonic; ++h)
        list[1].sine[h] = -0.3397 / h;
    // "Triangle": odd harmonics only.
    list[2].name = "Triangle";
    list[2].window = 2;
    for (int h = 1; h <= kMaxHarmonic; h += 2)
        list[2].sine[h] = -(((h - 1) / 2) % 2 == 0 ? 1.0 : -1.0) * 0.5 / (double(h) * h);
    // "Sine": one table at every frequency.
    list[3].name = "Sine";
    list[3].sine[1] = -0.60606;
    return list;
}

struct Partial
{
    int harmonic;
    double amplitude;
};

/** A small deterministic generator, so that the bank is the same on every run. */
struct Xorshift
{
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) * (1.0 / 9007199254740992.0);
    }
};

std::vector<double> sinePeriod()
{
    std::vector<double> s(kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        s[size_t(i)] = std::sin(2.0 * M_PI * i / kTableSize);
    return s;
}

double peakOf(const std::vector<Partial>& partials, const std::vector<double>& sine)
{
    double peak = 0.0;
    for (int i = 0; i < kTableSize; ++i)
    {
        double v = 0.0;
        for (const Partial& p : partials)
            v += p.amplitude * sine[size_t((int64_t(p.harmonic) * i) & (kTableSize - 1))];
        peak = std::max(peak, std::fabs(v));
    }
    return peak;
}

/** Crash tables: irregular whole harmonics below each range's limit, dense in table 0
    (peak 0.725) thinning to one sine of amplitude 1.3 in table 57. */
std::vector<std::vector<Partial>> crashBank(const std::vector<KeyRange>& ranges)
{
    std::vector<std::vector<Partial>> bank(kTables);
    bank[57] = {{1, 1.3}};
    bank[56] = {{2, 1.3}};
    bank[55] = {{1, 1.0246}, {3, 0.7319}};
    const std::vector<double> sine = sinePeriod();
    Xorshift random;
    for (int k = 54; k >= 0; --k)
    {
        const int limit = std::min(ranges[size_t(k)].harmonics, kMaxHarmonic);
        const int wanted = 2 + int(std::pow(double(57 - k), 1.5) / 4.0);
        const int count = std::min(wanted, limit);
        std::vector<bool> used(size_t(limit) + 1, false);
        std::vector<Partial> partials;
        while (int(partials.size()) < count)
        {
            // Lower harmonics are more likely, which keeps the sound centred on the pitch.
            const double u = random.next();
            const int h = 1 + int(u * u * limit);
            if (h > limit || used[size_t(h)]) continue;
            used[size_t(h)] = true;
            partials.push_back({h, 0.15 + 0.85 * random.next()});
        }
        std::sort(partials.begin(), partials.end(),
                  [](const Partial& a, const Partial& b) { return a.harmonic < b.harmonic; });
        const double target = 0.725 + (1.3 - 0.725) * k / 57.0;
        const double scale = target / peakOf(partials, sine);
        for (Partial& p : partials)
            p.amplitude *= scale;
        bank[size_t(k)] = partials;
    }
    return bank;
}

void writeArray(FILE* out, const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        if (values[i] == 0.0)
            std::fprintf(out, "0,");
        else
            std::fprintf(out, "%.9g,", values[i]);
        if (i % 8 == 7) std::fprintf(out, "\n");
    }
    std::fprintf(out, "\n");
}

/** Checks one family's table 0 through FFTW: prints its range, so that the levels can be
    compared with the recipe. */
void reportFamily(const Family& family, int harmonics)
{
    std::vector<double> table(kTableSize);
    fftw_complex* spectrum = fftw_alloc_complex(kTableSize / 2 + 1);
    fftw_plan plan = fftw_plan_dft_c2r_1d(kTableSize, spectrum, table.data(), FFTW_ESTIMATE);
    for (int h = 0; h <= kTableSize / 2; ++h)
        spectrum[h][0] = spectrum[h][1] = 0.0;
    spectrum[0][0] = family.offset;
    const int n = std::min(harmonics, kMaxHarmonic);
    for (int h = 1; h <= n; ++h)
    {
        double w = 1.0;
        if (family.window == 1) w = 0.5 + 0.5 * std::cos(M_PI * (h - 1) / harmonics);
        if (family.window == 2) w = std::cos(M_PI * (h - 1) / (2.0 * harmonics));
        spectrum[h][0] = 0.5 * family.cosine[size_t(h)] * w;
        spectrum[h][1] = -0.5 * family.sine[size_t(h)] * w;
    }
    fftw_execute(plan);
    const auto [lo, hi] = std::minmax_element(table.begin(), table.end());
    std::fprintf(stderr, "%-15s table 0: %.4f .. %.4f\n", family.name, *lo, *hi);
    fftw_destroy_plan(plan);
    fftw_free(spectrum);
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<KeyRange> ranges = keyRanges();
    if (int(ranges.size()) != kTables)
    {
        std::fprintf(stderr, "expected %d key ranges, got %zu\n", kTables, ranges.size());
        return 1;
    }
    const std::vector<Family> list = families();
    const std::vector<std::vector<Partial>> crash = crashBank(ranges);
    for (const Family& f : list)
        reportFamily(f, ranges[0].harmonics);

    FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
    if (out == nullptr)
    {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, "// Generated by engine/voice/gen/SynthWaveformGen.cpp; do not edit.\n"
                      "// clang-format off\n\n#include \"engine/voice/SynthWaveformData.h\"\n\n"
                      "namespace SynthWaveformData\n{\n\n");
    std::fprintf(out, "const int32_t tableStart[kTables] = {");
    for (const KeyRange& r : ranges)
        std::fprintf(out, "%d,", r.start);
    std::fprintf(out, "};\n\nconst int32_t harmonicCount[kTables] = {");
    for (const KeyRange& r : ranges)
        std::fprintf(out, "%d,", r.harmonics);
    std::fprintf(out, "};\n\nconst float familyOffset[kFamilies] = {");
    for (const Family& f : list)
        std::fprintf(out, "%.9g,", f.offset);
    std::fprintf(out, "};\n\nconst int32_t familyWindow[kFamilies] = {");
    for (const Family& f : list)
        std::fprintf(out, "%d,", f.window);
    std::fprintf(out, "};\n\nconst float familySine[kFamilies][kMaxHarmonic + 1] = {\n");
    for (const Family& f : list)
    {
        std::fprintf(out, "// %s\n{\n", f.name);
        writeArray(out, f.sine);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\nconst float familyCosine[kFamilies][kMaxHarmonic + 1] = {\n");
    for (const Family& f : list)
    {
        std::fprintf(out, "// %s\n{\n", f.name);
        writeArray(out, f.cosine);
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n\nconst int32_t crashPartialStart[kTables + 1] = {");
    int total = 0;
    for (const auto& t : crash)
    {
        std::fprintf(out, "%d,", total);
        total += int(t.size());
    }
    std::fprintf(out, "%d};\n\nconst int16_t crashHarmonic[] = {\n", total);
    int column = 0;
    for (const auto& t : crash)
        for (const Partial& p : t)
            std::fprintf(out, "%d,%s", p.harmonic, ++column % 16 == 0 ? "\n" : "");
    std::fprintf(out, "\n};\n\nconst float crashAmplitude[] = {\n");
    column = 0;
    for (const auto& t : crash)
        for (const Partial& p : t)
            std::fprintf(out, "%.9g,%s", p.amplitude, ++column % 8 == 0 ? "\n" : "");
    std::fprintf(out, "\n};\n\n} // namespace SynthWaveformData\n");
    if (out != stdout) std::fclose(out);
    return 0;
}
