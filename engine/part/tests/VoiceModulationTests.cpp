// The per-voice LFO and modulation envelope, and the envelope speed controls, heard through
// the part's render: pitch by zero crossings, envelope timing by the level of the output.

#include "engine/part/tests/EnvelopeShapeTestSupport.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/SignalChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int kA = kLayerBase;
constexpr float kRate = 44100.0f;
constexpr int kTrackWindow = 2048;

int lfoParam(int n, int k)
{
    return kLfoBase + 16 * n + k;
}

class VoiceModulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(kRate);
        setUpSineLayers(*part);
        part->applyDeferredParameters();
        part->change(2503, intToParam(999)); // no per-voice LFO
        part->change(2504, intToParam(0));   // modulation envelope 1 runs per voice
    }

    /** Renders the given seconds and answers the left channel. */
    std::vector<float> render(float seconds)
    {
        std::vector<float> out;
        while (out.size() < static_cast<size_t>(seconds * kRate))
            renderPart(*part, bundle, 512, &out);
        return out;
    }
    /** Plays key 69 for the given seconds and answers the left channel. */
    std::vector<float> play(float seconds)
    {
        part->queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
        return render(seconds);
    }

    /** The pitch of each window of kTrackWindow frames. */
    static std::vector<double> pitchTrack(const std::vector<float>& x)
    {
        std::vector<double> track;
        for (size_t from = 0; from + kTrackWindow <= x.size(); from += kTrackWindow)
            track.push_back(risingZeroCrossingFrequency(
                std::vector<float>(x.begin() + long(from), x.begin() + long(from + kTrackWindow)), 0, kRate));
        return track;
    }

    /** The largest magnitude of each 128-frame block. */
    static std::vector<float> blockPeaks(const std::vector<float>& x)
    {
        std::vector<float> peaks;
        for (size_t from = 0; from + 128 <= x.size(); from += 128)
        {
            float p = 0.0f;
            for (size_t i = from; i < from + 128; ++i)
                p = std::max(p, std::fabs(x[i]));
            peaks.push_back(p);
        }
        return peaks;
    }

    std::unique_ptr<ModulationTestPart> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

TEST_F(VoiceModulation, PerVoiceLfoRoutedToPitchWobblesItAtTheLfoRate)
{
    part->change(2503, intToParam(0));            // LFO 1 runs per voice
    part->change(lfoParam(0, 0), intToParam(0));  // sine
    part->change(lfoParam(0, 10), intToParam(0)); // free running
    part->change(lfoParam(0, 3), 0.35f);          // 0.35^3 x 48 = 2.06 Hz
    part->change(lfoParam(0, 2), 1.0f);           // full swing: the LFO spans 0..1
    part->change(lfoParam(0, 1), 0.5f);           // centred
    part->route(0, "LFO1", kA + 7, 0.5f);         // fine tune 0.5 +- 0.25: half a semitone either way

    const std::vector<double> track = pitchTrack(play(2.0f));
    const auto [low, high] = std::minmax_element(track.begin(), track.end());
    // Half a semitone each way of 440 Hz is +-12.9 Hz; a window averages a little of it away.
    EXPECT_GT(*high, 440.0 + 9.0);
    EXPECT_LT(*high, 440.0 + 13.5);
    EXPECT_LT(*low, 440.0 - 9.0);
    EXPECT_GT(*low, 440.0 - 13.5);
    // Two cycles a second: about eight crossings of the centre pitch in two seconds.
    int crossings = 0;
    for (size_t i = 1; i < track.size(); ++i)
        if ((track[i - 1] - 440.0) * (track[i] - 440.0) < 0.0) ++crossings;
    EXPECT_GE(crossings, 7);
    EXPECT_LE(crossings, 9);
}

