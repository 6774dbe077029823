#include "effects/composite/GranularReverb.h"
#include "effects/composite/MatrixReverbs.h"
#include "effects/composite/tests/CompositeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace
{
/** The 60 dB time of a Hadamard network whose every pass scales by g sqrt(N), from its mean line length. */
double predictedDecaySeconds(double g, int lines, const double* delays, double scale)
{
    double mean = 0.0;
    for (int k = 0; k < lines; ++k)
        mean += delays[k] * scale / lines;
    return -3.0 * mean / std::log10(g * std::sqrt(double(lines)));
}

template <class Unit>
std::vector<float> impulseResponse(float size, float decay, size_t frames)
{
    auto unit = preparedUnit<Unit>({{2, size}, {3, decay}});
    return render(*unit, impulseAt(frames)).left;
}
} // namespace

TEST(MatrixReverb, SchroederDecayFollowsTheDecayAndSizeSettings)
{
    const double delays4[] = {0.007, 0.013, 0.019, 0.029};
    const double delays8[] = {0.007, 0.011, 0.013, 0.017, 0.019, 0.023, 0.029, 0.031};
    struct Case
    {
        bool eight;
        float size, decay;
    };
    // Each decay stays well inside the ten seconds rendered, so the Schroeder curve is not cut short.
    const Case cases[] = {{false, 0.5f, 0.6f}, {false, 0.5f, 0.9f}, {false, 1.0f, 0.9f}, {false, 0.0f, 1.0f},
                          {true, 0.5f, 0.3f},  {true, 0.5f, 0.5f},  {true, 1.0f, 0.5f}};
    double previous4 = 0.0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.eight ? "8x8" : "4x4") << " size " << c.size << " decay " << c.decay);
        const double d = c.decay, scale = 1.0 + 9.0 * c.size;
        const double predicted =
            c.eight ? predictedDecaySeconds(0.35 * (1.0 - (1.0 - d) * (1.0 - d) * (1.0 - d)), 8, delays8, scale)
                    : predictedDecaySeconds(0.45 * (1.0 - (1.0 - d) * (1.0 - d)), 4, delays4, scale);
        const std::vector<float> h = c.eight ? impulseResponse<EffDizurezezMatrixReverb8x8>(c.size, c.decay, 480000)
                                             : impulseResponse<EffDizurezezMatrixReverb4x4>(c.size, c.decay, 480000);
        const double measured = schroederDecaySeconds(h);
        EXPECT_NEAR(measured, predicted, 0.1 * predicted);
        if (!c.eight)
        {
            if (c.size == 0.5f)
            {
                EXPECT_GT(measured, previous4);
            }
            previous4 = measured;
        }
    }
}

TEST(MatrixReverb, WithoutDecayTheWetSignalIsTheInputAfterPreDelayAndLineZero)
{
    // Size 0 keeps the base delays: line 0 is 7 ms, 0.5 ms shorter on the left and longer on the right.
    auto unit = preparedUnit<EffDizurezezMatrixReverb4x4>({{1, 0.2f}, {2, 0.0f}, {3, 0.0f}});
    const Stereo out = render(*unit, impulseAt(9600));
    EXPECT_NEAR(double(peakIndex(out.left)), (0.1 + 0.0065) * kRate, 1.0);
    EXPECT_NEAR(double(peakIndex(out.right)), (0.1 + 0.0075) * kRate, 1.0);
    EXPECT_NEAR(out.left[peakIndex(out.left)], 1.0f, 0.05f);
}

TEST(MatrixReverb, ResetSilencesTheNetworkAndDisplaysShowCurrentValues)
{
    auto unit = preparedUnit<EffDizurezezMatrixReverb8x8>({{1, 1.0f}, {3, 1.0f}});
    render(*unit, sine(300.0, 9600));
    unit->reset();
    const Stereo out = render(*unit, std::vector<float>(4800, 0.0f));
    EXPECT_EQ(peakIndex(out.left), 0u);
    EXPECT_EQ(out.left[0], 0.0f);
    char text[64] = "unchanged";
    unit->getParameterDisplay(1, text, 0.25f); // the value argument is ignored
    EXPECT_STREQ(text, "500");
    unit->getParameterDisplay(7, text, EffModule::kShowCurrentValue);
    EXPECT_STREQ(text, "500") << "a menu has no display text: the caller's text stays";
    EXPECT_EQ(unit->getTailKind(), 2);
}

TEST(GranularReverb, FirstOutputLevelAppliesAtOnceWithoutInvertingTheGrains)
{
    // A steady positive input: every grain reads positive samples under a positive window, so a
    // negative output could only come from an unset (negative) output level.
    auto unit = preparedUnit<EffDizurezezGranularReverb>({{1, 0.0f}});
    const Stereo out = render(*unit, std::vector<float>(72000, 1.0f)); // past the whole buffer
    float lowest = 0.0f, highest = 0.0f;
    for (float v : out.left)
    {
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
    }
    EXPECT_GE(lowest, 0.0f);
    EXPECT_GT(highest, 0.1f);
}

