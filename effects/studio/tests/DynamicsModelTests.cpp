// What every studio dynamics model shows: the factory builds it for its id with its parameter
// count and latency, parameter indexes outside the table (and NaN values) are refused without
// touching the model, the reported latency is the one an impulse measures, and hostile
// settings, rates and levels never make the output non-finite.

#include "effects/studio/ModelFactory.h"
#include "effects/studio/DynamicsLA2A.h"
#include "effects/studio/Fairchild670.h"
#include "effects/studio/Urei1176.h"
#include "effects/studio/tests/DynamicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

// A namespace of its own inside the support namespace: its helpers are found first, and nothing
// of it reaches the other sources of a unity batch.
namespace dynamics_test::dynamics_model_tests
{

namespace
{
struct ModelCase
{
    int id;
    int numParams;
};

constexpr ModelCase kModels[] = {
    {kModelVariMuLimiter, 21},  {kModelFetCompressor, 23},    {kModelBusCompressor, 20},
    {kModelProgramCompressor, 6}, {kModelOpticalLeveller, 19}, {kModelFetCompressorLater, 14},
};

std::unique_ptr<TEffect> make (int id)
{
    std::unique_ptr<TEffect> model (createTEffectModel (id));
    if (model) model->setSampleRate (44100.0f, 2, 2);
    return model;
}

/** Two channels of a tone through a model; every parameter at its 0..1 value p first (when
    p is not negative). */
std::vector<float> renderDynamics (TEffect& model, int blocks, float p = -1.0f, int numParams = 0)
{
    for (int i = 0; p >= 0.0f && i < numParams; ++i)
        model.setParameter (i, p, 0);
    BlockRunner runner;
    std::vector<float> out;
    runner.runModel (model, blocks, 2, [] (int c, long n) { return float (0.8 * std::sin ((0.02 + 0.01 * c) * double (n))); }, &out);
    return out;
}
} // namespace

TEST (DynamicsModels, FactoryBuildsEachModelWithItsTable)
{
    for (const ModelCase& m : kModels)
    {
        auto model = make (m.id);
        ASSERT_NE (model, nullptr) << m.id;
        ModelInfo info;
        model->getInfo (info);
        EXPECT_EQ (info.numParams, m.numParams) << m.id;
        EXPECT_EQ (info.latency, 0) << m.id;
        for (int i = 0; i < info.numParams; ++i)
            EXPECT_NE (info.params[i].name, nullptr) << m.id << " parameter " << i;
    }
}

TEST (DynamicsModels, ParameterIndexesOutsideTheTableAndNaNAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const ModelCase& m : kModels)
    {
        auto model = make (m.id);
        auto fresh = make (m.id);
        for (int index : {-1, m.numParams, m.numParams + 7, 1 << 20})
        {
            EXPECT_EQ (model->setNativeParameter (index, 1.0f, 0), -1.0f) << m.id << " index " << index;
            EXPECT_EQ (model->setNativeParameter (index, 1.0f, 1), -1.0f) << m.id << " index " << index;
            EXPECT_EQ (model->setParameter (index, 1.0f, 0), 0.0f) << m.id << " index " << index;
        }
        for (int index = 0; index < m.numParams; ++index)
            EXPECT_EQ (model->setNativeParameter (index, nan, 0), -1.0f) << m.id << " index " << index;
        EXPECT_EQ (renderDynamics (*model, 40), renderDynamics (*fresh, 40)) << m.id;
    }
}

TEST (DynamicsModels, ReportedLatencyIsWhereTheImpulseArrives)
{
    struct Case
    {
        int id, parameter;
        float value;
        int parallel;
        int latency;
    };
    // With the parallel mix fully dry the output is the latency-aligned (or resampled) input.
    const Case cases[] = {
        {kModelVariMuLimiter, Fairchild670::kOversampling, 1.0f, Fairchild670::kParallelMix, 3},
        {kModelFetCompressor, Urei1176::kOversampling, 1.0f, Urei1176::kParallel, 3},
        {kModelFetCompressor, Urei1176::kOversampling, 2.0f, Urei1176::kParallel, 4},
        {kModelOpticalLeveller, DynamicsLA2A::kOversampling, 1.0f, DynamicsLA2A::kParallel, 3},
        {kModelOpticalLeveller, DynamicsLA2A::kOversampling, 2.0f, DynamicsLA2A::kParallel, 4},
    };
    for (const Case& c : cases)
        for (int active : {1, 0})
        {
            auto model = make (c.id);
            model->setNativeParameter (c.parameter, c.value, 0);
            model->setNativeParameter (c.parallel, 0.0f, 0);
            model->reset();
            model->setActive (active);
            ModelInfo info;
            model->getInfo (info);
            EXPECT_EQ (info.latency, c.latency) << c.id;
            BlockRunner runner;
            std::vector<float> out;
            runner.runModel (*model, 4, 2, [] (int, long n) { return n == 5 ? 0.5f : 0.0f; }, &out);
            size_t peak = 0;
            for (size_t n = 0; n < out.size(); ++n)
                if (std::fabs (out[n]) > std::fabs (out[peak])) peak = n;
            EXPECT_EQ (int (peak) - 5, c.latency) << "model " << c.id << " value " << c.value << " active " << active;
        }
}

TEST (DynamicsModels, HostileSettingsRatesAndLevelsStayFinite)
{
    for (const ModelCase& m : kModels)
        for (float rate : {8000.0f, 44100.0f, 384000.0f})
            for (int channels : {1, 2})
                for (float p : {0.0f, 1.0f})
                    for (int side : {0, 2})
                    {
                        std::unique_ptr<TEffect> model (createTEffectModel (m.id));
                        model->setSampleRate (rate, channels, channels);
                        for (int i = 0; i < m.numParams; ++i)
                        {
                            model->setParameter (i, p, 0);
                            model->setNativeParameter (i, i % 2 == 0 ? 1e9f : -1e9f, 0);
                            model->setParameter (i, p, 0);
                        }
                        BlockRunner runner;
                        runner.run (
                            60, 2 + side, [] (int c, long n) { return float (4.0 * std::sin (0.3 * double (n * (c + 1)))); },
                            [&] (SampleBlock* o, SampleBlock* i) {
                                model->process (o, i, side);
                                for (int c = 0; c < channels; ++c)
                                    for (int k = 0; k < kBlockSize; ++k)
                                        ASSERT_TRUE (std::isfinite (o[c][k])) << m.id << " at " << rate << " Hz, p " << p;
                            });
                        for (int kind = -1; kind < 9; ++kind)
                            EXPECT_TRUE (std::isfinite (model->getMeterValue (kind))) << m.id << " meter " << kind;
                    }
}
} // namespace dynamics_test::dynamics_model_tests
