#include "foundation/testing/AllocationCounter.h"
#include "engine/modulation/FilterModule.h"
#include "engine/modulation/FilterTypeInfo.h"

#include "dsp/FaderTaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

void fillNoise(XjAudioBuffer& b, int frames, unsigned seed)
{
    b.frameCount = uint32_t(frames);
    unsigned s = seed;
    for (int c = 0; c < b.channelCount; ++c)
        for (int j = 0; j < frames; ++j)
        {
            s = s * 1664525u + 1013904223u;
            b.channels[c][j] = float(int(s >> 8) - (1 << 23)) / float(1 << 23) * 0.5f;
        }
}

std::vector<float> channel(const XjAudioBuffer& b, int c)
{
    return std::vector<float>(b.channels[c], b.channels[c] + b.frameCount);
}

struct Module
{
    std::unique_ptr<FilterModule> module = std::make_unique<FilterModule>();
    FilterModuleSettings settings;

    /** modalBuffers: the modal filters' buffers are reserved before the start, as a note's owner does. */
    Module(int type1, int type2 = 0, bool modalBuffers = true)
    {
        if (modalBuffers) module->reserveModalBuffers();
        module->setSampleRate(44100.0f);
        settings.filter1Type = type1;
        settings.filter2Type = type2;
        settings.filter2On = type2 != 0;
        settings.cutoff = 0.6f;
        settings.resonance = 0.4f;
        module->setParameters(settings, 1);
    }
};

} // namespace

TEST(FilterModule, InactiveModulePassesAudioBitExact)
{
    Module m(23);
    m.settings.active = 0;
    m.settings.changed = 1;
    m.module->setParameters(m.settings, 0);
    XjAudioBuffer block;
    fillNoise(block, 128, 1);
    const auto left = channel(block, 0), right = channel(block, 1);
    m.module->process(block);
    EXPECT_EQ(channel(block, 0), left);
    EXPECT_EQ(channel(block, 1), right);
    // After a rate change audio passes unfiltered until the next setParameters.
    Module n(23);
    n.module->setSampleRate(48000.0f);
    fillNoise(block, 128, 2);
    const auto before = channel(block, 0);
    n.module->process(block);
    EXPECT_EQ(channel(block, 0), before);
    n.settings.changed = 1;
    n.module->setParameters(n.settings, 0);
    EXPECT_EQ(n.module->active, 1);
    EXPECT_EQ(n.module->mixValue, n.settings.mix);
}

TEST(FilterModule, GlideSubBlockSizesFollowTheCutoff)
{
    const struct
    {
        float cutoff;
        int type;
        int size;
    } cases[] = {{0.0f, 23, 8}, {0.5f, 23, 23}, {1.0f, 23, 128}, {0.5f, 19, 64}, {0.0f, 36, 64}};
    for (const auto& c : cases)
    {
        Module m(c.type);
        m.settings.cutoff = c.cutoff == 0.6f ? 0.2f : c.cutoff;
        m.settings.changed = 1;
        m.module->setParameters(m.settings, 0);
        EXPECT_EQ(m.module->subBlockSize, c.size) << c.cutoff << " " << c.type;
        EXPECT_EQ(m.module->gliding, 1);
    }
}

TEST(FilterModule, GlideReachesItsTargetWithinOneFullBlock)
{
    for (int frames : {128, 32, 5})
    {
        Module m(23);
        m.settings.cutoff = 0.9f;
        m.settings.changed = 1;
        m.module->setParameters(m.settings, 0);
        XjAudioBuffer block;
        int done = 0;
        while (done < 128 + m.module->subBlockSize)
        {
            fillNoise(block, frames, 3);
            m.module->process(block);
            done += frames;
        }
        EXPECT_FLOAT_EQ(m.module->cutoffCurrent, 0.9f) << frames;
        EXPECT_EQ(m.module->gliding, 0) << frames;
    }
    // An empty block while gliding drops the pending partial sub-block.
    Module m(23);
    m.settings.cutoff = 0.9f;
    m.settings.changed = 1;
    m.module->setParameters(m.settings, 0);
    XjAudioBuffer block;
    fillNoise(block, 5, 4);
    m.module->process(block);
    EXPECT_GT(m.module->remaining, 0);
    block.frameCount = 0;
    m.module->process(block);
    EXPECT_EQ(m.module->remaining, 0);
}

