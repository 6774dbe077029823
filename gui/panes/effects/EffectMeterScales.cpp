/*
 * Turns a meter level in dB into a needle position by walking a table of points. The points of
 * each scale are ordered by position and run one way in dB, so positionOf can tell a rising scale
 * from a falling one by its two ends, settle levels beyond them, and interpolate the rest between
 * the first pair that encloses them.
 */
#include "gui/panes/effects/EffectMeterScales.h"

#include <algorithm>
#include <cmath>

namespace
{
struct ScalePoint
{
    float position, dB;
};
constexpr int kMaxPoints = 9;
struct Scale
{
    int count;
    ScalePoint points[kMaxPoints];
};
const Scale kScales[EffectMeterScales::kScaleCount] = {
    {9, {{0, -20}, {0.135f, -10}, {0.23f, -7}, {0.3f, -5}, {0.415f, -3}, {0.5f, -2}, {0.594f, -1}, {0.707f, 0}, {1, 3}}},
    {9, {{0, -20}, {0.1f, -12}, {0.21f, -7}, {0.33f, -5}, {0.44f, -3}, {0.56f, -2}, {0.57f, -1}, {0.682f, 0}, {1, 3}}},
    {7, {{0, 0}, {0.182f, -4}, {0.41f, -6}, {0.612f, -12}, {0.827f, -16}, {1, -20}, {2, -40}}},
    {9, {{0, -20}, {0.15f, -10}, {0.235f, -7}, {0.32f, -5}, {0.42f, -3}, {0.5f, -2}, {0.594f, -1}, {0.707f, 0}, {1, 3}}},
};
} // namespace

float EffectMeterScales::positionOf(int scale, float dB)
{
    if (scale < 0 || scale >= kScaleCount || std::isnan(dB)) return 0.0f;
    const Scale& s = kScales[scale];
    const ScalePoint& first = s.points[0];
    const ScalePoint& last = s.points[s.count - 1];
    // Scales run up or down in dB; beyond either end the needle rests at that end.
    const bool rising = last.dB > first.dB;
    float position = 0.0f;
    if (rising ? dB <= first.dB : dB >= first.dB)
        position = first.position;
    else if (rising ? dB >= last.dB : dB <= last.dB)
        position = last.position;
    else
        for (int i = 0; i + 1 < s.count; ++i)
        {
            const ScalePoint& a = s.points[i];
            const ScalePoint& b = s.points[i + 1];
            if (dB >= std::min(a.dB, b.dB) && dB <= std::max(a.dB, b.dB))
            {
                // On scale 0, -15 dB lies halfway between -20 and -10, so the needle stands at
                // 0.0675.
                position = a.dB == b.dB ? a.position : a.position + (b.position - a.position) * (dB - a.dB) / (b.dB - a.dB);
                break;
            }
        }
    // Scale 2 runs on to position 2 at -40 dB, so -30 dB interpolates to 1.5 and is held at 1.
    return std::clamp(position, 0.0f, 1.0f);
}
