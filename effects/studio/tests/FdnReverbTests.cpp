// The feedback-delay network: the planner's layout and gains, the worker's processing, and the
// decay time of the whole network measured by Schroeder integration of its impulse response.

#include "effects/studio/CrossfadePredelay.h"
#include "effects/studio/FdnPlanner.h"
#include "effects/studio/FdnWorker.h"
#include "effects/studio/tests/ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
/** A worker that only counts how often it is laid out. */
class CountingWorker : public Worker
{
public:
    void configure(int, int, const int64_t*, const float*, const float*) override { ++configures; }
    void setLineCoefficients(const float*, const float*, const float*, const float*, const float*, const float*,
                             int) override
    {
    }
    void setInOutGain(float in, float out, int) override
    {
        input = in;
        output = out;
    }
    void setDiffusion(float) override {}
    void process(int, const float*, const float*, float*, float*) override {}
    void skip(int) override {}
    void clear() override {}
    void setSmoothing(bool) override {}
    int configures = 0;
    float input = -1.0f, output = -1.0f;
};

/**
    The network as its documentation states it, one line at a time in plain arithmetic over a memory
    indexed modulo its length: the reference the worker must match bit for bit.
*/
class ScalarNetwork : public Worker
{
public:
    void configure(int count, int length, const int64_t* positions, const float* left, const float* right) override
    {
        lines = count;
        memory.assign(size_t(length), 0.0f);
        base = 0;
        for (int j = 0; j < lines; ++j)
        {
            tap[j] = positions[j];
            outL[j] = left[j];
            outR[j] = right[j];
            low[j] = high[j] = allpass[j] = 0.0f;
        }
    }
    void setLineCoefficients(const float* gain1, const float* zero1, const float* pole1, const float* gain2,
                             const float* zero2, const float* pole2, int rampFrames) override
    {
        ramp = rampFrames;
        for (int j = 0; j < lines; ++j)
        {
            const float targets[6] = {gain1[j], zero1[j] + pole1[j], pole1[j], gain2[j], zero2[j] + pole2[j], pole2[j]};
            for (int c = 0; c < 6; ++c)
            {
                if (ramp > 0)
                    step[c][j] = (targets[c] - coef[c][j]) * (1.0f / float(ramp));
                else
                    coef[c][j] = targets[c];
            }
        }
    }
    void setInOutGain(float input, float output, int rampFrames) override
    {
        if (rampFrames < 1)
        {
            in = input, out = output, gainRamp = 0;
            return;
        }
        inStep = (input - in) * (1.0f / float(rampFrames));
        outStep = (output - out) * (1.0f / float(rampFrames));
        gainRamp = rampFrames;
    }
    void setDiffusion(float coefficient) override { diffusion = coefficient; }
    void process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight) override
    {
        const size_t length = memory.size();
        for (int i = 0; i < frames; ++i)
        {
            const float gain[2] = {in * inLeft[i], in * inRight[i]};
            if (gainRamp > 0) in += inStep, out += outStep, --gainRamp;
            if (ramp > 0)
            {
                --ramp;
                for (int c = 0; c < 6; ++c)
                    for (int j = 0; j < lines; ++j)
                        coef[c][j] += step[c][j];
            }
            float read[128];
            for (int j = 0; j < lines; ++j)
                read[j] = memory[size_t(base + tap[j]) % length];
            float accL = 0.0f, accR = 0.0f;
            for (int j = 0; j < lines; ++j)
            {
                // Line a of an even pair adds its partner, line b subtracts; an odd pair the other way round.
                const int pair = j / 2, partner = j ^ 1;
                const float s = ((pair & 1) == 0) == ((j & 1) == 0) ? 1.0f : -1.0f;
                accL = accL + read[j] * outL[j];
                accR = accR + read[j] * outR[j];
                const float h = ((read[j] + s * read[partner]) + gain[j & 1]) * coef[0][j];
                const float u = (low[j] * coef[1][j] + h) * coef[3][j];
                low[j] = low[j] * coef[2][j] + h;
                const float y = u + high[j] * coef[4][j];
                high[j] = high[j] * coef[5][j] + u;
                const float w = allpass[j] - diffusion * y;
                memory[size_t(base + tap[j]) % length] = w;
                allpass[j] = w * diffusion + y;
            }
            outLeft[i] = accL * out;
            outRight[i] = accR * out;
            ++base;
        }
    }
    void skip(int) override {}
    void clear() override {}
    void setSmoothing(bool) override {}

