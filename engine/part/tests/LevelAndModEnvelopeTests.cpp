// A layer's amplitude as the voices play it, and part-wide modulation envelopes that keep working
// after the part's patch document has been written and read into a fresh part.

#include "engine/part/tests/EnvelopeShapeTestSupport.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/PartTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kFullMask = static_cast<int>(0xdfffffff);
constexpr int kAmplitude = kLayerBase + 22; // layer A's "atrm"
constexpr int kWindow = 441;                // 100 level measures a second

std::unique_ptr<ModulationTestPart> makePart()
{
    auto part = std::make_unique<ModulationTestPart>();
    part->setSampleRate(kRate);
    part->setLoadMask(kFullMask);
    setUpSineLayers(*part);
    part->change(2503, intToParam(999)); // no LFO and no modulation envelope runs per voice
    part->change(2504, intToParam(999));
    return part;
}

/** Plays A4 for the given seconds and answers the left channel. */
std::vector<float> playA4(SynthEngine& part, float seconds)
{
    part.queueEvent(makeMidiEvent(0x90, 69, 127), 0, nullptr);
    XjAudioBufferStereoBundle bundle;
    std::vector<float> out;
    while (out.size() < static_cast<size_t>(seconds * kRate))
        renderPart(part, bundle, 512, &out);
    return out;
}

/** The RMS level of each window of kWindow frames from frame from. */
std::vector<double> levelCurve(const std::vector<float>& x, size_t from)
{
    std::vector<double> curve;
    for (size_t start = from; start + kWindow <= x.size(); start += kWindow)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + kWindow; ++i)
            sum += double(x[i]) * x[i];
        curve.push_back(std::sqrt(sum / kWindow));
    }
    return curve;
}

/** Cycles per second of a curve of 100 points a second, from its rises through the middle of its range. */
double cyclesPerSecond(const std::vector<double>& curve)
{
    const auto [low, high] = std::minmax_element(curve.begin(), curve.end());
    const double mid = 0.5 * (*low + *high);
    std::vector<size_t> rises;
    for (size_t i = 1; i < curve.size(); ++i)
        if (curve[i - 1] < mid && curve[i] >= mid) rises.push_back(i);
    if (rises.size() < 2) return 0.0;
    return double(rises.size() - 1) * 100.0 / double(rises.back() - rises.front());
}

/** Modulation envelope 1 rises over 0.32 s to 1 and holds there; its Depth is left alone unless given. */
void setRisingModEnvelope(ModulationTestPart& part, float depth)
{
    // A rise over 0.32 s at 60 BPM to the sustain, a release of 0.18 s.
    const float summary[] = {summaryValueOf(0.32), 0.0f, 0.0f, 1.0f, summaryValueOf(0.18)};
    for (int i = 0; i < 5; ++i)
        part.setParameter(kModEnvelope1Base + 19 + i, summary[i]);
    part.change(kModEnvelope1Base + 1, 1.0f); // the simple shape of the summary
    if (depth >= 0.0f) part.change(kModEnvelope1Base + 7, depth);
}
} // namespace

TEST(LayerLevel, AmplitudeScalesTheLayerLinearly)
{
    // The voices multiply the layer by its amplitude as it is: no fader taper.
    double unity = 0.0;
    for (float amplitude : {1.0f, 0.5f, 0.25f})
    {
        auto part = makePart();
        part->change(kAmplitude, amplitude);
        const std::vector<double> level = levelCurve(playA4(*part, 0.3f), kWindow * 10);
        const double steady = level.back();
        if (amplitude == 1.0f) unity = steady;
        ASSERT_GT(unity, 0.01) << "silent";
        EXPECT_NEAR(steady / unity, amplitude, 0.01) << amplitude;
    }
}

