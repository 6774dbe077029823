// The multi-head tape echo against the drum period: head targets from Time, tempo sync and the
// ring limit; repeats measured with an impulse at each head's delay, also past 2^31 fixed-point
// units of head position; the feedback/selector rules, the mix law and ping-pong routing.

#include "effects/studio/ModelFactory.h"
#include "effects/studio/BinsonEchorec.h"
#include "effects/studio/EchoRecPitchShift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using TapeEchoParam = BinsonEchorec::Param;

/** Runs one channel of input (both model inputs) and returns both outputs. */
void run(TEffect& model, const std::vector<float>& in, std::vector<float>& left, std::vector<float>& right)
{
    left.assign(in.size(), 0.0f);
    right.assign(in.size(), 0.0f);
    SampleBlock inputs[2], outputs[2];
    for (size_t at = 0; at + kBlockSize <= in.size(); at += kBlockSize)
    {
        inputs[0].assign(&in[at]);
        inputs[1].assign(&in[at]);
        model.process(outputs, inputs, 0);
        for (int i = 0; i < kBlockSize; ++i)
        {
            left[at + size_t(i)] = outputs[0][i];
            right[at + size_t(i)] = outputs[1][i];
        }
    }
}

/** The index of the largest magnitude in [from, to). */
size_t peakIn(const std::vector<float>& s, size_t from, size_t to)
{
    size_t best = from;
    for (size_t i = from; i < std::min(to, s.size()); ++i)
        if (std::fabs(s[i]) > std::fabs(s[best])) best = i;
    return best;
}

/** Echo with wet output only, no feedback, the given play mask on the top drum. */
std::unique_ptr<BinsonEchorec> wetEcho(float fs, float timeSeconds, int playMask)
{
    auto echo = std::make_unique<BinsonEchorec>();
    echo->setSampleRate(fs, 2, 2);
    echo->setNativeParameter(TapeEchoParam::kMix, 10.0f, 0);
    for (int h = 0; h < 4; ++h)
        echo->setNativeParameter(TapeEchoParam::kPlay1Top + h, (playMask >> h) & 1 ? 1.0f : 0.0f, 0);
    echo->setNativeParameter(TapeEchoParam::kTime, timeSeconds, 0);
    echo->reset();
    return echo;
}
} // namespace

TEST(BinsonEchorec, HeadTargetsFollowTimeSyncAndTheRing)
{
    BinsonEchorec echo;
    echo.setNativeParameter(TapeEchoParam::kTime, 1.3f, 0);
    const float expected[4] = {0.3393f, 0.6539f, 0.9685f, 1.3f};
    for (int h = 0; h < 4; ++h)
    {
        EXPECT_NEAR(echo.drum(BinsonEchorec::kTop).getHeadTarget(h), expected[h], 1e-4f) << h;
        EXPECT_NEAR(echo.drum(BinsonEchorec::kTop).getHeadTime(h), expected[h], 1e-4f) << "the first change jumps";
    }
    echo.setNativeParameter(TapeEchoParam::kTimeMult, 0.5f, 0);
    EXPECT_NEAR(echo.drum(BinsonEchorec::kBottom).getHeadTarget(3), 0.65f, 1e-5f);

    // Synced: bar fraction x 240 / tempo.
    struct SyncCase
    {
        int entry;
        float bpm, seconds;
    };
    for (const SyncCase c : {SyncCase{9, 120.0f, 1.0f}, SyncCase{6, 120.0f, 0.5f}, SyncCase{3, 90.0f, 1.0f / 3.0f},
                             SyncCase{0, 200.0f, 0.075f}})
    {
        echo.setNativeParameter(TapeEchoParam::kSyncOn, 1.0f, 0);
        echo.setNativeParameter(TapeEchoParam::kSyncSpeed, float(c.entry), 0);
        echo.setTempo(c.bpm);
        EXPECT_NEAR(echo.drum(BinsonEchorec::kTop).getHeadTarget(3), c.seconds, 1e-5f) << c.entry;
    }

    // The period never passes the ring: 262144 samples, 1.365 s at 192 kHz.
    echo.setNativeParameter(TapeEchoParam::kSyncOn, 0.0f, 0);
    echo.setSampleRate(192000.0f, 2, 2);
    echo.setNativeParameter(TapeEchoParam::kTime, 1.3f, 0);
    echo.setNativeParameter(TapeEchoParam::kTimeMult, 2.0f, 0);
    EXPECT_NEAR(echo.drum(BinsonEchorec::kBottom).getHeadTarget(3), 262144.0f / 192000.0f, 1e-5f);
}

TEST(BinsonEchorec, EachHeadRepeatsAtItsShareOfThePeriod)
{
    constexpr float fs = 44100.0f;
    constexpr float period = 0.4f;
    const float fractions[4] = {0.261f, 0.503f, 0.745f, 1.0f};
    for (int h = 0; h < 4; ++h)
    {
        auto echo = wetEcho(fs, period, 1 << h);
        std::vector<float> in(size_t(fs * 0.5f), 0.0f), left, right;
        in[3200] = 0.8f;
        run(*echo, in, left, right);
        const double expected = 3200.0 + fractions[h] * period * fs + 3.0;
        const size_t peak = peakIn(left, 3300, left.size());
        // Wow moves a head by at most 0.1 % of its delay; the tape filters add a few samples.
        EXPECT_NEAR(double(peak), expected, 0.001 * expected + 8.0) << "head " << h + 1;
        EXPECT_GT(std::fabs(left[peak]), 0.05f);
    }
}

