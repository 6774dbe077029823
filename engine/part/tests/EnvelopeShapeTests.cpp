/*
 * Builds a part's envelopes from five summary values (attack, hold, decay, sustain, release) or
 * from whole point lists, and checks the points that result. A summary time v spans 0.2 v^2 units
 * and a span t reads back as sqrt(5 t), so shape and summary can be turned into each other. The
 * later tests cover the same rebuilding inside the render, when modulation envelope shapes are
 * written to a document, and which modulation envelopes a sync restarts. Each test makes its own
 * part, so no state passes between them.
 */
#include "dsp/XjAudioBuffer.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The first layer's envelope block. Offset 1 is the simplify switch, 16 the chaos trigger, and 19
// to 23 are attack, hold, decay, sustain and release.
constexpr int kAmp = kLayerBase + 166;
constexpr int kFilterLayer2 = kLayerBase + kLayerStride * 2 + 270;

std::unique_ptr<SynthEngine> makePart()
{
    return std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
}

// Points are one more than segments. The count is asserted first, so a wrong one ends this helper
// before it reads points the shape may not have; the calling test still goes on.
void expectPoints(SynthEngine& part, int base, const std::vector<float>& levels,
                  const std::vector<float>& times)
{
    Stage8 shape;
    ASSERT_TRUE(part.getEnvelopeStages(base, shape));
    ASSERT_EQ(shape.segmentCount + 1, static_cast<int>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(shape.getLevel(static_cast<int>(i)), levels[i], 1e-6);
        EXPECT_NEAR(shape.getTime(static_cast<int>(i)), times[i], 1e-6);
    }
}
} // namespace

TEST(EnvelopeShape, PresetsBuildTheirPointsFromTheSummary)
{
    auto part = makePart();
    // 0.2 x 0.5^2 = 0.05 for attack, decay and release; with three segments the hold is overwritten.
    part->buildEnvelopeFromSummary(kAmp, 0.5f, 0.0f, 0.5f, 0.7f, 0.5f, 1);
    // Each span starts where the one before ends, giving 0.05, 0.10 and 0.15. The sustain level
    // 0.7 sits at point 2, where the decay ends.
    expectPoints(*part, kAmp, {0.0f, 1.0f, 0.7f, 0.0f}, {0.0f, 0.05f, 0.10f, 0.15f});
    Stage8 shape;
    part->getEnvelopeStages(kAmp, shape);
    EXPECT_EQ(shape.getShape(0), 18);
    EXPECT_NEAR(shape.getCurve(0), 0.6f, 1e-6);
    EXPECT_EQ(shape.getShape(1), 0);
    EXPECT_EQ(shape.getShape(2), 18);
    EXPECT_NEAR(shape.getCurve(2), 0.3f, 1e-6);

    // With 2 as the last argument the hold keeps its own span of 0.05 at level 1, which moves the
    // sustain level to point 3 and the end to 0.20.
    part->buildEnvelopeFromSummary(kFilterLayer2, 0.5f, 0.5f, 0.5f, 0.7f, 0.5f, 2);
    expectPoints(*part, kFilterLayer2, {0.0f, 1.0f, 1.0f, 0.7f, 0.0f}, {0.0f, 0.05f, 0.10f, 0.15f, 0.20f});

    // Sustain levels are clamped to 0..1.
    const std::pair<float, float> sustains[] = {{1.3f, 1.0f}, {-0.2f, 0.0f}};
    for (const auto& [given, stored] : sustains)
    {
        part->buildEnvelopeFromSummary(kAmp, 0.5f, 0.0f, 0.5f, given, 0.5f, 1);
        part->getEnvelopeStages(kAmp, shape);
        EXPECT_EQ(shape.getLevel(2), stored);
    }
}

