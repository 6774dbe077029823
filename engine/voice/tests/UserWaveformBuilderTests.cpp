/*
 * Checks the band-limited tables and the file naming of the user waveform builder. bandLimit is
 * given a renderer and fills a staging array with the tables one after another; the tests measure
 * each table's harmonics with a transform of their own and record which frequencies the renderer
 * was asked for. The name tests look at the path alone and touch no file.
 */
#include "engine/voice/UserWaveformBuilder.h"

#include <gtest/gtest.h>

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <vector>

namespace
{
namespace UWB = UserWaveformBuilder;
constexpr int kN = UWB::kTableSize;

/** Harmonic magnitudes of one table through a complex transform of its own (independent of the builder's). */
std::vector<double> harmonics(const float* table)
{
    std::vector<double> in(table, table + kN);
    std::vector<std::complex<double>> out(kN / 2 + 1);
    // FFTW_ESTIMATE plans without overwriting the arrays, so the input may be filled beforehand.
    fftw_plan plan = fftw_plan_dft_r2c_1d(kN, in.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    // A cosine of amplitude A shows up as A * N / 2 in its bin, but as A * N at harmonics 0 and N
    // / 2, hence the two divisors.
    std::vector<double> magnitude(out.size());
    for (size_t j = 0; j < out.size(); ++j)
        magnitude[j] = std::abs(out[j]) / (j == 0 || j == kN / 2 ? kN : kN / 2);
    return magnitude;
}

/** Every harmonic 1..2048 at amplitude 0.01, phases spread so the sum stays small (none at 2048,
    which a real table holds as a cosine only). */
void fullBand(float, float* out)
{
    for (int s = 0; s < kN; ++s)
    {
        double v = 0.0;
        for (int j = 1; j <= kN / 2; ++j)
            v += 0.01 * std::cos(2.0 * M_PI * j * s / kN + (j < kN / 2 ? 0.37 * j * j : 0.0));
        out[s] = float(v);
    }
}

/** The highest harmonic above a threshold. */
int topHarmonic(const std::vector<double>& magnitude)
{
    // The threshold 0.005 is half the amplitude 0.01 that fullBand gives each harmonic.
    int top = 0;
    for (size_t j = 0; j < magnitude.size(); ++j)
        if (magnitude[j] > 0.005) top = int(j);
    return top;
}
} // namespace

TEST(UserWaveformBuilder, EachTableKeepsTheHarmonicsBelowItsLimit)
{
    std::vector<float> staging(size_t(kN) * UWB::kTableCount);
    UWB::bandLimit(fullBand, false, staging.data());
    // The limit 44100 / d, with d twice the frequency of key 2t, worked out here in double precision.
    for (int t = 0; t < UWB::kTableCount; ++t)
    {
        // Table 0: d = 16.35 Hz gives 2696, capped at 2048. Table 32: key 64 gives d = 659.26 Hz
        // and 66. Table 63: key 126 gives d = 23680 Hz and 1.
        const double d = 2.0 * 440.0 * std::pow(2.0, (2 * t - 69) / 12.0);
        const int expected = std::min(kN / 2, int(std::floor(44100.0 / d)));
        const std::vector<double> magnitude = harmonics(staging.data() + size_t(t) * kN);
        EXPECT_EQ(topHarmonic(magnitude), expected) << "table " << t;
        EXPECT_NEAR(magnitude[size_t(expected)], 0.01, 1e-4) << "table " << t; // kept at full strength
    }
    struct Case { int table, highest; };
    for (const Case c : {Case{0, 2048}, Case{32, 66}, Case{63, 1}})
        EXPECT_EQ(topHarmonic(harmonics(staging.data() + size_t(c.table) * kN)), c.highest) << c.table;
}

TEST(UserWaveformBuilder, ASineGivesIdenticalTablesFromOneRendering)
{
    std::vector<float> frequencies;
    const auto sine = [&](float f, float* out)
    {
        frequencies.push_back(f);
        for (int s = 0; s < kN; ++s)
            out[s] = float(std::sin(2.0 * M_PI * s / kN));
    };
    std::vector<float> staging(size_t(kN) * UWB::kTableCount);
    UWB::bandLimit(sine, false, staging.data());
    ASSERT_EQ(frequencies, std::vector<float>{UWB::kReferenceFrequency});
    // A sine has harmonic 1 alone, which lies within the limit of every table, so band limiting
    // changes nothing. Every 97th sample is compared.
    for (int t = 1; t < UWB::kTableCount; ++t)
        for (int s = 0; s < kN; s += 97)
            ASSERT_NEAR(staging[size_t(t) * kN + size_t(s)], staging[size_t(s)], 1e-6) << t;
    EXPECT_NEAR(staging[kN / 4], 1.0f, 1e-6);

    frequencies.clear();
    UWB::bandLimit(sine, true, staging.data());
    ASSERT_EQ(frequencies.size(), size_t(1 + UWB::kTableCount)); // the reference, then one per table
    // Entry 1 + t belongs to table t, rendered at twice the frequency of key 2t.
    EXPECT_NEAR(frequencies[1], 2.0 * 8.1758, 0.01);            // key 0
    EXPECT_NEAR(frequencies[33], 2.0 * 329.628, 0.05);          // key 64
}

TEST(UserWaveformBuilder, FileNamesStayInTheirFolder)
{
    // A null file means that filePath must refuse the name.
    struct Case { const char* name; const char* file; };
    const Case cases[] = {
        {"My Patch-1+", "My_Patch_1_.stmwf"},
        {"../../etc/evil", ".._.._etc_evil.stmwf"},
        {"/etc/passwd", "_etc_passwd.stmwf"},
        {"a\\..\\b", "a_.._b.stmwf"},
        {"", nullptr},
        {"..", nullptr},
        {".", nullptr},
    };
    for (const Case& c : cases)
    {
        XjString path;
        const bool named = UWB::filePath("/home/user", c.name, path);
        ASSERT_EQ(named, c.file != nullptr) << c.name;
        if (!named) continue;
        const std::filesystem::path p(path.getText());
        // The separators in the name become underscores while its dots stay, so the path keeps its
        // parent and normalising it changes nothing.
        EXPECT_EQ(p.parent_path(), "/home/user") << c.name;
        EXPECT_EQ(p.filename(), c.file) << c.name;
        EXPECT_EQ(p.lexically_normal(), p) << c.name;
    }
    XjString path;
    EXPECT_FALSE(UWB::filePath(nullptr, "name", path));
    EXPECT_FALSE(UWB::filePath("", "name", path));
}