TEST_F(VoiceModulation, PerVoiceModulationEnvelopeRoutedToPitchGlidesEachNote)
{
    const int base = kModEnvelope1Base;
    part->change(base + 3, 0.0f);                        // no loop
    part->change(base + 11, 0.0f);                      // not synced: times in seconds at 60 BPM
    setRiseAndHold(part->getModEnvelopeShape(0), 0.3); // rises over 0.3 s
    part->route(0, "ModEnv1", kA + 7, 0.5f);

    // The envelope's depth target rests at 0.5, which plays half the envelope: fine tune
    // 0.5 + 0.5 x 0.5 x level, half a semitone up once risen.
    const double top = 440.0 * std::pow(2.0, 0.5 / 12.0);
    const std::vector<double> track = pitchTrack(play(1.0f));
    EXPECT_LT(track.front(), 440.0 + 0.25 * (top - 440.0));
    EXPECT_NEAR(track.back(), top, 0.5);
    for (size_t i = 1; i < track.size(); ++i)
        EXPECT_GE(track[i], track[i - 1] - 1.0) << i;

    // The next note begins its own envelope at the bottom again.
    part->queueEvent(makeMidiEvent(0x80, 69, 0), 0, nullptr);
    render(0.5f);
    const std::vector<double> again = pitchTrack(play(1.0f));
    EXPECT_LT(again.front(), 440.0 + 0.25 * (top - 440.0));
    EXPECT_NEAR(again.back(), top, 0.5);
}

TEST_F(VoiceModulation, NotesWithVoiceModulatorsStartAndPlayWithoutAllocating)
{
    part->change(2503, intToParam(0));
    part->route(0, "LFO1", kA + 7, 0.5f);
    part->route(1, "ModEnv1", kA + 11, 0.5f);
    render(0.1f); // the output block takes its size once
    AllocationCounter counter;
    for (int i = 0; i < 40; ++i)
    {
        if (i % 8 == 0) part->queueEvent(makeMidiEvent(0x90, 60 + i / 8, 100), 0, nullptr);
        if (i % 8 == 4) part->queueEvent(makeMidiEvent(0x80, 59 + i / 8, 0), 0, nullptr); // the key before
        renderPart(*part, bundle, 512);
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_GT(part->countSoundingNotes(), 0);
}

TEST_F(VoiceModulation, SpeedTargetTimesALayerEnvelopeOnlyWhileItLoops)
{
    // Layer A's amplitude envelope: a 0.2 s triangle (peak at 0.1 s) that rests at 0, or
    // repeats while it loops.
    const struct
    {
        bool loop;
        float speed;
        int cycles;  // triangles in two seconds
        double peak; // seconds to the first peak (-1: not checked)
    } cases[] = {
        {false, 0.5f, 1, 0.1},        // one-shot at speed 1
        {false, 0.75f, 1, 0.1},       // a one-shot envelope keeps its own timing
        {false, 0.25f, 1, 0.1},       // at either side of the knob
        {true, 0.5f, 10, 0.1},        // looping at speed 1
        {true, 0.75f, 55, 0.1 / 5.5}, // knob 0.75: (0.75 - 0.5) x 18 + 1 = 5.5 times as fast
        {true, 0.25f, 6, -1.0},       // knob 0.25: 0.25 x 1.8 + 0.1 = 0.55 (5.5 cycles, six rises)
    };
    for (const auto& c : cases)
    {
        SetUp();
        setTriangle(*part->getLayer(0).getEnvelopeShape(0), 0.1);
        part->change(kA + 169, c.loop ? 1.0f : 0.0f);
        part->change(kA + 174, c.speed);
        const std::vector<float> peaks = blockPeaks(play(2.0f));
        const float top = *std::max_element(peaks.begin(), peaks.end());
        int cycles = 0;
        for (size_t i = 1; i < peaks.size(); ++i)
            if (peaks[i - 1] < 0.5f * top && peaks[i] >= 0.5f * top) ++cycles;
        EXPECT_NEAR(cycles, c.cycles, 1) << "loop " << c.loop << " speed " << c.speed;
        if (c.peak < 0.0) continue;
        const size_t first =
            size_t(std::find_if(peaks.begin(), peaks.end(), [&](float p) { return p >= 0.95f * top; }) -
                   peaks.begin());
        // A linear rise passes 95 % of its peak 5 % before it.
        EXPECT_NEAR(double(first) * 128.0 / kRate, 0.95 * c.peak, 0.006)
            << "loop " << c.loop << " speed " << c.speed;
    }
}
