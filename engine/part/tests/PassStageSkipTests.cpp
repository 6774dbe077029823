// The part's per-pass stages skip their work while nothing they read has moved. Each case changes one of
// their inputs mid-note, in host blocks of odd sizes (each block one pass), and compares the output with
// the same render where every pass takes the full path (the matrix reports a change before every block).

#include "engine/part/tests/EnvelopeShapeTestSupport.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/NoteTestPart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kLayerB = kLayerBase + kLayerStride;
/** Routing row used by the cases that modulate. */
constexpr int kRoute = kRoutingBase + 7 * 5;

/** Layer A a saw through the linear low-pass, cutoff half open; B a sine, off unless a case turns it on. */
void setUpFilteredSaw(ModulationTestPart& part)
{
    part.setSampleRate(kRate);
    setUpSineLayers(part);
    const int b = kLayerBase;
    part.setParameter(b + 0, intToParam(0));   // saw
    part.setParameter(b + 300, 1.0f);          // filter module on
    part.setParameter(b + 312, intToParam(1)); // filter 1 on
    part.setParameter(b + 313, intToParam(23)); // linear low-pass
    part.setParameter(b + 303, 0.55f);
    part.setParameter(b + 304, 0.4f);
    for (int id : {302, 311, 314, 315, 316, 319, 320, 321})
        part.setParameter(b + id, 0.5f);
    part.buildEnvelopeFromSummary(b + 166, 0.002f, 0.0f, 0.01f, 0.7f, 0.005f, 2);
}

/** Puts a source (by its key) into the routing row, feeding the target with that parameter id. */
void route(ModulationTestPart& part, const char* source, int targetId, float depth)
{
    ModMatrix& matrix = part.getModMatrix();
    part.setParameter(kRoute + 0, intToParam(matrix.indexOfSourceName(source) + 1));
    part.setParameter(kRoute + 1, intToParam(matrix.indexOfTargetId(targetId) + 1));
    part.setParameter(kRoute + 3, depth);
}

struct SkipCase
{
    const char* name;
    /** Set up before the note. */
    std::function<void(ModulationTestPart&)> setUp;
    /** Called before block i. */
    std::function<void(ModulationTestPart&, int)> atBlock;
};

const SkipCase kCases[] = {
    {"filter variant moves", nullptr,
     [](ModulationTestPart& p, int i) {
         if (i == 7) p.setParameter(kLayerBase + 311, 0.8f);
     }},
    {"filter offset modulated by the wheel", [](ModulationTestPart& p) { route(p, "Wheel", kLayerBase + 314, 0.9f); },
     [](ModulationTestPart& p, int i) {
         if (i == 6) p.queueEvent(makeMidiEvent(0xB0, 1, 90), 0, nullptr);
         if (i == 11) p.queueEvent(makeMidiEvent(0xB0, 1, 10), 0, nullptr);
     }},
    {"route depth moves, the target's own value is set again", [](ModulationTestPart& p) { route(p, "Constant", kLayerBase + 314, 0.2f); },
     [](ModulationTestPart& p, int i) {
         if (i == 8) p.setParameter(kRoute + 3, 0.7f);
         if (i == 14) p.setParameter(kLayerBase + 314, 0.5f); // the unmodulated value again
     }},
    {"looping envelope's tempo, sync and speed move",
     [](ModulationTestPart& p) {
         setTriangle(*p.getLayer(0).getEnvelopeShape(0), 0.01);
         p.setParameter(kLayerBase + 169, 1.0f); // amplitude envelope loops
         p.setParameter(kLayerBase + 177, 1.0f); // synced to the tempo
     },
     [](ModulationTestPart& p, int i) {
         if (i == 5) static_cast<TempoHost*>(p.getHostCallback())->tempo = 90.0f;
         if (i == 9) p.setParameter(kLayerBase + 177, 0.0f);
         if (i == 13) p.setParameter(kLayerBase + 174, 0.8f);
     }},
    {"an LFO routed mid-note, its rate moves",
     [](ModulationTestPart& p) {
         p.setParameter(kLfoBase + 16 + 2, 1.0f); // full swing
         p.setParameter(kLfoBase + 16 + 3, 0.9f);
     },
     [](ModulationTestPart& p, int i) {
         if (i == 6) route(p, "LFO2", kLayerBase + 314, 0.8f);
         if (i == 15) p.setParameter(kLfoBase + 16 + 3, 0.6f);
         if (i == 24) p.setParameter(kRoute + 4, 1.0f); // muted
     }},
    {"per-voice LFO's depth and rate move while notes come and go",
     [](ModulationTestPart& p) {
         p.setParameter(2503, intToParam(0)); // LFO1 runs per voice
         p.setParameter(kLfoBase + 3, 1.0f); // fast enough to be heard within the render
         route(p, "LFO1", kLayerBase + 303, 0.6f); // the cutoff, which each voice reads
     },
     [](ModulationTestPart& p, int i) {
         if (i == 5) p.setParameter(kLfoBase + 2, 0.3f); // depth
         if (i == 9) p.queueEvent(makeMidiEvent(0x90, 64, 90), 0, nullptr);
         if (i == 14) p.setParameter(kLfoBase + 3, 0.9f); // rate
         if (i == 18) p.queueEvent(makeMidiEvent(0x80, 57, 0), 0, nullptr);
         if (i == 22) p.queueEvent(makeMidiEvent(0x90, 60, 70), 0, nullptr);
     }},
    {"layer B starts and its level moves",
     [](ModulationTestPart& p) { p.setParameter(kLayerB + 196, 1.0f); },
     [](ModulationTestPart& p, int i) {
         if (i == 4) p.setParameter(kLayerB + 1, 0.3f);
         if (i == 10) p.setParameter(kLayerBase + 1, 0.9f);
     }},
};

/** Left channel of the case's render; fullPath makes every pass take the full path, still leaves the
    inputs as the case set them up. */
std::vector<float> renderCase(const SkipCase& c, bool fullPath, bool still = false)
{
    TempoHost host;
    ModulationTestPart part;
    part.setHostCallback(&host);
    setUpFilteredSaw(part);
    if (c.setUp) c.setUp(part);
    XjAudioBufferStereoBundle bundle;
    for (int i = 0; i < 4; ++i)
        renderPart(part, bundle, 64); // the parameters settle
    part.queueEvent(makeMidiEvent(0x90, 57, 100), 0, nullptr);
    std::vector<float> left;
    static constexpr int kSizes[] = {1, 31, 33, 127, 77, 13};
    for (int i = 0; i < 36; ++i)
    {
        if (!still) c.atBlock(part, i);
        if (fullPath) part.getModMatrix().targetsChanged();
        renderPart(part, bundle, kSizes[i % 6], &left);
    }
    return left;
}

TEST(PassStageSkip, OutputEqualsTheFullPathWhenAnInputMovesMidNote)
{
    for (const SkipCase& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const std::vector<float> skipping = renderCase(c, false);
        const std::vector<float> full = renderCase(c, true);
        ASSERT_EQ(skipping.size(), full.size());
        float peak = 0.0f;
        for (float x : full)
            peak = std::max(peak, std::fabs(x));
        EXPECT_GT(peak, 0.01f);                          // the note sounds
        EXPECT_TRUE(renderCase(c, true, true) != full); // and the moves are heard
        for (size_t k = 0; k < full.size(); ++k)
            ASSERT_EQ(skipping[k], full[k]) << "frame " << k;
    }
}
} // namespace