TEST(LayerLevel, LfoRoutedToTheAmplitudeSwingsTheRenderedLevelAtItsRate)
{
    auto part = makePart();
    const int lfo = kLfoBase; // LFO 1: a free-running 5 Hz sine swinging 0..1
    part->change(lfo + 0, intToParam(0));
    part->change(lfo + 1, 0.5f);
    part->change(lfo + 2, 1.0f);
    part->change(lfo + 3, static_cast<float>(std::cbrt(5.0 / 48.0)));
    part->change(lfo + 10, intToParam(0));
    part->change(kAmplitude, 0.5f);
    part->route(0, "LFO1", kAmplitude, 1.0f); // 0.5 + (LFO - 0.5): the amplitude follows the LFO

    const std::vector<double> level = levelCurve(playA4(*part, 1.2f), kWindow * 5);
    EXPECT_NEAR(cyclesPerSecond(level), 5.0, 0.5);
    const auto [low, high] = std::minmax_element(level.begin(), level.end());
    EXPECT_GT(*high, 0.05);
    EXPECT_LT(*low, 0.2 * *high);
}

TEST(ModEnvelopeDocument, AFreshPartStoresWhatItsEnvelopeAndAmplitudeTargetsPlay)
{
    // A written document carries the stored values, and reading it gives them to the targets.
    auto fresh = std::make_unique<ModulationTestPart>();
    std::vector<int> ids;
    for (int layer = 0; layer < 4; ++layer)
        for (int offset : {22, 174, 278}) // amplitude, amplitude- and filter-envelope speed
            ids.push_back(kLayerBase + kLayerStride * layer + offset);
    for (int k = 0; k < 4; ++k)
        for (int offset : {7, 8}) // modulation envelope depth and speed
            ids.push_back(fresh->modEnvelopeBase(k) + offset);
    for (int id : ids)
    {
        const ModTarget* target = fresh->findParameterTarget(id);
        ASSERT_NE(target, nullptr) << id;
        EXPECT_FLOAT_EQ(fresh->getParameter(id), target->base) << id;
    }
}

TEST(ModEnvelopeDocument, ARoutedEnvelopeMovesItsTargetAlikeAfterADocumentRoundTrip)
{
    const struct
    {
        float depth; // -1: the part's own
        float sustain;
    } cases[] = {
        {-1.0f, 0.5f}, // the level scale (1 + 0.5) / 2 passes half the envelope
        {1.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        auto original = makePart();
        original->route(0, "ModEnv1", kLayerBase + 6, 0.05f);
        setRisingModEnvelope(*original, c.depth);
        const std::string document = writePatch(*original);

        auto restored = std::make_unique<ModulationTestPart>();
        restored->setSampleRate(kRate);
        ASSERT_TRUE(readPatchText(*restored, document, kFullMask));
        // Early in the attack, then held at the sustain level (a new note restarts the envelope).
        float rising[2], held[2];
        ModulationTestPart* parts[2] = {original.get(), restored.get()};
        for (int i = 0; i < 2; ++i)
        {
            // The block after a read is silent: both parts pass one before their notes.
            XjAudioBufferStereoBundle bundle;
            renderPart(*parts[i], bundle, 512);
            const ModSource& source = parts[i]->getModSources().modEnvelopes[0];
            playA4(*parts[i], 0.1f);
            rising[i] = source.value;
            playA4(*parts[i], 0.4f);
            held[i] = source.value;
        }
        EXPECT_GT(rising[0], 0.02f * c.sustain);
        EXPECT_LT(rising[0], 0.5f * c.sustain);
        EXPECT_NEAR(rising[1], rising[0], 0.001f) << c.depth;
        EXPECT_NEAR(held[0], c.sustain, 0.01f) << c.depth;
        EXPECT_NEAR(held[1], held[0], 0.001f) << c.depth;
    }
}

TEST(ModEnvelopeDepth, ADepthChangeWhileTheEnvelopeHoldsItsSustainMovesItsOutput)
{
    // The level scale (1 + depth) / 2 passes depth x the envelope: held at sustain 1, the output follows
    // a new depth without a new note.
    for (float depth : {0.5f, 0.0f})
    {
        auto part = makePart();
        part->route(0, "ModEnv1", kLayerBase + 6, 0.05f);
        setRisingModEnvelope(*part, 1.0f);
        playA4(*part, 0.5f);
        const ModSource& source = part->getModSources().modEnvelopes[0];
        ASSERT_NEAR(source.value, 1.0f, 0.01f) << "sustain";
        part->change(kModEnvelope1Base + 7, depth);
        XjAudioBufferStereoBundle bundle;
        renderPart(*part, bundle, 512);
        EXPECT_NEAR(source.value, depth, 0.01f) << depth;
    }
}