TEST(EnvelopeShape, SummaryValuesFollowTheShape)
{
    auto part = makePart();
    part->buildEnvelopeFromSummary(kAmp, 0.5f, 0.5f, 0.3f, 0.6f, 0.4f, 2);
    part->refreshEnvelopeSummary(kAmp);
    // The summary reads sqrt(5 t) of each span: the inverse of the 0.2 v^2 the build used.
    const float expected[] = {0.5f, 0.5f, 0.3f, 0.6f, 0.4f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(part->getParameter(kAmp + 19 + i), expected[i], 1e-5) << i;

    // Value 7 is the release (k is clamped to 4); the other points keep their times.
    part->setEnvelopeSummaryValue(kAmp, 7, 0.8f);
    Stage8 shape;
    part->getEnvelopeStages(kAmp, shape);
    // The new release span is 0.2 x 0.8^2 = 0.128. Point 3 stays at attack + hold + decay = 0.05 +
    // 0.05 + 0.018 = 0.118.
    EXPECT_NEAR(shape.getTime(4) - shape.getTime(3), 0.2f * 0.8f * 0.8f, 1e-6);
    EXPECT_NEAR(shape.getTime(3), 0.05f + 0.05f + 0.2f * 0.09f, 1e-6);
    // An index below 0 is taken as 0, the attack. A value of 0 gives an empty span, so point 1
    // falls on point 0.
    part->setEnvelopeSummaryValue(kAmp, -3, 0.0f);
    part->getEnvelopeStages(kAmp, shape);
    EXPECT_NEAR(shape.getTime(1), 0.0f, 1e-6);
}

TEST(EnvelopeShape, SimplifyRebuildsOnlyAboveHalf)
{
    auto part = makePart();
    const int smp = kAmp + 1;
    // Six segments tell a kept shape from a rebuilt one, which has three here.
    Stage8 before(6);
    part->setEnvelopeShape(kAmp, before);
    const float summary[] = {0.5f, 0.0f, 0.5f, 0.7f, 0.5f};
    for (int i = 0; i < 5; ++i)
        part->setParameter(kAmp + 19 + i, summary[i]);

    // Exactly 0.5 still counts as off, even though the summary parameters already describe another
    // shape.
    part->simplifyEnvelope(smp, 0.5f);
    Stage8 shape;
    part->getEnvelopeStages(kAmp, shape);
    EXPECT_EQ(shape.segmentCount, 6);

    // Set first, so that reading 0 afterwards proves that simplifying put the switch back.
    part->setParameter(smp, 1.0f);
    part->simplifyEnvelope(smp, 1.0f);
    EXPECT_EQ(part->getParameter(smp), 0.0f);
    expectPoints(*part, kAmp, {0.0f, 1.0f, 0.7f, 0.0f}, {0.0f, 0.05f, 0.10f, 0.15f});
}

TEST(EnvelopeShape, TheRendersParameterPassRebuildsShapesWithoutAllocating)
{
    // Host automation of the summary values, the simplify switch and the chaos trigger: the render's
    // parameter pass rebuilds the shape on the audio thread.
    auto part = makePart();
    part->setSampleRate(48000.0f);
    XjAudioBufferStereoBundle bundle;
    bundle.resizeAndClear(128);
    XjAudioBufferStereoBundle* list[1] = {&bundle};
    const auto render = [&] { part->render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0); };
    render(); // the first pass sizes the part's buffers
    const float summary[] = {0.6f, 0.3f, 0.4f, 0.5f, 0.7f};
    Stage8 shape;
    float read[5] = {};
    long allocations[3] = {};
    {
        // This thread's allocations only: the pool's workers may run the part's own jobs meanwhile.
        const AudioThreadLogScope audioThread;
        AllocationCounter::markThisThread(true);
        AllocationCounter counter(true);
        for (int i = 0; i < 5; ++i)
        {
            part->setParameter(kAmp + 19 + i, summary[i]);
            render();
        }
        // The counter keeps running, so each later stage subtracts what the earlier ones counted.
        // Results are kept in arrays and judged after counting, because a failing expectation
        // builds a message and may allocate.
        allocations[0] = counter.allocations();
        part->summarizeEnvelope(kAmp, read[0], read[1], read[2], read[3], read[4]);
        part->setParameter(kAmp + 1, 1.0f); // simplify: three segments from the summary
        render();
        allocations[1] = counter.allocations() - allocations[0];
        part->setParameter(kAmp + 16, 1.0f); // chaos
        render();
        allocations[2] = counter.allocations() - allocations[0] - allocations[1];
        AllocationCounter::markThisThread(false);
    }
    EXPECT_EQ(allocations[0], 0) << "summary values";
    EXPECT_EQ(allocations[1], 0) << "simplify";
    EXPECT_EQ(allocations[2], 0) << "chaos";
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(read[i], summary[i], 1e-5) << i;
    part->getEnvelopeStages(kAmp, shape);
    EXPECT_EQ(shape.segmentCount, 3);
}

