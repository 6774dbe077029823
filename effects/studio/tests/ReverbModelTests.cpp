// What the three reverb models share: the factory builds them under their ids, and hostile
// rates and values never make them allocate while processing or put out anything not finite.

#include "effects/studio/ModelFactory.h"
#include "effects/studio/InverseReverb.h"
#include "effects/studio/PlateReverb.h"
#include "effects/studio/SpringReverb.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Creates reverbs 41, 42 and 101 through createTEffectModel and drives them through the TEffect
// interface alone. The first test compares what a fresh model reports in ModelInfo. The second
// sets the rate, then the tempo, then the parameters, and only then processes audio; every pairing
// of model and rate gets a new instance, so no state carries over from one case to the next.
TEST (ReverbModels, FactoryBuildsThemUnderTheirIds)
{
    struct Case
    {
        int id;
        int params;
        int memory;
    };
    for (const Case& c : {Case {41, 14, 6684672}, Case {42, 14, 2686976}, Case {101, 17, 1703936}})
    {
        std::unique_ptr<TEffect> model (createTEffectModel (c.id));
        ASSERT_NE (model, nullptr) << c.id;
        ModelInfo info;
        model->getInfo (info);
        EXPECT_EQ (info.numParams, c.params) << c.id;
        // The expected size is a shared 16384 plus the model's own amount: for 41, 16384 + 6684672
        // = 6701056.
        EXPECT_EQ (info.maxBlock, 16384 + c.memory) << c.id;
        EXPECT_EQ (info.latency, 0) << c.id;
    }
}

TEST (ReverbModels, HostileRatesAndValuesStayFiniteWithoutAllocating)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int id : {41, 42, 101})
        for (float rate : {8000.0f, 22050.0f, 44100.0f, 96000.0f, 192000.0f, 384000.0f})
        {
            std::unique_ptr<TEffect> model (createTEffectModel (id));
            model->setSampleRate (rate, 2, 2);
            model->setTempo (0.0f);
            model->setTempo (nan);
            ModelInfo info;
            model->getInfo (info);
            for (int p = 0; p < info.numParams; ++p)
                for (float v : {nan, -inf, inf, -5.0f, 1.0f, 0.0f})
                    model->setParameter (p, v, 0);
            // These native values come last, so they, not the normalised ones above, are the final
            // settings before audio starts.
            for (int p = 0; p < info.numParams; ++p)
                model->setNativeParameter (p, 1.0e9f, 0);
            SampleBlock in[2], out[2];
            bool finite = true;
            long allocations = 0;
            for (int b = 0; b < 2000; ++b)
            {
                in[0].fill (b < 100 ? 2 : 0);
                in[1].fill (b < 100 ? 2 : 0);
                scaleBlock (in[0], 4.0f);
                // Counts from here to the read after process(), so filling the inputs and calling
                // idle() may allocate without failing the test.
                AllocationCounter counter;
                model->process (out, in, 0);
                allocations += counter.allocations();
                model->idle();
                for (int i = 0; i < kBlockSize; ++i)
                    finite = finite && std::isfinite (out[0][i]) && std::isfinite (out[1][i]);
            }
            EXPECT_TRUE (finite) << "model " << id << " at " << rate;
            EXPECT_EQ (allocations, 0) << "model " << id << " at " << rate;
        }
}
