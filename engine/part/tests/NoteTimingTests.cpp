// Envelope timing of playing notes, heard through the part's render: the restart of the part's
// modulation envelopes at each note, each layer envelope's own sync tempo, speed and tempo
// changes while a note is held, the fine-tune range and the per-voice modulation envelope's depth.

#include "engine/part/tests/EnvelopeShapeTestSupport.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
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
constexpr int kModEnv = kModEnvelope1Base;

/** 440 Hz moved by the given semitones. */
double shifted(double semitones)
{
    return 440.0 * std::pow(2.0, semitones / 12.0);
}

class NoteTiming : public ::testing::Test
{
protected:
    void SetUp() override
    {
        part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(kRate);
        part->setHostCallback(&host);
        setUpSineLayers(*part);
        part->applyDeferredParameters();
        part->change(2503, intToParam(999)); // no per-voice LFO
        part->change(2504, intToParam(999)); // no per-voice modulation envelope
    }

    std::vector<float> render(float seconds)
    {
        std::vector<float> out;
        while (out.size() < static_cast<size_t>(seconds * kRate))
            renderPart(*part, bundle, 512, &out);
        return out;
    }
    void noteOn(int key) { part->queueEvent(makeMidiEvent(0x90, key, 127), 0, nullptr); }
    void noteOff(int key) { part->queueEvent(makeMidiEvent(0x80, key, 0), 0, nullptr); }

    /** The pitch of each window of kTrackWindow frames. */
    static std::vector<double> pitchTrack(const std::vector<float>& x)
    {
        std::vector<double> track;
        for (size_t from = 0; from + kTrackWindow <= x.size(); from += kTrackWindow)
            track.push_back(risingZeroCrossingFrequency(
                std::vector<float>(x.begin() + long(from), x.begin() + long(from + kTrackWindow)), 0, kRate));
        return track;
    }

    /** How often the 128-frame block peaks rise through half their largest value. */
    static int cycles(const std::vector<float>& x)
    {
        std::vector<float> peaks;
        for (size_t from = 0; from + 128 <= x.size(); from += 128)
        {
            float p = 0.0f;
            for (size_t i = from; i < from + 128; ++i)
                p = std::max(p, std::fabs(x[i]));
            peaks.push_back(p);
        }
        const float top = *std::max_element(peaks.begin(), peaks.end());
        int n = 0;
        for (size_t i = 1; i < peaks.size(); ++i)
            if (peaks[i - 1] < 0.5f * top && peaks[i] >= 0.5f * top) ++n;
        return n;
    }

