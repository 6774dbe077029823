#include "engine/modulation/HalfBandDecimator.h"

#include <cstring>

namespace
{

/** Allpass coefficients of the two chains (a polyphase allpass half-band low-pass). */
const float chainA[HalfBandDecimator::kSections] = {0.036681503f, 0.27463177f, 0.56109899f,
                                                    0.76974183f,  0.89226079f, 0.96209455f};
const float chainB[HalfBandDecimator::kSections] = {0.13654763f, 0.42313862f, 0.67754006f,
                                                    0.83988965f, 0.93154198f, 0.98781639f};

/** One sample through a chain of sections y[t] = c (x[t] - y[t-2]) + x[t-2]; the frame F
    moves down by one value per sample, so F[j + 2] holds what F[j] held two samples before. */
inline float runChain(float* F, float x, const float* c)
{
    F[0] = x;
    float in = x;
    for (int j = 0; j < HalfBandDecimator::kSections; ++j)
    {
        const float y = (in - F[3 * j + 5]) * c[j] + F[3 * j + 2];
        F[3 * j + 3] = y;
        in = y;
    }
    return in;
}

} // namespace

HalfBandDecimator::HalfBandDecimator()
{
    clear();
}

void HalfBandDecimator::clear()
{
    std::memset(state, 0, sizeof(state));
}

void HalfBandDecimator::decimate(int channel, const float* x, int p, float* out, float gain, bool replace)
{
    float* a = state[channel];
    float* b = state[2 + channel];
    const int P = currentPosition;
    for (int i = 0; i < p / 2; ++i)
    {
        const float yB = runChain(b + (P - 1 - 2 * i), x[2 * i], chainB);
        runChain(b + (P - 2 - 2 * i), x[2 * i + 1], chainB);
        runChain(a + (P - 1 - 2 * i), x[2 * i], chainA);
        const float yA = runChain(a + (P - 2 - 2 * i), x[2 * i + 1], chainA);
        const float y = gain * (yB + yA);
        if (replace)
            out[i] = y;
        else
            out[i] += y;
    }
}

void HalfBandDecimator::process(const float* const* filtered, int historyCount, float* const* destination,
                                int n, float gain, bool replace)
{
    if (n <= 0) return;
    const float G = 2.0f * gain;
    const float* x1 = filtered[0] - historyCount;
    const float* x2 = filtered[1] - historyCount;
    float* d1 = destination[0];
    float* d2 = destination[1];
    int m = 2 * n;
    // The buffers are scanned downwards; at the bottom the newest frame is copied back to the top.
    while (m >= currentPosition)
    {
        const int p = currentPosition;
        decimate(0, x1, p, d1, G, replace);
        decimate(1, x2, p, d2, G, replace);
        for (auto& buffer : state)
            std::memcpy(buffer + topIndex, buffer, sizeof(float) * size_t(copyLength));
        currentPosition = restartPosition;
        m -= p;
        x1 += p;
        x2 += p;
        d1 += p / 2;
        d2 += p / 2;
    }
    if (m > 0)
    {
        decimate(0, x1, m, d1, G, replace);
        decimate(1, x2, m, d2, G, replace);
        currentPosition -= m;
    }
}
