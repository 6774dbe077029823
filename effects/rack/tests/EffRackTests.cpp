#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/voice/XjAudioBuffer.h"

#include <gtest/gtest.h>

namespace
{
// A unit that halves its input, to show which slots run.
class HalvingUnit : public EffModule
{
public:
    explicit HalvingUnit(int type) : EffModule(type) {}
    void process(float* const* channels, int frames) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                channels[c][i] *= 0.5f;
    }
    int tailState() const override { return 2; }
};

EffModule* makeHalving(int type)
{
    return new HalvingUnit(type);
}

void fill(XjAudioBuffer& b, float v)
{
    b.clear(128);
    for (int i = 0; i < 128; ++i)
        b.left()[i] = b.right()[i] = v;
}
} // namespace

TEST(EffRack, EmptyRackPassesAudioThrough)
{
    EffRack rack(4);
    XjAudioBuffer block(2);
    fill(block, 0.25f);
    rack.process(block, 1);
    EXPECT_TRUE(rack.isEmpty());
    EXPECT_FALSE(rack.hasActiveUnit());
    EXPECT_EQ(rack.tailState(), 0);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(block.left()[i], 0.25f);
    XjString text("x");
    rack.getParamText(5, 0.5f, text);
    EXPECT_STREQ(text.getText(), "");
    EXPECT_EQ(rack.getUnit(4), nullptr);
    EXPECT_EQ(rack.getUnit(-1), nullptr);
}

TEST(EffRack, TypesWithoutUnitsLeaveSlotsEmptyAndRegisteredUnitsRunWhenOn)
{
    registerEffectType(120, "Halver", true, makeHalving);
    registerEffectType(121, "Unbuilt", false, nullptr);
    EXPECT_EQ(findEffectTypeByName("Halver"), 120);
    EXPECT_EQ(findEffectTypeByName("nothing"), -1);
    EXPECT_TRUE(effectTypeHasHeaderSlider(120));
    EXPECT_STREQ(getEffectTypeDisplayName(0), "");

    EffRack rack(4);
    rack.setSlotType(0, 121);
    EXPECT_TRUE(rack.isEmpty());
    rack.setSlotType(1, 120);
    ASSERT_NE(rack.getUnit(1), nullptr);

    XjAudioBuffer block(2);
    fill(block, 1.0f);
    rack.process(block, 1);
    EXPECT_EQ(block.left()[0], 1.0f); // switched off: untouched
    rack.setSlotActive(1, true);
    rack.process(block, 1);
    EXPECT_EQ(block.right()[127], 0.5f);
    EXPECT_EQ(rack.tailState(), 2);

    XjString name;
    rack.getUnitParamName(1, -1, name);
    EXPECT_STREQ(name.getText(), "Halver");
    rack.getParamText(17 + 2 + 3, 0.5f, name);
    EXPECT_STREQ(name.getText(), "0.500 P3");
}
