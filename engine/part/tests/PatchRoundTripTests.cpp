// A part that reads its own patch document writes the same document again and
// plays the same audio: nothing changes on a trip through the text.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include "foundation/testing/SignalChecks.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFullMask = static_cast<int>(0xdfffffff);
constexpr float kRate = 48000.0f;

std::unique_ptr<SynthEngine> makePart()
{
    auto part =
        std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part->setLoadMask(kFullMask);
    part->setSampleRate(kRate);
    return part;
}

/** Applies every pending parameter change, as the audio thread does over its next passes. */
void settle(SynthEngine& part)
{
    for (int i = 0; i <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain + 1; ++i)
        part.applyDeferredParameters();
}

/** Layer A plays a sine at the key's pitch; the other layers are off. */
void makeSinePatch(SynthEngine& part)
{
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        part.setParameter(b + 196, layer == 0 ? 1.0f : 0.0f);
        part.setParameter(b + 0, intToParam(1));
        part.setParameter(b + 1, 0.75f);
        part.setParameter(b + 11, 0.5f);          // pan centred
        part.setParameter(b + 6, 0.5f);           // coarse tune centred
        part.setParameter(b + 7, 0.5f);           // fine tune centred
        part.setParameter(b + 19, intToParam(2)); // key tracking
        part.setParameter(b + 9, intToParam(24)); // no semitone shift
        part.setParameter(b + 303, 1.0f);         // cutoff open
    }
    part.setParameter(kLayerBase + 12, intToParam(2)); // no octave shift
    part.setParameter(2499, 0.75f);                    // part gain
    part.setParameter(2496, intToParam(63));           // polyphony
}

/** Plays A4 from frame 0 and answers the left channel of the given number of 128-frame passes. */
std::vector<float> playA4(SynthEngine& part, int passes)
{
    Vst2::VstMidiEvent midi{};
    midi.type = Vst2::kVstMidiType;
    midi.byteSize = sizeof(midi);
    midi.midiData[0] = static_cast<char>(0x90);
    midi.midiData[1] = 69;
    midi.midiData[2] = 100;
    Vst2::VstEvent event;
    std::memcpy(&event, &midi, sizeof(event));
    part.queueEvent(event, 0, nullptr);
    std::vector<float> out;
    XjAudioBufferStereoBundle bundle;
    for (int p = 0; p < passes; ++p)
    {
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
        for (int b = 0; b < bundle.blockCount(); ++b)
            out.insert(out.end(), bundle.block(b)->left(),
                       bundle.block(b)->left() + bundle.block(b)->frameCount);
    }
    return out;
}

double zeroCrossingFrequency(const std::vector<float>& signal, size_t from)
{
    return risingZeroCrossingFrequency(signal, from, kRate);
}
} // namespace

TEST(PatchRoundTrip, FreshPartReadsItsDocumentAndWritesTheSameBytes)
{
    auto original = makePart();
    const std::string first = writePatch(*original);
    auto restored = makePart();
    ASSERT_TRUE(readPatchText(*restored, first, kFullMask));
    const std::string second = writePatch(*restored);
    EXPECT_TRUE(first == second) << firstDifference(first, second);

    // A second trip is stable too (nothing drifts per trip).
    auto again = makePart();
    ASSERT_TRUE(readPatchText(*again, second, kFullMask));
    const std::string third = writePatch(*again);
    EXPECT_TRUE(second == third) << firstDifference(second, third);
}

TEST(PatchRoundTrip, EditedPartReadsBackTheSameBytes)
{
    auto original = makePart();
    makeSinePatch(*original);
    // Summaries set one by one, and a simple rebuild (its hold is overwritten by the decay).
    original->setEnvelopeSummaryValue(kLayerBase + 166, 0, 0.3f);
    original->setEnvelopeSummaryValue(kLayerBase + 166, 4, 0.7f);
    original->simplifyEnvelope(kLayerBase + kLayerStride + 270 + 1, 1.0f);
    // Only the second modulation envelope gets a shape of its own: the shapes are still written.
    original->setEnvelopeSummaryValue(kModEnvelope2Base, 2, 0.45f);
    original->setParameter(kLayerBase + 7, 0.5123f);
    settle(*original);
    const std::string first = writePatch(*original);
    auto restored = makePart();
    ASSERT_TRUE(readPatchText(*restored, first, kFullMask));
    const std::string second = writePatch(*restored);
    EXPECT_TRUE(first == second) << firstDifference(first, second);
}

