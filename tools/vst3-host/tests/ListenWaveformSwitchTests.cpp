// A layer's waveform switched on a running instance, heard through the plug-in: after each switch the notes
// played have the new waveform's partials (the second and third harmonics against the fundamental, from the
// Fourier series of each shape), and a state restore into a fresh instance plays the same. Each note is
// rendered out to silence before the next starts, so that only the note under test is measured.

#include "tools/vst3-host/tests/SineMultiShellTest.h"

#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace
{
/** Bands (Hz) around the held A4's fundamental and its second and third harmonics. */
constexpr std::array<double, 2> kSwitchBands[] = {{420.0, 460.0}, {860.0, 900.0}, {1300.0, 1340.0}};
/** A harmonic the shape lacks: at least this far (dB) below the fundamental. */
constexpr double kAbsent = -60.0;

/** A waveform as the layer's menu chooses it (its choice and shape) and its harmonics (dB re fundamental). */
struct SwitchWave
{
    const char* name;
    int choice;
    float shape;
    double second, third;
};
// Saw: 1/n; square (the saw less its copy half a cycle back): odd 1/n; triangle: odd 1/n^2; sine: none.
const SwitchWave kSaw{"Saw", 5, 0.0f, 20.0 * std::log10(1.0 / 2.0), 20.0 * std::log10(1.0 / 3.0)};
const SwitchWave kSquare{"Square", 5, 1.0f, kAbsent, 20.0 * std::log10(1.0 / 3.0)};
const SwitchWave kTriangle{"Triangle", 3, 0.0f, kAbsent, 20.0 * std::log10(1.0 / 9.0)};
const SwitchWave kSine{"Sine", 1, 0.0f, kAbsent, kAbsent};

struct WaveSwitch
{
    const SwitchWave& from;
    const SwitchWave& to;
};
const WaveSwitch kWaveSwitches[] = {
    {kSaw, kSine}, {kSine, kSaw}, {kSquare, kTriangle}, {kTriangle, kSquare}, {kSaw, kTriangle}, {kSquare, kSine}};

KestrinEngine& switchPart(Vst3HostPlugin& plugin)
{
    auto* shell = dynamic_cast<VST3_Processor*>(plugin.getComponent());
    return *dynamic_cast<KestrinEngine*>(dynamic_cast<ZuzavUvivurEngine*>(shell->getEngine())->getPart(0));
}

/** Chooses layer A's waveform and shape on the editor's thread, as its waveform menu and shape knob do. */
void chooseWave(Vst3HostPlugin& plugin, const SwitchWave& wave)
{
    KestrinEngine& part = switchPart(plugin);
    part.setParameter(kLayerBase + 14, wave.shape);
    part.setParameter(kLayerBase + 0, intToParam(wave.choice));
}

/** Holds A4 and checks its harmonics against the wave's: present ones within 3 dB, absent ones below kAbsent. */
void expectHarmonicsOf(Vst3HostPlugin& plugin, const SwitchWave& wave, const std::string& when)
{
    const std::vector<double> b = heldA4BandLevels(plugin, {std::begin(kSwitchBands), std::end(kSwitchBands)});
    ASSERT_GT(b[0], -40.0) << when << ": the note sounds";
    const double expected[2] = {wave.second, wave.third};
    for (int h = 0; h < 2; ++h)
    {
        const double heard = b[1 + h] - b[0];
        if (expected[h] <= kAbsent)
            EXPECT_LT(heard, kAbsent) << when << ", " << wave.name << ", harmonic " << h + 2;
        else
            EXPECT_NEAR(heard, expected[h], 3.0) << when << ", " << wave.name << ", harmonic " << h + 2;
    }
}

class WaveformSwitchListening : public SineMultiShellTest
{
};
} // namespace

TEST_F(WaveformSwitchListening, NotesAfterASwitchPlayTheNewWaveformsHarmonicsAlsoAfterARestore)
{
    for (const WaveSwitch& s : kWaveSwitches)
    {
        const std::string row = std::string(s.from.name) + " to " + s.to.name;
        chooseWave(*plugin, s.from);
        ASSERT_NO_FATAL_FAILURE(expectHarmonicsOf(*plugin, s.from, row + ", before the switch"));
        chooseWave(*plugin, s.to);
        ASSERT_NO_FATAL_FAILURE(expectHarmonicsOf(*plugin, s.to, row + ", after the switch"));

        Vst3HostPlugin restored(*context);
        std::string error;
        ASSERT_TRUE(restored.create(factory, error)) << error;
        ASSERT_TRUE(restoreInto(*plugin, restored));
        ASSERT_NO_FATAL_FAILURE(expectHarmonicsOf(restored, s.to, row + ", after a restore"));
    }
}
