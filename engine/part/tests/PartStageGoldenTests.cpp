// A part's layer and part output stages against a recording of the same render kept in tests/data:
// a layer that no note plays while its level moves and then plays, a silent layer whose rack still
// makes sound, racks bypassed and the layer level after the sends, at
// 44.1 and 48 kHz in host blocks of odd sizes. The recording is the part's output before the render
// pass left silent layers alone (made again when every layer came to wait for a layer rack's blocking);
// the render must stay what it was within float rounding.
//
// NIMBRA_WRITE_PART_STAGE_GOLDEN=1 rewrites the recording from the current code (the test then skips).

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/tests/GoldenRecording.h"
#include "engine/part/tests/NoteTestPart.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
constexpr int kFrames = 5000;
/** Largest difference allowed against the recording, relative to the case's peak level. */
constexpr double kTolerance = 1.0e-6;
/** The effect type of DcUnit in these tests. */
constexpr int kDcUnitType = 119;

/** Adds a small constant to both channels: a rack that sounds on a silent layer. */
class DcUnit : public EffModule
{
public:
    explicit DcUnit(int) : EffModule(1) {}
    void process(float* const* in, float* const* out, int frames) override
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                out[c][i] = in[c][i] + 0.02f;
    }
};

/** Renders kFrames of part in host blocks cycling through sizes, calling atBlock(i) before block i;
    left then right, kFrames each. */
template <typename AtBlock>
std::vector<float> renderInBlocks(NoteTestPart& part, const int (&sizes)[6], AtBlock atBlock)
{
    XjAudioBufferStereoBundle bundle;
    std::vector<float> left, right;
    for (int i = 0; int(left.size()) < kFrames; ++i)
    {
        atBlock(i);
        const int frames = sizes[i % 6];
        bundle.resizeAndClear(frames);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, frames, 1, nullptr, 1.0f, 0.5f, 0, 0);
        appendBundle(bundle, left, right);
    }
    return joinChannels(std::move(left), right, kFrames);
}

struct StageCase
{
    const char* name;
    float rate;
    /** Layer B's rack holds a DcUnit. */
    bool rackOnB;
    /** Every rack bypassed. */
    bool racksBypassed;
    /** The layers' level comes after their sends. */
    bool levelAfterSends;
};

constexpr StageCase kCases[] = {
    {"B silent, then playing, 48 kHz", 48000.0f, false, false, false},
    {"B silent, then playing, 44.1 kHz", 44100.0f, false, false, false},
    {"B's rack sounds while B is silent", 48000.0f, true, false, false},
    {"B's rack bypassed", 44100.0f, true, true, false},
    {"level after the sends", 44100.0f, true, false, true},
};

/** Left then right, kFrames each. */
std::vector<float> renderCase(const StageCase& c)
{
    registerEffectType(kDcUnitType, "Offset", false, [](int t) -> EffModule* { return new DcUnit(t); });
    NoteTestPart part;
    part.setSampleRate(c.rate);
    setUpSineLayers(part);
    const int b = kLayerBase + kLayerStride;
    part.setParameter(b + 0, intToParam(0)); // layer B a saw
    part.setParameter(b + 11, 0.7f);
    part.setParameter(2507, c.racksBypassed ? 1.0f : 0.0f);
    for (int layer = 0; layer < 4; ++layer)
        part.setParameter(kLayerBase + kLayerStride * layer + 268, c.levelAfterSends ? 1.0f : 0.0f);
    if (c.rackOnB)
    {
        part.getLayer(1).getRack().setUnitType(0, kDcUnitType);
        part.getLayer(1).getRack().setSlotActive(0, true);
    }

    static constexpr int kSizes[] = {1, 31, 33, 127, 300, 64};
    return renderInBlocks(part, kSizes, [&](int i) {
        if (i == 1) part.queueEvent(makeMidiEvent(0x90, 60, 100), 0, nullptr);
        if (i == 3) part.setParameter(b + 1, 0.4f);    // B's level moves while nothing plays it
        if (i == 6) part.setParameter(b + 196, 1.0f);  // B on
        if (i == 7) part.queueEvent(makeMidiEvent(0x90, 67, 90), 0, nullptr);
        if (i == 10) part.setParameter(b + 1, 0.9f);   // and while it plays
        if (i == 12) part.queueEvent(makeMidiEvent(0x80, 60, 0), 0, nullptr);
        if (i == 16) part.queueEvent(makeMidiEvent(0x80, 67, 0), 0, nullptr);
        if (i == 40) part.setParameter(kLayerBase + 1, 0.3f); // the levels move after the notes ended
        if (i == 41) part.setParameter(b + 1, 0.6f);
        if (i == 43) part.queueEvent(makeMidiEvent(0x90, 64, 110), 0, nullptr);
    });
}

