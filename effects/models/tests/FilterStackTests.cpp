/*
 * Checks filter stacks that run four sections per block against plain sections run one after
 * another. Coefficients are loaded into a stack slot by slot, a fixed signal is filtered in place
 * block by block, and the result is compared sample by sample with the same signal sent through
 * separate sections. Lane stacks are expected three samples late, serial stacks with no delay.
 * Sections and stacks carry state from block to block, so blocks must be fed in order.
 */
#include "effects/models/FilterStack.h"
#include "effects/models/SampleBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
std::vector<float> testSignal (int blocks)
{
    std::vector<float> x (size_t (blocks * kBlockSize));
    // Two steady tones plus a single unit spike at sample 5. At 48 kHz the tones lie near 382 Hz
    // and 14.5 kHz, on both sides of the 9 kHz low-pass.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float (std::sin (0.05 * double (i)) + 0.5 * std::sin (1.9 * double (i)) + (i == 5 ? 1.0 : 0.0));
    return x;
}

template <typename Stack>
std::vector<float> runStack (Stack& stack, std::vector<float> x)
{
    // Each step hands over a full block, so the length of x must be a multiple of kBlockSize or
    // the last call would run past the end.
    for (size_t pos = 0; pos < x.size(); pos += kBlockSize)
        stack.process (x.data() + pos);
    return x;
}

/** Four designs, run one after the other as separate sections: the reference cascade. */
std::vector<BiquadSection> designs()
{
    std::vector<BiquadSection> q (4);
    for (BiquadSection& s : q)
        s.fs = 48000.0f;
    // Four different shapes, so a skipped or wrongly loaded section changes the output. Two
    // swapped slots would not, as order has no effect here.
    q[0].setPeak (6.0f, 800.0f, 1.2f);
    q[1].setLowPass (9000.0f, 0.8f);
    q[2].setHighShelf (-4.0f, 3000.0f, 0.7f, 0.7f);
    q[3].setHighPass (60.0f, 1.4f);
    return q;
}

// The sections are taken by value, so each call filters with its own copy of the state and two
// calls with the same designs start alike.
std::vector<float> cascade (std::vector<BiquadSection> sections, std::vector<float> x, bool sectionThreeFirst)
{
    for (size_t pos = 0; pos < x.size(); pos += kBlockSize)
        for (int s = 0; s < 4; ++s)
            sections[size_t (sectionThreeFirst ? 3 - s : s)].process (x.data() + pos);
    return x;
}
} // namespace