private:
    int lines = 2, ramp = 0, gainRamp = 0;
    int64_t base = 0, tap[128] = {};
    std::vector<float> memory;
    float outL[128] = {}, outR[128] = {}, low[128] = {}, high[128] = {}, allpass[128] = {};
    float coef[6][128] = {}, step[6][128] = {};
    float in = 0.0f, out = 0.0f, inStep = 0.0f, outStep = 0.0f, diffusion = 0.0f;
};

/** The worker as it runs on a processor without 256-bit registers. */
class NarrowWorker : public WorkerFpu
{
public:
    NarrowWorker() : WorkerFpu(static_cast<float*>(std::calloc(size_t(kMemorySize), sizeof(float))))
    {
        wideLanes = false;
    }
};

std::unique_ptr<WorkerFpuWithSsePrefetch> makeWorker()
{
    auto worker = WorkerFpuWithSsePrefetch::create();
    if (worker == nullptr) ADD_FAILURE() << "the network memory could not be allocated";
    return worker;
}

/** A planner laid out for a flat decay of decayMs over pairs line pairs of mean length sizeMs. */
void layOut(Planner& planner, float sizeMs, int pairs, float decayMs)
{
    planner.setDiffusion(1500.0f);
    planner.setLowMultiplier(1.0f);
    planner.setHighMultiplier(1.0f);
    planner.setSize(sizeMs);
    planner.setLinePairs(pairs);
    planner.setSeed(4711);
    planner.setDecayTime(decayMs);
}

/** Runs frames of input through the worker in blocks of block frames; returns left + right. */
std::vector<float> render(Worker& worker, const std::vector<float>& input, int block)
{
    std::vector<float> outL(input.size()), outR(input.size());
    for (size_t at = 0; at < input.size(); at += size_t(block))
    {
        const int n = int(std::min(input.size() - at, size_t(block)));
        worker.process(n, input.data() + at, input.data() + at, outL.data() + at, outR.data() + at);
    }
    for (size_t i = 0; i < outL.size(); ++i)
        outL[i] += outR[i];
    return outL;
}

/** The shortest distance from one tap to the next around the memory. */
int64_t shortestGap(const Planner& planner)
{
    int64_t shortest = planner.getTotalLength();
    for (int j = 0; j < planner.getLineCount(); ++j)
    {
        int64_t gap = planner.getTapPosition(planner.getNextLine(j)) - planner.getTapPosition(j);
        if (gap <= 0) gap += planner.getTotalLength();
        shortest = std::min(shortest, gap);
    }
    return shortest;
}

} // namespace

TEST(FdnPlanner, DefaultLengthIsTheNextPrimeAndLineCountsAreClamped)
{
    CountingWorker worker;
    Planner planner(44100.0f, &worker);
    EXPECT_EQ(planner.getTotalLength(), 89); // 88.7 truncated, raised to the next prime
    EXPECT_EQ(worker.configures, 1);

    planner.setLinePairs(0);
    EXPECT_EQ(planner.getLineCount(), 2);
    EXPECT_EQ(worker.configures, 1) << "the same line count plans nothing";
    planner.setLinePairs(100);
    EXPECT_EQ(planner.getLineCount(), 128);
    EXPECT_EQ(worker.configures, 2);

    for (int n : {2, 3, 5, 7, 89, 4718579})
        EXPECT_TRUE(isPrime(n)) << n;
    for (int n : {4, 9, 88, 4718592})
        EXPECT_FALSE(isPrime(n)) << n;
}

TEST(FdnPlanner, LayoutIsDistinctOrderedAndRepeatableForASeed)
{
    Planner a(48000.0f, nullptr), b(48000.0f, nullptr);
    for (Planner* p : {&a, &b})
    {
        p->setSize(40.0f);
        p->setLinePairs(16);
        p->setSeed(123456);
    }
    const int lines = a.getLineCount();
    const int64_t length = a.getTotalLength();
    for (int j = 0; j < lines; ++j)
    {
        EXPECT_EQ(a.getTapPosition(j), b.getTapPosition(j));
        EXPECT_EQ(a.getOutLeft(j), b.getOutLeft(j));
        ASSERT_GE(a.getTapPosition(j), 0);
        ASSERT_LT(a.getTapPosition(j), length);
        // The following line is the nearest tap ahead on the circle: no tap lies between.
        const int64_t next = a.getNextLine(j);
        int64_t gap = a.getTapPosition(next) - a.getTapPosition(j);
        if (gap <= 0) gap += length;
        for (int k = 0; k < lines; ++k)
        {
            if (k == j) continue;
            EXPECT_NE(a.getTapPosition(k), a.getTapPosition(j));
            int64_t d = a.getTapPosition(k) - a.getTapPosition(j);
            if (d <= 0) d += length;
            EXPECT_GE(d, gap);
        }
    }
    b.setSeed(654321);
    int same = 0;
    for (int j = 0; j < lines; ++j)
        same += a.getTapPosition(j) == b.getTapPosition(j) && a.getOutLeft(j) == b.getOutLeft(j);
    EXPECT_LT(same, lines);
}

