/*
 * Tests two independent parts: a list of timed callbacks driven by runDue(), and the tables and
 * global settings behind the plug-in kinds and add-on libraries. The timer tests never sleep:
 * advance() shifts the list's start time, and the next runDue() sees that much more time gone by.
 * The callbacks count their runs in globals, which a test resets before use. The plug-in tests
 * change process-wide values and put them back or set a fixed one at the end.
 */
#include "foundation/PluginKinds.h"
#include "foundation/TimerCallbackList.h"

#include <gtest/gtest.h>

#include <ctime>
#include <memory>

namespace
{
// Moves the list's clock forward by ms without waiting. Intervals in these tests are
// long against the real time a test takes, so only the simulated time decides.
void advance(TimerCallbackList& list, int ms)
{
    // An earlier start is the same as a later now. With startMicros 200000 and ms 1500 the sum is
    // -1300000, which splits into -1 second and -300000 microseconds. The micros part may go
    // negative, but both parts together stay exact. The 64-bit product avoids an overflow for
    // large ms.
    int64_t micros = static_cast<int64_t>(list.startMicros) - static_cast<int64_t>(ms) * 1000;
    list.startSeconds += static_cast<int32_t>(micros / 1000000);
    list.startMicros = static_cast<int32_t>(micros % 1000000);
}

int calls = 0;
void countCall(void*)
{
    ++calls;
}

int otherCalls = 0;
void countOther(void*)
{
    ++otherCalls;
}
} // namespace

TEST(TimerCallbackList, OneShotRunsOnceAfterItsIntervalAndFreesItsSlot)
{
    calls = 0;
    TimerCallbackList list;
    list.add(&countCall, nullptr, 1000, TimerCallbackList::kOnce);
    // This is longer than the interval, yet the first pass must not run the entry: its time counts
    // from that pass and not from add().
    advance(list, 5000);
    list.runDue(); // the first pass only sets the bases
    EXPECT_EQ(calls, 0);
    advance(list, 500);
    list.runDue();
    EXPECT_EQ(calls, 0);
    // Together with the 500 ms before, 1500 ms have passed since the base was set, which is more
    // than the interval of 1000.
    advance(list, 1000);
    list.runDue();
    EXPECT_EQ(calls, 1);
    advance(list, 5000);
    list.runDue();
    EXPECT_EQ(calls, 1);

    list.add(&countOther, nullptr, 1000, TimerCallbackList::kOnce);
    EXPECT_EQ(list.entries.count, 1); // the freed slot is reused
}

TEST(TimerCallbackList, RepeatFromNowRunsOnEverySecondDrive)
{
    calls = 0;
    TimerCallbackList list;
    list.add(&countCall, nullptr, 1000, TimerCallbackList::kRepeatFromNow);
    list.runDue();
    int runs[6];
    for (int& r : runs)
    {
        // Each step is longer than the 1000 ms interval, and still just one of two passes runs the
        // callback. The checks add up pairs, so they do not fix which of the two it is.
        advance(list, 1600);
        const int before = calls;
        list.runDue();
        r = calls - before;
    }
    EXPECT_EQ(runs[0] + runs[1], 1);
    EXPECT_EQ(runs[2] + runs[3], 1);
    EXPECT_EQ(runs[4] + runs[5], 1);
}

TEST(TimerCallbackList, FixedPeriodCatchesUpOneRunPerDrive)
{
    calls = 0;
    TimerCallbackList list;
    list.add(&countCall, nullptr, 1000, TimerCallbackList::kRepeatFixedPeriod);
    list.runDue();
    // 5500 ms hold five whole periods of 1000 ms and 500 ms more, so five passes bring five runs
    // and a sixth adds none.
    advance(list, 5500); // a stall of five periods
    for (int i = 0; i < 5; ++i)
        list.runDue();
    EXPECT_EQ(calls, 5);
    list.runDue(); // caught up
    EXPECT_EQ(calls, 5);
    // The result is the index of the removed slot, 0 here. When nothing matches it is the slot
    // count, which stays 1 because a removed entry leaves its slot behind.
    EXPECT_EQ(list.removeCallback(&countCall), 0);
    EXPECT_EQ(list.removeCallback(&countCall), 1); // none left: the slot count
}

TEST(TimerCallbackList, CallbacksMayAddAndRemoveEntries)
{
    calls = otherCalls = 0;
    // The callback below has no captures, so that it converts to a plain function pointer, and
    // reaches the list through this static instead.
    static TimerCallbackList* current = nullptr;
    TimerCallbackList list;
    current = &list;
    list.add(
        [](void*)
        {
            // Adds enough entries to grow the array while the pass runs over it.
            for (int i = 0; i < 40; ++i)
                current->add(&countOther, nullptr, -100000, TimerCallbackList::kOnce); // due at once
            current->removeCallback(&countCall);
        },
        nullptr, 100, TimerCallbackList::kOnce);
    // Added second, so it sits behind the callback that removes it. In the pass after the advance
    // both are due, and the first must win.
    list.add(&countCall, nullptr, 100, TimerCallbackList::kRepeatFixedPeriod);
    list.runDue();
    advance(list, 1000);
    list.runDue();
    EXPECT_EQ(calls, 0);       // removed before its turn
    EXPECT_EQ(otherCalls, 40); // appended behind the current slot: run in the same pass
    // An empty list has a slot count of 0, so here 0 means not found, unlike the index 0 returned
    // in the test above.
    EXPECT_EQ(TimerCallbackList().removeCallback(&countCall), 0);
}