TEST(EnvelopeShape, ModulationEnvelopeShapesAreMarkedAndWritten)
{
    auto part = makePart();
    auto writtenHasShapes = [&part]()
    {
        XjString text;
        ObjectArchive archive(&text);
        ArchiveElement element;
        archive.openForWrite(element);
        element.writeStart("SYNTHENG");
        part->archiveContents(element, 0, true, nullptr);
        element.writeEnd("SYNTHENG");
        archive.close();
        // The space ends the tag name, so a longer name that begins with the same letters does not
        // match.
        return std::string(text.getText()).find("<MODENV ") != std::string::npos;
    };
    EXPECT_FALSE(part->isModEnvelopeShapeSet(0));
    EXPECT_FALSE(writtenHasShapes());

    // A layer envelope's shape marks nothing; modulation envelope 1's does, and reapplying refits the zoom.
    part->buildEnvelopeFromSummary(kAmp, 0.2f, 0.0f, 0.2f, 0.5f, 0.2f, 1);
    EXPECT_FALSE(part->isModEnvelopeShapeSet(0));
    Stage8 shape(4);
    // Starts from 0, so a zoom above 0 at the end shows that it was refitted.
    shape.zoom = 0.0f;
    part->setEnvelopeShape(kModEnvelope1Base, shape);
    EXPECT_TRUE(part->isModEnvelopeShapeSet(0));
    EXPECT_EQ(part->getModEnvelopeShape(0).segmentCount, 4);
    part->reapplyEnvelopeShape(kModEnvelope1Base);
    EXPECT_GT(part->getModEnvelopeShape(0).zoom, 0.0f);
    EXPECT_TRUE(writtenHasShapes());
}

TEST(EnvelopeShape, OnlyRoutedModulationEnvelopesRestartWithTheTransport)
{
    auto part = makePart();
    part->setSampleRate(48000.0f);
    ModMatrix& matrix = part->getModMatrix();
    part->setParameter(kRoutingBase, intToParam(1 + matrix.indexOfSourceName("ModEnv2")));
    part->setParameter(kRoutingBase + 1, intToParam(1));
    // The route must be in place before the sync; without one, no envelope would be due to
    // restart.
    part->applyDeferredParameters();
    ASSERT_GT(part->getModSources().modEnvelopes[1].routeCount, 0);

    // A marker rate shows which envelope objects were started again.
    for (int k = 0; k < 4; ++k)
        part->getModEnvelope(k)->sampleRate = 1.0f;
    // Only the routed envelope, ModEnv2 at index 1, is started again: it takes the part's 48000 Hz
    // while the neighbours checked keep the marker 1.
    EXPECT_EQ(part->syncModEnvelopes(120.0f, 1.0f, 0), 1);
    EXPECT_EQ(part->getModEnvelope(0)->sampleRate, 1.0f);
    EXPECT_EQ(part->getModEnvelope(1)->sampleRate, 48000.0f);
    EXPECT_EQ(part->getModEnvelope(2)->sampleRate, 1.0f);
}
