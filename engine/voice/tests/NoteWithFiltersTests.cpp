#include "engine/modulation/ModMatrix.h"
#include "engine/voice/NoteWithFilters.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/TuningTable.h"
#include "dsp/XjAudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
/** A source that plays a constant 1 and never ends by itself. */
class ConstantOsc : public Osc
{
public:
    float generate() override { return 1.0f; }
};

/** One voice with constant sources on its layers and a flat amplitude envelope. */
class VoiceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        voice = std::make_unique<NoteWithFilters>(3);
        list.setPointCount(3);
        const float levels[] = {1.0f, 1.0f, 1.0f, 0.0f};
        for (int i = 0; i <= 3; ++i)
        {
            list.setLevel(i, levels[i]);
            list.lengths[i] = 10;
        }
        list.lengths[0] = list.lengths[1] = 1;
        list.lengths[2] = 2000;
        pan.base = 0.5f;
        cutoff.base = 1.0f;
        bend.base = 0.5f;
        tune.base = 0.5f;
        fine.base = 0.5f;
        for (int i = 0; i < 4; ++i)
            blocks[i] = &buffers[i];
    }

    /** Starts the voice on constant sources at 440 Hz, every layer enabled; adjust(i, osc, start) changes a layer's setups. */
    template <class Adjust>
    void startWith(int layers, int delay, float rate, Adjust adjust)
    {
        voice->reset();
        voice->setNoteIdentity(60, 100);
        NoteOscillatorSetup osc[4];
        NoteLayerStart st[4];
        NoteLayerEnvelopes env[4];
        for (int i = 0; i < 4; ++i)
        {
            osc[i].kind = 3;
            osc[i].externalOsc = &sources[i];
            osc[i].frequency = 440.0f;
            osc[i].fine = &fine;
            sources[i].baseFrequency = 440.0f;
            st[i].enabled = 1;
            st[i].pan = &pan;
            st[i].cutoff = &cutoff;
            st[i].pitch = &tune;
            env[i].ampList = &list;
            adjust(i, osc[i], st[i]);
        }
        voice->assignOscillators(layers, osc, &bend, rate);
        voice->start(60, 1.0f, rate, layers, st, delay, nullptr, nullptr);
        voice->startEnvelopes(env, nullptr, nullptr, 120.0f, nullptr, nullptr);
    }

    void start(int layers, int delay, int glide = 0, float previousFrequency = 0.0f)
    {
        startWith(layers, delay, 48000.0f, [&](int, NoteOscillatorSetup&, NoteLayerStart& st) {
            st.glideFrames = glide;
            st.previousFrequency = previousFrequency;
        });
    }

    int render(int frames = 128)
    {
        for (auto& b : buffers)
            b.clear(frames);
        return voice->render(blocks, 0, nullptr, nullptr);
    }

    std::unique_ptr<NoteWithFilters> voice;
    ConstantOsc sources[4];
    MultiModeEnvelopeInitializer list{3};
    ModTarget pan, cutoff, bend, tune, fine;
    XjAudioBuffer buffers[4];
    XjAudioBuffer* blocks[4];
};
} // namespace

TEST_F(VoiceFixture, StartDelayOf300FramesStartsAtFrame44OfTheThirdBlock)
{
    start(1, 300);
    EXPECT_EQ(render(), -1);
    EXPECT_EQ(render(), -1);
    EXPECT_GE(render(), 0);
    for (int j = 0; j < 44; ++j)
        ASSERT_EQ(buffers[0].left()[j], 0.0f) << j;
    EXPECT_EQ(buffers[0].frameCount, 128u);
    EXPECT_GT(buffers[0].left()[60], 0.0f);

    start(1, 0);
    EXPECT_EQ(render(), 0);
    EXPECT_GT(buffers[0].left()[0], 0.0f);
}

TEST_F(VoiceFixture, KillForcesReleaseOnceAndFadesQuadratically)
{
    start(1, 0);
    for (int i = 0; i < 4; ++i)
        render();
    EXPECT_EQ(voice->kill(256), 1);
    EXPECT_EQ(voice->kill(256), 0);
    const float before = buffers[0].left()[127];
    render();
    EXPECT_NEAR(buffers[0].left()[127] / before, 0.25f, 0.02f); // (1 - 0.5)^2 at the block's end
    render();
    EXPECT_LT(buffers[0].left()[127], 0.01f); // the ramp's last step lands just above 0
    EXPECT_EQ(voice->forcedRelease, 1);
    EXPECT_EQ(voice->kill(0), 0);
    render();
    EXPECT_EQ(buffers[0].left()[64], 0.0f);
}