TEST(GranularReverb, PitchMovesTheGrainsByOctaves)
{
    struct Case
    {
        float pitch;
        double expected;
    };
    for (const Case& c : {Case{1.0f, 1000.0}, Case{0.5f, 500.0}, Case{0.0f, 250.0}})
    {
        SCOPED_TRACE(c.pitch);
        auto unit = preparedUnit<EffDizurezezGranularReverb>({{4, c.pitch}});
        const Stereo out = render(*unit, sine(500.0, 48000 + 32768));
        // The grains' windows spread the line by a few hertz; an octave is far outside that.
        EXPECT_NEAR(peakFrequency(out.left, 48000, 32768), c.expected, 0.01 * c.expected);
    }
}

TEST(GranularReverb, OutputAtZeroSilencesTheWetPathAfterItsRamp)
{
    // A second of input fills the whole buffer, so that every grain sounds.
    auto unit = preparedUnit<EffDizurezezGranularReverb>({{0, 1.0f}, {1, 1.0f}});
    render(*unit, std::vector<float>(48000, 1.0f));
    unit->setParameter(7, 0.0f); // ramps down by 0.001 per frame: silent after 1000 frames
    const Stereo out = render(*unit, std::vector<float>(9600, 1.0f));
    EXPECT_GT(std::fabs(out.left[peakIndex(out.left, 0, 1000)]), 0.0f);
    EXPECT_EQ(out.left[peakIndex(out.left, 1100, 9600)], 0.0f);
}

namespace
{
using GrainCloud = EffDizurezezGranularReverb::GrainCloud;

/** One frame at a time, one grain at a time: the plain form of the cloud's arithmetic, to hold the
    four-grains-at-once rendering to. */
void renderGrainsOneByOne(GrainCloud& g, const float* input, int grainCount, const float* grainSize, bool reverse,
                          const float* detune, const float* pitch, const float* feedback, bool cubic, float* output,
                          int frames)
{
    const int count = std::clamp(grainCount, 1, GrainCloud::kMaxGrains);
    const float center = float(count) * 0.5f;
    const float direction = reverse ? -1.0f : 1.0f;
    const float l = float(g.length);
    for (int n = 0; n < frames; ++n)
    {
        float sum = 0.0f;
        g.buffer[size_t(g.writeIndex)] = feedback[n] * g.buffer[size_t(g.writeIndex)] + input[n];
        if (++g.writeIndex == g.length) g.writeIndex = 0;
        const float ratio = std::exp2(pitch[n] / 12.0f);
        for (int i = 0; i < count; ++i)
        {
            const float len = (1.0f - grainSize[n]) * g.shortLength[i] + grainSize[n] * g.longLength[i];
            float pos = g.phase[i] + g.offset[i];
            if (pos > l) pos -= l;
            float distance = float(g.writeIndex) - pos;
            if (distance < 0.0f) distance += l;
            float edge = 1.0f;
            if (distance < float(g.fadeLength)) edge = distance * g.fadeScale;
            else if (distance > l - float(g.fadeLength)) edge = (l - distance) * g.fadeScale;
            const float s = fractionalRead(g.buffer.data(), g.length, pos, cubic);
            const float x = g.phase[i] / len;
            const float window = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
            sum += s * edge * window;
            g.phase[i] += ((float(i) - center) * detune[n] / float(count) + ratio) * direction;
            if (g.phase[i] >= len) g.phase[i] -= len;
            else if (g.phase[i] < 0.0f) g.phase[i] += len;
        }
        output[n] = sum;
    }
}
} // namespace

TEST(GranularReverb, GrainsRenderedFourAtOnceMatchThePlainFormBitForBit)
{
    struct Case
    {
        int grains;
        bool reverse, cubic, gliding;
        float feedback;
    };
    // Counts off a multiple of four leave grains to the single-grain tail; gliding settings change every frame.
    const Case cases[] = {{32, false, true, false, 0.0f}, {1, false, true, true, 0.5f},  {7, true, true, true, 0.9f},
                          {64, true, false, false, 0.3f}, {30, false, false, true, 0.0f}, {63, false, true, true, 0.7f}};
    constexpr int kFrames = 128, kBlocks = 500; // past the one-second buffer, so reads wrap
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.grains);
        unsigned seed = 5u;
        GrainCloud fast;
        fast.prepare(48000.0f, seed);
        GrainCloud plain = fast;
        float input[kFrames], size[kFrames], detune[kFrames], pitch[kFrames], feedback[kFrames];
        float a[kFrames], b[kFrames];
        uint32_t noise = 1;
        for (int block = 0; block < kBlocks; ++block)
        {
            for (int n = 0; n < kFrames; ++n)
            {
                noise = noise * 1664525u + 1013904223u;
                input[n] = float(noise >> 8) / float(1u << 23) - 1.0f;
                const float t = c.gliding ? float(block * kFrames + n) / float(kBlocks * kFrames) : 0.5f;
                size[n] = t;
                detune[n] = 0.1f * t;
                pitch[n] = -12.0f + 24.0f * t;
                feedback[n] = c.feedback;
            }
            fast.process(input, c.grains, size, c.reverse, detune, pitch, feedback, c.cubic, a, kFrames);
            renderGrainsOneByOne(plain, input, c.grains, size, c.reverse, detune, pitch, feedback, c.cubic, b,
                                 kFrames);
            ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "block " << block;
        }
    }
}
