// The stack zones are edited on the editor's thread while the audio thread routes notes by them: every
// edit builds a new set and swaps it in whole, so a reader sees the old set or the new one, never a mix
// and never a zone half written.

#include "foundation/ChoiceValues.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/StackZoneSet.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace
{
StackZoneSet::Zones uniformSet(int bar, int left, int right, int leftRamp, int rightRamp)
{
    StackZoneSet::Zones zones;
    for (StackZone& z : zones)
        z = StackZone{bar, left, right, leftRamp, rightRamp};
    return zones;
}
} // namespace

TEST(StackZoneSet, PacksEveryFieldOfAZone)
{
    const StackZone cases[] = {{-1, 0, 128, 0, 0}, {0, 0, 1, 0, 0}, {7, 127, 128, 0, 0}, {3, 12, 99, 40, 46}};
    for (const StackZone& z : cases)
        EXPECT_EQ(StackZoneSet::unpack(StackZoneSet::pack(z)), z) << z.bar << " " << z.left << " " << z.right;
    EXPECT_EQ(StackZoneSet::unpack(StackZoneSet::pack(StackZone{9, 0, 20, 0, 0})).bar, -1) << "no ninth bar";

    StackZoneSet set;
    EXPECT_EQ(set.read(), StackZoneSet::Zones{});
    StackZoneSet::Zones zones{};
    zones[5] = StackZone{2, 30, 70, 5, 6};
    set.publish(zones);
    EXPECT_EQ(set.read(), zones);
    EXPECT_EQ(set.get(5), zones[5]);
    EXPECT_EQ(set.get(8), StackZone());
}

TEST(StackZonesBesideRender, EditsSwapInWholeWhileNotesAreRouted)
{
    ToneMaster master;
    master.initialize(nullptr);
    InputMapperWithoutGUI* mapper = master.getInputMapper();
    ASSERT_NE(mapper, nullptr);
    master.setParameter(5, intToParam(InputMapperWithoutGUI::kModeStack));

    // Two sets the editor alternates between: every part low, or every part high.
    const StackZoneSet::Zones low = uniformSet(0, 0, 64, 3, 4);
    const StackZoneSet::Zones high = uniformSet(1, 64, 128, 5, 6);
    mapper->setZones(low, true);

    std::atomic<bool> done{false};
    std::atomic<int> mixedSets{0}, reads{0};
    std::thread audio([&] {
        while (!done.load())
        {
            const StackZoneSet::Zones zones = mapper->getZones();
            if (zones != low && zones != high) mixedSets.fetch_add(1);
            // What the render asks of the mapper for each part and note.
            for (int part = 0; part < 8; ++part)
            {
                int accept = 0, channelFlag = 0;
                float gain = 0.0f;
                mapper->routeEvent(0x90, 60, 100, part, accept, gain, -1, channelFlag);
            }
            reads.fetch_add(1);
        }
    });
    // Bounded: a fixed number of edits, each waiting until the reader has run at least once more.
    for (int edit = 0; edit < 2000; ++edit)
    {
        mapper->setZones(edit % 2 == 0 ? high : low, true);
        const int seen = reads.load();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        while (reads.load() == seen && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(mixedSets.load(), 0);
    EXPECT_GT(reads.load(), 100);
    EXPECT_EQ(mapper->getZones(), low);
}