TEST(FilterModule, TypeChangeForcesAFullRecompute)
{
    Module m(23);
    m.settings.filter1Type = 26;
    m.settings.cutoff = 0.1f;
    m.settings.changed = 1;
    m.module->setParameters(m.settings, 0);
    EXPECT_EQ(m.module->gliding, 0);
    EXPECT_FLOAT_EQ(m.module->cutoffCurrent, 0.1f);
    EXPECT_EQ(m.module->type[0], 26);
}

TEST(FilterModule, ParallelMixSelectsEitherSlot)
{
    auto run = [](int parallel, int filter2On, float mix)
    {
        Module m(23, 7);
        m.settings.parallel = parallel;
        m.settings.filter2On = filter2On;
        m.settings.mix = mix;
        m.settings.gain = 0.6f;
        m.settings.changed = 1;
        m.module->setParameters(m.settings, 1);
        XjAudioBuffer block;
        fillNoise(block, 128, 5);
        m.module->process(block);
        return channel(block, 1);
    };
    auto single = [](int type)
    {
        Module m(type);
        m.settings.gain = 0.6f;
        m.settings.filter1CutoffOffset = 0.5f;
        m.module->setParameters(m.settings, 1);
        XjAudioBuffer block;
        fillNoise(block, 128, 5);
        m.module->process(block);
        return channel(block, 1);
    };
    EXPECT_EQ(run(1, 1, 0.0f), single(23));
    EXPECT_EQ(run(1, 1, 1.0f), single(7));
    // Parallel without filter 2 is the series path with filter 1 alone.
    EXPECT_EQ(run(1, 0, 0.5f), single(23));
    // Half mix weighs both 0.75.
    const auto half = run(1, 1, 0.5f), a = single(23), b = single(7);
    for (size_t j = 0; j < half.size(); ++j)
        ASSERT_FLOAT_EQ(half[j], 0.75f * a[j] + 0.75f * b[j]);
}

TEST(FilterModule, GainStageRunsBeforeOrAfterTheFilters)
{
    for (int after : {0, 1})
    {
        Module m(0);
        m.settings.gain = 1.0f;
        m.settings.gainAfterFilters = after;
        m.module->setParameters(m.settings, 1);
        XjAudioBuffer block;
        fillNoise(block, 64, 6);
        const auto in = channel(block, 0);
        m.module->process(block);
        EXPECT_FLOAT_EQ(block.channels[0][10], in[10] * faderToGain(1.0f));
    }
}

TEST(FilterModule, MonoBlockRunsBothChannelUnitsOverTheOneChannel)
{
    Module mono(23), stereo(23);
    XjAudioBuffer one(1), two(2);
    fillNoise(one, 64, 7);
    two.frameCount = 64;
    for (int j = 0; j < 64; ++j)
        two.channels[0][j] = one.channels[0][j];
    mono.module->process(one);
    stereo.module->process(two);
    // The right unit filters the left unit's output again.
    std::vector<float> twice(two.channels[0], two.channels[0] + 64);
    stereo.module->stateVariable[1].clearState();
    stereo.module->stateVariable[1].processLowpass(twice.data(), 64);
    EXPECT_EQ(channel(one, 0), twice);
}

TEST(FilterModule, EveryTypeGivesExactZeroForZeroInAndFiniteOutput)
{
    for (int type = 0; type <= 41; ++type)
    {
        Module m(type, type);
        m.settings.filter2On = 1;
        m.settings.changed = 1;
        m.module->setParameters(m.settings, 0);
        XjAudioBuffer block;
        block.clear(128);
        for (int i = 0; i < 3; ++i)
            m.module->process(block);
        for (int j = 0; j < 128; ++j)
            ASSERT_EQ(block.channels[0][j], 0.0f) << type;
        for (int i = 0; i < 20; ++i)
        {
            fillNoise(block, 128, unsigned(i + 1));
            m.module->process(block);
            for (int j = 0; j < 128; ++j)
                ASSERT_TRUE(std::isfinite(block.channels[0][j]) && std::isfinite(block.channels[1][j]))
                    << type;
        }
    }
}