TEST(PatchRoundTrip, RestoredPartPlaysWhatTheOriginalPlays)
{
    auto original = makePart();
    makeSinePatch(*original);
    const std::string text = writePatch(*original);
    auto restored = makePart();
    ASSERT_TRUE(readPatchText(*restored, text, kFullMask));

    const std::vector<float> expected = playA4(*original, 100);
    const std::vector<float> heard = playA4(*restored, 100);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_NEAR(zeroCrossingFrequency(expected, 4800), 440.0, 440.0 * 0.003);
    EXPECT_NEAR(zeroCrossingFrequency(heard, 4800), 440.0, 440.0 * 0.003);
    double difference = 0.0;
    for (size_t i = 0; i < heard.size(); ++i)
        difference = std::max(difference, double(std::fabs(heard[i] - expected[i])));
    EXPECT_LT(difference, 1e-6);
}

TEST(PatchRoundTrip, RoutesToDrawbarsKeepTheirTargets)
{
    // Drawbars 0..8 and the pedal drawbars 10 and 11 of the organ block (layer offset 32).
    const struct
    {
        int layer, index;
        const char* name;
    } cases[] = {{1, 2, "B Tonedrw3"}, {3, 8, "D Tonedrw9"}, {2, 11, "C Toneped2"}, {0, 0, "A Tonedrw1"}};
    auto original = makePart();
    ModMatrix& matrix = original->getModMatrix();
    for (int r = 0; r < 4; ++r)
    {
        const int id = kLayerBase + kLayerStride * cases[r].layer + 32 + cases[r].index;
        ASSERT_GE(matrix.indexOfTargetId(id), 0) << cases[r].name;
        original->setParameter(kRoutingBase + 7 * r, intToParam(1 + matrix.indexOfSourceName("LFO2")));
        original->setParameter(kRoutingBase + 7 * r + 1, intToParam(1 + matrix.indexOfTargetId(id)));
    }
    settle(*original);
    const std::string text = writePatch(*original);

    auto restored = makePart();
    ASSERT_TRUE(readPatchText(*restored, text, kFullMask));
    for (int r = 0; r < 4; ++r)
    {
        const std::string attribute = "target" + std::to_string(r) + "=\"" + cases[r].name + "\"";
        EXPECT_NE(text.find(attribute), std::string::npos) << attribute;
        const int id = kLayerBase + kLayerStride * cases[r].layer + 32 + cases[r].index;
        const int target = paramToInt(restored->getParameter(kRoutingBase + 7 * r + 1)) - 1;
        ASSERT_GE(target, 0) << cases[r].name;
        EXPECT_EQ(restored->getModMatrix().getTargetParamId(target), id) << cases[r].name;
        EXPECT_STREQ(restored->getModMatrix().getTargetName(target), cases[r].name);
    }
    EXPECT_TRUE(text == writePatch(*restored)) << firstDifference(text, writePatch(*restored));
}

TEST(PatchRoundTrip, NoteRightAfterAReadPlaysThePatchAsRead)
{
    // Nothing is settled by hand: the read itself leaves no value for the render to apply later. The
    // sine sounds in layer D, whose ids come last in the render's drain order.
    auto original = makePart();
    makeSinePatch(*original);
    original->setParameter(kLayerBase + 196, 0.0f);
    original->setParameter(kLayerBase + 3 * kLayerStride + 196, 1.0f);
    settle(*original);
    const std::string text = writePatch(*original);
    auto restored = makePart();
    ASSERT_TRUE(readPatchElement(*restored, text, kFullMask));

    // The read ends in one silent block; the note queued meanwhile starts in the block after it.
    queueNoteOn(*restored, 69, 100);
    EXPECT_EQ(peakOf(renderLeft(*restored, 1)), 0.0f);
    const std::vector<float> heard = renderLeft(*restored, 40);
    queueNoteOn(*original, 69, 100);
    const std::vector<float> expected = renderLeft(*original, 40);
    ASSERT_EQ(heard.size(), expected.size());
    EXPECT_GT(peakOf(expected), 0.1f);
    double difference = 0.0;
    for (size_t i = 0; i < heard.size(); ++i)
        difference = std::max(difference, double(std::fabs(heard[i] - expected[i])));
    EXPECT_LT(difference, 1e-6);
}