TEST (FilterStack, LaneStacksAreTheCascadeDelayedByThreeSamples)
{
    const std::vector<float> x = testSignal (20);
    const std::vector<BiquadSection> q = designs();

    BiquadStack lanes;
    BiquadStackNoDelay serial;
    FilterStack* loaders[] = {&lanes, &serial};
    for (FilterStack* stack : loaders)
        for (int s = 0; s < 4; ++s)
            stack->setBiquadSection (s, q[size_t (s)].coefficients());

    // The cascade is linear and time-invariant, so its order does not change the result;
    // the lanes add exactly three samples.
    const std::vector<float> reference = cascade (q, x, true);
    const std::vector<float> laneOut = runStack (lanes, x);
    const std::vector<float> serialOut = runStack (serial, x);
    const std::vector<float> serialReference = cascade (q, x, false);
    for (size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR (serialOut[i], serialReference[i], 1e-5f) << i;
        // At i = 3 the lane output must match reference[0]; before that it must be silent.
        ASSERT_NEAR (laneOut[i], i < 3 ? 0.0f : reference[i - 3], 1e-4f) << i;
    }

    // First-order designs through the same loaders.
    BilinSection lowPass, highPass;
    lowPass.fs = highPass.fs = 48000.0f;
    lowPass.setLowPass (2000.0f);
    highPass.setHighPass (200.0f);
    BilinStack bilinLanes;
    BilinStackNoDelay bilinSerial;
    BiquadStack biquadLanes;
    for (FilterStack* stack : std::initializer_list<FilterStack*> {&bilinLanes, &bilinSerial, &biquadLanes})
    {
        stack->setBilinSection (0, lowPass.coefficients());
        stack->setBilinSection (1, highPass.coefficients());
        // The expected signal below uses only two sections, so a default section's coefficients
        // must pass the signal unchanged in slots 2 and 3.
        stack->setBilinSection (2, BilinSection().coefficients());
        stack->setBilinSection (3, BilinSection().coefficients());
    }
    std::vector<float> firstOrder = x;
    BilinSection a = lowPass, b = highPass;
    for (size_t pos = 0; pos < firstOrder.size(); pos += kBlockSize)
    {
        a.process (firstOrder.data() + pos);
        b.process (firstOrder.data() + pos);
    }
    const std::vector<float> bilinOut = runStack (bilinLanes, x);
    const std::vector<float> bilinSerialOut = runStack (bilinSerial, x);
    const std::vector<float> biquadOut = runStack (biquadLanes, x);
    for (size_t i = 3; i < x.size(); ++i)
    {
        ASSERT_NEAR (bilinOut[i], firstOrder[i - 3], 1e-5f) << i;
        ASSERT_NEAR (biquadOut[i], firstOrder[i - 3], 1e-5f) << i;
        ASSERT_NEAR (bilinSerialOut[i], firstOrder[i], 1e-5f) << i;
    }
}

TEST (FilterStack, IdentityMutedAndInvertedSections)
{
    const std::vector<float> x = testSignal (4);
    BiquadStack lanes;
    BiquadStackNoDelay serial;
    for (int s = 0; s < 4; ++s)
    {
        lanes.setSectionIdentity (s);
        serial.setSectionIdentity (s);
    }
    std::vector<float> laneOut = runStack (lanes, x);
    std::vector<float> serialOut = runStack (serial, x);
    for (size_t i = 0; i < x.size(); ++i)
    {
        // Exact equality: an identity section may not add even a rounding error.
        ASSERT_EQ (serialOut[i], x[i]);
        ASSERT_EQ (laneOut[i], i < 3 ? 0.0f : x[i - 3]);
    }

    lanes.setSectionInverted (2);
    serial.setSectionInverted (1);
    laneOut = runStack (lanes, x);
    serialOut = runStack (serial, x);
    // The stacks are reused, and the first three lane samples do not come from this run's input,
    // so they are skipped.
    for (size_t i = 3; i < x.size(); ++i)
    {
        ASSERT_EQ (serialOut[i], -x[i]);
        ASSERT_EQ (laneOut[i], -x[i - 3]);
    }

    // The inverted sections stay in place; one muted section in the series is enough to silence
    // the whole stack.
    lanes.setSectionMuted (3);
    serial.setSectionMuted (0);
    laneOut = runStack (lanes, x);
    serialOut = runStack (serial, x);
    for (size_t i = 3; i < x.size(); ++i)
    {
        ASSERT_EQ (serialOut[i], 0.0f);
        ASSERT_EQ (laneOut[i], 0.0f);
    }

    // A second-order load on a first-order stack changes nothing.
    BilinStack bilin;
    const float coefficients[5] = {0.5f, 0.1f, 0.2f, 0.3f, 0.1f};
    for (int s = 0; s < 4; ++s)
        bilin.setBilinSection (s, BilinSection().coefficients());
    bilin.setBiquadSection (0, coefficients);
    // Slot 9 is outside the four sections, so this load must be ignored too. These coefficients
    // are not an identity, so taking either load would break the exact match below.
    bilin.setBilinSection (9, coefficients);
    const std::vector<float> bilinOut = runStack (bilin, x);
    for (size_t i = 3; i < x.size(); ++i)
        ASSERT_EQ (bilinOut[i], x[i - 3]);
}
