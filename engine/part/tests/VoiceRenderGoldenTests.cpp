// A part's rendered voices against a recording of the same render kept in tests/data: saw layers
// through the filter module's types, mono and split stereo, in series and in parallel, in host
// blocks of mixed sizes, with a cutoff glide, a variant change and a release on the way. The
// recording is the engine's output before its render path was made cheaper; the render must stay
// what it was within float rounding.
//
// NIMBRA_WRITE_VOICE_GOLDEN=1 rewrites the recording from the current code (the test then skips).

#include "engine/part/tests/GoldenRecording.h"
#include "engine/part/tests/NoteTestPart.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kFrames = 2048;
/** Largest difference allowed against the recording, relative to the case's peak level. */
constexpr double kTolerance = 2.0e-5;

struct GoldenCase
{
    const char* name;
    int filterType;
    float variant;
    /** Filter 2's type in parallel with filter 1; 0 runs filter 1 alone. */
    int parallelType;
    /** Layer B plays too, through a linear low-pass. */
    bool secondLayer;
};

constexpr GoldenCase kCases[] = {
    {"linear low-pass, mono", 23, 0.5f, 0, false},  {"linear low-pass, split", 23, 0.3f, 0, false},
    {"linear high-pass, mono", 7, 0.5f, 0, false},  {"driven low-pass, mono", 26, 0.5f, 0, false},
    {"driven 24 dB, split", 24, 0.7f, 0, false},    {"morph, mono", 38, 0.5f, 0, false},
    {"four-pole with layer B", 1, 0.5f, 0, true},   {"parallel low/high-pass", 23, 0.5f, 7, false},
};

std::string goldenPath()
{
    return recordingPath("voice_render_golden.f32");
}

/** Left then right, kFrames each. */
std::vector<float> renderCase(const GoldenCase& c)
{
    NoteTestPart part;
    part.setSampleRate(kRate);
    setUpSineLayers(part);
    for (int layer = 0; layer < 2; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        part.setParameter(b + 196, layer == 0 || c.secondLayer ? 1.0f : 0.0f);
        part.setParameter(b + 0, intToParam(0)); // saw
        part.setParameter(b + 11, layer == 0 ? 0.4f : 0.65f);
        part.setParameter(b + 300, 1.0f);                                               // module on
        part.setParameter(b + 312, intToParam(1));                                      // filter 1 on
        part.setParameter(b + 313, intToParam(layer == 0 ? c.filterType : 23));         // filter 1 type
        part.setParameter(b + 303, 0.62f);                                              // cutoff
        part.setParameter(b + 304, 0.55f);                                              // resonance
        part.setParameter(b + 311, c.variant);                                          // variant
        for (int id : {302, 314, 315, 316, 319, 320, 321})
            part.setParameter(b + id, 0.5f);
        part.setParameter(b + 331, 0.75f);
        if (layer == 0 && c.parallelType != 0)
        {
            part.setParameter(b + 301, intToParam(1)); // parallel
            part.setParameter(b + 317, intToParam(1)); // filter 2 on
            part.setParameter(b + 318, intToParam(c.parallelType));
            part.setParameter(b + 302, 0.35f);
        }
        part.buildEnvelopeFromSummary(b + 166, 0.002f, 0.0f, 0.01f, 0.7f, 0.005f, 2);
    }
    XjAudioBufferStereoBundle bundle;
    auto render = [&](int frames, std::vector<float>* left, std::vector<float>* right)
    {
        bundle.resizeAndClear(frames);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, frames, 1, nullptr, 1.0f, 0.5f, 0, 0);
        if (left != nullptr) appendBundle(bundle, *left, *right);
    };
    for (int i = 0; i < 8; ++i)
        render(256, nullptr, nullptr); // the parameters settle
    for (int key : {48, 55, 64})
        part.queueEvent(makeMidiEvent(0x90, key, 100), 0, nullptr);

    std::vector<float> left, right;
    static constexpr int kSizes[] = {256, 100, 32, 64, 128, 37, 200};
    for (int i = 0; int(left.size()) < kFrames; ++i)
    {
        if (i == 6) part.setParameter(kLayerBase + 303, 0.45f); // a glide down
        if (i == 9) part.setParameter(kLayerBase + 311, 0.6f);  // the stereo split moves
        if (i == 12) part.queueEvent(makeMidiEvent(0x80, 55, 0), 0, nullptr);
        render(kSizes[i % 7], &left, &right);
    }
    return joinChannels(std::move(left), right, kFrames);
}

TEST(VoiceRenderGolden, RenderMatchesTheRecordingWithinRounding)
{
    if (rewriteOrCompareCases("NIMBRA_WRITE_VOICE_GOLDEN", goldenPath(), kCases, renderCase, kTolerance))
        GTEST_SKIP() << "recording rewritten";
}
} // namespace
