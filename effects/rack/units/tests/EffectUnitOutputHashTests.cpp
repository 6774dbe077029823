// Every built effect unit's output at its defaults (48 kHz, 128-frame calls, noise then silence) against
// hashes of the same render kept in tests/data: work on a unit's speed or on the pieces units share must
// leave every output bit for bit as it was.
//
// NIMBRA_WRITE_EFFECT_OUTPUT_HASHES=1 rewrites the hashes from the current code (the test then skips).

#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace
{
constexpr float kRate = 48000.0f;

/** FNV-1a over the bit patterns of both channels. */
uint64_t hashOf(const StereoSignal& s)
{
    uint64_t h = 1469598103934665603ull;
    for (const std::vector<float>* channel : {&s.left, &s.right})
        for (float x : *channel)
        {
            uint32_t bits = 0;
            std::memcpy(&bits, &x, sizeof(bits));
            for (int b = 0; b < 4; ++b)
            {
                h ^= (bits >> (8 * b)) & 0xffu;
                h *= 1099511628211ull;
            }
        }
    return h;
}

/** Half a second of noise and a quarter second of silence through a fresh unit of type at its defaults. */
uint64_t renderHash(int type)
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setSampleRate(kRate);
    unit->setBlockSize(128);
    unit->setTempo(120.0f);
    for (int k = 0; k < unit->getNumParams(); ++k)
        unit->setParameter(k, getEffectParamDefault(type, k));
    unit->reset();
    StereoSignal signal = makeNoise(36000, 0.5f);
    for (size_t i = 24000; i < signal.size(); ++i)
        signal.left[i] = signal.right[i] = 0.0f;
    runUnit(*unit, signal);
    return hashOf(signal);
}
} // namespace

TEST(EffectUnitOutputHash, EveryTypeRendersAsRecorded)
{
    const std::string path = std::string(NIMBRA_TEST_DATA_DIR) + "/effect_output_hashes.txt";
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    if (std::getenv("NIMBRA_WRITE_EFFECT_OUTPUT_HASHES") != nullptr)
    {
        std::ofstream out(path);
        for (int type : types)
            out << type << ' ' << std::hex << renderHash(type) << std::dec << '\n';
        EXPECT_TRUE(out.good()) << path;
        GTEST_SKIP() << "hashes rewritten";
    }
    std::ifstream in(path);
    ASSERT_TRUE(in.good()) << path;
    std::map<int, uint64_t> recorded;
    int type = 0;
    uint64_t hash = 0;
    while (in >> std::dec >> type >> std::hex >> hash)
        recorded[type] = hash;
    for (int t : types)
    {
        SCOPED_TRACE(std::string(getEffectTypeDisplayName(t)) + " (" + std::to_string(t) + ")");
        ASSERT_EQ(recorded.count(t), 1u) << "no recorded hash";
        EXPECT_EQ(renderHash(t), recorded[t]);
    }
}
