// A fresh instance with the factory set installed in its data folder (by the generator program, as
// the run command installs it) plays on MIDI channels 1 to 8, each channel with its own patch: heard,
// at the key's pitch, with the level course of its kind and with a spectrum of its own. Channel 8
// plays the factory sample library, also at keys between its samples' roots.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "tools/vst3-host/Vst3HostRender.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

/** How a held note's level runs. */
enum class Course
{
    Sustains, // about level while held
    Swells,   // starts quiet and grows
    Decays    // dies away while held
};

/** What the strongest frequency of a sound is. */
enum class Pitch
{
    Key,      // the key's frequency
    Harmonic, // a harmonic of the key's frequency (detuned unison voices can cancel the fundamental)
    None      // no pitch: noise, mostly in the band the patch filters
};

/** What channel i + 1 plays: its patch, its pitch, its course and where it is measured. */
struct ChannelSound
{
    const char* patch;
    Pitch pitch;
    Course course;
    double from, to; // the window measured, in seconds from the note's start
};

const ChannelSound kChannels[] = {
    {"Tonewheel Organ", Pitch::Key, Course::Sustains, 0.5, 1.0},
    {"Round Bass", Pitch::Key, Course::Sustains, 0.5, 1.0},
    {"Bright Lead", Pitch::Key, Course::Sustains, 0.5, 1.0},
    {"Pluck", Pitch::Key, Course::Decays, 0.02, 0.2},
    {"Soft Pad", Pitch::Key, Course::Swells, 1.5, 2.0},
    // Unison voices are judged once they have settled.
    {"Unison Strings", Pitch::Harmonic, Course::Sustains, 2.5, 3.0},
    {"FM Bell", Pitch::Key, Course::Decays, 0.05, 0.4},
    // The sampled part: the factory multisample's recorded pluck.
    {"Sampled Pluck", Pitch::Key, Course::Decays, 0.02, 0.2},
};

/** The sampled part's channel (0-based) and the root key of its middle sample (a pluck of that pitch). */
constexpr int kSampledChannel = 7;
const SineLibrary kPluckLibrary = {"Nimbra Plucks", 261.6255653, 60};

constexpr int kKey = 60;
constexpr double kHeld = 3.0; // seconds the key is held
constexpr double kSlot = 4.0; // seconds from one channel's note to the next

/**
    The share of the spectrum's energy around each half-multiple k f / 2 of the key frequency f
    (k = 1 .. 24, each band f / 2 wide) and, last, everything else: what the patch does with the
    key's harmonics, below them and between them.
*/
std::vector<double> harmonicProfile(const std::vector<float>& signal, size_t from, size_t count, double f)
{
    size_t size = 0;
    const std::vector<double> m = magnitudeSpectrum(signal, from, count, size);
    std::vector<double> shares(25, 0.0);
    double total = 0.0;
    for (size_t bin = 1; bin < m.size(); ++bin)
    {
        const double hz = double(bin) * kListenRate / double(size);
        const double energy = m[bin] * m[bin];
        const long k = std::lround(hz / (f / 2.0));
        shares[k >= 1 && k <= 24 ? size_t(k - 1) : 24] += energy;
        total += energy;
    }
    for (double& share : shares)
        share = total > 0.0 ? share / total : 0.0;
    return shares;
}

/** How far apart two profiles are: the mean difference of the shares in decades (-50 dB floor). */
double distance(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        sum += std::fabs(std::log10(a[i] + 1e-5) - std::log10(b[i] + 1e-5));
    return a.empty() ? 0.0 : sum / double(a.size());
}

/**
    Copies the set's sample libraries into the plug-in's data folder before the program's first
    instance starts (only when the suite runs): the one sample database of the process scans the
    soundsource folder when its first client registers, as at a user's first start after the install.
    The install in the test then finds them there and leaves them as they are.
*/
class FactorySampleLibraryInstaller : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!suiteRuns("FactorySetSound")) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Halcyra" / "HOARD" / "Nimbra";
        std::error_code failure;
        fs::create_directories(data / "Soundsources", failure);
        fs::copy(fs::path(NIMBRA_FACTORY_SET_DIR) / "Soundsources", data / "Soundsources",
                 fs::copy_options::recursive, failure);
        if (failure) ADD_FAILURE() << "cannot copy the factory sample libraries: " << failure.message();
    }
};

[[maybe_unused]] ::testing::Environment* const sampleLibraries =
    ::testing::AddGlobalTestEnvironment(new FactorySampleLibraryInstaller());
} // namespace

using FactorySetSound = PluginTest;