TEST_F(VoiceFixture, PitchRatios)
{
    const struct
    {
        float coarse, fine, bend, ratio;
    } cases[] = {
        {0.5f, 0.5f, 0.0f, 1.0f}, {1.0f, 0.5f, 0.0f, 16.0f}, {0.0f, 0.5f, 0.0f, 1.0f / 16.0f},
        {0.5f, 0.5f, 24.0f, 4.0f}, // a bend value of 1.0 is (1 - 0.5) x 48 = +24 semitones
    };
    for (const auto& c : cases)
        EXPECT_NEAR(NoteWithFilters::pitchRatioFor(c.coarse, c.fine, 1.0f, c.bend), c.ratio, c.ratio * 1e-3f);

    start(1, 0);
    bend.base = 1.0f;
    render();
    EXPECT_NEAR(sources[0].getFrequency(), 4.0f * 440.0f, 1.0f);
}

TEST_F(VoiceFixture, GlideNeedsMoreThanTenFrames)
{
    start(1, 0, 138, 220.0f);
    EXPECT_EQ(voice->glideRatio[0], 1.0f);
    start(1, 0, 139, 220.0f);
    // An 11-frame glide from half the frequency; the start's one-frame update has run.
    EXPECT_EQ(voice->glideFrames[0], 10);
    EXPECT_NEAR(voice->glideRatio[0], 0.5f + 0.5f / 11.0f, 1e-5f);
}

TEST_F(VoiceFixture, SixLayersPlayFour)
{
    start(6, 0);
    EXPECT_EQ(voice->layerCount, 4);
}

TEST_F(VoiceFixture, PanLaw)
{
    start(1, 0);
    for (int i = 0; i < 4; ++i)
        render();
    EXPECT_EQ(buffers[0].left()[100], buffers[0].right()[100]);
    pan.base = 0.75f;
    render();
    render();
    EXPECT_NEAR(buffers[0].left()[100] / buffers[0].right()[100], 0.5f, 1e-4f);
    pan.base = 0.0f;
    render();
    render();
    EXPECT_NEAR(buffers[0].right()[100], 0.0f, 1e-6f);
}

TEST_F(VoiceFixture, LegatoStackAndSustain)
{
    start(1, 0);
    const float b[4] = {880.0f, 880.0f, 880.0f, 880.0f};
    const int glide[4] = {1000, 1000, 1000, 1000};
    voice->addLegatoNote(64, b, glide, 100, false, 0);
    EXPECT_EQ(voice->getNoteId(), 64);
    EXPECT_EQ(sources[0].baseFrequency, 880.0f);
    EXPECT_EQ(voice->glideFrames[0], 1000);
    EXPECT_EQ(voice->removeLegatoNote(64, glide, false, 0), 1);
    EXPECT_EQ(voice->getNoteId(), 60);
    EXPECT_EQ(voice->removeLegatoNote(99, nullptr, false, 0), 0);

    voice->setSustain(1);
    EXPECT_EQ(voice->removeLegatoNote(60, nullptr, false, 0), 0);
    voice->key = 60;
    EXPECT_TRUE(voice->isKeySustained());
    voice->setSustain(0);
    EXPECT_TRUE(voice->legatoStackEmpty());
    EXPECT_EQ(voice->noteOffPending, 1);
}

TEST_F(VoiceFixture, DelayedLegatoKeysTakeOverAfterTheirDelay)
{
    // Blocks of 37 frames: a key added with a 100-frame delay takes over in the third block, one whose
    // release hands back with a 50-frame delay in the second block after that; none waits in between.
    start(1, 0);
    const float up[4] = {880.0f, 880.0f, 880.0f, 880.0f};
    render(37);
    voice->addLegatoNote(64, up, nullptr, 100, false, 100);
    const float expected[] = {440.0f, 440.0f, 880.0f, 880.0f, 880.0f};
    for (float f : expected)
    {
        render(37);
        EXPECT_EQ(sources[0].baseFrequency, f);
    }
    voice->addLegatoNote(67, up, nullptr, 100, false, 0);
    voice->legatoStack[1].frequency[0] = 660.0f; // key 64, which the release goes back to (above key 60)
    EXPECT_EQ(voice->removeLegatoNote(67, nullptr, false, 50), 1);
    const float back[] = {880.0f, 660.0f, 660.0f};
    for (float f : back)
    {
        render(37);
        EXPECT_EQ(sources[0].baseFrequency, f);
    }
}