    TempoHost host;
    std::unique_ptr<ModulationTestPart> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

TEST_F(NoteTiming, PartModulationEnvelopeRestartsWithEachNewNote)
{
    // Modulation envelope 1 runs part-wide: a 0.3 s rise to half a semitone of fine tune (its
    // depth target at rest plays half the envelope).
    part->change(kModEnv + 3, 0.0f);
    part->change(kModEnv + 11, 0.0f);
    setRiseAndHold(part->getModEnvelopeShape(0), 0.3);
    part->route(0, "ModEnv1", kA + 7, 0.5f);
    const double top = shifted(0.5);

    noteOn(69);
    const std::vector<double> first = pitchTrack(render(1.0f));
    EXPECT_LT(first.front(), 440.0 + 0.25 * (top - 440.0));
    EXPECT_NEAR(first.back(), top, 0.5);

    // A new note while the envelope holds at its top starts it from the bottom again.
    noteOff(69);
    noteOn(69);
    const std::vector<double> second = pitchTrack(render(1.0f));
    EXPECT_LT(second.front(), 440.0 + 0.25 * (top - 440.0));
    EXPECT_NEAR(second.back(), top, 0.5);
}

TEST_F(NoteTiming, SoloHandOverRestartsModulationEnvelopesUnlessSoloLegato)
{
    const double up = std::pow(2.0, 2.0 / 12.0); // key 71 over key 69
    for (const bool legato : {false, true})
    {
        SetUp();
        part->change(2520, 1.0f);                 // solo
        part->change(2521, legato ? 1.0f : 0.0f); // Solo Legato
        part->change(kModEnv + 3, 0.0f);
        setRiseAndHold(part->getModEnvelopeShape(0), 0.3);
        part->route(0, "ModEnv1", kA + 7, 0.5f);
        const double top = shifted(0.5);

        noteOn(69);
        render(1.0f);
        noteOn(71); // key 69 still held: the sounding voice takes the new key
        const std::vector<double> track = pitchTrack(render(1.0f));
        ASSERT_EQ(part->countSoundingNotes(), 1) << "legato " << legato;
        if (legato)
            EXPECT_NEAR(track.front(), top * up, 1.0) << "the envelope keeps its top";
        else
            EXPECT_LT(track.front(), (440.0 + 0.25 * (top - 440.0)) * up) << "the envelope restarts";
        EXPECT_NEAR(track.back(), top * up, 0.5) << "legato " << legato;
    }
}

TEST_F(NoteTiming, FilterEnvelopeRunsAtItsOwnSyncTempo)
{
    // Layer A's filter envelope, heard through its routed source on fine tune: a rise over
    // 0.4 s at 60 BPM, synced to a host at 240 BPM, so a quarter of that. The amplitude
    // envelope is not synced.
    host.tempo = 240.0f;
    part->change(kA + 177, 0.0f);
    part->change(kA + 281, 1.0f);
    part->change(kA + 273, 0.0f);
    setRiseAndHold(*part->getLayer(0).getEnvelopeShape(2), 0.4);
    part->route(0, "Layer A FENV", kA + 7, 0.5f); // up to a semitone

    noteOn(69);
    const std::vector<double> track = pitchTrack(render(0.5f));
    // Risen by 0.1 s: the windows from 0.14 s on sit at the top.
    for (size_t i = 3; i < track.size(); ++i)
        EXPECT_NEAR(track[i], shifted(1.0), 1.0) << "window " << i;
}

TEST_F(NoteTiming, HeldLoopingEnvelopeFollowsSpeedAndTempoChanges)
{
    // Layer A's amplitude envelope loops a triangle of 0.2 s at 60 BPM; after one second the
    // Speed target or the host tempo changes while the note is held.
    const struct
    {
        const char* what;
        bool synced;
        float speed;
        float tempo;
        int before; // triangles in the first second
        int after;  // and in the next
    } cases[] = {
        {"speed knob to 0.75", false, 0.75f, 120.0f, 5, 27}, // (0.75 - 0.5) x 18 + 1 = 5.5 times as fast
        {"speed knob to 0.25", false, 0.25f, 120.0f, 5, 3},  // 0.25 x 1.8 + 0.1 = 0.55 times
        {"tempo 120 to 240", true, 0.5f, 240.0f, 10, 20},    // synced: 0.1 s at 120 BPM
        {"tempo 120 to 60", true, 0.5f, 60.0f, 10, 5},
    };
    for (const auto& c : cases)
    {
        SetUp();
        host.tempo = 120.0f;
        setTriangle(*part->getLayer(0).getEnvelopeShape(0), 0.1);
        part->change(kA + 169, 1.0f);
        part->change(kA + 177, c.synced ? 1.0f : 0.0f);
        part->change(kA + 174, 0.5f);

        noteOn(69);
        EXPECT_NEAR(cycles(render(1.0f)), c.before, 1) << c.what;
        part->change(kA + 174, c.speed);
        host.tempo = c.tempo;
        render(0.1f); // the change reaches the envelope within the current loop
        EXPECT_NEAR(cycles(render(1.0f)), c.after, 1) << c.what;
    }
}

TEST_F(NoteTiming, FineScaleSetsTheFineTuneRange)
{
    // Fine tune at the top of its range: FineScale semitones up.
    const struct
    {
        int scale; // -1: as a fresh part holds it
        double semitones;
    } cases[] = {{-1, 1.0}, {1, 1.0}, {7, 7.0}, {12, 12.0}};
    for (const auto& c : cases)
    {
        SetUp();
        if (c.scale >= 0) part->change(kA + 8, intToParam(c.scale));
        part->change(kA + 7, 1.0f);
        noteOn(69);
        const std::vector<double> track = pitchTrack(render(0.3f));
        EXPECT_NEAR(track.back(), shifted(c.semitones), 0.5) << "FineScale " << c.scale;
    }
}

TEST_F(NoteTiming, PerVoiceModulationEnvelopeDepthTargetScalesItsOutput)
{
    // Per-voice modulation envelope 1 rises to 1 in 0.1 s and is routed to fine tune with 0.5:
    // the depth target's value d passes d of the envelope, up to a semitone, as for a part-wide envelope.
    const struct
    {
        float depth;
        double semitones;
    } cases[] = {{0.0f, 0.0}, {0.5f, 0.5}, {1.0f, 1.0}};
    for (const auto& c : cases)
    {
        SetUp();
        part->change(2504, intToParam(0));
        part->change(kModEnv + 3, 0.0f);
        part->change(kModEnv + 7, c.depth);
        setRiseAndHold(part->getModEnvelopeShape(0), 0.1);
        part->route(0, "ModEnv1", kA + 7, 0.5f);
        noteOn(69);
        const std::vector<double> track = pitchTrack(render(0.5f));
        EXPECT_NEAR(track.back(), shifted(c.semitones), 0.5) << "depth " << c.depth;
    }
}

TEST_F(NoteTiming, NotesThatTookTheTimingSoundAsNotesRetimedEveryPass)
{
    // A note that took the pass timing since its inputs last moved skips its retimes. The reference part
    // forgets the timing's change count before every block (of one pass each), so its notes retime every
    // pass. The speed knob, the tempo and the sync switch move while notes are held and a second note
    // starts while the timing stands still; blocks of odd lengths. Both must sound the same bit for bit.
    struct Part : ModulationTestPart
    {
        void retimeNextPass() { passTimingCount = 0; }
    };
    auto make = [this]()
    {
        auto p = std::make_unique<Part>();
        p->setSampleRate(kRate);
        p->setHostCallback(&host);
        setUpSineLayers(*p);
        p->applyDeferredParameters();
        p->change(2503, intToParam(999));
        p->change(2504, intToParam(999));
        setTriangle(*p->getLayer(0).getEnvelopeShape(0), 0.1);
        p->change(kA + 169, 1.0f);
        p->change(kA + 177, 1.0f);
        p->change(kA + 174, 0.5f);
        return p;
    };
    host.tempo = 120.0f;
    std::unique_ptr<Part> parts[2] = {make(), make()};
    XjAudioBufferStereoBundle bundles[2];
    std::vector<float> out[2];
    const int sizes[] = {37, 128, 1, 100, 64, 127};
    for (int b = 0; b < 360; ++b)
    {
        for (auto& p : parts)
        {
            if (b == 0) p->queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
            if (b == 60) p->change(kA + 174, 0.75f);
            if (b == 150) p->queueEvent(makeMidiEvent(0x90, 72, 127), 0, nullptr);
            if (b == 200) p->change(kA + 177, 0.0f);
            if (b == 300) p->queueEvent(makeMidiEvent(0x80, 69, 0), 0, nullptr);
        }
        if (b == 100) host.tempo = 180.0f;
        parts[1]->retimeNextPass();
        for (int k = 0; k < 2; ++k)
            renderPart(*parts[k], bundles[k], sizes[b % 6], &out[k]);
    }
    ASSERT_EQ(out[0].size(), out[1].size());
    double heard = 0.0;
    for (size_t k = 0; k < out[0].size(); ++k)
    {
        ASSERT_EQ(out[0][k], out[1][k]) << "frame " << k;
        heard += std::fabs(out[0][k]);
    }
    EXPECT_GT(heard, 100.0);
}
