// The tape echo unit: its delay time, value texts,
// tail answers and tempo guards.

#include "effects/rack/units/MagneticEchoUnit.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
constexpr float kEchoRate = 44100.0f;

// The value text and the unit label are joined by one space, so the strings compared below check
// both calls at once.
std::string echoDisplay (EffMagneticEcho& unit, int index)
{
    char text[64] = {}, label[64] = {};
    unit.getParameterDisplay (index, text, unit.getParameter (index));
    unit.getParameterLabel (index, label);
    return std::string (text) + " " + label;
}
} // namespace

TEST (MagneticEchoUnit, EchoDelayGrowsWithTimeWithinTheTapeRange)
{
    size_t previous = 0;
    for (float time : {0.0f, 0.2f, 0.6f, 1.0f})
    {
        // Each time gets a new unit, so no echo from the previous pass can be mistaken for this
        // one's peak.
        EffMagneticEcho unit;
        unit.setSampleRate (kEchoRate);
        unit.reset();
        unit.setParameter (0, 1.0f);  // all wet
        unit.setParameter (5, 0.0f);  // one echo
        unit.setParameter (6, 0.0f);  // no tape noise
        unit.setParameter (8, 0.0f);  // no wow
        unit.setParameter (3, time);
        StereoSignal settle (size_t (3.0 * kEchoRate)); // the tape speed glides to the new time
        runUnit (unit, settle);
        // Three seconds is 132300 frames, well past the 61740 allowed below, so the echo has room
        // to arrive.
        StereoSignal s (size_t (3.0 * kEchoRate));
        s.left[0] = s.right[0] = 1.0f;
        runUnit (unit, s);
        // The dry impulse stays at frame 0; the echo is the loudest thing after it.
        size_t peak = 200;
        // Strict comparison keeps the earliest of equal peaks. If nothing sounds after frame 200,
        // peak stays at 200 and fails the lower bound of 2205 frames.
        for (size_t i = 200; i < s.size(); ++i)
            if (std::fabs (s.left[i]) > std::fabs (s.left[peak])) peak = i;
        EXPECT_GT (peak, previous) << time;
        EXPECT_GE (double (peak), 0.05 * kEchoRate) << time;
        EXPECT_LE (double (peak), 1.4 * kEchoRate) << time;
        previous = peak;
    }
}

TEST (MagneticEchoUnit, TextsTailAnswersAndSelectors)
{
    EffMagneticEcho unit;
    EXPECT_EQ (*unit.getTailFlag(), 0);
    unit.setParameter (3, 0.0f);
    EXPECT_EQ (echoDisplay (unit, 3), "0.07 sec");
    unit.setParameter (3, 1.0f);
    EXPECT_EQ (echoDisplay (unit, 3), "1.30 sec");
    unit.setParameter (5, 0.25f);
    EXPECT_EQ (echoDisplay (unit, 5), "25.00 %");

    // Parameter 6 is held at 0 so that only parameter 5 differs between the two tail answers. The
    // change of kind is only bracketed between 0.4 and 0.6.
    unit.setParameter (6, 0.0f);
    unit.setParameter (5, 0.6f);
    EXPECT_EQ (unit.getTailKind(), 2);
    unit.setParameter (5, 0.4f);
    EXPECT_EQ (unit.getTailKind(), 1);

    unit.setParameter (0, 0.3f);
    EXPECT_EQ (*unit.getTailFlag(), 1);
    *unit.getTailFlag() = 1;
    unit.setParameter (0, 0.0f);
    EXPECT_EQ (*unit.getTailFlag(), 1) << "Mix 0 leaves the flag to the rack";
}

TEST (MagneticEchoUnit, SyncedTimeSurvivesTempoZeroAndNaN)
{
    EffMagneticEcho unit;
    unit.setSampleRate (kEchoRate);
    unit.reset();
    unit.setParameter (4, 1.0f);
    unit.setParameter (0, 1.0f);
    // One unit takes all four tempos without a reset in between, so a non-finite value left in its
    // state by one tempo can also show up under the next.
    for (float bpm : {0.0f, -5.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        unit.setTempo (bpm);
        StereoSignal s = makeNoise (8192, 0.5f);
        runUnit (unit, s);
        EXPECT_TRUE (allFinite (s)) << bpm;
    }
}
