// The chorus echo and the flanger, every program and every parameter at four settings, at 44.1 and
// 96 kHz: a digest of their output samples and value texts, held to the recorded one, so that any change
// of their code that changes what they play or show is seen.

#include "effects/zuzir/ZuzirChorus.h"
#include "effects/zuzir/ZuzirFlanger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
/** FNV-1a over bytes. */
struct Fnv
{
    uint64_t value = 1469598103934665603ull;
    void add(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
            value = (value ^ bytes[i]) * 1099511628211ull;
    }
};

/** Plays a fixed stereo signal through the unit in blocks and adds its output and value texts. */
void addRun(ZuzirUnit& unit, int count, Fnv& digest)
{
    constexpr int kBlock = 256, kFrames = 4096;
    std::vector<float> inL(kBlock), inR(kBlock), outL(kBlock), outR(kBlock);
    uint32_t noise = 12345u;
    for (int start = 0; start < kFrames; start += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float n = float(int32_t(noise)) * 4.656613e-10f;
            inL[size_t(i)] = 0.5f * std::sin(0.031f * float(start + i)) + 0.1f * n;
            inR[size_t(i)] = 0.4f * std::sin(0.017f * float(start + i)) - 0.1f * n;
        }
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        unit.process(in, out, kBlock);
        digest.add(outL.data(), sizeof(float) * kBlock);
        digest.add(outR.data(), sizeof(float) * kBlock);
    }
    for (int k = 0; k < count; ++k)
    {
        char text[256] = {};
        unit.getParameterDisplay(k, text, unit.getParameter(k));
        digest.add(text, std::strlen(text));
        char label[256] = {};
        unit.getParameterLabel(k, label);
        digest.add(label, std::strlen(label));
    }
}

template <typename Unit>
uint64_t unitDigest(float rate)
{
    Fnv digest;
    const int count = Unit::description().count;
    // Every program as it is, then every parameter at four settings over the first program.
    const auto run = [&](int program, int k, float value)
    {
        auto unit = std::make_unique<Unit>();
        unit->setSampleRate(rate);
        unit->setTempo(97.0f);
        unit->setProgram(program);
        if (k >= 0) unit->setParameter(k, value);
        unit->reset();
        addRun(*unit, count, digest);
    };
    for (int program = 0; program < 7; ++program)
        run(program, -1, 0.0f);
    for (int k = 0; k < count; ++k)
        for (float value : {0.0f, 0.3f, 0.7f, 1.0f})
            run(0, k, value);
    return digest.value;
}
} // namespace

TEST(ZuzirChorusFlangerDigest, EveryProgramAndSettingPlaysAsRecorded)
{
    EXPECT_EQ(unitDigest<CZuzir_Chorus>(44100.0f), 0x6006dfb77189db0dull);
    EXPECT_EQ(unitDigest<CZuzir_Chorus>(96000.0f), 0x296c3bcbdd507aa6ull);
    EXPECT_EQ(unitDigest<CZuzir_Flanger>(44100.0f), 0xed2ed8ea68eda3beull);
    EXPECT_EQ(unitDigest<CZuzir_Flanger>(96000.0f), 0x39b4088af7f89c5cull);
}
