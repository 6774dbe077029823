// The settings page over a flat master engine with a real learn table: the memory limit in bytes both
// ways, the master tune by scope, the scale scope, the preferences it reads and writes, the round-robin
// choice and the controller slots moved by MIDI learn (also while learns complete on another thread).

#include "gui/panes/master/SettingsPane.h"

#include "control/MidiLearnOwner.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/PartModSources.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/testing/TempFolder.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** A master engine with the flat parameter table, the message slots and a learn table. */
class LearningMaster : public XjEngine, public MidiLearnOwner
{
public:
    // The learn table receives its owner while that owner is still being constructed. The tune
    // starts at 440 Hz, which the tune menu shows as entry 20.
    LearningMaster() : XjEngine(nullptr, 1, 400), table(*this) { setParameter(SettingsPane::kMasterTuneId, 440.0f); }
    // Nothing is done with a changed value here; tests read it back through getParameter.
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    MidiLearnManager* getMidiLearnManager() override { return &table; }
    float learnTargetValue(int) override { return 0.0f; }
    int applyLearn(const MidiLearnAction& action, float&) override { return action.param; }
    MidiLearnManager table;
};

// Stands in for what the page asks of the program around it. Calls that would change the sound are
// recorded, while the controller map is a real one that the slots edit directly.
class FakeSettingsServices : public SettingsPaneServices
{
public:
    double sampleMemoryInUse() override { return inUse; }
    void applyMasterTune(float hz) override { applied.push_back(hz); }
    void applyScaleByScope() override { ++scaleApplied; }
    // A path with folder and extension, from which the page is expected to show just "Pelog".
    std::string multiScaleName() override { return "Settings Library/Tunings/Pelog.tun"; }
    ModControllerMap* controllerMap() override { return &map; }
    std::vector<std::string> libraryNames() override { return libraries; }
    // Zero by default, so no memory limit is below it unless a test raises it.
    double inUse = 0.0;
    std::vector<float> applied;
    int scaleApplied = 0;
    ModControllerMap map;
    // Deliberately unsorted and in mixed case: the folder menu lists Alpha before zeta.
    std::vector<std::string> libraries{"zeta", "Alpha"};
};

/** The top of the chain: the last value per tag that reached it. */
class SettingsChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override
    {
        // Values are filed by tag, and a later one replaces an earlier one. A control passed on
        // without a parameter's tag would show up under -1, which the memory test checks for.
        if (control != nullptr) last[control->getTag()] = control->getValue();
    }
    std::map<int, double> last;
};

std::string preference(const char* scope, const char* name)
{
    // A missing preference gets a marker of its own, so it cannot be mistaken for one stored as
    // empty text.
    XjString text;
    return getPreference(scope, name, text) != 0 ? std::string(text.getText()) : std::string("(absent)");
}

// Each test gets its own folder, preference store and controller map. The pane is not built here,
// because it reads its preferences when constructed and the tests set those first.
class SettingsPaneTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Data and cache folders are redirected into the test's folder before anything is loaded,
        // so the user's real settings are not touched.
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        freshPreferences("preferences.xml");
        // Gives each slot its standard source, which is what the slot texts and the "Reset to"
        // entries are compared with.
        for (int i = 0; i < ModControllerMap::kSlotCount; ++i) setDefaultControllerAssignments(services.map, i);
    }
    void TearDown() override
    {
        // The pane holds pointers to the master, the services and the chain end, so it goes before
        // the rest is taken down.
        pane.reset();
        TempFolderTest::TearDown();
    }
    /** The process-wide store, emptied and bound to a new file of the test's folder. */
    void freshPreferences(const std::string& name)
    {
        // The store outlives a single test, so values set earlier would still be there. Loading a
        // file with an empty root element clears them. The assertion leaves just this helper; the
        // calling test goes on after a failure.
        std::ofstream(folder + "/" + name) << "<?xml version=\"1.0\"?>\n<HalcyraPreferences>\n</HalcyraPreferences>\n";
        ASSERT_TRUE(loadPreferences((folder + "/" + name).c_str()));
    }
    SettingsPane& build()
    {
        // Set preferences before calling this, as the menus take their first selection from them.
        // The page names and the stored values pair up by position: "Layer Page" is stored as
        // "Edit". The assignment constructs the new pane before it destroys an old one, so tests
        // that build again reset the pane first.
        pane = std::make_unique<SettingsPane>(0, 40, &chainEnd, nullptr, &master, &services, "NimbraStartupPage_v2",
                                              std::vector<std::string>{"Main Page", "Orb Page", "Layer Page"},
                                              std::vector<std::string>{"MainControls", "Orb", "Edit"}, true, 0);
        return *pane;
    }
    /** The user picks entry index of menu. */
    void choose(GOPopupMenu* menu, int index)
    {
        // Moving the selection does not tell the page, so its valueChanged is called by hand with
        // the menu, as a click would do.
        menu->setCurrentIndex(index, 0);
        pane->valueChanged(nullptr, menu);
    }
    std::string slotText(int slot) const
    {
        const char* text = pane->getSlotMenu(slot)->getDisplayText();
        return text != nullptr ? text : "";
    }

    LearningMaster master;
    FakeSettingsServices services;
    SettingsChainEnd chainEnd;
    std::unique_ptr<SettingsPane> pane;
};

