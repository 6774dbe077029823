// The feedback-delay-network reverb unit: the dry path, the run-out after the
// input stops, hold, recovery from invalid output, and a unit without its network memory.

#include "foundation/testing/AddressSanitizer.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/FfxMapping.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr float kAmbienceRate = 48000.0f;
constexpr int kBlock = 128;

/** Processes frames of a constant-free signal (noise of the given peak, or silence) and returns the output's peak. */
float runFor(Ambience& unit, int frames, float peak, std::vector<float>* keep = nullptr)
{
    static uint32_t seed = 1;
    float loudest = 0.0f;
    std::vector<float> left(kBlock), right(kBlock);
    for (int at = 0; at < frames; at += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            seed = seed * 1664525u + 1013904223u;
            left[size_t(i)] = peak * (float(seed >> 8) / 8388608.0f - 1.0f);
            right[size_t(i)] = -left[size_t(i)];
        }
        float* channels[2] = {left.data(), right.data()};
        unit.process(channels, kBlock);
        for (int i = 0; i < kBlock; ++i)
        {
            loudest = std::fmax(loudest, std::fmax(std::fabs(left[size_t(i)]), std::fabs(right[size_t(i)])));
            if (keep != nullptr) keep->push_back(left[size_t(i)]);
        }
    }
    return loudest;
}

std::unique_ptr<Ambience> makeStarted(float mix)
{
    auto unit = std::make_unique<Ambience>();
    unit->setSampleRate(kAmbienceRate);
    unit->setParameter(0, mix);
    unit->reset();
    return unit;
}
/** In a child process: builds a unit with too little address space left for its network, exits 0 when it is silent. */
[[maybe_unused]] [[noreturn]] void buildWithoutNetworkMemory() // not run under the address sanitizer
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const rlim_t room = rlim_t(pages) * 4096 + (16u << 20);
    const rlimit limit{room, room};
    setrlimit(RLIMIT_AS, &limit);
    auto unit = std::make_unique<Ambience>();
    if (unit->hasNetwork()) std::_Exit(2);
    unit->reset();
    std::vector<float> left(kBlock, 0.5f), right(kBlock, 0.5f);
    float* channels[2] = {left.data(), right.data()};
    unit->process(channels, kBlock);
    std::_Exit(left[0] == 0.0f ? 0 : 3);
}
} // namespace

TEST(Ambience, MixZeroPassesTheDrySignalAtUnity)
{
    auto unit = std::make_unique<Ambience>();
    EXPECT_EQ(unit->getParameter(0), 0.1f);
    EXPECT_EQ(unit->getParameter(1), 0.69f);
    unit->setSampleRate(kAmbienceRate);
    unit->setParameter(0, 0.0f); // dry only
    unit->reset();
    std::vector<float> left(kBlock, 0.5f), right(kBlock, -0.25f);
    float* channels[2] = {left.data(), right.data()};
    unit->process(channels, kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        ASSERT_EQ(left[size_t(i)], 0.5f);
        ASSERT_EQ(right[size_t(i)], -0.25f);
    }
}

// A dry signal beyond 4 is the input's, not a sign of a broken network: the tail rings on.
TEST(Ambience, LoudDryInputDoesNotResetTheReverb)
{
    auto unit = makeStarted(0.3f);
    runFor(*unit, 24000, 0.5f);
    runFor(*unit, kBlock, 6.0f);
    const float tail = runFor(*unit, 4800, 0.0f);
    EXPECT_EQ(unit->getSelfResets(), 0);
    EXPECT_GT(tail, 1e-3f) << "the tail was cut off";
}

TEST(Ambience, GoesSilentOnceTheRunOutHasPassed)
{
    const FFXMappingExpon time(100.0f, 20000.0f);
    auto unit = makeStarted(0.5f);
    unit->setParameter(2, time.unmap(2000.0f));
    unit->setParameter(3, 10.0f / 22.36068f); // 100 ms predelay
    unit->setParameter(9, 0.0f);              // both band multipliers below 1
    unit->setParameter(11, 0.0f);
    runFor(*unit, 9600, 0.5f);

    const int runOut = int(2.1f * kAmbienceRate);
    runFor(*unit, runOut - 2 * kBlock, 0.0f);
    EXPECT_TRUE(unit->isAwake()) << "asleep before 2.1 s";
    runFor(*unit, 4 * kBlock, 0.0f);
    EXPECT_FALSE(unit->isAwake()) << "still awake after 2.1 s";
    EXPECT_EQ(runFor(*unit, 4800, 0.0f), 0.0f);
    EXPECT_EQ(unit->getTailKind(), 1);
}

TEST(Ambience, HoldKeepsTheTailForever)
{
    auto unit = makeStarted(0.5f);
    unit->setParameter(2, 0.0f); // 100 ms decay
    runFor(*unit, 9600, 0.5f);
    unit->setParameter(14, 1.0f);
    EXPECT_EQ(unit->getTailKind(), 2);
    runFor(*unit, int(3.0f * kAmbienceRate), 0.0f);
    EXPECT_TRUE(unit->isAwake());
    EXPECT_GT(runFor(*unit, 4800, 0.0f), 1e-3f);
}

TEST(Ambience, ParametersAndSampleRatesNeverBreakTheOutput)
{
    for (float rate : {8000.0f, 44100.0f, 384000.0f})
    {
        auto unit = std::make_unique<Ambience>();
        unit->setSampleRate(rate);
        unit->reset();
        for (int k = 0; k < Ambience::kParameters; ++k)
            unit->setParameter(k, k == 14 ? 0.0f : 1.0f); // largest room, longest time, most lines
        runFor(*unit, 9600, 1.0f);
        std::vector<float> out;
        runFor(*unit, 9600, 0.0f, &out);
        for (float x : out)
            ASSERT_TRUE(std::isfinite(x));
        EXPECT_EQ(unit->getSelfResets(), 0);
    }
}

// Without the memory of its network the unit is silent and says so; it never touches the missing memory.
TEST(Ambience, MissingNetworkMemoryLeavesASilentUnit)
{
#if NIMBRA_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves memory that an address-space limit cannot leave out";
#else
    // A fresh process: one forked from this one could reuse heap that earlier tests freed.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(buildWithoutNetworkMemory(), testing::ExitedWithCode(0), "");
#endif
}