TEST_F(FactorySetSound, FreshInstanceSoundsOnEveryChannelWithItsOwnPatch)
{
    InstalledFactorySet set;
    ASSERT_EQ(set.status, 0) << set.output;
    ASSERT_NE(set.output.find("installed "), std::string::npos) << set.output;

    Vst3HostPlugin fresh(*context);
    std::string error;
    ASSERT_TRUE(fresh.create(sharedModule().getFactory(), error)) << error;
    ASSERT_TRUE(fresh.setup(kListenRate, kListenBlock));
    // The plug-in started from the factory default multi, copied as the user's default multi.
    EXPECT_TRUE(fs::is_regular_file(set.data / "Defaults" / "default multi.mlt_nbr"));
    // The sampled part's multisample loads in the background.
    std::vector<const SineLibrary*> sampled(8, nullptr);
    sampled[kSampledChannel] = &kPluckLibrary;
    ASSERT_TRUE(waitUntilSampledLayersPlay(fresh, sampled));

    std::vector<Vst3HostNote> notes;
    for (int c = 0; c < 8; ++c)
        notes.push_back({int(framesOf(kSlot * c)), int(framesOf(kHeld)), kKey, 0.8f, c});
    const Vst3HostRenderResult audio = renderNotes(fresh, notes, int(framesOf(kSlot * 8)), kListenBlock);
    EXPECT_LT(audio.peak(), 1.0f);

    const double keyHz = 440.0 * std::pow(2.0, (kKey - 69) / 12.0);
    std::vector<std::vector<double>> profiles;
    for (int c = 0; c < 8; ++c)
    {
        const ChannelSound& sound = kChannels[c];
        SCOPED_TRACE(std::string("channel ") + std::to_string(c + 1) + ": " + sound.patch);
        const size_t start = framesOf(kSlot * c);
        const size_t from = start + framesOf(sound.from), count = framesOf(sound.to - sound.from);
        const double level = rmsLevel(audio.left, from, count);
        EXPECT_GT(level, 0.03);

        const double strongest = dominantFrequency(audio.left, from, count);
        const double harmonic = std::max(1.0, std::round(strongest / keyHz));
        switch (sound.pitch)
        {
        case Pitch::Key: EXPECT_NEAR(strongest, keyHz, keyHz * 0.015); break;
        case Pitch::Harmonic: EXPECT_NEAR(strongest, harmonic * keyHz, harmonic * keyHz * 0.015); break;
        case Pitch::None: EXPECT_GT(bandEnergyShare(audio.left, from, count, 1500.0, 6000.0), 0.5); break;
        }

        const double onset = rmsLevel(audio.left, start, framesOf(0.1));
        const double late = rmsLevel(audio.left, start + framesOf(2.5), framesOf(0.5));
        switch (sound.course)
        {
        case Course::Sustains: EXPECT_GT(late, 0.5 * rmsLevel(audio.left, start + framesOf(0.5), framesOf(0.5))); break;
        case Course::Swells: EXPECT_LT(onset, 0.2 * level); break;
        case Course::Decays: EXPECT_LT(late, 0.05 * level); break;
        }
        // Silent again before the next channel's note.
        EXPECT_LT(rmsLevel(audio.left, start + framesOf(kSlot - 0.1), framesOf(0.1)), 0.03 * level);
        profiles.push_back(harmonicProfile(audio.left, from, count, keyHz));
    }
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < a; ++b)
            EXPECT_GT(distance(profiles[size_t(a)], profiles[size_t(b)]), 0.25)
                << kChannels[a].patch << " sounds like " << kChannels[b].patch;

    // Keys between the sampled part's roots play their nearest sample transposed to their pitch.
    for (int key : {52, 64, 79})
    {
        SCOPED_TRACE("sampled key " + std::to_string(key));
        const Vst3HostRenderResult note =
            renderNotes(fresh, {{0, int(framesOf(0.5)), key, 0.8f, kSampledChannel}}, int(framesOf(1.0)), kListenBlock);
        const double hz = 440.0 * std::pow(2.0, (key - 69) / 12.0);
        EXPECT_GT(rmsLevel(note.left, framesOf(0.02), framesOf(0.2)), 0.03);
        EXPECT_NEAR(dominantFrequency(note.left, framesOf(0.02), framesOf(0.3)), hz, hz * 0.01);
    }
}

TEST_F(FactorySetSound, FreshInstanceBendsByTwoSemitonesEitherWay)
{
    // The wheel to the top or the bottom (the host's pitch-bend parameter of the channel, as IMidiMapping
    // names it) moves a held note of each sustained patch by the range of a keyboard instrument.
    InstalledFactorySet set;
    ASSERT_EQ(set.status, 0) << set.output;
    Vst3HostPlugin fresh(*context);
    std::string error;
    ASSERT_TRUE(fresh.create(sharedModule().getFactory(), error)) << error;
    ASSERT_TRUE(fresh.setup(kListenRate, kListenBlock));
    const double keyHz = 440.0 * std::pow(2.0, (kKey - 69) / 12.0);
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(kChannels[c].patch);
        ASSERT_EQ(kChannels[c].course, Course::Sustains);
        const int bend = midiControllerParameter(fresh, c, Steinberg::Vst::ControllerNumbers::kPitchBend);
        ASSERT_GE(bend, 0);
        for (const double position : {1.0, 0.0})
        {
            fresh.getParameterChanges().set(Steinberg::Vst::ParamID(bend), 0, position);
            const Vst3HostRenderResult audio =
                renderNotes(fresh, {{0, int(framesOf(1.0)), kKey, 0.8f, c}}, int(framesOf(1.3)), kListenBlock);
            const double b = (std::trunc(position * 16383.0) - 8192.0) / 8192.0;
            const double expected = keyHz * std::pow(2.0, 2.0 * b / 12.0);
            EXPECT_NEAR(dominantFrequency(audio.left, framesOf(0.5), framesOf(0.5)), expected, expected * 0.005)
                << "position " << position;
        }
        fresh.getParameterChanges().set(Steinberg::Vst::ParamID(bend), 0, 0.5);
        renderNotes(fresh, {}, kListenBlock, kListenBlock);
    }
}