TEST(FilterModule, VariantSplitsTheCutoffBetweenChannels)
{
    Module m(23);
    m.settings.variant = 1.0f;
    m.settings.filter1VariantOffset = 1.0f;
    m.settings.cutoff = 0.5f;
    m.module->setParameters(m.settings, 1);
    EXPECT_NEAR(m.module->stateVariable[0].cutoffHz, filterKnobToHz(0.25f), 0.01f);
    EXPECT_NEAR(m.module->stateVariable[1].cutoffHz, filterKnobToHz(0.75f), 0.01f);
    Module centred(23);
    EXPECT_EQ(centred.module->stateVariable[0].f, centred.module->stateVariable[1].f);
}

TEST(FilterModule, ModalTypeGetsItsSettings)
{
    Module m(33);
    m.settings.resonance = 1.0f;
    m.settings.filter1ResonanceOffset = 1.0f;
    m.module->setParameters(m.settings, 1);
    const auto& modal = m.module->modal[0];
    EXPECT_EQ(modal.getMode(), 7);
    EXPECT_EQ(modal.getPoles(), 4);
    EXPECT_FLOAT_EQ(modal.resonance, 0.7f * 0.85f);
    EXPECT_FLOAT_EQ(modal.getParam(0), std::fmax(0.1f * 0.405f * 0.405f * 0.405f, 0.01f));
}

TEST(FilterModule, ModalTypesPassAudioUntilTheirBuffersAreReserved)
{
    // Plays blocks of noise of 128 and 45 frames into out (its room made beforehand); m null: the input.
    const auto play = [](Module* m, int blocks, std::vector<float>& out)
    {
        out.clear();
        XjAudioBuffer block;
        for (int i = 0; i < blocks; ++i)
        {
            fillNoise(block, i % 2 == 0 ? 128 : 45, 7u + unsigned(i));
            if (m != nullptr) m->module->process(block);
            out.insert(out.end(), block.channels[1], block.channels[1] + block.frameCount);
        }
    };
    const auto passes = [](const std::vector<float>& out, const std::vector<float>& in)
    {
        // The slot passes the input through the module's gain stage only.
        for (size_t j = 0; j < in.size(); ++j)
            if (std::fabs(out[j] - in[j]) > 1e-5f * (1.0f + std::fabs(in[j]))) return false;
        return out.size() == in.size();
    };
    std::vector<float> input, filtered, before, after;
    for (auto* v : {&input, &filtered, &before, &after})
        v->reserve(6 * 128);
    play(nullptr, 6, input);
    for (int type : {25, 31, 32, 33, 34, 35})
    {
        Module withBuffers(type);
        play(&withBuffers, 6, filtered);
        EXPECT_FALSE(passes(filtered, input)) << type;

        Module late(type, 0, false);
        AllocationCounter counter;
        play(&late, 6, before);
        EXPECT_TRUE(passes(before, input)) << type << ": without buffers the slot passes audio";
        EXPECT_FALSE(late.module->hasModalBuffers());
        EXPECT_EQ(counter.allocations(), 0) << type;

        late.module->reserveModalBuffers(); // off the audio thread
        const long reserved = counter.allocations();
        EXPECT_GT(reserved, 0);
        late.module->reserveModalBuffers(); // once only
        EXPECT_EQ(counter.allocations(), reserved);
        play(&late, 2, before);
        EXPECT_FALSE(passes(before, std::vector<float>(input.begin(), input.begin() + 173)))
            << type << ": a sounding note takes them at its next block";
        EXPECT_TRUE(late.module->hasModalBuffers());
        const long checked = counter.allocations();
        // From the next start the module plays as one that had them from the first.
        late.module->setSampleRate(44100.0f);
        late.module->setParameters(late.settings, 1);
        play(&late, 6, after);
        EXPECT_EQ(counter.allocations(), checked) << type << ": taking the buffers allocates nothing";
        EXPECT_TRUE(late.module->hasModalBuffers());
        EXPECT_EQ(after, filtered) << type;
    }
}