//==============================================================================
TEST_F(SettingsPaneTest, AMemoryLimitEntrySendsItsBytesAndAnUpdateSelectsItsEntry)
{
    build();
    // Entries 0 and 1 send 0 and -1. The twelve after them go up in steps of a quarter gigabyte,
    // so entry n stands for (n - 1) * 0.25 GB: entry 2 is 268435456 bytes, entry 9 is 2 GB and
    // entry 13 is 3 GB.
    ASSERT_EQ(pane->getMemoryMenu()->getEntryCount(), 14);
    XjString text;
    pane->getMemoryMenu()->getEntryText(2, text, false);
    EXPECT_STREQ(text.getText(), "0.25 gb limit");
    const struct
    {
        int entry;
        double bytes;
    } sent[] = {{0, 0.0}, {1, -1.0}, {2, 268435456.0}, {9, 2147483648.0}, {13, 3221225472.0}};
    for (const auto& c : sent)
    {
        // Cleared in each round, so a value left from the previous entry cannot pass for this one.
        chainEnd.last.clear();
        choose(pane->getMemoryMenu(), c.entry);
        ASSERT_EQ(chainEnd.last.count(SettingsPane::kMemoryLimitId), 1u) << c.entry;
        EXPECT_EQ(chainEnd.last[SettingsPane::kMemoryLimitId], c.bytes) << c.entry;
        EXPECT_EQ(chainEnd.last.count(-1), 0u) << "the menu itself is not passed on";
    }
    // The way back from bytes to an entry. A limit above the largest entry, here 64 GB, shows the
    // last one.
    const struct
    {
        double bytes;
        int entry;
    } shown[] = {{0.0, 0}, {-1.0, 1}, {268435456.0, 2}, {2147483648.0, 9}, {3221225472.0, 13}, {68719476736.0, 13}};
    for (const auto& c : shown)
    {
        // The cast to float loses nothing: each of these values is a small whole multiple of a
        // power of two.
        pane->setParameterValue(SettingsPane::kMemoryLimitId, float(c.bytes));
        EXPECT_EQ(pane->getMemoryMenu()->getSelectedIndex(), c.entry) << c.bytes;
    }
}

TEST_F(SettingsPaneTest, ALimitBelowTheMemoryInUseIsRefusedWithAMessage)
{
    // With 1.5 GB in use, entry 5 (1.00 GB) is refused: nothing goes up the chain, the menu
    // returns to its earlier entry and a message is left with the master. Entry 7 is exactly 1.5
    // GB and is accepted, because the comparison is strict.
    services.inUse = 1.5 * 1073741824.0;
    build();
    choose(pane->getMemoryMenu(), 5); // 1.00 GB
    EXPECT_EQ(chainEnd.last.count(SettingsPane::kMemoryLimitId), 0u);
    EXPECT_EQ(pane->getMemoryMenu()->getSelectedIndex(), 0);
    XjString message;
    ASSERT_TRUE(master.takeMessage(1, message));
    EXPECT_STREQ(message.getText(), "Cannot set memory limit below current memory usage");
    choose(pane->getMemoryMenu(), 7); // 1.50 GB is not below
    EXPECT_EQ(chainEnd.last[SettingsPane::kMemoryLimitId], 1.5 * 1073741824.0);
}