TEST(FdnPlanner, HoldMakesALosslessClosedNetwork)
{
    CountingWorker worker;
    Planner planner(44100.0f, &worker);
    planner.setLinePairs(8);
    planner.setDecayTime(800.0f);
    planner.setHold(true);
    for (int j = 0; j < planner.getLineCount(); ++j)
    {
        EXPECT_NEAR(planner.getLineGainProduct(j), -0.70710677f, 1e-6f) << j;
        EXPECT_EQ(planner.getLowZero(j), 0.0f);
        EXPECT_EQ(planner.getHighPole(j), 0.0f);
    }
    EXPECT_EQ(worker.input, 0.0f);
    EXPECT_EQ(worker.output, 1.0f);

    // Ignored values leave the stored ones.
    planner.setHighCrossover(0.0f);
    planner.setHighCrossover(-5.0f);
    planner.setDecayTime(std::nanf(""));
    EXPECT_EQ(planner.getHighCrossover(), 6000.0f);
    EXPECT_EQ(planner.getDecayTime(), 800.0f);
}

TEST(FdnPlanner, StructuralChangesWaitForTheFadeAndForHold)
{
    CountingWorker worker;
    ClickFreePlanner planner(44100.0f, &worker);
    planner.setSize(30.0f);
    EXPECT_TRUE(planner.isFading());
    EXPECT_EQ(worker.configures, 1) << "the network fades out before it is laid out anew";
    planner.setLinePairs(4); // a change during the fade is only stored
    planner.tick(881);
    EXPECT_EQ(worker.configures, 1);
    planner.tick(1);
    EXPECT_EQ(worker.configures, 2);
    EXPECT_EQ(planner.getLineCount(), 8);

    planner.setHold(true);
    planner.setSize(60.0f);
    planner.finishFade();
    EXPECT_EQ(worker.configures, 2) << "under hold a re-plan waits";
    planner.setHold(false);
    planner.finishFade();
    EXPECT_EQ(worker.configures, 3);
}

TEST(FdnWorker, TwoBlocksOf32EqualOneBlockOf64)
{
    auto one = makeWorker(), two = makeWorker();
    ASSERT_TRUE(one && two);
    Planner first(44100.0f, one.get()), second(44100.0f, two.get());
    layOut(first, 8.0f, 6, 900.0f);
    layOut(second, 8.0f, 6, 900.0f);
    first.setDecayTime(700.0f); // ramps running inside the blocks
    second.setDecayTime(700.0f);
    std::vector<float> input(64 * 200);
    uint32_t seed = 99;
    for (float& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed)) * 4.6566e-10f;
    }
    EXPECT_EQ(render(*one, input, 64), render(*two, input, 32));
}

TEST(FdnWorker, EveryLineCountAndBlockMatchesThePlainNetwork)
{
    struct Case
    {
        int pairs;
        int block;
        float sizeMs;
        int seed;
    };
    // Odd pair counts leave a lone pair beside the groups of four lines; blocks of 1, 7 and 100 frames
    // end between groups of frames and cross the worker's own run length. Short lines put taps next to
    // each other, so the lines run frame by frame; long ones leave every tap far enough from the next for
    // each group of lines to run a span of frames on its own, with 6, 14, 98 and 128 lines covering
    // every way the groups can end.
    const Case cases[] = {{1, 64, 3.0f, 4711},  {3, 7, 3.0f, 4711},    {4, 1, 3.0f, 4711},
                          {5, 100, 3.0f, 4711}, {63, 64, 3.0f, 4711},  {64, 33, 3.0f, 4711},
                          {3, 64, 60.0f, 4711}, {7, 100, 60.0f, 4711}, {49, 7, 190.0f, 13},
                          {64, 128, 190.0f, 13}};
    std::vector<float> input(12000);
    uint32_t seed = 7;
    for (float& x : input)
    {
        seed = seed * 1664525u + 1013904223u;
        x = float(int32_t(seed)) * 4.6566e-10f;
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.pairs << " pairs, blocks of " << c.block);
        auto worker = makeWorker();
        ASSERT_TRUE(worker);
        NarrowWorker narrow;
        ScalarNetwork reference;
        Planner fast(48000.0f, worker.get()), fastNarrow(48000.0f, &narrow), plain(48000.0f, &reference);
        for (Planner* p : {&fast, &fastNarrow, &plain})
        {
            layOut(*p, c.sizeMs, c.pairs, 900.0f);
            p->setSeed(c.seed);
            p->setDecayTime(600.0f); // ramps running inside the blocks
        }
        if (c.sizeMs > 3.0f) ASSERT_GE(shortestGap(fast), 8);
        const std::vector<float> expected = render(reference, input, c.block);
        EXPECT_EQ(render(*worker, input, c.block), expected);
        EXPECT_EQ(render(narrow, input, c.block), expected);
    }
}