TEST(FilterModule, AudioPathNeverAllocates)
{
    // Parallel routing, every type in both slots, type changes and glides: all on the
    // units that construction made and the modal buffers reserved before the start.
    Module m(23, 7);
    m.settings.parallel = 1;
    m.settings.filter2On = 1;
    XjAudioBuffer block;
    AllocationCounter counter;
    for (int type = 0; type < 40; ++type)
    {
        m.settings.filter1Type = type;
        m.settings.filter2Type = 39 - type;
        m.settings.cutoff = (type & 1) ? 0.3f : 0.8f;
        m.settings.changed = 1;
        m.module->setParameters(m.settings, 0);
        for (int i = 0; i < 3; ++i)
        {
            fillNoise(block, 128, unsigned(type + i));
            m.module->process(block);
        }
        m.settings.cutoff = 0.5f;
        m.settings.changed = 1;
        m.module->setParameters(m.settings, 0);
        fillNoise(block, 77, 1);
        m.module->process(block);
    }
    EXPECT_EQ(counter.allocations(), 0);
}

TEST(FilterModule, MonoSignalGivesWhatEachChannelUnitComputes)
{
    // Equal channels may run one unit for both. The reference module gets the same signal with
    // the first sample of every right block as -0 instead of +0, which equals in value but not in
    // bits, so it runs each channel's unit itself. A new right signal later on, after a split cutoff
    // or with the coefficients as they were, shows that the second unit kept its state while it was
    // skipped.
    constexpr int n = 99;
    for (bool split : {true, false})
        for (int type : {7, 23, 24, 26, 27, 28, 29, 30, 38, 39})
        {
            SCOPED_TRACE(testing::Message() << "type " << type << (split ? ", split" : ""));
            Module shortcut(type), reference(type);
            XjAudioBuffer a, b;
            for (int block = 0; block < 12; ++block)
            {
                if (block == 6 && split)
                    for (Module* m : {&shortcut, &reference})
                    {
                        m->settings.variant = 0.7f;
                        m->settings.changed = 1;
                        m->module->setParameters(m->settings, 0);
                    }
                fillNoise(a, n, 7 + unsigned(block));
                if (block < 9) std::copy(a.channels[0], a.channels[0] + n, a.channels[1]);
                a.channels[0][0] = a.channels[1][0] = 0.0f;
                b.copyFrom(a);
                b.channels[1][0] = -0.0f;
                shortcut.module->process(a);
                reference.module->process(b);
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ(a.channels[c][j], b.channels[c][j]) << "block " << block << ", channel " << c;
            }
        }
}

TEST(FilterModule, MonoBlockGivesWhatTheStereoPathGives)
{
    // processMono on a left channel against process on both channels, each unit run on its own (the
    // reference's right channel starts every block with -0, equal in value but not in bits). Settings
    // change between blocks: cutoff glides, a variant that parts the channels and comes back, parallel
    // routing, the gain stage before and after the filters at unity and other gains, a type change;
    // blocks of odd lengths at two rates.
    struct Step
    {
        float cutoff, variant;
        int parallel, gainAfter, type2;
        float gain;
    };
    const Step steps[] = {{0.6f, 0.5f, 0, 0, 0, 1.0f},  {0.9f, 0.5f, 1, 0, 23, 1.0f}, {0.4f, 0.5f, 1, 1, 38, 0.8f},
                          {0.2f, 0.5f, 0, 0, 0, 0.7f},  {0.3f, 0.8f, 0, 0, 0, 1.0f},  {0.7f, 0.5f, 0, 1, 0, 1.3f}};
    const int sizes[] = {128, 1, 31, 33, 127, 64, 8};
    for (float rate : {44100.0f, 48000.0f})
        for (int type = 0; type <= 41; ++type)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << " at " << rate);
            Module mono(type), reference(type);
            for (Module* m : {&mono, &reference})
            {
                m->module->setSampleRate(rate);
                m->module->setParameters(m->settings, 1);
            }
            XjAudioBuffer a, b;
            unsigned seed = 3;
            for (int block = 0; block < 96; ++block)
            {
                // Settings every block, as a voice gives them; changes every fourth block, so that one may
                // come while a glide is under way.
                const Step& s = steps[(block / 4) % 6];
                for (Module* m : {&mono, &reference})
                {
                    m->settings.cutoff = s.cutoff;
                    m->settings.variant = s.variant;
                    m->settings.parallel = s.parallel;
                    m->settings.gainAfterFilters = s.gainAfter;
                    m->settings.filter2Type = s.type2;
                    m->settings.filter2On = s.type2 != 0;
                    m->settings.gain = s.gain;
                    m->settings.changed = 1;
                    m->module->setParameters(m->settings, 0);
                }
                const int n = sizes[block % 7];
                fillNoise(b, n, ++seed);
                std::copy(b.channels[0], b.channels[0] + n, b.channels[1]);
                b.channels[0][0] = b.channels[1][0] = 0.0f;
                a.copyFrom(b);
                std::fill(a.channels[1], a.channels[1] + n, 99.0f); // never read
                b.channels[1][0] = -0.0f;
                mono.module->processMono(a.left(), a.right(), n);
                reference.module->process(b);
                for (int c = 0; c < 2; ++c)
                    for (int j = 0; j < n; ++j)
                        ASSERT_EQ(a.channels[c][j], b.channels[c][j]) << "block " << block << ", channel " << c << ", frame " << j;
            }
        }
}