TEST(TimerCallbackList, FileSystemTimeIsTheClockOfTheLocalFolder)
{
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t fileTime = getFileSystemTime();
    EXPECT_LE(std::llabs(fileTime - now), 60);
}

//==============================================================================
TEST(PluginKinds, TableNamesAndTheBuildsKind)
{
    PluginKind kind;
    ASSERT_TRUE(ListOfAllPluginKinds::instance().getKind(0, kind));
    EXPECT_STREQ(kind.name.getText(), "QuenfoldDVQ");
    EXPECT_STREQ(kind.displayName.getText(), "Quenfold DVQ");
    EXPECT_EQ(kind.usesHoardFolder, 0);
    ASSERT_TRUE(ListOfAllPluginKinds::instance().getKind(5, kind));
    EXPECT_EQ(kind.isEffect, 1);
    // The last valid index is 5. Beyond the table getKind() returns false.
    EXPECT_FALSE(ListOfAllPluginKinds::instance().getKind(6, kind));

    XjString name(nullptr);
    const char* const forms[][2] = {
        {"Nimbra", "Nimbra"}, {"QuenfoldDVQ", "Quenfold DVQ"}, {"FX-Nimbra", "Nimbra"}};
    for (const auto& form : forms)
    {
        setPluginKindName(form[0]);
        // True asks for the display form, which drops a leading "FX-" and may add a space, and
        // false returns the name exactly as it was set.
        getPluginKindName(name, true);
        EXPECT_STREQ(name.getText(), form[1]);
        getPluginKindName(name, false);
        EXPECT_STREQ(name.getText(), form[0]);
    }
    setPluginKindName("Nimbra");

    const int saved = getPluginKindIndex();
    setPluginKindIndex(1);
    EXPECT_FALSE(isEffectKindOf(-1));
    EXPECT_TRUE(isEffectKindOf(5));
    setPluginKindIndex(5);
    // -1 stands for the current kind. The answer was false while the index was 1 and turns true at
    // 5, the effect kind.
    EXPECT_TRUE(isEffectKindOf(-1));
    setPluginKindIndex(saved);
}

TEST(PluginKinds, AddOnTitlesAndEffectRanges)
{
    EXPECT_EQ(findAddOnLibraryByEffectType(88), 2);
    EXPECT_EQ(findAddOnLibraryByEffectType(97), -1);
    EXPECT_EQ(findAddOnLibraryByEffectType(91), 0);

    XjString title("unchanged");
    // An index outside the table leaves the caller's string as it was.
    getAddOnLibraryName(5, title);
    EXPECT_STREQ(title.getText(), "unchanged");
    getAddOnLibraryName(3, title);
    EXPECT_STREQ(title.getText(), "Murkel Spire");
    int first = -1, last = -1;
    getAddOnLibraryIdRange(-1, first, last);
    EXPECT_EQ(first, -1);
    getAddOnLibraryIdRange(4, first, last);
    EXPECT_EQ(first, 95);
    // Library 4 covers effect types 95 to 96, which fits the lookup above, where 97 belongs to no
    // library.
    EXPECT_EQ(last, 96);

    // The caller owns the object that is found, hence the unique_ptr. The name must match in
    // letter case too, or the result is null.
    std::unique_ptr<AddOnLibrary> found(findAddOnLibraryByName("Delvin Reach"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->index, 1);
    EXPECT_EQ(found->firstEffectType, 89);
    EXPECT_EQ(findAddOnLibraryByName("delvin reach"), nullptr);

    XjString effect(nullptr);
    getAddOnEffectName(1, 1, effect);
    EXPECT_STREQ(effect.getText(), "");
    // The names come from this hook, and without one the result is empty. Library 1 starts at
    // effect type 89, so its entry 1 asks for id 90.
    setEffectTypeNameLookup([](int id, XjString& out) { out.appendFormat("Effect %d", id); });
    getAddOnEffectName(1, 1, effect);
    EXPECT_STREQ(effect.getText(), "Effect 90");
    // Removes the hook, which is process-wide and would otherwise affect later callers.
    setEffectTypeNameLookup(nullptr);

    EXPECT_EQ(bitMask64(3), 8u);
    // The bit number wraps at 64: 67 becomes 3, giving 8, and -1 becomes 63. An unwrapped shift by
    // 64 or more, or by a negative number, is undefined in C++.
    EXPECT_EQ(bitMask64(67), 8u);
    EXPECT_EQ(bitMask64(63), uint64_t(1) << 63);
    EXPECT_EQ(bitMask64(-1), uint64_t(1) << 63);
}
