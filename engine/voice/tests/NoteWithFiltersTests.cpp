#include "engine/modulation/ModMatrix.h"
#include "engine/voice/NoteWithFilters.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/XjAudioBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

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

    void start(int layers, int delay, int glide = 0, float previousFrequency = 0.0f)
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
            st[i].glideFrames = glide;
            st[i].previousFrequency = previousFrequency;
            env[i].ampList = &list;
        }
        voice->assignOscillators(layers, osc, &bend, 48000.0f);
        voice->start(60, 1.0f, 48000.0f, layers, st, delay, nullptr, nullptr);
        voice->startEnvelopes(env, nullptr, nullptr, 120.0f, nullptr, nullptr);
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
