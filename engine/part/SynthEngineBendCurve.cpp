/*
 * Plays a pitch-bend curve as straight lines between stored points. Installing points disarms
 * playback by setting bendPoint to -1, starting takes the first segment's slope, and each advance
 * moves the value and sends it on as a bend. Reaching the last point ends the run, again with -1.
 */
#include "engine/part/SynthEngine.h"
#include "foundation/HotPath.h"

#include <algorithm>

void SynthEngine::setBendCurve(const BendPoint* points, int count)
{
    bendPoint = -1;
    bendCurveCount = std::clamp(count, 0, kBendCurveCapacity);
    for (int i = 0; i < bendCurveCount; ++i)
        bendCurve[i] = points[i];
}

double SynthEngine::bendSegmentSlope(int k) const
{
    if (k < 0 || k + 1 >= bendCurveCount) return 0.0;
    const double frames = static_cast<double>(bendCurve[k + 1].frame) - bendCurve[k].frame;
    return frames == 0.0 ? 0.0 : (static_cast<double>(bendCurve[k + 1].value) - bendCurve[k].value) / frames;
}

void SynthEngine::startBendCurve(int frames)
{
    bendSlope = bendSegmentSlope(0);
    bendCountdown = frames;
    bendPoint = 0;
}

NIMBRA_HOT_PATH void SynthEngine::advanceBendCurve(int n)
{
    if (bendPoint < 0) return;
    bendCountdown -= n;
    bendValue += n * bendSlope;
    if (bendCountdown < 1)
    {
        // Landing on the point's own value drops the rounding error and overshoot gathered from n
        // * bendSlope, so the next segment starts exactly.
        if (bendPoint + 1 < bendCurveCount) bendValue = bendCurve[bendPoint + 1].value;
        ++bendPoint;
        if (bendPoint < bendCurveCount - 1)
        {
            const BendPoint& a = bendCurve[bendPoint];
            const BendPoint& b = bendCurve[bendPoint + 1];
            bendSlope = bendSegmentSlope(bendPoint);
            bendCountdown = static_cast<int>(b.frame - a.frame);
        }
        else
            bendPoint = -1;
    }
    // C++ division truncates toward zero, as the curve's negative values need.
    const int v = static_cast<int>(bendValue);
    setPitchBend(v % 128, v / 128);
}
