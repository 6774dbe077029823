// The stomp, amp-simulator and noise-reduction models, built by the factory, stay finite at the
// edges of their rates and parameters.

#include "effects/studio/ModelFactory.h"
#include "effects/models/TEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// Each combination of model, rate and value gets a new model, so a state spoiled by one setting
// cannot hide or cause a failure in another.
TEST (StompModels, FiniteAtExtremeRatesAndSettings)
{
    // Both ends of the normal range, then NaN and values on either side of it.
    const float hostile[] = {0.0f, 1.0f, std::numeric_limits<float>::quiet_NaN(), -5.0f, 7.0f};
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, int (kModelAmpSimulator), int (kModelNoiseReducer)})
        for (float rate : {8000.0f, 44100.0f, 384000.0f})
            for (float value : hostile)
            {
                std::unique_ptr<TEffect> model (createTEffectModel (id));
                ASSERT_NE (model, nullptr) << id;
                model->setSampleRate (rate, 2, 2);
                ModelInfo info;
                model->getInfo (info);
                for (int k = 0; k < info.numParams; ++k)
                {
                    // The same value goes in by both routes, the second time scaled by 1000 to
                    // overshoot native ranges as well.
                    model->setParameter (k, value, 0);
                    model->setNativeParameter (k, value * 1000.0f, 0);
                }
                SampleBlock in[2], out[2];
                for (int b = 0; b < 200; ++b)
                {
                    // A hundred blocks of noise at ten times its usual level are followed by a
                    // hundred of silence, so the decay of filters and envelopes is tested as well
                    // as the overload.
                    for (int n = 0; n < kBlockSize; ++n)
                        in[0][n] = in[1][n] = b < 100 ? 10.0f * nextNoiseSample() : 0.0f;
                    model->process (out, in, 0);
                    for (int n = 0; n < kBlockSize; ++n)
                        ASSERT_TRUE (std::isfinite (out[0][n]) && std::isfinite (out[1][n]))
                            << "model " << id << " at " << rate << " with " << value << ", block " << b;
                }
            }
}
