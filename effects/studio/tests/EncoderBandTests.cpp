// The four-band encoder's bands, run four at once, against the plain form of one band.

#include "effects/studio/GemDopamine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
/** One band alone, sample by sample: the gain falls as the envelope rises, which attacks by the square of its
    rise and releases toward the level less 0.08; then the band's clipper. */
void runPlainBand(Dolby361Band& band, float* block)
{
    for (int n = 0; n < kBlockSize; ++n)
    {
        const float x = std::max(0.01f, 10.0f - 110.0f * band.envelope) * block[n];
        const float y = std::fabs(x);
        if (y > band.envelope) band.envelope += (y - band.envelope) * (y - band.envelope) * band.attack;
        else band.envelope += (std::max(y - 0.08f, 0.0f) - band.envelope) * band.release;
        block[n] = x;
    }
    band.clipper.process(block, kBlockSize);
}
} // namespace

TEST(EncoderBands, FourAtOnceMatchTheBandAloneBitForBit)
{
    Dolby361Band fast[4], plain[4];
    const float attacks[4] = {0.0071f, 0.0071f, 0.014f, 0.014f}, releases[4] = {0.0012f, 0.0012f, 0.0024f, 0.0024f};
    for (int b = 0; b < 4; ++b)
    {
        fast[b].clipper.configure(1, 0.5f, -0.5f, 0.2f, -0.2f);
        fast[b].attack = attacks[b];
        fast[b].release = releases[b];
        plain[b] = fast[b];
    }
    float a[4][kBlockSize], p[4][kBlockSize];
    uint32_t seed = 7;
    for (int block = 0; block < 600; ++block)
    {
        // Levels from quiet to far past the clip, in bursts, so that envelopes both attack and release; one
        // block carries a NaN, which a band's gain treats as the floor.
        const float level = (block / 20) % 3 == 0 ? 0.01f : (block / 20) % 3 == 1 ? 0.3f : 3.0f;
        for (int b = 0; b < 4; ++b)
            for (int n = 0; n < kBlockSize; ++n)
            {
                seed = seed * 1664525u + 1013904223u;
                a[b][n] = p[b][n] = level * (float(seed >> 8) / float(1u << 23) - 1.0f);
            }
        if (block == 300) a[2][5] = p[2][5] = std::numeric_limits<float>::quiet_NaN();
        Dolby361Band::processFour(fast, {a[0], a[1], a[2], a[3]});
        for (int b = 0; b < 4; ++b)
            runPlainBand(plain[b], p[b]);
        ASSERT_EQ(std::memcmp(a, p, sizeof(a)), 0) << "block " << block;
    }
}
