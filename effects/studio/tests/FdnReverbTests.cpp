// The feedback-delay network: the planner's layout and gains, the worker's processing, and the
// decay time of the whole network measured by Schroeder integration of its impulse response.

#include "effects/studio/CrossfadePredelay.h"
#include "effects/studio/FdnPlanner.h"
#include "effects/studio/FdnWorker.h"
#include "effects/studio/tests/ReverbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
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
    int64_t shortest = planner.getTotalLength();
    for (int j = 0; j < planner.getLineCount(); ++j)
    {
        int64_t gap = planner.getTapPosition(planner.getNextLine(j)) - planner.getTapPosition(j);
        if (gap <= 0) gap += planner.getTotalLength();
        shortest = std::min(shortest, gap);
    }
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

namespace
{
/** The network's arithmetic written plainly, line pair by line pair, each tap an absolute position that moves
    on by one frame each frame: a second form to hold the worker's faster one to. */
struct PlainNetwork
{
    int lines = 0, length = 1;
    std::vector<float> memory;
    std::vector<int64_t> taps;
    std::vector<float> outL, outR, g1, zs1, p1, g2, zs2, p2, lowState, highState, allpassState;
    std::vector<float> steps[6];
    int rampLeft = 0;
    float diffusion = 0.0f, inGain = 0.0f, outGain = 0.0f;
    int64_t frame = 0;

    void process(int frames, const float* inLeft, const float* inRight, float* outLeft, float* outRight)
    {
        std::vector<float>* ramped[6] = {&g1, &zs1, &p1, &g2, &zs2, &p2};
        for (int i = 0; i < frames; ++i, ++frame)
        {
            const float gl = inGain * inLeft[i], gr = inGain * inRight[i];
            if (rampLeft > 0)
            {
                --rampLeft;
                for (int c = 0; c < 6; ++c)
                    for (int j = 0; j < lines; ++j)
                        (*ramped[c])[size_t(j)] += steps[c][size_t(j)];
            }
            float accL = 0.0f, accR = 0.0f;
            for (int k = 0; k < lines / 2; ++k)
            {
                const size_t a = size_t(2 * k), b = a + 1;
                const size_t at[2] = {size_t((taps[a] + frame) % length), size_t((taps[b] + frame) % length)};
                const float s = (k & 1) == 0 ? 1.0f : -1.0f;
                const float e = memory[at[0]], f = memory[at[1]];
                accL = (accL + e * outL[a]) + f * outL[b];
                accR = (accR + e * outR[a]) + f * outR[b];
                const float h[2] = {((e + s * f) + gl) * g1[a], ((f - s * e) + gr) * g1[b]};
                for (size_t j = 0; j < 2; ++j)
                {
                    const size_t line = a + j;
                    const float u = (lowState[line] * zs1[line] + h[j]) * g2[line];
                    lowState[line] = lowState[line] * p1[line] + h[j];
                    const float y = u + highState[line] * zs2[line];
                    highState[line] = highState[line] * p2[line] + u;
                    const float w = allpassState[line] - diffusion * y;
                    memory[at[j]] = w;
                    allpassState[line] = w * diffusion + y;
                }
            }
            outLeft[i] = accL * outGain;
            outRight[i] = accR * outGain;
        }
    }
};
} // namespace

