// The orb's recorder, path closing and scene morphing against the rules they follow: recorded
// points on the beat grid, the end tests, the continued or bent path, and morphed target values
// computed by hand.

#include "engine/modulation/ModMatrix.h"
#include "engine/part/OrbRecorder.h"
#include "engine/part/OrbSceneManager.h"
#include "engine/part/tests/ModulationTestPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr int kAngleId = 2536;
constexpr int kRadiusId = 2537;

/** Records the given path, one point every 0.125 beats from beat 0, in mode 0. */
void record(OrbRecorder& recorder, const std::vector<float>& angles, const std::vector<float>& radii)
{
    recorder.arm(0, 0.125f, 4.0f, kAngleId, kRadiusId, angles[0], radii[0]);
    for (size_t k = 0; k < angles.size(); ++k)
    {
        const double t = 0.125 * static_cast<double>(k);
        recorder.offer(t, kAngleId, angles[k]);
        recorder.offer(t, kRadiusId, radii[k]);
    }
    // A last change after the path flushes its final point.
    recorder.offer(0.125 * static_cast<double>(angles.size()), kRadiusId, radii.back());
}

float targetBase(ModMatrix& matrix, int id)
{
    return matrix.getTarget(matrix.indexOfTargetId(id))->base;
}
} // namespace

TEST(OrbRecorder, StepModeRecordsItsStepsAndEnds)
{
    OrbRecorder recorder;
    recorder.arm(1, 0.125f, 4.0f, kAngleId, kRadiusId, 0.5f, 0.5f);
    EXPECT_EQ(recorder.displayState(), 1);
    EXPECT_EQ(recorder.offer(0.0, 99, 0.3f), 0) << "only the two recorded ids count";
    EXPECT_EQ(recorder.offer(0.0, kAngleId, 0.2f), 1);
    EXPECT_EQ(recorder.offer(1.01, kRadiusId, 0.7f), 2);
    EXPECT_EQ(recorder.displayState(), 2);
    EXPECT_EQ(recorder.checkEnd(3.9), 0);
    EXPECT_EQ(recorder.checkEnd(4.01), 1);
    EXPECT_EQ(recorder.getState(), OrbRecorder::complete);
    // Points 0..31 on both channels: the angle set at 0, the radius changed at 1.01 and held.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ(recorder.getPoints(ch).count, 32);
    EXPECT_FLOAT_EQ(recorder.getPoints(0).get(31), 0.2f);
    EXPECT_FLOAT_EQ(recorder.getPoints(1).get(8), 0.5f);
    EXPECT_FLOAT_EQ(recorder.getPoints(1).get(9), 0.7f);
    EXPECT_FLOAT_EQ(recorder.getPoints(1).get(31), 0.7f);
    EXPECT_EQ(recorder.checkEnd(5.0), 0) << "a complete recording ends once";
}

TEST(OrbRecorder, FreeModeEndsWhenThePathClosesOrAfterEightBeats)
{
    struct Case
    {
        bool returns;
        double endsAfter;
    };
    for (const Case& c : {Case{true, 1.5}, Case{false, 8.5}})
    {
        SCOPED_TRACE(c.returns ? "closing path" : "open path");
        std::vector<float> a, r;
        for (int k = 0; k < 12; ++k)
        {
            a.push_back(c.returns ? 0.5f + 0.2f * std::sin(6.2831853f * k / 11.0f) : 0.05f * k);
            r.push_back(c.returns ? 0.5f + 0.2f * std::cos(6.2831853f * k / 11.0f) - 0.2f : 0.5f);
        }
        OrbRecorder recorder;
        record(recorder, a, r);
        EXPECT_EQ(recorder.checkEnd(1.0), 0) << "nothing ends within the first beat";
        int ended = 0;
        double at = 1.0;
        for (; at < 10.0 && ended == 0; at += 0.5)
            ended = recorder.checkEnd(at);
        EXPECT_EQ(ended, 1);
        EXPECT_NEAR(at - 0.5, c.endsAfter, 1e-9);
    }
}