TEST_F(SettingsPaneTest, TheMasterTuneGoesToThePreferenceOrToTheMultiByScope)
{
    // Scope 0 writes the preference and leaves the parameter at 440; scope 1 sets the parameter
    // and writes no preference. The menu has one entry per hertz counted from 420, so entry 12 is
    // 432 Hz and entry 20 is 440 Hz.
    const struct
    {
        const char* scope;
        const char* preference;
        float parameter;
    } cases[] = {{"0", "432.00000", 440.0f}, {"1", "(absent)", 432.0f}};
    for (const auto& c : cases)
    {
        // A new store for each round; otherwise the tune written under scope 0 would still be
        // there when scope 1 expects it absent.
        freshPreferences(std::string("tune") + c.scope + ".xml");
        setPreference("General", "TuningScope", c.scope, false);
        master.setParameter(SettingsPane::kMasterTuneId, 440.0f);
        services.applied.clear();
        build();
        EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), 20) << c.scope;
        choose(pane->getTuneMenu(), 12);
        EXPECT_EQ(preference("General", "MasterTune"), c.preference) << c.scope;
        EXPECT_FLOAT_EQ(master.getParameter(SettingsPane::kMasterTuneId), c.parameter) << c.scope;
        // The record was emptied before the page was built, so a count of one also shows that
        // building the page applies no tune by itself.
        ASSERT_EQ(services.applied.size(), 1u) << c.scope;
        EXPECT_FLOAT_EQ(services.applied[0], 432.0f);
        EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), 12) << c.scope;
        EXPECT_EQ(chainEnd.last.count(SettingsPane::kMasterTuneId), 0u) << "the choice is not passed on";
        pane.reset();
    }
}

TEST_F(SettingsPaneTest, AStoredTuneShowsItsEntryAndOneOutOfRangeReadsAs440)
{
    // A stored value is rounded to the nearest entry: 431.6 becomes 432, entry 12. Values outside
    // the range and text that is no number fall back to 440, entry 20, and are not clamped to the
    // nearest end.
    const struct
    {
        const char* stored;
        int entry;
    } cases[] = {{"452.00000", 32}, {"431.6", 12}, {"900", 20}, {"220", 20}, {"junk", 20}};
    for (const auto& c : cases)
    {
        setPreference("General", "MasterTune", c.stored, false);
        build();
        EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), c.entry) << c.stored;
        pane.reset();
    }
    // With the Multi scope the menu follows the multi's parameter, and its engine update re-syncs.
    setPreference("General", "TuningScope", "1", false);
    master.setParameter(SettingsPane::kMasterTuneId, 445.0f);
    build();
    EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), 25);
    // The parameter is changed first and the page told afterwards, in the order of an engine
    // update. The menu moves from entry 25 (445 Hz) to entry 1 (421 Hz).
    master.setParameter(SettingsPane::kMasterTuneId, 421.0f);
    pane->setParameterValue(SettingsPane::kMasterTuneId, 421.0f);
    EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), 1);
}

TEST_F(SettingsPaneTest, ChoosingATuningScopeShowsThatScopesFrequency)
{
    // The two scopes hold different tunes, so the menu shows which one is read: 436 Hz from the
    // preference is entry 16, and 450 Hz from the multi is entry 30. Changing the scope also
    // applies the newly valid tune.
    setPreference("General", "MasterTune", "436.00000", false);
    master.setParameter(SettingsPane::kMasterTuneId, 450.0f);
    build();
    EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), 16);
    choose(pane->getTuningScopeMenu(), 1);
    EXPECT_EQ(preference("General", "TuningScope"), "1");
    EXPECT_EQ(pane->getTuneMenu()->getSelectedIndex(), 30);
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // applied.
    ASSERT_FALSE(services.applied.empty());
    EXPECT_FLOAT_EQ(services.applied.back(), 450.0f);
}