TEST(FdnWorker, MatchesThePlainFormBitForBitAtEveryLineCount)
{
    struct Case
    {
        int lines, length, rampFrames;
        float diffusion;
    };
    // Odd pair counts leave a last pair outside the groups of two; a ramp runs its first frames on settling
    // coefficients; the memory is short enough that every tap wraps many times.
    const Case cases[] = {{2, 257, 0, 0.6f}, {4, 1009, 0, 0.7f},  {6, 1543, 0, 0.5f},
                          {12, 2003, 300, 0.65f}, {64, 8191, 0, 0.62f}, {126, 16001, 1000, 0.7f}};
    uint32_t seed = 99;
    const auto uniform = [&seed](float low, float high)
    {
        seed = seed * 1664525u + 1013904223u;
        return low + (high - low) * float(seed >> 8) / float(1u << 24);
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        auto worker = makeWorker();
        ASSERT_NE(worker, nullptr);
        PlainNetwork plain;
        plain.lines = c.lines;
        plain.length = c.length;
        plain.memory.assign(size_t(c.length), 0.0f);
        const size_t n = size_t(c.lines);
        for (std::vector<float>* v : {&plain.outL, &plain.outR, &plain.g1, &plain.zs1, &plain.p1, &plain.g2,
                                      &plain.zs2, &plain.p2, &plain.lowState, &plain.highState, &plain.allpassState})
            v->assign(n, 0.0f);
        // Distinct taps spread over the memory.
        for (size_t j = 0; j < n; ++j)
            plain.taps.push_back(int64_t(j) * c.length / c.lines + int64_t(j % 3));
        for (size_t j = 0; j < n; ++j)
        {
            plain.outL[j] = uniform(-0.5f, 0.5f);
            plain.outR[j] = uniform(-0.5f, 0.5f);
        }
        worker->configure(c.lines, c.length, plain.taps.data(), plain.outL.data(), plain.outR.data());
        // Coefficients as the worker takes them (zeros and poles), and the sums it keeps.
        const auto coefficients = [&](bool ramp)
        {
            std::vector<float> gain1(n), zero1(n), pole1(n), gain2(n), zero2(n), pole2(n);
            for (size_t j = 0; j < n; ++j)
            {
                gain1[j] = uniform(0.3f, 0.5f);
                pole1[j] = uniform(0.1f, 0.6f);
                zero1[j] = uniform(-0.5f, 0.0f);
                gain2[j] = uniform(0.8f, 1.0f);
                pole2[j] = uniform(-0.6f, -0.1f);
                zero2[j] = uniform(0.0f, 0.5f);
            }
            worker->setLineCoefficients(gain1.data(), zero1.data(), pole1.data(), gain2.data(), zero2.data(),
                                        pole2.data(), ramp ? c.rampFrames : 0);
            const float scale = ramp ? 1.0f / float(c.rampFrames) : 0.0f;
            std::vector<float>* values[6] = {&plain.g1, &plain.zs1, &plain.p1, &plain.g2, &plain.zs2, &plain.p2};
            for (size_t j = 0; j < n; ++j)
            {
                const float targets[6] = {gain1[j], zero1[j] + pole1[j], pole1[j],
                                          gain2[j], zero2[j] + pole2[j], pole2[j]};
                for (int k = 0; k < 6; ++k)
                {
                    if (ramp)
                    {
                        plain.steps[k].resize(n);
                        plain.steps[k][j] = (targets[k] - (*values[k])[j]) * scale;
                    }
                    else
                        (*values[k])[j] = targets[k];
                }
            }
            plain.rampLeft = ramp ? c.rampFrames : 0;
        };
        coefficients(false);
        if (c.rampFrames > 0) coefficients(true);
        worker->setDiffusion(c.diffusion);
        plain.diffusion = c.diffusion;
        worker->setInOutGain(0.5f, 0.8f, 0);
        plain.inGain = 0.5f;
        plain.outGain = 0.8f;

        constexpr int kBlock = 64;
        float inL[kBlock], inR[kBlock], a[2][kBlock], b[2][kBlock];
        float tail = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                inL[i] = block < 20 ? uniform(-1.0f, 1.0f) : 0.0f;
                inR[i] = block < 20 ? uniform(-1.0f, 1.0f) : 0.0f;
            }
            worker->process(kBlock, inL, inR, a[0], a[1]);
            plain.process(kBlock, inL, inR, b[0], b[1]);
            ASSERT_EQ(std::memcmp(a, b, sizeof(a)), 0) << "block " << block;
            if (block >= 20) tail = std::max(tail, std::fabs(a[0][0]));
        }
        EXPECT_GT(tail, 1e-4f) << "the network rings on after its input";
    }
}