TEST_F(VoiceFixture, ReleasedVoiceFinishes)
{
    start(2, 0);
    render();
    voice->noteOff(50);
    int result = 0;
    for (int i = 0; i < 200 && result != 1; ++i)
        result = render();
    EXPECT_EQ(result, 1);
}

namespace
{
/** A saw that says it renders mono or not; it counts the blocks it was asked to write one channel of. */
class SawOsc : public Osc
{
public:
    explicit SawOsc(bool monoIn) : mono(monoIn) {}
    bool rendersMono() override { return mono; }
    void render(float* left, float* right, int frames, float p1, float p2, float p3, int useList,
                const float* list) override
    {
        if (left == right) ++oneChannelBlocks;
        Osc::render(left, right, frames, p1, p2, p3, useList, list);
    }
    float generate() override
    {
        phase += 0.0123f;
        if (phase >= 1.0f) phase -= 1.0f;
        return 2.0f * phase - 1.0f;
    }

    bool mono;
    int oneChannelBlocks = 0;
    float phase = 0.0f;
};

/** One layer of a saw through the filter module's linear low-pass, with a flat amplitude envelope. */
struct FilteredSawVoice
{
    explicit FilteredSawVoice(bool mono) : source(mono)
    {
        list.setPointCount(3);
        const float levels[] = {1.0f, 1.0f, 1.0f, 0.0f};
        for (int i = 0; i <= 3; ++i)
        {
            list.setLevel(i, levels[i]);
            list.lengths[i] = 10;
        }
        list.lengths[2] = 100000;
        pan.base = 0.5f;
        cutoff.base = 0.6f;
        bend.base = tune.base = fine.base = 0.5f;
        settings.filter1Type = 23;
        settings.resonance = 0.7f;
        voice.setFilterSettings(0, &settings);
        voice.setNoteIdentity(60, 100);
        NoteOscillatorSetup osc[4];
        NoteLayerStart st[4];
        NoteLayerEnvelopes env[4];
        osc[0].kind = 3;
        osc[0].externalOsc = &source;
        osc[0].frequency = 440.0f;
        osc[0].fine = &fine;
        source.baseFrequency = 440.0f;
        st[0].enabled = 1;
        st[0].pan = &pan;
        st[0].cutoff = &cutoff;
        st[0].pitch = &tune;
        env[0].ampList = &list;
        voice.assignOscillators(1, osc, &bend, 48000.0f);
        voice.start(60, 1.0f, 48000.0f, 1, st, 0, nullptr, nullptr);
        voice.startEnvelopes(env, nullptr, nullptr, 120.0f, nullptr, nullptr);
        for (int i = 0; i < 4; ++i)
            blocks[i] = &buffers[i];
    }

    void render(int frames)
    {
        for (auto& b : buffers)
            b.clear(frames);
        voice.render(blocks, 0, nullptr, nullptr);
    }

    SawOsc source;
    NoteWithFilters voice{3};
    FilterModuleSettings settings;
    MultiModeEnvelopeInitializer list{3};
    ModTarget pan, cutoff, bend, tune, fine;
    XjAudioBuffer buffers[4];
    XjAudioBuffer* blocks[4];
};
} // namespace

TEST(NoteWithFiltersMono, MonoSourceGivesWhatTheStereoPathGives)
{
    // The same saw, rendered one channel wide up to the filter or on both channels: equal output bit for
    // bit while the cutoff moves, the pan parts the channels after the filter, and a variant parts them
    // within the filter and comes back.
    FilteredSawVoice mono(true), stereo(false);
    const int sizes[] = {128, 1, 31, 33, 127, 64};
    for (int block = 0; block < 60; ++block)
    {
        for (FilteredSawVoice* v : {&mono, &stereo})
        {
            if (block == 10) v->cutoff.base = 0.3f;
            if (block == 20) v->pan.base = 0.7f;
            if (block == 30 || block == 45)
            {
                v->settings.variant = block == 30 ? 0.8f : 0.5f;
                v->settings.changed = 1;
            }
            v->render(sizes[block % 6]);
        }
        const int n = sizes[block % 6];
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(mono.buffers[0].channels[c][j], stereo.buffers[0].channels[c][j])
                    << "block " << block << ", channel " << c << ", frame " << j;
    }
    EXPECT_GT(mono.source.oneChannelBlocks, 50);
    EXPECT_EQ(stereo.source.oneChannelBlocks, 0);
    EXPECT_GT(std::fabs(mono.buffers[0].left()[50]), 0.01f);
}