TEST(FilterModule, SettledModuleGivesWhatTheFullParameterPathGives)
{
    // A settled module handed the same settings skips setParameters' work; the reference forgets it
    // settled before every call and so always takes the full path. Every field the module reads moves
    // once (a few by less than the 0.001 that starts a glide), each change held for some blocks so that
    // the module settles between them; blocks of odd lengths, settings every block as a voice gives them.
    using Change = void (*)(FilterModuleSettings&);
    const Change changes[] = {
        [](FilterModuleSettings& s) { s.cutoff = 0.3f; },
        [](FilterModuleSettings& s) { s.cutoff += 0.0004f; },
        [](FilterModuleSettings& s) { s.resonance = 0.8f; },
        [](FilterModuleSettings& s) { s.resonance += 0.0004f; },
        [](FilterModuleSettings& s) { s.mix = 0.9f; },
        [](FilterModuleSettings& s) { s.variant = 0.7f; },
        [](FilterModuleSettings& s) { s.variant -= 0.0004f; },
        [](FilterModuleSettings& s) { s.filter1CutoffOffset = 0.4f; },
        [](FilterModuleSettings& s) { s.filter1ResonanceOffset = 0.6f; },
        [](FilterModuleSettings& s) { s.filter1VariantOffset = 0.45f; },
        [](FilterModuleSettings& s) { s.filter2CutoffOffset = 0.55f; },
        [](FilterModuleSettings& s) { s.filter2ResonanceOffset = 0.35f; },
        [](FilterModuleSettings& s) { s.filter2VariantOffset = 0.6f; },
        [](FilterModuleSettings& s) { s.parallel = 1; },
        [](FilterModuleSettings& s) { s.gain = 0.6f; },
        [](FilterModuleSettings& s) { s.gainAfterFilters = 1; },
        [](FilterModuleSettings& s) { s.filter2On = 0; },
        [](FilterModuleSettings& s) { s.filter1Type = 26; },
        [](FilterModuleSettings& s) { s.filter2Type = 7, s.filter2On = 1; },
        [](FilterModuleSettings& s) { s.active = 0; },
        [](FilterModuleSettings& s) { s.active = 1; },
        [](FilterModuleSettings& s) { s.filter1On = 0; },
    };
    const int sizes[] = {37, 5, 128, 19, 64, 101};
    Module skipping(23, 38), reference(23, 38);
    XjAudioBuffer a, b;
    int skippedCalls = 0;
    int block = 0;
    for (const Change change : changes)
    {
        change(skipping.settings);
        change(reference.settings);
        for (int k = 0; k < 9; ++k, ++block)
        {
            if (skipping.module->parametersSettled != 0) ++skippedCalls;
            for (Module* m : {&skipping, &reference})
            {
                if (m == &reference) m->module->parametersSettled = 0;
                m->settings.changed = 1;
                m->module->setParameters(m->settings, 0);
            }
            const int n = sizes[block % 6];
            fillNoise(a, n, 11 + unsigned(block));
            b.copyFrom(a);
            skipping.module->process(a);
            reference.module->process(b);
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < n; ++j)
                    ASSERT_EQ(a.channels[c][j], b.channels[c][j]) << "block " << block << ", channel " << c;
        }
    }
    EXPECT_GT(skippedCalls, block / 2);
}
