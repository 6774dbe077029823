/*
 * Checks how a note's velocity, weighed by layer and part sensitivity, scales its amplitude
 * envelope depth and filter envelope amount. Parameters are rendered in before startNote, and the
 * results are read from the new note's fields.
 */
#include "engine/part/tests/NoteTestPart.h"

using NoteVelocity = NoteFixture;

TEST_F(NoteVelocity, LayerSensitivitiesShapeTheEnvelopes)
{
    set(2495, 0.5f);              // part sensitivity neutral
    set(kLayerBase + 179, 0.75f); // amp envelope: e = 0.75
    set(kLayerBase + 283, 0.5f);  // filter envelope sensitivity
    set(kLayerBase + 308, 0.6f);  // filter envelope depth
    set(kLayerBase + 309, 1.0f);  // inverted
    set(kLayerBase + kLayerStride + 179, 0.0f);
    set(kLayerBase + kLayerStride + 283, 0.0f);
    render(128);

    struct Case
    {
        int velocity;
        float g;
    };
    // g is the shortfall from full velocity, 1 - velocity / 127. Velocity 64 gives about 0.496, so
    // the amplitude depth is 1 - 0.75 x 0.496 = 0.628.
    for (const Case c : {Case{127, 0.0f}, Case{64, 1.0f - 64.0f / 127.0f}, Case{1, 1.0f - 1.0f / 127.0f}})
    {
        part->stopNotes(1);
        XjLayeredNote* note = part->startNote(60, c.velocity, 0, 0);
        ASSERT_NE(note, nullptr);
        EXPECT_NEAR(note->ampEnv[0].envelope.depth, 1.0f - 0.75f * c.g, 1e-6f) << c.velocity;
        EXPECT_NEAR(note->ampEnv[1].envelope.depth, 1.0f, 1e-6f) << c.velocity; // sensitivity off
        // The amount the render uses: the velocity factor times the depth (target or parameter).
        for (int layer = 0; layer < 2; ++layer)
        {
            const ModTarget* amountTarget = note->perLayer[layer].envAmountTarget;
            // Without a target the factor is 1, so envAmount must already include the depth
            // parameter.
            const float depth = amountTarget != nullptr ? note->valueOf(amountTarget) : 1.0f;
            const float expected =
                layer == 0 ? (1.0f - 0.5f * c.g) * 0.6f : part->getParameter(kLayerBase + kLayerStride + 308);
            EXPECT_NEAR(note->envAmount[layer] * depth, expected, 1e-6f) << c.velocity << " " << layer;
        }
        EXPECT_EQ(note->envInvert[0], 1);
        EXPECT_EQ(note->envInvert[1], 0);
    }
}

TEST_F(NoteVelocity, PartSensitivityAddsToTheLayers)
{
    set(kLayerBase + 179, 0.2f);
    set(2495, 1.0f); // 0.2 + 1.0 - 0.5 = 0.7
    render(128);
    XjLayeredNote* note = part->startNote(60, 0, 0, 0);
    ASSERT_NE(note, nullptr);
    // Velocity 0 gives the full shortfall of 1, so the depth is 1 - 0.7.
    EXPECT_NEAR(note->ampEnv[0].envelope.depth, 0.3f, 1e-6f);
    part->stopNotes(1);
    set(2495, 0.0f); // clamped at 0: velocity has no effect
    render(128);
    // The sum 0.2 + 0.0 - 0.5 is -0.3; unclamped it would raise the depth to 1.3.
    note = part->startNote(60, 0, 0, 0);
    EXPECT_NEAR(note->ampEnv[0].envelope.depth, 1.0f, 1e-6f);
}