TEST(NoteWithFiltersMono, SettledFilterGivesWhatTheFullParameterPathGives)
{
    // The layer's filter module skips its parameter work while it is settled and handed the same settings;
    // the reference voice's module forgets it settled before every block and takes the full path. The
    // cutoff moves mid-note (once by less than the 0.001 that starts a glide), then the settings record's
    // own fields; blocks of odd lengths.
    FilteredSawVoice skipping(true), reference(true);
    FilterModule& referenceModule = reference.voice.ownFilter[0].module;
    const int sizes[] = {37, 5, 128, 19, 64, 101};
    int skippedBlocks = 0;
    for (int block = 0; block < 80; ++block)
    {
        for (FilteredSawVoice* v : {&skipping, &reference})
        {
            if (block == 10) v->cutoff.base = 0.3f;
            if (block == 25) v->cutoff.base = v->cutoff.base + 0.0004f;
            if (block == 40) v->settings.gain = 0.6f;
            if (block == 50) v->settings.mix = 0.8f;
            if (block == 60) v->settings.variant = 0.65f;
        }
        if (skipping.voice.ownFilter[0].module.parametersSettled != 0) ++skippedBlocks;
        referenceModule.parametersSettled = 0;
        skipping.render(sizes[block % 6]);
        reference.render(sizes[block % 6]);
        const int n = sizes[block % 6];
        for (int c = 0; c < 2; ++c)
            for (int j = 0; j < n; ++j)
                ASSERT_EQ(skipping.buffers[0].channels[c][j], reference.buffers[0].channels[c][j])
                    << "block " << block << ", channel " << c << ", frame " << j;
    }
    EXPECT_GT(skippedBlocks, 40);
    EXPECT_GT(std::fabs(skipping.buffers[0].left()[50]), 0.01f);
}

TEST(NoteWithFiltersMono, SynthOscIsMonoWithTheMainKernelAlone)
{
    // A plain note renders the main kernel alone: one channel given twice is what both channels get. With
    // a voice bank the organ or the spread follow and may part the channels.
    for (int valid : {0, 1})
    {
        SynthOsc one, two;
        for (SynthOsc* osc : {&one, &two})
            osc->startVoices(440.0f, 48000.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 2,
                             0.05f, nullptr, valid, nullptr, 1, nullptr);
        ASSERT_TRUE(one.rendersMono());
        float mono[131], left[131], right[131];
        one.render(mono, mono, 131, 0.2f, 0.1f, 0.0f, 0, nullptr);
        two.render(left, right, 131, 0.2f, 0.1f, 0.0f, 0, nullptr);
        for (int j = 0; j < 131; ++j)
        {
            ASSERT_EQ(mono[j], left[j]) << j;
            ASSERT_EQ(mono[j], right[j]) << j;
        }
    }
    SynthOsc organ;
    organ.reserveVoiceBank();
    float drawbars[TonewheelParams::kCount] = {};
    drawbars[2] = 1.0f;
    TuningTable tuning;
    organ.startVoices(440.0f, 48000.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0.05f,
                      nullptr, 1, drawbars, 1, &tuning);
    EXPECT_FALSE(organ.rendersMono());
    organ.startVoices(440.0f, 48000.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 0, 0.05f,
                      nullptr, 0, nullptr, 1, &tuning);
    EXPECT_TRUE(organ.rendersMono()); // not a valid note: the kernel alone
}