TEST(FdnWorker, AnImpulseArrivesAfterTheShortestGapAndSilenceStaysSilent)
{
    auto worker = makeWorker();
    ASSERT_TRUE(worker);
    Planner planner(48000.0f, worker.get());
    layOut(planner, 5.0f, 4, 1000.0f);
    std::vector<float> silence(2000, 0.0f);
    for (float y : render(*worker, silence, 64))
        ASSERT_EQ(y, 0.0f);

    worker->clear();
    std::vector<float> impulse(4000, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> out = render(*worker, impulse, 64);
    const int64_t shortest = shortestGap(planner);
    size_t first = 0;
    while (first < out.size() && out[first] == 0.0f)
        ++first;
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(int64_t(first), shortest);
}

TEST(FdnWorker, RampsAdvanceBySkipAndApplyAtOnceWithoutRamp)
{
    auto worker = makeWorker();
    ASSERT_TRUE(worker);
    worker->setInOutGain(0.0f, 0.0f, 0);
    worker->setInOutGain(1.0f, 0.5f, 100);
    worker->skip(40);
    EXPECT_FLOAT_EQ(worker->getInputGain(), 0.4f);
    worker->skip(1000);
    EXPECT_FLOAT_EQ(worker->getInputGain(), 1.0f);
    EXPECT_FLOAT_EQ(worker->getOutputGain(), 0.5f);
    worker->skip(10); // no ramp left: nothing moves
    EXPECT_FLOAT_EQ(worker->getInputGain(), 1.0f);
    worker->setSmoothing(false);
    worker->setInOutGain(0.25f, 2.0f, 0);
    EXPECT_EQ(worker->getInputGain(), 0.25f);
    EXPECT_EQ(worker->getOutputGain(), 2.0f);
}

// The network's decay, measured from its impulse response, is the planner's decay time (within 5 %).
TEST(FdnWorker, SchroederDecayMatchesThePlannedTime)
{
    struct Case
    {
        float rate, sizeMs;
        int pairs;
        float decayMs;
    };
    const Case cases[] = {{44100.0f, 20.0f, 4, 500.0f}, {48000.0f, 45.0f, 8, 1500.0f}, {96000.0f, 70.0f, 16, 3000.0f}};
    auto worker = makeWorker();
    ASSERT_TRUE(worker);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.decayMs << " ms at " << c.rate << " Hz");
        Planner planner(c.rate, worker.get());
        layOut(planner, c.sizeMs, c.pairs, c.decayMs);
        render(*worker, std::vector<float>(size_t(c.rate * 0.05f), 0.0f), 64); // gain ramps settle
        std::vector<float> input(size_t(c.rate * c.decayMs * 0.001f), 0.0f);
        input[0] = 1.0f;
        const double measured = schroederDecayMs(render(*worker, input, 64), c.rate);
        EXPECT_NEAR(measured, c.decayMs, c.decayMs * 0.05);
    }
}

TEST(CrossfadePredelay, DelayZeroPassesTheFrameAndChangesCrossfade)
{
    auto predelay = std::make_unique<CrossfadePredelay>();
    predelay->init(44100.0f);
    predelay->reset();
    float l = 0, r = 0;
    predelay->step(0.25f, -0.5f, l, r);
    EXPECT_EQ(l, 0.25f);
    EXPECT_EQ(r, -0.5f);

    predelay->setDelay(10.0f); // 441 frames
    EXPECT_TRUE(predelay->isFading());
    int frames = 0;
    while (predelay->isFading())
    {
        predelay->step(0.0f, 0.0f, l, r);
        ++frames;
    }
    EXPECT_EQ(frames, 1103);
    predelay->setDelay(10.0f);
    EXPECT_FALSE(predelay->isFading()) << "the same delay starts no crossfade";

    // An impulse comes back exactly 441 frames later.
    predelay->step(1.0f, 1.0f, l, r);
    int at = 0;
    for (int i = 1; i <= 1000 && at == 0; ++i)
    {
        predelay->step(0.0f, 0.0f, l, r);
        if (l == 1.0f) at = i;
    }
    EXPECT_EQ(at, 441);

    predelay->setDelay(1e9f); // longer than the ring: held at its longest
    predelay->settle();
    EXPECT_FALSE(predelay->isFading());
}
