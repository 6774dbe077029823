/*
 * Reduces sample data to a fixed number of values for drawing, either as minimum and maximum per
 * bucket or as an interpolated stretch.
 */
#include "engine/part/SampledWaveformPreview.h"

#include <algorithm>

void fillSampleOutline(const float* samples, int frames, int count, float* outMin, float* outMax)
{
    // With 10 frames and count 4 a bucket holds 2, so frames 8 and 9 are left out.
    const int bucket = count > 0 ? frames / count : 0;
    for (int i = 0; i < count; ++i)
    {
        float low = 999.0f, high = -999.0f;
        for (int j = i * bucket; j < (i + 1) * bucket; ++j)
        {
            low = std::min(low, samples[j]);
            high = std::max(high, samples[j]);
        }
        outMin[i] = low;
        outMax[i] = high;
    }
}

void renderSampleStretch(const float* samples, int frames, double ratio, int count, float* out)
{
    for (int i = 0; i < count; ++i)
    {
        const double position = i * ratio;
        const int at = int(position);
        if (at + 1 >= frames)
        {
            // The last frame has no successor to interpolate with, so it counts only when hit
            // exactly: with 4 frames, position 3.0 gives samples[3] and 3.2 gives 0.
            out[i] = at == frames - 1 && position == double(at) ? samples[at] : 0.0f;
            continue;
        }
        const float t = float(position - at);
        out[i] = samples[at] + t * (samples[at + 1] - samples[at]);
    }
}
