/*
 * Renders short blocks through SynthOsc and compares them with separately started SynthOscKernel
 * voices, which serve as the reference for plain, organ and long notes. Notes mostly start through
 * startPlain, whose optional pointers select plain, spread or organ mode; tests that read the
 * extra voices call reserveVoiceBank before starting the note. Further tests cover the octave
 * factor, the waveform preview and the export of the waveform workspace into a temporary home
 * folder.
 */
#include "engine/modulation/ModMatrix.h"
#include "dsp/FaderTaper.h"
#include "engine/voice/SynthOsc.h"
#include "engine/voice/SynthWaveformExport.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/UserWaveformTable.h"
#include "engine/voice/VoiceMixerSettings.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{

/** A note with no extras: fade-in off, analog 0, start phase 0. */
void startPlain(SynthOsc& osc, int noteValid, const float* organ = nullptr,
                const VoiceMixerSettings* spread = nullptr, const TuningTable* tuning = nullptr)
{
    osc.startVoices(440.0f, 44100.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 0,
                    0.05f, spread, noteValid, organ, 1, tuning);
}

/** What the bare main kernel renders for the same note. */
std::vector<float> bareKernel(int frames)
{
    SynthOscKernel kernel;
    // Frequency, rate, waveform and the 0.05 argument must stay equal to those in startPlain, or
    // the sample comparisons lose their meaning.
    kernel.start(440.0f, 44100.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 0.0f, 0, 0.05f);
    std::vector<float> out(static_cast<size_t>(frames));
    // One buffer serves as both left and right, so the result is a single channel;
    // PlainNoteIsTheMainKernel compares both of its channels with it.
    kernel.renderBlock(out.data(), out.data(), frames, 0, 0, 0, 0, nullptr);
    return out;
}

} // namespace

TEST(SynthOsc, StartRecordAndModes)
{
    auto osc = std::make_unique<SynthOsc>();
    // Pairs the fade-in mode given to startVoices with the one recorded for the extra voices: 0, 1
    // and 2 are all recorded as 2.
    struct Case
    {
        int fadeIn;
        int voiceFadeIn;
    };
    for (const Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}})
    {
        osc->startVoices(300.0f, 48000.0f, 2, nullptr, 0.25f, 1.0f, 0.0f, 0.0f, c.fadeIn, 0.3f, nullptr, 1,
                         nullptr, 0, nullptr);
        EXPECT_EQ(osc->voiceStart.fadeInMode, c.voiceFadeIn);
        EXPECT_EQ(osc->voiceStart.sampleRate, 48000.0f);
        EXPECT_EQ(osc->voiceStart.startPhase, 0.25f);
        EXPECT_EQ(osc->mode, SynthOsc::kModePlain);
    }
    // The voice index makes no difference here: even -1, which renderVoice refuses, gets the
    // note's own frequency.
    EXPECT_EQ(osc->getBaseFrequency(-1), 300.0f);
    EXPECT_EQ(osc->getSampleRate(3), 48000.0f);
    VoiceMixerSettings settings;
    startPlain(*osc, 1, nullptr, &settings);
    EXPECT_EQ(osc->mode, SynthOsc::kModeSpread);
    // The mode follows the pointers, not the values: an all-zero organ array still selects organ
    // mode, and it wins over spread settings given with it.
    const float organ[TonewheelParams::kCount] = {};
    startPlain(*osc, 1, organ, &settings);
    EXPECT_EQ(osc->mode, SynthOsc::kModeOrgan);
    osc->enableVoiceMultiplier(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, 0, 0, 0, 0);
    EXPECT_EQ(osc->multiplierEnabled, 0);
}

TEST(SynthOsc, PlainNoteIsTheMainKernel)
{
    auto osc = std::make_unique<SynthOsc>();
    const std::vector<float> expected = bareKernel(128);
    for (int valid : {0, 1}) // a valid note without handles adds no detune voices
    {
        // The second pass restarts the same oscillator, so it also shows that a start carries no
        // phase over from the previous note.
        startPlain(*osc, valid);
        float left[128], right[128];
        osc->render(left, right, 128, 0, 0, 0, 0, nullptr);
        for (int i = 0; i < 128; ++i)
        {
            EXPECT_FLOAT_EQ(left[i], expected[size_t(i)]) << i;
            EXPECT_FLOAT_EQ(right[i], expected[size_t(i)]);
        }
    }
}