namespace
{
/** A source whose samples follow its frequency: a rising ramp wrapping at 1, the same on both sides. */
class RampOsc : public Osc
{
public:
    float generate() override
    {
        phase += getFrequency() / 48000.0f;
        if (phase >= 1.0f) phase -= 1.0f;
        return phase - 0.5f;
    }
    float phase = 0.0f;
};

/** One way of playing a voice: which layers, the path, the block length and what moves while it plays. */
struct PlayCase
{
    const char* name;
    int layers;
    /** Bit i set: layer i enabled. */
    int enabledMask;
    int shared;
    int frames;
    float rate;
    int ring;
    /** Level and pan targets moved at these blocks (-1 never). */
    int levelMoveAt;
    int panMoveAt;
    int glide;
    /** Block of the note-off (-1 never) and whether it is a forced release. */
    int releaseAt;
    bool forced;
};

/** Sum of |x| and a position-weighted sum over every block of every layer, left and right. */
struct Digest
{
    double magnitude = 0.0;
    double weighted = 0.0;
};

class VoiceDigestFixture : public VoiceFixture
{
protected:
    Digest play(const PlayCase& c)
    {
        level.base = 0.8f;
        pan.base = 0.3f;
        ringRatio.base = 0.25f;
        ringDepth.base = 0.6f;
        startWith(c.layers, 0, c.rate, [&](int i, NoteOscillatorSetup& osc, NoteLayerStart& st) {
            ramps[i] = std::make_unique<RampOsc>();
            ramps[i]->phase = 0.1f * static_cast<float>(i);
            osc.externalOsc = ramps[i].get();
            osc.frequency = 220.0f * static_cast<float>(i + 1);
            osc.level = &level;
            if (c.ring != 0 && i < 2)
            {
                osc.ringKind = 1;
                osc.ringRatio = &ringRatio;
                osc.ringDepth = &ringDepth;
            }
            ramps[i]->baseFrequency = osc.frequency;
            st.enabled = (c.enabledMask >> i) & 1;
            st.glideFrames = c.glide;
            st.previousFrequency = c.glide > 0 ? 110.0f : 0.0f;
            st.velocityGain = 0.5f + 0.1f * static_cast<float>(i);
        });

        Digest d;
        float current[4] = {0.9f, 0.7f, 0.5f, 0.3f};
        float previous[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        for (int b = 0; b < 40; ++b)
        {
            if (b == c.levelMoveAt) level.base = 0.35f;
            if (b == c.panMoveAt) pan.base = 0.85f;
            if (b == 20 && c.shared != 0) current[1] = 0.2f;
            if (b == c.releaseAt)
            {
                if (c.forced)
                    voice->kill(0);
                else
                    voice->noteOff(c.frames / 2);
            }
            for (auto& buffer : buffers)
                buffer.clear(c.frames);
            voice->render(blocks, c.shared, current, previous);
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < c.frames; ++k)
                {
                    const double l = buffers[i].left()[k];
                    const double r = buffers[i].right()[k];
                    d.magnitude += std::fabs(l) + std::fabs(r);
                    d.weighted += (l - 0.5 * r) * static_cast<double>((b * 131 + k) % 17 + 1 + i);
                }
        }
        return d;
    }

    /** Two runs' outputs agree bit for bit and are not silent. */
    static void expectSameAudibleOutput(const std::vector<float> (&out)[2], const char* name)
    {
        ASSERT_EQ(out[0].size(), out[1].size()) << name;
        double heard = 0.0;
        for (size_t k = 0; k < out[0].size(); ++k)
        {
            ASSERT_EQ(out[0][k], out[1][k]) << name << ", value " << k;
            heard += std::fabs(out[0][k]);
        }
        EXPECT_GT(heard, 1.0) << name;
    }

    std::unique_ptr<RampOsc> ramps[4];
    ModTarget level, ringRatio, ringDepth;
};
} // namespace