TEST(OrbRecorder, ClosingContinuesBendsOrLeavesThePath)
{
    const auto complete = [](OrbRecorder& recorder, const std::vector<float>& a, const std::vector<float>& r)
    {
        record(recorder, a, r);
        recorder.checkEnd(9.0);
        ASSERT_EQ(recorder.getState(), OrbRecorder::complete);
    };
    const float* angles = nullptr;
    const float* radii = nullptr;
    int count = 0;
    float length = 0.0f;

    {
        // Six points are neither continued nor bent.
        OrbRecorder recorder;
        EXPECT_EQ(recorder.closePath(angles, radii, count, length), 0) << "not complete";
        const std::vector<float> a = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, r(6, 0.5f);
        complete(recorder, a, r);
        ASSERT_EQ(recorder.closePath(angles, radii, count, length), 1);
        EXPECT_EQ(count, 6);
        EXPECT_FLOAT_EQ(length, 0.125f);
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(angles[i], a[size_t(i)]);
    }
    {
        // A circle that nearly ends where it began meets its start within a few continued points.
        std::vector<float> a, r;
        // Nineteen steps of a twenty-step circle: one continued point closes it.
        for (int k = 0; k < 19; ++k)
        {
            a.push_back(std::fmod(0.9f + 0.05f * k, 1.0f));
            r.push_back(0.4f);
        }
        OrbRecorder recorder;
        complete(recorder, a, r);
        ASSERT_EQ(recorder.closePath(angles, radii, count, length), 1);
        EXPECT_EQ(count, 20);
        for (int i = 0; i < 19; ++i)
            EXPECT_FLOAT_EQ(angles[i], a[size_t(i)]) << "the recorded shape stays";
        EXPECT_NEAR(angles[19], 0.85f, 1e-5f);
        EXPECT_FLOAT_EQ(radii[19], 0.4f);
    }
    {
        // A slow drift meets its start only late, once the tolerances have grown: it is bent over
        // its last nine points towards the first.
        std::vector<float> a(12, 0.3f), r;
        for (int k = 0; k < 12; ++k)
            r.push_back(0.1f + 0.0001f * k);
        for (int k = 0; k < 12; ++k)
            a[size_t(k)] = 0.3f + 0.001f * k;
        OrbRecorder recorder;
        complete(recorder, a, r);
        ASSERT_EQ(recorder.closePath(angles, radii, count, length), 1);
        EXPECT_GT(count, 716);
        const int s = count - 10;
        float d = angles[0] - angles[s];
        if (d > 0.5f) d -= 1.0f;
        if (d < -0.5f) d += 1.0f;
        for (int k = 1; k <= 9; ++k)
            EXPECT_NEAR(angles[s + k], std::fmod(angles[s] + k * d / 10.0f + 1.0f, 1.0f), 1e-5f) << k;
    }
}

TEST(OrbRecorder, TheAngleStepIsTheShortestTurn)
{
    // Steps across the edge in both directions; the continuation follows the short way round.
    for (const float step : {0.05f, -0.05f})
    {
        std::vector<float> a, r(8, 0.5f);
        for (int k = 0; k < 8; ++k)
            a.push_back(std::fmod(0.82f + step * k + 2.0f, 1.0f));
        OrbRecorder recorder;
        record(recorder, a, r);
        recorder.checkEnd(9.0);
        const float* angles = nullptr;
        const float* radii = nullptr;
        int count = 0;
        float length = 0.0f;
        ASSERT_EQ(recorder.closePath(angles, radii, count, length), 1);
        ASSERT_GT(count, 8);
        float moved = angles[8] - angles[7];
        if (moved > 0.5f) moved -= 1.0f;
        if (moved < -0.5f) moved += 1.0f;
        EXPECT_NEAR(moved, step, 1e-4f);
    }
}

TEST(OrbSceneManager, MorphsBetweenCornersIntoTheTargets)
{
    ModulationTestPart part;
    ModMatrix& matrix = part.getModMatrix();
    const int pan = kLayerBase + 11; // layer A "Pan"
    part.change(pan, 0.2f);
    part.change(pan + kLayerStride, 0.4f);
    OrbSceneManager orb(part, matrix);
    const int ids[2] = {pan, pan + kLayerStride};
    const float corners[8] = {1.0f, 0.0f, 0.4f, 0.2f, -1.0f, 1.0f, 0.6f, 0.3f};
    orb.setComponent(0, 2, ids, corners, nullptr);
    orb.setComponentEnabled(0, true);

    struct Case
    {
        float angle, amount, first, second;
    };
    // The second entry is stored at 0.4; its corner 0 (negative) stands for that stored value.
    const Case cases[] = {
        {0.125f, 1.0f, 0.5f, 0.7f},  // halfway from corner 0 to corner 1
        {1.0f, 1.0f, 1.0f, 0.4f},    // angle 1 is corner 0
        {0.25f, 1.0f, 0.0f, 1.0f},   // corner 1
        {0.0f, 0.5f, 0.6f, 0.4f},    // half weight: 0.2 stored moves halfway to 1.0
        {0.875f, 1.0f, 0.6f, 0.35f}, // halfway from corner 3 back to corner 0
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.angle);
        orb.apply(c.angle, c.amount, false);
        EXPECT_NEAR(targetBase(matrix, pan), c.first, 1e-5f);
        EXPECT_NEAR(targetBase(matrix, ids[1]), c.second, 1e-5f);
    }
    EXPECT_FLOAT_EQ(part.getParameter(pan), 0.2f) << "the stored value never changes";

    // A disabled component is skipped, unless forced: then it writes the stored values back.
    orb.setComponentEnabled(0, false);
    orb.apply(0.25f, 1.0f, false);
    EXPECT_NEAR(targetBase(matrix, pan), 0.6f, 1e-5f);
    orb.apply(0.25f, 1.0f, true);
    EXPECT_NEAR(targetBase(matrix, pan), 0.2f, 1e-5f);
}
