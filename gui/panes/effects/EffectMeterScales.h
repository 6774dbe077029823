#pragma once

/**
    The needle scales of the effect kind pages: four curves of (needle position, level in dB)
    points. A unit's meter level in dB becomes a needle position 0..1 through one of them.
*/
namespace EffectMeterScales
{
constexpr int kScaleCount = 4;

/**
    The needle position of level dB on scale (0..3): the first pair of neighbouring points whose
    dB values enclose the level gives the position by linear interpolation; a level outside the
    scale's range gives the nearer end. The result lies in 0..1. An unknown scale or a NaN gives 0.
*/
float positionOf(int scale, float dB);
} // namespace EffectMeterScales
