#pragma once

/** The values of one quadratic knee clip, set up from a ceiling C and a threshold k with
    knee width w = 2 (C - k), so that the knee ends exactly at the ceiling. */
struct KneeClipRecord
{
    float inverseWidth = 0.0f;
    float ceiling = 0.0f;
    float threshold = 0.0f;
    float negativeThreshold = 0.0f;
    float unity = 1.0f;
    float kneeEnd = 0.0f;

    /** Sets the record from a ceiling and a threshold (the threshold kept at least 0.001
        below the ceiling; the negative threshold is taken before that adjustment). */
    void setup(float ceilingValue, float thresholdValue)
    {
        negativeThreshold = -thresholdValue;
        if (ceilingValue - thresholdValue < 0.001f) thresholdValue = ceilingValue - 0.001f;
        ceiling = ceilingValue;
        threshold = thresholdValue;
        const float width = 2.0f * (ceilingValue - thresholdValue);
        inverseWidth = 1.0f / width;
        kneeEnd = thresholdValue + width;
        unity = 1.0f;
    }
};

/** x below the threshold passes; above it a quadratic knee meets the ceiling with slope 0
    at threshold + width; beyond that the ceiling (with the sign of x). */
inline float kneeClip(float x, float ceiling, float threshold, float width)
{
    if (-threshold < x && x < threshold) return x;
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float m = x >= 0.0f ? x : -x;
    if (m > threshold + width) return s * ceiling;
    const float d = m - threshold;
    return s * (threshold + d * (1.0f - d * (1.0f / width) * 0.5f));
}

/** kneeClip with the values of a record. */
inline float kneeClip(float x, const KneeClipRecord& r)
{
    if (r.negativeThreshold < x && x < r.threshold) return x;
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float m = x >= 0.0f ? x : -x;
    if (m > r.kneeEnd) return s * r.ceiling;
    const float d = m - r.threshold;
    return s * (r.threshold + d * (1.0f - d * r.inverseWidth * 0.5f));
}