TEST(BinsonEchorec, LongestPeriodAtHighRatesRepeatsOnTime)
{
    // At 192 kHz the bottom drum at 1.3 s x 2 is capped to 262144 samples: its head 4 position
    // reaches 2^31 units of 1/8192 sample.
    constexpr float fs = 192000.0f;
    auto echo = wetEcho(fs, 1.3f, 8);
    echo->setNativeParameter(TapeEchoParam::kStereoShow, 1.0f, 0);
    echo->setNativeParameter(TapeEchoParam::kTimeMult, 2.0f, 0);
    std::vector<float> in(262144 + 12000, 0.0f), left, right;
    in[2000] = 0.8f;
    run(*echo, in, left, right);
    EXPECT_EQ(echo->drum(BinsonEchorec::kBottom).getHeadTarget(3), 262144.0f / fs);
    const double expected = 2000.0 + 262144.0 + 3.0;
    const size_t peak = peakIn(right, 4000, right.size());
    EXPECT_NEAR(double(peak), expected, 0.001 * expected + 16.0);
    EXPECT_GT(std::fabs(right[peak]), 0.05f);
}

TEST(BinsonEchorec, FeedbackSelectorRulesAndMixLaw)
{
    BinsonEchorec echo;
    echo.setNativeParameter(TapeEchoParam::kFeedbackTop, 0.0f, 0);
    echo.setNativeParameter(TapeEchoParam::kSelectorTop, 1.0f, 0);
    EXPECT_EQ(echo.drum(BinsonEchorec::kTop).selector, 0);
    echo.setNativeParameter(TapeEchoParam::kFeedbackTop, 0.1f, 0); // p = 0.01
    EXPECT_EQ(echo.drum(BinsonEchorec::kTop).selector, 1);
    EXPECT_EQ(echo.drum(BinsonEchorec::kTwin).selector, 1);
    echo.setNativeParameter(TapeEchoParam::kSelectorTop, 2.0f, 0);
    echo.setNativeParameter(TapeEchoParam::kFeedbackTop, 0.0f, 0);
    EXPECT_EQ(echo.drum(BinsonEchorec::kTop).selector, 2);

    // Mix 0: the input alone.
    BinsonEchorec dry;
    dry.setNativeParameter(TapeEchoParam::kMix, 0.0f, 0);
    std::vector<float> in(32 * 200), left, right;
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(0.5 * std::sin(0.05 * double(i)));
    run(dry, in, left, right);
    for (size_t i = in.size() - 64; i < in.size(); ++i)
        ASSERT_NEAR(left[i], in[i], 1e-5f);
}

TEST(BinsonEchorec, StereoModeOnePingPongs)
{
    // Head 4 records on both drums; mode 1 swaps what each drum records, so the second repeat of
    // an impulse on the left input comes out on the right.
    auto echo = wetEcho(44100.0f, 0.1f, 8);
    echo->setNativeParameter(TapeEchoParam::kStereoMode, 1.0f, 0);
    echo->setNativeParameter(TapeEchoParam::kFeedbackTop, 8.0f, 0);
    std::vector<float> left(32 * 500, 0.0f), right(left.size(), 0.0f);
    SampleBlock inputs[2], outputs[2];
    const size_t at = 1600;
    for (size_t block = 0; block + kBlockSize <= left.size(); block += kBlockSize)
    {
        for (int i = 0; i < kBlockSize; ++i)
        {
            inputs[0][i] = block + size_t(i) == at ? 0.8f : 0.0f;
            inputs[1][i] = 0.0f;
        }
        echo->process(outputs, inputs, 0);
        for (int i = 0; i < kBlockSize; ++i)
        {
            left[block + size_t(i)] = outputs[0][i];
            right[block + size_t(i)] = outputs[1][i];
        }
    }
    const size_t d = size_t(0.1f * 44100.0f);
    auto energy = [](const std::vector<float>& s, size_t from, size_t to) {
        double e = 0.0;
        for (size_t i = from; i < to; ++i)
            e += double(s[i]) * s[i];
        return e;
    };
    const size_t first = at + d, second = at + 2 * d;
    EXPECT_GT(energy(left, first - 200, first + 200), 100.0 * energy(right, first - 200, first + 200));
    EXPECT_GT(energy(right, second - 200, second + 200), 100.0 * energy(left, second - 200, second + 200));
}

TEST(ModelFactory, BuildsTheEchoesAndTheModulationModel)
{
    for (int id : {kModelTapeEcho, kModelModulation, kModelEchoPitchShift})
    {
        std::unique_ptr<TEffect> model(createTEffectModel(id));
        ASSERT_NE(model, nullptr) << id;
        ModelInfo info;
        model->getInfo(info);
        EXPECT_EQ(info.numParams, id == kModelTapeEcho ? 39 : (id == kModelModulation ? 78 : 47)) << id;
    }
    // The composition routes 39 and above to the shifter.
    EchoRecPitchShift composite;
    EXPECT_EQ(composite.setParameter(40, 1.0f, 0), 100.0f); // "Pitch Fine" +100 cents
    EXPECT_EQ(composite.setParameter(3, 1.0f, 0), 1.3f);    // the echo's "Time"
}