TEST(SynthOsc, VoiceKernelsStartLazilyAndKeepTheirPhase)
{
    auto osc = std::make_unique<SynthOsc>();
    osc->reserveVoiceBank();
    startPlain(*osc, 1);
    // Voice 5 has not started yet, so the phase must be kept until renderVoice starts it. A
    // quarter cycle is 0.25 * 4096 = 1024 table samples.
    osc->setVoicePhase(5, 0.25f, 0, 0, 0);
    EXPECT_FLOAT_EQ(osc->getVoicePhase(5), 0.25f);
    osc->setVoiceFrequency(5, 880.0f);
    XjAudioBuffer block;
    EXPECT_EQ(osc->renderVoice(5, block, 1, 0, nullptr, 0, 0), 1);
    EXPECT_EQ(osc->bank->voiceStarted[5], 1);
    // The start's phase (0) plus the phase set before: one sample later the kernel is one
    // increment past 1024 (the first sample itself is faded in from 0).
    EXPECT_FLOAT_EQ(osc->bank->voices[5].phase, 1024.0f + osc->bank->voices[5].increment);
    EXPECT_EQ(block.left()[0], 0.0f);
    EXPECT_EQ(osc->renderVoice(48, block, 1, 0, nullptr, 0, 0), 0);
    EXPECT_EQ(osc->renderVoice(-1, block, 1, 0, nullptr, 0, 0), 0);
    // A new note clears the started flag and the phase, so a voice left over from the last note
    // begins afresh.
    startPlain(*osc, 1);
    EXPECT_EQ(osc->bank->voiceStarted[5], 0);
    EXPECT_EQ(osc->bank->voices[5].phase, 0.0f);
}

TEST(SynthOsc, OrganAddsDrawbarPartials)
{
    auto osc = std::make_unique<SynthOsc>();
    osc->reserveVoiceBank();
    TuningTable tuning;
    float organ[TonewheelParams::kCount] = {};
    organ[2] = 1.0f; // drawbar 3: ratio 1, the note itself
    startPlain(*osc, 1, organ, nullptr, &tuning);
    float left[64], right[64];
    osc->render(left, right, 64, 0, 0, 0, 0, nullptr);
    // Only a raised drawbar starts its voice: drawbar 1 is at 0, so voice 0 stays idle.
    EXPECT_EQ(osc->bank->voiceStarted[2], 1);
    EXPECT_EQ(osc->bank->voiceStarted[0], 0);
    // The organ replaces the block: the one partial is the voice kernel at the note's frequency.
    SynthOscKernel partial;
    // The 2 is the fade-in mode the start record gives to extra voices; the main kernel in
    // bareKernel uses 0.
    partial.start(440.0f, 44100.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 0.0f, 2, 0.05f);
    float p[64];
    partial.renderBlock(p, p, 64, 0, 0, 0, 0, nullptr);
    // The taper's gain is scaled by a further 0.25 * 0.75 = 0.1875.
    const float gain = faderToGain(1.0f) * 0.25f * 0.75f;
    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR(left[i], p[i] * gain, 1e-5f) << i;
}

TEST(SynthOsc, SpreadVoicesUseTheirSettings)
{
    auto osc = std::make_unique<SynthOsc>();
    osc->reserveVoiceBank();
    VoiceMixerSettings settings;
    settings.enabled[1] = 1;
    settings.level[1] = 0.75f;
    // The setting holds the waveform id plus one; the started voice must show the plain id again.
    settings.waveform[1] = 1 + SynthWaveforms::kSine;
    startPlain(*osc, 1, nullptr, &settings);
    osc->voiceMixerSettings = &settings;
    float left[64], right[64];
    osc->render(left, right, 64, 0, 0, 0, 0, nullptr);
    EXPECT_EQ(osc->bank->voiceStarted[1], 1);
    EXPECT_EQ(osc->bank->voices[1].waveformId, SynthWaveforms::kSine);
    // The flag has to be down again once render returns.
    EXPECT_EQ(osc->spreadRendering, 0);
    EXPECT_EQ(osc->previousSpreadGain, 1.0f - 0.25f);
}

TEST(SynthOsc, OctaveFactor)
{
    EXPECT_EQ(DetuneUnison::octaveFactor(nullptr), 1.0f);
    ModTarget octave;
    // The base moves by 0.02 per choice: 0.06 is choice 3 and doubles the frequency, while choice
    // 5 comes back to 1, the same factor a null target gives.
    const float factors[] = {0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 1.0f};
    for (int choice = 0; choice < 6; ++choice)
    {
        octave.base = 0.02f * float(choice);
        EXPECT_EQ(DetuneUnison::octaveFactor(&octave), factors[choice]) << choice;
    }
}