TEST_F(SettingsPaneTest, WithThePatchScaleScopeTheScaleReadsDashesAndTakesNoMouse)
{
    // A scale is stored on purpose: under the Patch scope the display must show dashes even though
    // a name is available.
    setPreference("General", "ScaleName", "Settings Library/Tunings/Just Major.tun", false);
    build();
    EXPECT_EQ(pane->getScaleScopeMenu()->getSelectedIndex(), 2); // absent reads as Patch
    EXPECT_STREQ(pane->getScaleDisplay()->getTextPointer(), "----");
    EXPECT_FALSE(pane->getScaleDisplay()->getMouseEnabled());
    // The display follows the scope: 0 reads the stored preference, 1 asks the services for the
    // multi's scale. Either way the folder and the extension are dropped from the name.
    choose(pane->getScaleScopeMenu(), 0);
    EXPECT_EQ(preference("General", "ScaleScope"), "0");
    EXPECT_EQ(services.scaleApplied, 1);
    EXPECT_STREQ(pane->getScaleDisplay()->getTextPointer(), "Just Major");
    EXPECT_TRUE(pane->getScaleDisplay()->getMouseEnabled());
    choose(pane->getScaleScopeMenu(), 1);
    EXPECT_STREQ(pane->getScaleDisplay()->getTextPointer(), "Pelog");
}

TEST_F(SettingsPaneTest, ThePreferenceMenusReadAndWriteTheirTexts)
{
    // Stored in other spellings than the page uses, "YES" and "ZETA", to show that reading ignores
    // case. What the page writes itself is lower-case "no", or the library's own spelling.
    setPreference("General", "BrumeStyleSwitchLayerOnAct_v2", "YES", false);
    setPreference("General", "NimbraStartupPage_v2", "Orb", false);
    setPreference("General", "StartupBrowserDirectory_v2", "ZETA", false);
    build();
    EXPECT_EQ(pane->getLayerSwitchMenu()->getSelectedIndex(), 1);
    EXPECT_EQ(pane->getStartPageMenu()->getSelectedIndex(), 1);
    XjString entry;
    pane->getBrowserFolderMenu()->getEntryText(pane->getBrowserFolderMenu()->getSelectedIndex(), entry, false);
    EXPECT_STREQ(entry.getText(), "zeta");
    EXPECT_EQ(pane->getBrowserFolderMenu()->getEntryCount(), 6) << "All, All Halcyra, Auto Recall, -, Alpha, zeta";

    choose(pane->getLayerSwitchMenu(), 0);
    EXPECT_EQ(preference("General", "BrumeStyleSwitchLayerOnAct_v2"), "no");
    choose(pane->getStartPageMenu(), 2);
    EXPECT_EQ(preference("General", "NimbraStartupPage_v2"), "Edit");
    choose(pane->getBrowserFolderMenu(), 3);
    EXPECT_EQ(preference("General", "StartupBrowserDirectory_v2"), "Alpha");
    pane.reset();

    // A library no longer indexed selects nothing new and is not added; absent reads "All Halcyra".
    setPreference("General", "StartupBrowserDirectory_v2", "Gone", false);
    setPreference("General", "NimbraStartupPage_v2", "EditB", false);
    build();
    EXPECT_EQ(pane->getStartPageMenu()->getSelectedIndex(), 2) << "a value beginning with Edit opens the layer page";
    EXPECT_EQ(pane->getBrowserFolderMenu()->getEntryCount(), 6);
    pane->getBrowserFolderMenu()->getEntryText(pane->getBrowserFolderMenu()->getSelectedIndex(), entry, false);
    EXPECT_STRNE(entry.getText(), "Gone");
    pane.reset();
    // The choices made above are still in the store, "no" for the layer switch among them. A new
    // file is needed to see what the menus show when the preferences are absent.
    freshPreferences("fresh.xml");
    build();
    EXPECT_EQ(pane->getLayerSwitchMenu()->getSelectedIndex(), 1) << "absent reads yes";
    EXPECT_EQ(pane->getStartPageMenu()->getSelectedIndex(), 0) << "absent shows the main page the editor opens on";
    pane->getBrowserFolderMenu()->getEntryText(pane->getBrowserFolderMenu()->getSelectedIndex(), entry, false);
    EXPECT_STREQ(entry.getText(), "All Halcyra");
}

