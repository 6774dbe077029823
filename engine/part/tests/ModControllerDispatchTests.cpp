/*
 * Sends MIDI-style status and data values through dispatchControllerEvent and checks the source
 * values that come out. Controllers holds the map, the sources, the pointer list and the wheel
 * glide together, so each test starts from the default assignments. Bend and pressure land at
 * once, while the wheel needs further stepWheelGlide calls to arrive.
 */
#include "engine/modulation/ModMatrix.h"
#include "engine/part/ModControllerDispatch.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/PartModSources.h"

#include <gtest/gtest.h>

namespace
{
struct Controllers
{
    Controllers()
    {
        setDefaultControllerAssignments(map, -1);
        for (int i = 0; i < 11; ++i)
            list[i] = &sources[i];
    }
    void send(int kind, int d1, int d2, int voice = -1) { dispatchControllerEvent(map, list, glide, kind, d1, d2, voice); }

    ModControllerMap map;
    ModSource sources[11];
    ModSource* list[11];
    WheelGlide glide;
};
} // namespace

TEST(ModControllerDispatch, PitchBendValues)
{
    Controllers c;
    const struct
    {
        int lsb, msb;
        // The value is (msb x 128 + lsb) / 16384: (0, 64) gives 8192 and so 0.5, while (127, 127)
        // gives 16383, just short of 1.
        float value;
    } cases[] = {{0, 64, 0.5f}, {0, 0, 0.0f}, {127, 127, 8191.0f / 16384.0f + 0.5f}};
    for (const auto& k : cases)
    {
        c.send(224, k.lsb, k.msb);
        EXPECT_FLOAT_EQ(c.sources[2].value, k.value);
    }
}

TEST(ModControllerDispatch, WheelGlidesInThirtySteps)
{
    Controllers c;
    c.send(176, 1, 127);
    EXPECT_NEAR(c.sources[0].value, 1.0f / 30.0f, 1e-5f);
    // The event itself took the first step; 28 more reach 29/30, and the thirtieth lands on 1.
    for (int i = 0; i < 28; ++i)
        stepWheelGlide(c.sources[0], c.glide);
    EXPECT_LT(c.sources[0].value, 1.0f);
    stepWheelGlide(c.sources[0], c.glide);
    EXPECT_FLOAT_EQ(c.sources[0].value, 1.0f);
}

TEST(ModControllerDispatch, ASlotBoundToPressureMovesItsOwnSourceToo)
{
    Controllers c;
    c.map.setEntry(3, 208, 0); // breath driven by channel pressure
    c.send(208, 64, 0);
    EXPECT_NEAR(c.sources[1].value, 64.0f / 127.0f, 1e-6f);
    EXPECT_NEAR(c.sources[3].value, 64.0f / 127.0f, 1e-6f);
    c.send(176, 74, 10); // a controller no slot takes changes nothing
    EXPECT_NEAR(c.sources[3].value, 64.0f / 127.0f, 1e-6f);
}
