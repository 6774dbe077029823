// Units in a part's racks through a patch document: types, switches and settings come back exactly.

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/TestEffectUnit.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
/** The test unit, scaling its input by 1 + P0. */
class ScalingPartUnit : public TestEffectUnit
{
public:
    using TestEffectUnit::TestEffectUnit;
    void processBuffers(XjAudioBuffer& block) override
    {
        for (uint32_t i = 0; i < block.frameCount; ++i)
        {
            // P0 of 0 leaves the signal unchanged and 0.25 gives a gain of 1.25, so each unit's
            // setting can be read from the rack's output.
            block.left()[i] *= 1.0f + values[0];
            block.right()[i] *= 1.0f + values[0];
        }
    }
};

// Type values 0.98, 0.99000001 and 0.9900071: a few float steps apart.
constexpr int kTypes[] = {49, 50, 121};

std::unique_ptr<SynthEngine> makePart()
{
    auto part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part->setLoadMask(static_cast<int>(0xdfffffff));
    part->setSampleRate(48000.0f);
    return part;
}

// Runs the drain kPartParameterCount / kMaxAppliedPerDrain + 2 times: the division rounds down, so
// one extra pass covers the remainder and another is spare.
void settle(SynthEngine& part)
{
    for (int i = 0; i <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain + 1; ++i)
        part.applyDeferredParameters();
}

float gainOf(EffRack& rack)
{
    XjAudioBuffer block(2);
    for (int b = 0; b < 100; ++b)
    {
        // The rack scales the block in place, so it is refilled with ones each time; otherwise the
        // gain would compound from block to block.
        block.clear(128);
        for (int i = 0; i < 128; ++i)
            block.left()[i] = block.right()[i] = 1.0f;
        rack.process(block, 1);
    }
    // The last of 12,800 frames is read, so that fades from switching units on have ended.
    return block.left()[127];
}

class RackPatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The classes must be registered before a type is set on a part, and stay so until the
        // test body's parts are gone.
        for (int t : kTypes)
            registerEffectUnitClass(t, [](int type) -> EffModule* { return new ScalingPartUnit(type); });
    }
    void TearDown() override
    {
        for (int t : kTypes)
            registerEffectUnitClass(t, nullptr);
    }
};
} // namespace

TEST_F(RackPatch, UnitsInThePartRacksSurviveAPatchRoundTrip)
{
    auto original = makePart();
    for (int base : {kPartRackBase, kAuxRackBase})
        for (int s = 0; s < 3; ++s)
        {
            // Each slot spans 17 parameters: type at +0, switch at +1, P0 at +2. Slot 2 therefore
            // starts at base + 34.
            original->setParameter(base + 17 * s, intToParam(kTypes[s]));
            original->setParameter(base + 17 * s + 1, 1.0f);
            original->setParameter(base + 17 * s + 2, 0.125f * float(s + 1));
        }
    settle(*original);
    // The units run in series, so their gains multiply: P0 values 0.125, 0.25 and 0.375 give
    // 1.93359375.
    const float expected = 1.125f * 1.25f * 1.375f;
    EXPECT_FLOAT_EQ(gainOf(original->getPartRack()), expected);

    const std::string text = writePatch(*original);
    auto restored = makePart();
    ASSERT_TRUE(readPatchText(*restored, text, static_cast<int>(0xdfffffff)));
    settle(*restored);
    for (int base : {kPartRackBase, kAuxRackBase})
    {
        EffRack& rack = base == kPartRackBase ? restored->getPartRack() : restored->getAuxRack();
        for (int s = 0; s < 3; ++s)
        {
            // Compared exactly, because a value rounded to 0.99 in the text could turn type 121
            // into type 50.
            EXPECT_EQ(restored->getParameter(base + 17 * s), intToParam(kTypes[s])) << s;
            EXPECT_EQ(rack.getSlotType(s), kTypes[s]) << s;
            ASSERT_NE(rack.getUnit(s), nullptr);
            EXPECT_EQ(rack.getUnit(s)->getParameter(0), 0.125f * float(s + 1));
            EXPECT_TRUE(rack.isSlotActive(s));
        }
        EXPECT_EQ(rack.getUnit(3), nullptr);
        EXPECT_FLOAT_EQ(gainOf(rack), expected);
    }
    // Writing the restored part again also covers the patch values not checked one by one above.
    EXPECT_EQ(writePatch(*restored), text);
}
