// A fresh instance's parts make their first notes as they are constructed and hold back the others (and
// any streaming threads) until the instance is activated or renders: a host that only scans the plug-in
// makes none of them, and one that plays it gets them all.

#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MasterTestSupport.h"

#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
constexpr float kRate = 48000.0f;
constexpr int kBlock = 512;
/** Polyphony step 31: the part wants 38 notes. */
constexpr int kPolyphonyStep = 31;
constexpr int kWantedNotes = kPolyphonyStep + 7;

SynthEngine& part(KestrinMasterEngine& master, int i)
{
    return *static_cast<SynthEngine*>(master.getPart(i));
}

/** Waits (bounded) until every part has made the notes its polyphony wants, rendering a block between looks
    when renders (a request the busy pool refused on the audio thread is asked again at the next block); false
    when one has not. */
bool waitForWantedNotes(KestrinMasterEngine& master, bool renders)
{
    OutputPairs out(kBlock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; i < 8; ++i)
        while (part(master, i).getNotesMade() < kWantedNotes)
        {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (renders) master.processReplacing(nullptr, out.pointers(), kBlock);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    return true;
}
} // namespace

TEST(MasterVoiceGrowth, OtherNotesWaitUntilTheInstanceStartsOrRenders)
{
    for (const bool renders : {false, true})
    {
        SCOPED_TRACE(renders ? "started by its first block" : "started by activation");
        auto master = newProductMaster(kRate);
        // The polyphony raised as the instance's starting multi raises it: the notes are left to the
        // background.
        int first[8];
        for (int i = 0; i < 8; ++i)
        {
            first[i] = part(*master, i).getNotesMade();
            part(*master, i).setNoteMakingDeferred(true);
            part(*master, i).setParameter(2496, intToParam(kPolyphonyStep));
            part(*master, i).setNoteMakingDeferred(false);
        }
        // Time enough for a background job that was not held back to make notes.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (int i = 0; i < 8; ++i)
        {
            // The first part, which a host plays from its first block, has a chord's worth; the others,
            // whose notes would only lengthen the host's wait, one each.
            EXPECT_LE(first[i], i == 0 ? 8 : 1) << "part " << i + 1;
            EXPECT_EQ(part(*master, i).getNotesMade(), first[i]) << "part " << i + 1;
        }

        if (!renders) master->onAudioStarting();
        EXPECT_TRUE(waitForWantedNotes(*master, renders));
        master->cleanup();
    }
}
