// Values one thread of a part writes while another reads: the song position the audio thread moves,
// the modified flag that the editor's edits and the audio thread's parameter pass both set, and the
// orb recorder's state that the editor shows while the recording thread arms it. Run
// under ThreadSanitizer, these report a data race where the value is not shared safely.

#include "engine/part/OrbRecorder.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
/** Counts the identity-changed notices a part sends (one for each change of its modified flag). */
class IdentityNoticeCounter : public XjEngineParamListener
{
public:
    explicit IdentityNoticeCounter(int idIn) : id(idIn) {}
    void parameterChanged(int changed, float, XjEngine*, int) override
    {
        if (changed == id) notices.fetch_add(1);
    }
    const int id;
    std::atomic<int> notices{0};
};
} // namespace

TEST(PartSharedState, TheSongPositionIsReadWhileTheAudioThreadMovesIt)
{
    auto part = makeTestPart();
    constexpr int kRounds = 20000;
    std::thread audio([&] {
        for (int i = 0; i < kRounds; ++i)
            part->setTransport(100, 200, 24000, 96000, 120.0f, static_cast<float>(i) * 0.25f);
    });
    float largest = 0.0f;
    for (int i = 0; i < kRounds; ++i)
        largest = std::max(largest, static_cast<float>(part->getSongPosition()));
    audio.join();
    EXPECT_LE(largest, (kRounds - 1) * 0.25f);
}

TEST(PartSharedState, TheModifiedFlagSetFromTwoThreadsTellsEachChangeOnce)
{
    auto part = makeTestPart();
    IdentityNoticeCounter counter(SynthEngine::kIdentityChangedSignalId);
    part->addParameterListener(&counter);
    constexpr int kRounds = 2000;
    const auto toggle = [&](int flag) {
        for (int i = 0; i < kRounds; ++i)
        {
            part->setModified(flag);
            part->setModified(1 - flag);
        }
    };
    std::thread editor(toggle, 1);
    toggle(0);
    editor.join();
    part->removeParameterListener(&counter);
    // Every notice follows a change; the flag ends as one of the two values.
    EXPECT_GT(counter.notices.load(), 0);
    EXPECT_TRUE(part->isModified() == 0 || part->isModified() == 1);
}

TEST(PartSharedState, TheOrbRecordersStateIsShownWhileItIsArmedAndDisarmed)
{
    OrbRecorder recorder;
    constexpr int kRounds = 20000;
    std::thread recording([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            recorder.arm(0, 0.125f, 4.0f, 1, 2, 0.5f, 0.5f);
            recorder.disarm();
        }
    });
    int shown = 0;
    for (int i = 0; i < kRounds; ++i)
        shown |= 1 << recorder.displayState();
    recording.join();
    // Only "armed" (1) or "idle" (0) can be seen.
    EXPECT_EQ(shown & ~3, 0);
}