TEST_F(SettingsPaneTest, RoundRobinSetsTheMasterAndAnUndecodableValueShowsNoVariation)
{
    build();
    choose(pane->getRoundRobinMenu(), 2);
    // The choice has two destinations: the page sets the master's parameter itself and also passes
    // the value up the chain.
    EXPECT_FLOAT_EQ(master.getParameter(SettingsPane::kRoundRobinId), intToParam(2));
    EXPECT_FLOAT_EQ(float(chainEnd.last[SettingsPane::kRoundRobinId]), intToParam(2));
    pane->setParameterValue(SettingsPane::kRoundRobinId, intToParam(3));
    EXPECT_EQ(pane->getRoundRobinMenu()->getSelectedIndex(), 3);
    // A value that matches no entry selects entry 0 instead of leaving the previous choice, entry
    // 3, on show.
    pane->setParameterValue(SettingsPane::kRoundRobinId, intToParam(5000));
    EXPECT_EQ(pane->getRoundRobinMenu()->getSelectedIndex(), 0);
    // The tagged on/off menus are passed on as they are.
    choose(pane->getTabSyncMenu(), 1);
    // Compared with a tolerance, since the chain end keeps the value as a double and 0.02 has no
    // exact binary form.
    EXPECT_NEAR(chainEnd.last[SettingsPane::kSyncTabsId], 0.02, 1e-6);
}

//==============================================================================
TEST_F(SettingsPaneTest, AControllerSlotTakesTheLearnedControllerAndOnlyTheLastPressedSlotWaits)
{
    build();
    // Each slot reads whole, a controller with its number.
    const char* const standard[SettingsPane::kSlotCount] = {
        "1 Wheel",      "Aftertouch",  "Pitch Bender",   "2 Breath Controller", "4 Foot Controller", "11 Expression",
        "64 Sustain",   "66 Sostenuto", "67 Soft Pedal", "68 Legato",           "69 User CC"};
    for (int i = 0; i < SettingsPane::kSlotCount; ++i)
        EXPECT_EQ(slotText(i), standard[i]) << "slot " << i;
    XjString reset;
    // In a slot's menu entry 0 starts waiting for a controller, and entry 1 restores the slot's
    // standard source, which its text names.
    pane->getSlotMenu(2)->getEntryText(1, reset, false);
    EXPECT_STREQ(reset.getText(), "Reset to Pitch Bender");

    choose(pane->getSlotMenu(0), 0);
    EXPECT_EQ(slotText(0), SettingsPane::kWaitingText);
    // Pressing a second slot while the first still waits ends the first wait: slot 0 gets its old
    // text back and its source is unchanged.
    choose(pane->getSlotMenu(3), 0);
    EXPECT_EQ(slotText(0), "1 Wheel");
    EXPECT_EQ(slotText(3), SettingsPane::kWaitingText);
    EXPECT_EQ(pane->getWaitingSlot(), 3);

    // The controller arrives as the audio thread would give it; the page acts in its idle.
    EXPECT_TRUE(master.table.capture(0, 20, 176, 64, false));
    EXPECT_EQ(slotText(3), SettingsPane::kWaitingText);
    // The capture alone changes nothing on the page, as the check before this line shows. In its
    // idle the page takes the result over, writes the map and the preferences, and stops waiting.
    pane->idle();
    EXPECT_EQ(slotText(3), "CC 20");
    EXPECT_EQ(pane->getWaitingSlot(), -1);
    EXPECT_EQ(services.map.getEntry(3).kind, 176);
    EXPECT_EQ(services.map.getEntry(3).number, 20);
    EXPECT_EQ(preference("ModControllerMap", "kind_3"), "176");
    EXPECT_EQ(preference("ModControllerMap", "value1_3"), "20");
    // The learn served just to catch a controller. It must be gone from the table afterwards, or
    // controller 20 would stay bound to the page's own target.
    EXPECT_EQ(master.table.findLearn(SettingsPane::kSlotLearnTarget, -1, -1, -1, -1, nullptr, 0), -1);

    // "Reset to" puts the standard source back.
    choose(pane->getSlotMenu(3), 1);
    // A map with the standard source freshly set provides the expected number, so the test does
    // not repeat it.
    ModControllerMap defaults;
    setDefaultControllerAssignments(defaults, 3);
    EXPECT_EQ(services.map.getEntry(3).number, defaults.getEntry(3).number);
    EXPECT_EQ(slotText(3), "2 Breath Controller");
    // Another slot's standard controller reads by that slot's name.
    EXPECT_EQ(SettingsPane::sourceName(3, 176, 11), "11 Expression");
    // A kind that has no controller number reads by its name alone.
    EXPECT_EQ(SettingsPane::sourceName(3, 208, 0), "Aftertouch");
}

