/*
 * Records each channel into a ring buffer and plays it back in reverse, chunk by chunk. Each
 * sample is written before two heads read: the first runs backwards from the chunk's start, the
 * second fades in near its end. The write position, chunk phase and chunk start persist between
 * blocks, and a pending resync is applied at the next frame.
 */
#include "effects/composite/Reverser.h"

#include <algorithm>

namespace
{
const DizurezezDescription kDescription{"Dizurezez Reverser", 4, ChunkedUnit::parameterTable()};
} // namespace

const DizurezezDescription& EffDizurezezReverser::description()
{
    return kDescription;
}

EffDizurezezReverser::EffDizurezezReverser() : ChunkedChannelPair(kDescription) {}

void ReverserChannel::prepare(float rate)
{
    size = std::max(4, int(16.0f * rate));
    buffer.assign(size_t(size), 0.0f);
    clear();
}

void ReverserChannel::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writePosition = chunkPhase = chunkStart = 0.0;
    resync = true;
    resyncPosition = -1.0;
}

void ReverserChannel::process(const float* input, double chunkSamples, const float* overlap,
                                            float* output, int frames)
{
    // The chunk cannot exceed the buffer, and its length must be above zero because it is used as
    // a divisor.
    const double l = std::min(double(size), chunkSamples);
    const double end = double(size);
    for (int n = 0; n < frames; ++n)
    {
        if (resync)
        {
            const double v = std::fmod(resyncPosition, l);
            // A shift of 16 samples or less is ignored to avoid a needless jump. After clear, the
            // position -1 differs from phase 0 by 1, so the phase stays.
            if (v - chunkPhase > 16.0 || v - chunkPhase < -16.0) chunkPhase = v;
            resync = false;
            resyncPosition = -1.0;
        }
        buffer[size_t(writePosition)] = input[n];
        const double h = chunkPhase / l;
        float sum = 0.0f;
        for (int j = 0; j < 2; ++j)
        {
            // Head 0 steps back from chunkStart, head 1 from one chunk later.
            double e = double(j) * l + chunkStart - chunkPhase;
            for (int k = 0; k < 2 && e >= end; ++k)
                e -= end;
            if (e < 0.0) e += end;
            const float s = fractionalRead(buffer.data(), size, e, true);
            double gain;
            // At h = 0.0025 the gain is 0.5; at h = 0.9975 it is 0.25.
            if (j == 0)
                gain = h <= 0.005 ? 200.0 * h : (h >= 0.995 ? 40000.0 * (1.0 - h) * (1.0 - h) : 1.0);
            else
            {
                // An overlap of 0.4 gives o = 0.2, so at h = 0.9 the gain is 0.5.
                const double o = 0.5 * double(overlap[n]);
                gain = o > 0.0 && h >= 1.0 - o && h < 1.0 ? (h - (1.0 - o)) / o : 0.0;
                if (h >= 0.995) gain = gain * gain * 40000.0 * (1.0 - h) * (1.0 - h);
            }
            sum += float(std::clamp(gain, 0.0, 1.0)) * s;
        }
        output[n] = sum;
        chunkPhase += 1.0;
        if (chunkPhase >= l)
        {
            chunkStart = writePosition;
            // Subtracting the length keeps the fraction, so fractional chunk lengths do not drift.
            chunkPhase -= l;
        }
        writePosition += 1.0;
        if (writePosition >= end) writePosition -= end;
    }
}
