// What the console, tape, saturator and equaliser models share: the factory builds them under
// their ids with their tables and latencies, and hostile rates and values never make them
// allocate while processing or put out anything not finite.

#include "effects/studio/ModelFactory.h"
#include "effects/models/TEffect.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
// Drives the models through the TEffect interface as the factory returns them. The first test
// checks the reported tables against literal ids, while the second loops over kIds, so a model
// added to one list is not covered by the other. In the second, each mix of id, rate and channel
// count gets a new instance that is configured before its first block.
const int kIds[] = {kModelTubeSaturator, kModelConsoleChannelEq, kModelConsoleEq, kModelConsoleTape,
                    kModelProgramEq};
}

TEST (StudioGearModels, FactoryBuildsThemWithTheirTables)
{
    struct Case
    {
        int id;
        int params;
        int category;
        int latency;
        const char* first;
    };
    for (const Case& c : {Case {45, 11, 6, 4, "Drive"}, Case {47, 24, 6, 0, "Gain"}, Case {48, 20, 6, 0, "Gain"},
                          Case {53, 21, 1, 0, "Console Power"}, Case {60, 27, 6, 0, "HPF/LPF On"}})
    {
        std::unique_ptr<TEffect> model (createTEffectModel (c.id));
        // Ends the whole test on a null model, since the lines below dereference it; later cases
        // then do not run.
        ASSERT_NE (model, nullptr) << c.id;
        ModelInfo info;
        model->getInfo (info);
        EXPECT_EQ (info.numParams, c.params) << c.id;
        EXPECT_EQ (info.category, c.category) << c.id;
        EXPECT_EQ (info.latency, c.latency) << c.id;
        EXPECT_STREQ (info.params[0].name, c.first) << c.id;
        // Valid indices run from 0 to numParams - 1, so for id 45 with 11 parameters this passes
        // 11, the first one outside.
        EXPECT_EQ (model->setNativeParameter (info.numParams, 0.0f, 0), -1.0f) << "an index past the table";
        EXPECT_EQ (model->setNativeParameter (-1, 0.0f, 0), -1.0f);
    }
}

TEST (StudioGearModels, HostileRatesAndValuesStayFiniteWithoutAllocating)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int id : kIds)
        for (float rate : {8000.0f, 44100.0f, 96000.0f, 384000.0f})
            for (int channels : {1, 2})
            {
                std::unique_ptr<TEffect> model (createTEffectModel (id));
                model->setSampleRate (rate, channels, channels);
                ModelInfo info;
                model->getInfo (info);
                for (int p = 0; p < info.numParams; ++p)
                    for (float v : {nan, -inf, inf, 1.0f})
                        model->setParameter (p, v, 0);
                for (int p = 0; p < info.numParams; ++p)
                {
                    // The NaN is overwritten before any audio runs, so it can only show up later
                    // through something computed from it that outlives the value.
                    model->setNativeParameter (p, nan, 0);
                    model->setNativeParameter (p, 1.0e9f, 0);
                }
                SampleBlock in[2], out[2];
                bool finite = true;
                long allocations = 0;
                // Blocks 0 to 399 carry signal and the rest silence, so the switch off at 700 and
                // on at 800 both happen during the silent stretch.
                for (int b = 0; b < 1500; ++b)
                {
                    in[0].fill (b < 400 ? 2 : 0);
                    in[1].fill (b < 400 ? 2 : 0);
                    scaleBlock (in[0], 4.0f);
                    if (b == 700) model->setActive (0);
                    if (b == 800) model->setActive (1);
                    AllocationCounter counter;
                    model->process (out, in, 0);
                    // The counter is still alive here, so meter reads must not allocate either.
                    // Once finite is false the && skips the remaining reads.
                    for (int kind = 0; kind < 6; ++kind)
                        finite = finite && std::isfinite (model->getMeterValue (kind));
                    allocations += counter.allocations();
                    // Checks only the channels the model was configured for; with one channel,
                    // out[1] is not looked at.
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < kBlockSize; ++i)
                            finite = finite && std::isfinite (out[c][i]);
                }
                EXPECT_TRUE (finite) << "model " << id << " at " << rate << " with " << channels;
                EXPECT_EQ (allocations, 0) << "model " << id << " at " << rate;
            }
}