TEST_F(VoiceDigestFixture, RenderedLayersMatchTheirRecordedOutput)
{
    // Recorded from the voice before its per-block work was trimmed; the trimmed voice does the same
    // float operations on every frame it renders, so the sums agree to double rounding.
    const PlayCase cases[] = {
        {"one layer", 1, 1, 0, 128, 48000.0f, 0, -1, -1, 0, 30, false},
        {"two of four layers", 4, 0b0101, 0, 33, 44100.0f, 0, 10, 12, 0, 30, false},
        {"level and pan move", 2, 0b11, 0, 31, 48000.0f, 0, 5, 7, 0, -1, false},
        {"ring modulated", 2, 0b11, 0, 127, 44100.0f, 1, 9, -1, 0, 25, false},
        {"single frames", 3, 0b111, 0, 1, 48000.0f, 0, 13, 17, 0, 30, false},
        {"gliding", 1, 1, 0, 64, 48000.0f, 0, -1, -1, 1000, -1, false},
        {"forced release", 4, 0b1111, 0, 128, 44100.0f, 0, -1, 3, 0, 8, true},
        {"shared path", 3, 0b111, 1, 128, 48000.0f, 0, 4, 6, 0, 30, false},
        {"shared path, first layer off", 3, 0b110, 1, 33, 44100.0f, 0, -1, -1, 0, 30, false},
    };
    const Digest recorded[] = {
        {754.01398760989673, -53.249179666756049},
        {262.49333304119989, -36.931616436367193},
        {190.38836818752958, -42.015547465664028},
        {339.07947425436549, -25.706682344511819},
        {14.146839719920536, -42.225440072754282},
        {405.89748018001046, -89.003985524253949},
        {910.54983036420595, -26.631287949123532},
        {5489.1090801160399, -47.471771388919478},
        // Re-recorded when a layer's level ramp on the shared path came to span the block's frames
        // (it ran over 128 frames whatever the block, stepping at the end of a short block).
        {1466.1011142799762, 25.389127373337033},
    };
    static_assert(sizeof(cases) / sizeof(cases[0]) == sizeof(recorded) / sizeof(recorded[0]));
    for (size_t n = 0; n < sizeof(cases) / sizeof(cases[0]); ++n)
    {
        const Digest d = play(cases[n]);
        EXPECT_NEAR(d.magnitude, recorded[n].magnitude, 1e-9 * (1.0 + std::fabs(recorded[n].magnitude)))
            << cases[n].name;
        EXPECT_NEAR(d.weighted, recorded[n].weighted, 1e-9 * (1.0 + std::fabs(recorded[n].weighted)))
            << cases[n].name;
    }
}

