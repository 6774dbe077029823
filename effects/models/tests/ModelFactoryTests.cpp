// The model factory's id table: every id of the table builds a model that plays a block, every
// other id answers null.

#include "effects/studio/ModelFactory.h"
#include "effects/models/TEffect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST (ModelFactory, TableIdsBuildPlayingModelsAndOtherIdsAnswerNull)
{
    // The impulse-response cabinet (28) is held by its units directly, outside the factory.
    const int withModel[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                             21, 22, 23, 24, 25, 26, 27, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                             45, 46, 47, 48, 50, 51, 52, 53, 54, 57, 60, 61, 100, 101, 102};
    for (int id : withModel)
    {
        SCOPED_TRACE (id);
        std::unique_ptr<TEffect> model (createTEffectModel (id));
        ASSERT_NE (model, nullptr);
        ModelInfo info;
        model->getInfo (info);
        EXPECT_GT (info.numParams, 0);
        model->setSampleRate (48000.0f, 2, 2);
        model->reset();
        SampleBlock in[2], out[2];
        for (int i = 0; i < kBlockSize; ++i)
            in[0][i] = in[1][i] = 0.25f * std::sin (0.2f * float (i));
        model->process (out, in, 0);
        for (int i = 0; i < kBlockSize; ++i)
            ASSERT_TRUE (std::isfinite (out[0][i]) && std::isfinite (out[1][i])) << i;
    }
    for (int id : {-1, 28, 43, 44, 49, 55, 56, 58, 59, 62, 99, 103, 1000})
        EXPECT_EQ (std::unique_ptr<TEffect> (createTEffectModel (id)), nullptr) << id;
}