TEST_F(SettingsPaneTest, LearnsCompletedOnAnotherThreadWhileThePageWorksNeverDeadlock)
{
    build();
    std::atomic<bool> stop{false};
    std::mutex doneLock;
    // The main thread waits on this signal with a time limit, so a deadlock ends as a reported
    // failure. The flag is guarded by the mutex, while the round counter is a plain int, written
    // by the editor thread and read after that thread is joined.
    std::condition_variable doneSignal;
    bool done = false;
    int rounds = 0;
    std::atomic<int> captures{0};

    // The "audio thread" completes whatever learn is pending, under the table's lock.
    std::thread midi([&]
    {
        int controller = 0;
        while (!stop.load())
        {
            // Runs through controllers 20 to 29, so a waiting slot keeps receiving different ones.
            master.table.capture(0, 20 + controller % 10, 176, 64, false);
            // Other edits of the table tell the page under the table's lock.
            if (controller % 16 == 0)
                master.table.addLearn(300 + controller % 7, 176, 60 + controller % 5, 0, false, false, false,
                                      nullptr, 0);
            controller++;
            captures.fetch_add(1);
            std::this_thread::yield();
        }
    });
    // The editor thread presses "Move MIDI Controller" and runs its idle, both of which use the table.
    std::thread editor([&]
    {
        // At least 400 ms and until the other thread has had its turns too (a loaded machine may hold it back);
        // a deadlock still ends in the bounded wait below.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(400);
        // Both conditions have to be met before the loop ends. On a fast machine the time keeps it
        // going, on a loaded one the count of 100 captures does.
        for (int i = 0; std::chrono::steady_clock::now() < end || captures.load() < 100; ++i)
        {
            // A slot is pressed when none is waiting, so each wait lasts until a capture completes
            // it. The modulo takes the presses through all the slots in turn.
            if (pane->getWaitingSlot() < 0) choose(pane->getSlotMenu(i % SettingsPane::kSlotCount), 0);
            pane->idle();
            ++rounds;
        }
        // The flag is set under the mutex, so it cannot change between the waiting thread's test
        // of it and its going to sleep.
        std::lock_guard<std::mutex> guard(doneLock);
        done = true;
        doneSignal.notify_all();
    });
    {
        std::unique_lock<std::mutex> guard(doneLock);
        // The predicate covers both a signal sent before the wait began and a wake-up without a
        // signal.
        if (!doneSignal.wait_for(guard, std::chrono::seconds(20), [&] { return done; }))
        {
            ADD_FAILURE() << "the page and the learn table deadlocked";
            // Leaves the process at once. Joining deadlocked threads would hang, and letting
            // unjoined thread objects go out of scope would terminate the program.
            std::_Exit(1);
        }
    }
    // Set after the editor thread has reported its end, because that thread's loop depends on the
    // capture count still rising.
    stop = true;
    editor.join();
    midi.join();
    // Both sides went on working beside each other (whether a capture finds the table learning is timing).
    EXPECT_GT(rounds, 0);
    EXPECT_GT(captures.load(), 0);
    // A capture may have arrived after the editor thread's last idle. One more idle takes it over
    // before the texts are checked.
    pane->idle();
    for (int i = 0; i < SettingsPane::kSlotCount; ++i)
    {
        // A slot may still be waiting when the time is up, and it rightly shows the waiting text.
        // For the others that text would mean a learn ended without its slot being refreshed.
        if (i != pane->getWaitingSlot())
        {
            EXPECT_NE(slotText(i), SettingsPane::kWaitingText) << i;
        }
    }
}
} // namespace
