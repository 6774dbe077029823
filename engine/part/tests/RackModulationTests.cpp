// A routing to a rack unit's parameter, with a note held: the unit takes the parameter's own value plus the routing's swing each
// pass, goes back to the own value when the routing goes, and a new unit in the slot takes the modulated value.

#include "engine/part/tests/NoteTestPart.h"
#include "engine/part/tests/TestEffectUnit.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
/** Two test units of kinds the menus do not offer. */
constexpr int kModulatedKind = 120, kOtherModulatedKind = 121;
/** The aux rack's second slot and its parameter P2. */
constexpr int kSlotFirst = kAuxRackBase + 17;
constexpr int kModulatedId = kSlotFirst + 2 + 2;
constexpr float kOwnValue = 0.3f;

class RackModulation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerEffectType(kModulatedKind, "Modulated", false, TestEffectUnit::make);
        registerEffectType(kOtherModulatedKind, "Modulated Too", false, TestEffectUnit::make);
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4);
        part->setSampleRate(48000.0f);
        setUpSineLayers(*part);
        part->setParameter(kSlotFirst, intToParam(kModulatedKind));
        part->setParameter(kSlotFirst + 1, 1.0f);
        part->setParameter(kModulatedId, kOwnValue);
        // LFO 1: a free sine of 6 Hz swinging fully, routed at full depth.
        part->setParameter(kLfoBase + 0, intToParam(0));
        part->setParameter(kLfoBase + 1, 0.5f);
        part->setParameter(kLfoBase + 2, 1.0f);
        part->setParameter(kLfoBase + 3, 0.5f);
        part->setParameter(kLfoBase + 10, intToParam(0));
        part->setParameter(kLfoBase + 11, intToParam(0));
        part->setParameter(2503, intToParam(999));
        ModMatrix& m = part->getModMatrix();
        part->setParameter(kRoutingBase, intToParam(m.indexOfSourceName("LFO1") + 1));
        part->setParameter(kRoutingBase + 1, intToParam(m.indexOfTargetId(kModulatedId) + 1));
        part->setParameter(kRoutingBase + 3, 0.4f);
        part->applyDeferredParameters();
        // The LFO runs while a note sounds.
        part->queueEvent(makeMidiEvent(0x90, 60, 100, 0), 0, nullptr);
    }
    /** The unit's P2 after each of passes 128-frame passes. */
    std::vector<float> unitValues(int passes)
    {
        std::vector<float> values;
        for (int i = 0; i < passes; ++i)
        {
            renderPart(*part, bundle, 128);
            values.push_back(part->getAuxRack().getUnitParameter(1, 2));
        }
        return values;
    }
    std::unique_ptr<SynthEngine> part;
    XjAudioBufferStereoBundle bundle;
};
} // namespace

TEST_F(RackModulation, TheUnitSwingsAroundItsOwnValueAndReturnsToItWithoutTheRouting)
{
    ASSERT_NE(part->getAuxRack().getUnit(1), nullptr);
    // Depth 0.4 of a sine around 0.5: the value swings 0.2 either side of its own.
    const std::vector<float> swung = unitValues(200); // over half a second: three cycles
    EXPECT_NEAR(*std::min_element(swung.begin(), swung.end()), kOwnValue - 0.2f, 0.02f);
    EXPECT_NEAR(*std::max_element(swung.begin(), swung.end()), kOwnValue + 0.2f, 0.02f);

    // A new unit in the slot takes the modulated value at once.
    part->setParameter(kSlotFirst, intToParam(kOtherModulatedKind));
    part->applyDeferredParameters();
    const std::vector<float> renewed = unitValues(40);
    EXPECT_GT(*std::max_element(renewed.begin(), renewed.end()) - *std::min_element(renewed.begin(), renewed.end()), 0.1f);

    // Without the routing the unit has its own value again, and keeps it.
    part->setParameter(kRoutingBase + 1, intToParam(0));
    part->applyDeferredParameters();
    for (float v : unitValues(20)) EXPECT_FLOAT_EQ(v, kOwnValue);
    part->setParameter(kModulatedId, 0.7f);
    part->applyDeferredParameters();
    EXPECT_FLOAT_EQ(unitValues(1).back(), 0.7f) << "an unrouted parameter reaches its unit directly";
}
