// The processor's guards: sample rates it cannot run, the bypass fade, and the output guard that keeps
// a part that made no number out of the mix.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/Vst3HostRender.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

/** The largest difference between neighbouring samples of a channel. */
float largestStep(const std::vector<float>& samples)
{
    float step = 0.0f;
    for (size_t i = 1; i < samples.size(); ++i)
        step = std::max(step, std::fabs(samples[i] - samples[i - 1]));
    return step;
}

} // namespace

class ProcessorGuards : public InProcessShellTest
{
protected:
    /** Part 1 plays a sine on channel 1; the other parts stay silent. */
    void playSineOnPartOne(int key)
    {
        auto* part = dynamic_cast<KestrinEngine*>(master().getPart(0));
        ASSERT_NE(part, nullptr);
        makeSinePatch(*part);
        plugin->getEvents().addNoteOn(0, 0, key, 1.0f);
    }

    /** Renders blocks and appends output bus 0's left channel to out. */
    void renderInto(std::vector<float>& out, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            ASSERT_EQ(plugin->process(kBlock), kResultOk);
            out.insert(out.end(), plugin->getOutput(0, 0), plugin->getOutput(0, 0) + kBlock);
        }
    }
};

TEST_F(ProcessorGuards, SampleRatesTheEngineCannotRunKeepThePreviousSetup)
{
    IAudioProcessor* processor = plugin->getProcessor();
    for (const double rate : {0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1.0e9})
    {
        SCOPED_TRACE(rate);
        ProcessSetup setup{kRealtime, kSample32, kBlock, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultFalse);
        EXPECT_EQ(master().getSampleRate(), static_cast<float>(kRate));
    }
    // The usual rates are taken.
    for (const double rate : {44100.0, 96000.0, 192000.0})
    {
        ProcessSetup setup{kRealtime, kSample32, kBlock, rate};
        EXPECT_EQ(processor->setupProcessing(setup), kResultOk);
        EXPECT_EQ(master().getSampleRate(), static_cast<float>(rate));
    }
}

TEST_F(ProcessorGuards, BypassFadesInsteadOfCutting)
{
    playSineOnPartOne(69);
    std::vector<float> left;
    renderInto(left, 8);
    const float natural = largestStep(left);
    ASSERT_GT(natural, 0.0f);
    float peak = 0.0f;
    for (float x : left)
        peak = std::max(peak, std::fabs(x));
    ASSERT_GT(peak, 0.1f);

    // Switching bypass on and off again moves no sample further than the sine itself does.
    plugin->getParameterChanges().set(Vst3ParamIds::kBypass, 0, 1.0);
    renderInto(left, 2);
    plugin->getParameterChanges().set(Vst3ParamIds::kBypass, 0, 0.0);
    renderInto(left, 2);
    EXPECT_LE(largestStep(left), natural * 1.05f);

    // Once faded out, the output is silent and marked so.
    plugin->getParameterChanges().set(Vst3ParamIds::kBypass, 0, 1.0);
    renderInto(left, 2);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kBlock; ++i)
            EXPECT_EQ(plugin->getOutput(0, c)[i], 0.0f);
    EXPECT_EQ(plugin->getSilenceFlags(0), 3u);
}

TEST_F(ProcessorGuards, APartThatMakesNoNumberIsSilencedAndTheOthersPlay)
{
    playSineOnPartOne(69);
    auto* second = dynamic_cast<KestrinEngine*>(master().getPart(1));
    ASSERT_NE(second, nullptr);
    makeSinePatch(*second);
    plugin->getEvents().addNoteOn(0, 1, 76, 1.0f);
    master().takeSilencedParts();

    // Part 2's engine gain becomes a NaN behind the readers' backs.
    second->setParameter(2499, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> left;
    renderInto(left, 8);
    for (float x : left)
        ASSERT_TRUE(std::isfinite(x));
    EXPECT_EQ(master().takeSilencedParts() & 3u, 2u);
    float peak = 0.0f;
    for (size_t i = left.size() / 2; i < left.size(); ++i)
        peak = std::max(peak, std::fabs(left[i]));
    EXPECT_GT(peak, 0.1f);
}