TEST(PartStageGolden, RenderMatchesTheRecordingWithinRounding)
{
    if (rewriteOrCompareCases("NIMBRA_WRITE_PART_STAGE_GOLDEN", recordingPath("part_stage_golden.f32"), kCases,
                              renderCase, kTolerance))
        GTEST_SKIP() << "recording rewritten";
}

//==============================================================================
// The aux send mix is cleared only where a send, the send delay or the aux rack wrote it. Held notes
// while the layer and part sends and the return switch on and off mid-note, in odd host blocks,
// against a recording made while the mix was cleared every pass (made again when the return's level
// ramp came to span each pass's own frames).

struct SendCase
{
    const char* name;
    float rate;
    /** The aux rack holds a DcUnit. */
    bool auxRackSounds;
};

constexpr SendCase kSendCases[] = {
    {"sends on and off, 48 kHz", 48000.0f, false},
    {"sends on and off, 44.1 kHz", 44100.0f, false},
    {"aux rack sounds between the sends", 48000.0f, true},
};

/** Left then right, kFrames each. */
std::vector<float> renderSendCase(const SendCase& c)
{
    registerEffectType(kDcUnitType, "Offset", false, [](int t) -> EffModule* { return new DcUnit(t); });
    NoteTestPart part;
    part.setSampleRate(c.rate);
    setUpSineLayers(part);
    part.setParameter(2505, 0.8f); // the aux return
    if (c.auxRackSounds)
    {
        part.getAuxRack().setUnitType(0, kDcUnitType);
        part.getAuxRack().setSlotActive(0, true);
    }

    static constexpr int kSizes[] = {31, 1, 127, 33, 300, 64};
    return renderInBlocks(part, kSizes, [&](int i) {
        if (i == 1) part.queueEvent(makeMidiEvent(0x90, 60, 100), 0, nullptr);
        if (i == 4) part.setParameter(kLayerBase + 267, 0.6f); // layer A's send on mid-note
        if (i == 9) part.setParameter(kLayerBase + 267, 0.0f); // and off
        if (i == 12) part.setParameter(2506, 0.5f);            // the part's send on
        if (i == 15) part.setParameter(2505, 0.0f);            // the return off while it sends
        if (i == 18) part.setParameter(2506, 0.0f);
        if (i == 20) part.setParameter(2505, 1.0f);            // the return back with nothing sent
        if (i == 24) part.setParameter(kLayerBase + 267, 0.3f);
        if (i == 28) part.queueEvent(makeMidiEvent(0x80, 60, 0), 0, nullptr);
    });
}

TEST(PartStageGolden, SendsSwitchedMidNoteMatchTheRecording)
{
    if (rewriteOrCompareCases("NIMBRA_WRITE_PART_SEND_GOLDEN", recordingPath("part_send_golden.f32"), kSendCases,
                              renderSendCase, kTolerance))
        GTEST_SKIP() << "recording rewritten";
}
} // namespace

namespace
{
TEST(PartAuxReturn, TheReturnLevelMovesByItsStepEveryFrameInShortBlocks)
{
    // The aux rack's constant output comes back through the return, whose level moves by at most 0.001
    // a frame as it comes in and when it is switched off, also across the ends of short blocks.
    registerEffectType(kDcUnitType, "Offset", false, [](int t) -> EffModule* { return new DcUnit(t); });
    NoteTestPart part;
    part.setSampleRate(48000.0f);
    setUpSineLayers(part);
    part.setParameter(2505, 1.0f);
    part.getAuxRack().setUnitType(0, kDcUnitType);
    part.getAuxRack().setSlotActive(0, true);
    static constexpr int kSizes[] = {31, 1, 127, 33, 300, 64};
    const std::vector<float> out = renderInBlocks(part, kSizes, [&](int i) {
        if (i == 24) part.setParameter(2505, 0.0f); // at frame 2224
    });
    const float step = 0.02f * 0.001f;
    float largest = 0.0f;
    for (int i = 1; i < kFrames; ++i)
        largest = std::max(largest, std::fabs(out[size_t(i)] - out[size_t(i) - 1]));
    EXPECT_LT(largest, step * 1.05f);
    EXPECT_GT(out[2200], 0.015f) << "the return sounds before it is switched off";
    EXPECT_NEAR(out[kFrames - 1], 0.0f, 1e-6f) << "and silent once it arrived";
}
} // namespace
