// What comes out of output bus 0 when notes are played through the host, and
// the command-line host's WAV file read back by sox.

#include "foundation/testing/SignalChecks.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "tools/vst3-host/Vst3HostRender.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

using namespace Steinberg;

namespace
{

double zeroCrossingFrequency(const std::vector<float>& signal, size_t from, double rate)
{
    return risingZeroCrossingFrequency(signal, from, rate);
}

/** Creates and sets up an instance whose default multi plays a sine on part 1 (bend up: 12 semitones). */
::testing::AssertionResult startWithSineDefaultMulti(Vst3HostPlugin& started)
{
    return startWithMulti(started, [](KestrinMasterEngine& master)
    {
        makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0)));
        master.getPart(0)->setParameter(2508, intToParam(12));
    });
}

} // namespace

using Vst3Sound = PluginTest;

TEST_F(Vst3Sound, StartsWithTheDefaultMultiAndPlaysItsPitch)
{
    // The user's default multi, written by the engine's own code: part 1 plays a sine.
    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithSineDefaultMulti(started));
    const Vst3HostRenderResult audio = renderNotes(started, {{0, 24000, 69, 0.9f, 0}}, 24000, 512);
    ASSERT_GT(audio.peak(), 0.01f);
    EXPECT_NEAR(zeroCrossingFrequency(audio.left, 4800, 48000.0), 440.0, 440.0 * 0.01);

    // Without a default multi the parts keep the defaults they are built with, which play nothing.
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    EXPECT_EQ(renderNotes(*plugin, {{0, 24000, 69, 0.9f, 0}}, 24000, 512).peak(), 0.0f);
}

TEST_F(Vst3Sound, AutomatedBendIsHeardFromItsBlock)
{
    // Host automation of channel 1's pitch-bend parameter: only the last point of a block counts and
    // it acts from the start of that block, so the block before plays A4 and the block after is higher.
    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithSineDefaultMulti(started));
    Steinberg::Vst::IMidiMapping* mapping = nullptr;
    started.getController()->queryInterface(Steinberg::Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping));
    ASSERT_NE(mapping, nullptr);
    Steinberg::Vst::ParamID bendId = 0;
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, Steinberg::Vst::ControllerNumbers::kPitchBend, bendId), Steinberg::kResultOk);
    mapping->release();

    std::vector<float> before, after;
    started.getEvents().addNoteOn(0, 0, 69, 0.9f);
    for (int block = 0; block < 40; ++block)
    {
        if (block == 20) started.getParameterChanges().set(bendId, 256, 1.0);
        ASSERT_EQ(started.process(512), Steinberg::kResultOk);
        std::vector<float>& into = block < 20 ? before : after;
        into.insert(into.end(), started.getOutput(0, 0), started.getOutput(0, 0) + 512);
    }
    EXPECT_NEAR(zeroCrossingFrequency(before, 4800, 48000.0), 440.0, 440.0 * 0.01);
    // A full bend up is 12 semitones in this patch; the block that carries the change is already higher.
    EXPECT_NEAR(zeroCrossingFrequency(after, 4800, 48000.0), 880.0, 880.0 * 0.01);
    EXPECT_GT(zeroCrossingFrequency(std::vector<float>(after.begin(), after.begin() + 512), 0, 48000.0), 600.0);
}

TEST(Vst3CommandLineHost, PlaysAPhraseIntoAWavFile)
{
    const std::filesystem::path folder = makeTempFolder("nimbra-vst3-play");
    const std::string wav = (folder / "phrase.wav").string();
    const std::string output = runAndRead("XDG_DATA_HOME='" + folder.string() + "' XDG_CACHE_HOME='" +
                                          folder.string() + "' '" + NIMBRA_VST3_HOST_PROGRAM + "' play '" +
                                          NIMBRA_VST3_BUNDLE_PATH + "' '" + wav + "' 48000 512");
    EXPECT_NE(output.find("wrote " + wav), std::string::npos) << output;
    EXPECT_NE(output.find("peak "), std::string::npos) << output;
    // sox reads the file back: stereo, 48 kHz, 24 bits, six seconds (the phrase on channel 1, then on
    // channel 8; without a default multi both stay silent).
    EXPECT_EQ(runAndRead("soxi -c '" + wav + "'"), "2\n");
    EXPECT_EQ(runAndRead("soxi -r '" + wav + "'"), "48000\n");
    EXPECT_EQ(runAndRead("soxi -b '" + wav + "'"), "24\n");
    EXPECT_EQ(runAndRead("soxi -s '" + wav + "'"), "288000\n");
    std::filesystem::remove_all(folder);
}

TEST(Vst3CommandLineHost, RunCommandPhraseIsHeard)
{
    // The run command's script installs the bundle into a home of its own and the factory set into
    // that home's data folder, and plays the phrase with a fresh instance, which starts with the
    // factory default multi; the phrase is heard and the printed peak is the file's.
    const std::filesystem::path folder = makeTempFolder("nimbra-run-phrase");
    const std::string wav = (folder / "phrase.wav").string();
    const std::string script =
        (std::filesystem::path(NIMBRA_TEST_DATA_DIR).parent_path().parent_path() / "play_phrase.sh").string();
    const std::string data = (folder / "data").string();
    const std::string output =
        runAndRead("HOME='" + folder.string() + "' TMPDIR='" + folder.string() + "' XDG_DATA_HOME='" + data +
                   "' XDG_CACHE_HOME='" + (folder / "cache").string() + "' '" + script + "' '" + NIMBRA_BUILD_DIR +
                   "' '" + wav + "' 2>&1");
    const std::string factoryMulti = data + "/Halcyra/HOARD/Nimbra/Defaults/Factory/default factory.mlt_nbr";
    EXPECT_NE(output.find("installed " + factoryMulti), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::is_regular_file(data + "/Halcyra/HOARD/Nimbra/Defaults/default multi.mlt_nbr"));
    const size_t at = output.find("peak ");
    ASSERT_NE(at, std::string::npos) << output;
    const double peak = std::atof(output.c_str() + at + 5);
    EXPECT_GT(peak, 0.1) << output;
    EXPECT_LT(peak, 1.0) << output; // heard, and not clipped in the file
    // sox's overall peak level of both channels (the phrase is not the same in both).
    const std::string soxPeak = runAndRead("sox '" + wav + "' -n stats 2>&1 | grep '^Pk lev dB'");
    ASSERT_NE(soxPeak.find("Pk lev dB"), std::string::npos) << soxPeak;
    EXPECT_NEAR(std::atof(soxPeak.c_str() + 9), 20.0 * std::log10(peak), 0.01) << soxPeak;
    // The second three seconds, the sampled part on channel 8, are heard too.
    const std::string sampledRms = runAndRead("sox '" + wav + "' -n trim 3 3 stats 2>&1 | grep '^RMS lev dB'");
    ASSERT_NE(sampledRms.find("RMS lev dB"), std::string::npos) << sampledRms;
    EXPECT_GT(std::atof(sampledRms.c_str() + 10), -40.0) << sampledRms;
    std::filesystem::remove_all(folder);
}