TEST(SynthOsc, WaveformPreview)
{
    std::vector<float> out(400);
    // Two cycles over 400 samples make 200 samples per cycle.
    EXPECT_EQ(renderWaveformPreview(2.0f, 400, out.data(), SynthWaveforms::kSine, nullptr, 0, 0, 0), 1);
    // Two cycles of the sine table after the start fade (2 samples at this rate).
    for (int i = 5; i < 400; i += 17)
        EXPECT_NEAR(out[size_t(i)], -0.60606f * std::sin(2.0 * M_PI * 2.0 * i / 400.0), 0.01) << i;
    // Zero cycles is still an accepted request and returns 1.
    EXPECT_EQ(renderWaveformPreview(0.0f, 400, out.data(), 0, nullptr, 0, 0, 0), 1);
}

/** HOME is the test's folder: the exports go below it. */
using WaveformExport = TempHomeTest;

TEST_F(WaveformExport, WritesTheWorkspaceUnderASafeName)
{
    float* tables = nullptr;
    int size = 0, count = 0;
    getExportBank(tables, size, count);
    ASSERT_NE(tables, nullptr);
    EXPECT_EQ(size, 4096);
    EXPECT_EQ(count, 64);
    // The workspace is not a built-in bank: filling it leaves "Triangle" intact.
    const float before = SynthWaveforms::get().table(SynthWaveforms::kTriangle, 10)[100];
    for (int i = 0; i < size * count; ++i)
        tables[i] = float(i % 97) / 97.0f;
    EXPECT_EQ(SynthWaveforms::get().table(SynthWaveforms::kTriangle, 10)[100], before);

    EXPECT_EQ(exportWaveform("My Wave-1+2"), 1);
    // The space, the minus and the plus each become an underscore.
    const std::string path = folder + "/My_Wave_1_2.stmwf";
    ASSERT_TRUE(std::filesystem::exists(path));
    // The file is the bare samples with no header: 4096 * 64 floats of 4 bytes are 1048576 bytes.
    EXPECT_EQ(std::filesystem::file_size(path), 1048576u);
    std::ifstream in(path, std::ios::binary);
    std::vector<float> back(size_t(size) * size_t(count));
    in.read(reinterpret_cast<char*>(back.data()), std::streamsize(back.size() * 4));
    EXPECT_EQ(back[1000], tables[1000]);

    // Names with path separators, the parent folder and the empty name are refused outright, not
    // rewritten like the space above.
    for (const char* bad : {"../evil", "a/b", "a\\b", "..", ""})
    {
        EXPECT_EQ(exportWaveform(bad), 0) << bad;
    }
    // Only the first export may be in the folder, so a refused name leaves no file behind there.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST_F(WaveformExport, WithoutHomeUsesTheAccountFolder)
{
    EXPECT_EQ(exportFolder(), folder);
    // An unset HOME and an empty one must lead to the same fallback folder.
    unsetenv("HOME");
    const std::string account = exportFolder();
    EXPECT_FALSE(account.empty());
    EXPECT_NE(account, "/");
    setenv("HOME", "", 1);
    EXPECT_EQ(exportFolder(), account);

    char name[64];
    EXPECT_TRUE(exportFileName("x y", name, sizeof(name)));
    EXPECT_STREQ(name, "x_y.stmwf");
    // "x.stmwf" needs 7 characters and a terminator, 8 bytes in all, so 5 cannot hold it.
    EXPECT_FALSE(exportFileName("x", name, 5)); // too long for the buffer
}

TEST(SynthOsc, LongCallsRenderInBlocks)
{
    auto osc = std::make_unique<SynthOsc>();
    startPlain(*osc, 1);
    // The 9.0 fill makes any sample that render leaves unwritten fail the comparison.
    std::vector<float> left(300, 9.0f), right(300, 9.0f);
    osc->render(left.data(), right.data(), 300, 0, 0, 0, 0, nullptr);
    const std::vector<float> expected = bareKernel(300);
    for (int i = 0; i < 300; ++i)
        EXPECT_FLOAT_EQ(left[size_t(i)], expected[size_t(i)]) << i;
}
