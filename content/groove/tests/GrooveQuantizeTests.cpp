/*
 * Checks where groove settings move the steps of a loop's pattern. stepsLoop builds a one-bar
 * pattern, groovedBegins runs it through SlicedLoopOsc::computeGroovedSequence with common
 * settings that a case may change, and the begins that come back are compared as tick values. A
 * second test calls GrooveQuantizer::stepShift directly with extreme floats and asks only that the
 * shift stays within one loop length either way.
 */
#include "content/groove/GrooveQuantizer.h"
#include "content/groove/GrooveSettings.h"
#include "content/groove/Loop.h"
#include "content/groove/SlicedLoopOsc.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace
{
/** A one-bar loop (4608 ticks per quarter) of 100-tick steps at the given begins, each on its own slice. */
std::unique_ptr<Loop> stepsLoop(const std::vector<int>& begins)
{
    auto owned = std::make_unique<Loop>();
    Loop& loop = *owned;
    std::vector<int> b = begins;
    std::vector<int> e;
    std::vector<int> slices;
    for (size_t i = 0; i < begins.size(); ++i)
    {
        e.push_back(begins[i] + 100);
        slices.push_back(static_cast<int>(i));
        loop.slices.emplace_back();
    }
    // One begin more than there are steps: 18432 is four quarters of 4608 ticks and closes the
    // pattern, while the count passed below covers only the real steps.
    b.push_back(18432);
    loop.sequence = SliceSequence::fromArrays(b.data(), e.data(), slices.data(), static_cast<int>(begins.size()),
                                              4608, 120.0f, 4, 4);
    return owned;
}

std::vector<int> groovedBegins(const std::vector<int>& begins, const std::function<void(GrooveSettings&)>& set)
{
    GrooveSettings g;
    g.grooveOn = 1.0f;
    g.snapOn = 1.0f;
    g.gravity = 0.5f;
    g.grid = intToParam(3); // a sixteenth: 1152 ticks
    set(g);
    auto grooved = SlicedLoopOsc::computeGroovedSequence(g, *stepsLoop(begins));
    std::vector<int> out;
    // The last step is the closing one at the pattern's end, so it is left out of the result.
    for (int i = 0; i + 1 < grooved->getStepCount(); ++i)
        out.push_back(grooved->steps[static_cast<size_t>(i)].begin);
    return out;
}
} // namespace

TEST(GrooveQuantize, StepsMoveAsTheSettingsSay)
{
    struct Case
    {
        const char* what;
        std::vector<int> begins;
        std::function<void(GrooveSettings&)> set;
        std::vector<int> expected;
    };
    // On the 1152-tick grid, 2000 lies nearest to 2304 and a full pull takes it there. At strength
    // 0.75 the pull covers half the distance, so 1200 moves 24 ticks to 1176. Full swing adds 576
    // to grid points 1 and 3 but not to 2. Gravity 0.75 leaves 1200 alone, 48 ticks off the grid,
    // yet still pulls 2000, which is 304 off.
    const std::vector<Case> cases = {
        {"groove off", {1200, 2000}, [](GrooveSettings& g) { g.grooveOn = 0.0f; }, {1200, 2000}},
        {"full pull to the grid", {1000, 1200, 2000}, [](GrooveSettings&) {}, {1152, 1152, 2304}},
        {"half pull", {1200, 2256}, [](GrooveSettings& g) { g.snapStrength = 0.75f; }, {1176, 2280}},
        {"snap off", {1200}, [](GrooveSettings& g) { g.snapOn = 0.0f; }, {1200}},
        {"full swing delays odd grid points by half a grid", {1152, 2304, 3456},
         [](GrooveSettings& g) { g.swing = 1.0f; }, {1728, 2304, 4032}},
        {"gravity keeps steps near the grid", {1200, 2000},
         [](GrooveSettings& g) { g.gravity = 0.75f; }, {1200, 2304}},
        {"thinning drops steps off the half beats", {1152, 2304, 2330, 4000},
         [](GrooveSettings& g) { g.thinning = 1.0f; g.snapOn = 0.0f; }, {2304, 2330}},
        {"template onsets", {1000, 2000},
         [](GrooveSettings& g)
         {
             g.templateOn = 1.0f;
             // Both steps land on the template's onset at 1536: 1000 is 536 ticks from it and 2000
             // is 464 away. The sixteenth grid would have sent them to 1152 and 2304.
             const int b[] = {0, 1536, 4608};
             const int e[] = {100, 1636};
             const int s[] = {0, 1};
             g.setSequence(SliceSequence::fromArrays(b, e, s, 2, 4608, 120.0f, 4, 4).get());
         },
         {1536, 1536}},
        {"shift one beat earlier wraps", {0, 4608},
         [](GrooveSettings& g)
         {
             // Shifting works with the groove off. The step at 4608 moves to 0, the one at 0 wraps
             // from -4608 to 13824, and the result is listed in order of time.
             g.grooveOn = 0.0f;
             g.shiftOn = 1.0f;
             g.fineShift = 0.5f;
             g.coarseShift = intToParam(20);
         },
         {0, 13824}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groovedBegins(c.begins, c.set), c.expected) << c.what;
}

TEST(GrooveQuantize, ExtremeSettingsKeepEveryShiftWithinTheLoop)
{
    // A restored state may hold the largest finite float in every setting: the shifts stay finite and
    // inside the loop, and nothing converts out of range.
    const float huge = std::numeric_limits<float>::max();
    for (float value : {huge, -huge, 1e12f, std::numeric_limits<float>::infinity()})
    {
        GrooveSettings g;
        g.grooveOn = 1.0f;
        g.snapOn = 1.0f;
        g.grid = intToParam(3);
        g.snapStrength = value;
        g.swing = value;
        g.gravity = 0.5f; // keeps every step in reach of the grid
        const GrooveQuantizer quantizer(&g, 4.0);
        for (int64_t begin : {int64_t{1000}, int64_t{5000}, int64_t{17000}})
        {
            const int64_t shift = quantizer.stepShift(begin, begin + 100, 18432, 4608.0);
            EXPECT_GE(shift, -18432) << value << " at " << begin;
            EXPECT_LE(shift, 18432) << value << " at " << begin;
        }
        // A huge tick rate puts every position at the loop's start: nothing moves far.
        const int64_t far = quantizer.stepShift(1000, 1100, 18432, static_cast<double>(huge));
        EXPECT_GE(far, -18432) << value;
        EXPECT_LE(far, 18432) << value;
    }
}