TEST_F(VoiceDigestFixture, ARestingAmplitudeEnvelopeSoundsAsItsFullBlocks)
{
    // A resting amplitude envelope skips its block of levels. The same voice with its envelopes in groove
    // mode (no groove playing: the same levels through the full block path) must give the same output bit
    // for bit while the level, pan and ring depth move during the rest and when the note is released.
    struct Case
    {
        const char* name;
        int layers;
        int shared;
        int ring;
        bool forced;
    };
    const Case cases[] = {{"one layer", 1, 0, 0, false},
                          {"ring modulated", 2, 0, 1, false},
                          {"shared path", 3, 1, 0, false},
                          {"forced release", 2, 0, 0, true}};
    const int sizes[] = {31, 1, 33, 127, 64};
    for (const Case& c : cases)
    {
        std::vector<float> out[2];
        int restingBlocks = 0;
        for (int full = 0; full < 2; ++full)
        {
            level.base = 0.8f;
            pan.base = 0.3f;
            ringRatio.base = 0.25f;
            ringDepth.base = 0.6f;
            startWith(c.layers, 0, 44100.0f, [&](int i, NoteOscillatorSetup& osc, NoteLayerStart&) {
                ramps[i] = std::make_unique<RampOsc>();
                ramps[i]->phase = 0.1f * static_cast<float>(i);
                osc.externalOsc = ramps[i].get();
                osc.frequency = 220.0f * static_cast<float>(i + 1);
                osc.level = &level;
                if (c.ring != 0)
                {
                    osc.ringKind = 1;
                    osc.ringRatio = &ringRatio;
                    osc.ringDepth = &ringDepth;
                }
                ramps[i]->baseFrequency = osc.frequency;
            });
            if (full != 0)
                for (auto& e : voice->ampEnv)
                    e.mode = 2;
            float current[4] = {0.9f, 0.7f, 0.5f, 0.3f};
            float previous[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
            for (int b = 0; b < 60; ++b)
            {
                const int n = sizes[b % 5];
                if (b == 20) level.base = 0.35f;
                if (b == 24) pan.base = 0.85f;
                if (b == 28) ringDepth.base = 0.2f;
                if (b == 40)
                {
                    if (c.forced)
                        voice->kill(0);
                    else
                        voice->noteOff(n / 2);
                }
                float rest = 0.0f;
                if (full == 0 && voice->ampEnv[0].restsAt(0, rest)) ++restingBlocks;
                for (auto& buffer : buffers)
                    buffer.clear(n);
                voice->render(blocks, c.shared, current, previous);
                for (int i = 0; i < 4; ++i)
                    for (int k = 0; k < n; ++k)
                    {
                        out[full].push_back(buffers[i].left()[k]);
                        out[full].push_back(buffers[i].right()[k]);
                    }
            }
        }
        EXPECT_GT(restingBlocks, 20) << c.name;
        expectSameAudibleOutput(out, c.name);
    }
}

TEST_F(VoiceDigestFixture, LayersTheNoteDoesNotPlayKeepTheirBlocks)
{
    // The part mixes only the layers a note plays, so the note leaves the other blocks as they were. The
    // layers it plays overwrite every frame: run with blocks holding stale samples (another note's output)
    // against cleared blocks, their output must agree bit for bit; the other blocks keep what they held.
    struct Case
    {
        const char* name;
        int layers;
        int enabledMask;
        int shared;
    };
    const Case cases[] = {{"two of four layers", 4, 0b0101, 0},
                          {"first layer off", 3, 0b110, 0},
                          {"shared path, first layer off", 3, 0b110, 1},
                          {"shared path, middle layer off", 3, 0b101, 1}};
    const int sizes[] = {31, 1, 33, 127, 64};
    constexpr float kStale = 7.5f;
    for (const Case& c : cases)
    {
        std::vector<float> out[2];
        for (int stale = 0; stale < 2; ++stale)
        {
            level.base = 0.8f;
            pan.base = 0.3f;
            startWith(c.layers, 0, 44100.0f, [&](int i, NoteOscillatorSetup& osc, NoteLayerStart& st) {
                ramps[i] = std::make_unique<RampOsc>();
                ramps[i]->phase = 0.1f * static_cast<float>(i);
                osc.externalOsc = ramps[i].get();
                osc.frequency = 220.0f * static_cast<float>(i + 1);
                osc.level = &level;
                ramps[i]->baseFrequency = osc.frequency;
                st.enabled = (c.enabledMask >> i) & 1;
            });
            float current[4] = {0.9f, 0.7f, 0.5f, 0.3f};
            float previous[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
            for (int b = 0; b < 40; ++b)
            {
                const int n = sizes[b % 5];
                if (b == 12) level.base = 0.35f;
                if (b == 30) voice->noteOff(n / 2);
                for (auto& buffer : buffers)
                {
                    buffer.clear(n);
                    if (stale != 0)
                        for (int k = 0; k < n; ++k)
                            buffer.left()[k] = buffer.right()[k] = kStale;
                }
                voice->render(blocks, c.shared, current, previous);
                for (int i = 0; i < 4; ++i)
                {
                    const bool plays = i < c.layers && (((c.enabledMask >> i) & 1) != 0 || (c.shared != 0 && i == 0));
                    for (int k = 0; k < n; ++k)
                    {
                        if (plays)
                        {
                            out[stale].push_back(buffers[i].left()[k]);
                            out[stale].push_back(buffers[i].right()[k]);
                            continue;
                        }
                        const float held = stale != 0 ? kStale : 0.0f;
                        ASSERT_EQ(buffers[i].left()[k], held) << c.name << ", block " << b << ", layer " << i;
                        ASSERT_EQ(buffers[i].right()[k], held) << c.name << ", block " << b << ", layer " << i;
                    }
                }
            }
        }
        expectSameAudibleOutput(out, c.name);
    }
}

TEST_F(VoiceFixture, TheLayersWaveShaperDrivesItsBlockAtItsPosition)
{
    start(1, 0);
    for (int i = 0; i < 4; ++i)
        render();
    const float plain = buffers[0].left()[100];
    ASSERT_GT(plain, 0.1f);

    // Drive-only type (code 12) at half gain: the level halves, wherever the shaper stands in the chain;
    // a shaper that is off, or stands at no position, leaves the block alone.
    WaveShaperSettings shaper;
    shaper.type = 12;
    shaper.gain = 0.5f;
    const struct
    {
        int on, position;
        float factor;
    } cases[] = {{0, 0, 1.0f}, {1, 0, 0.5f}, {1, 1, 0.5f}, {1, 2, 0.5f}, {1, 3, 1.0f}};
    for (const auto& c : cases)
    {
        shaper.on = c.on;
        shaper.position = c.position;
        start(1, 0);
        voice->setShaperSettings(0, &shaper);
        for (int i = 0; i < 4; ++i)
            render();
        EXPECT_NEAR(buffers[0].left()[100], plain * c.factor, 1e-5f) << c.on << " at " << c.position;
        EXPECT_NEAR(buffers[0].right()[100], plain * c.factor, 1e-5f) << c.on << " at " << c.position;
    }
    voice->setShaperSettings(0, nullptr);
}
