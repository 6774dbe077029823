// A rack unit's file choice heard through the plug-in: chosen by host automation (on the audio thread) in a
// part's racks, or by a controller learned by file names in a part's racks and the master's rack, it changes
// the level of a held note as the same choice made on the editor's thread does, and the choice is heard again
// after a state restore into a fresh instance.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/units/InnerspaceUnits.h"
#include "control/MidiLearnManager.h"
#include "engine/part/PartParamLayout.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/Vst3Processor.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace Steinberg;

namespace
{
constexpr int kInnerspace = 53;
/** Slot 0's mix (P0) and first file choice (P2). */
constexpr int kMixParam = 2, kFileParam = 2 + 2;
/**
    The menu after "Bypass": Bright.wav (a windowed 6 kHz burst, which lets almost nothing of A4 through),
    then Click.wav (a 0.5 ms noise burst, about flat).
*/
constexpr int kBright = 1, kClick = 2;
constexpr int kAutomationSlot = 12;

KestrinEngine& partOf(Vst3HostPlugin& plugin)
{
    return *dynamic_cast<KestrinEngine*>(masterOf(plugin).getPart(0));
}

/** Renders blocks until slot 0 of the rack holds a unit whose first cabinet has loaded choice; false after 3 s. */
bool waitForChoice(Vst3HostPlugin& plugin, EffRack& rack, int choice)
{
    for (int tries = 0; tries < 300; ++tries)
    {
        if (plugin.process(kListenBlock) != kResultOk) return false;
        auto* unit = dynamic_cast<Innerspace*>(rack.getUnit(0));
        if (unit != nullptr && unit->getLoader(0).finishedIndex.load() == choice &&
            unit->getCabinet(0).isLoaded() && paramToInt(unit->getParameter(kFileParam - 2)) == choice)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

/** Holds A4 for 0.6 s and answers the level (dB) of the left output at 440 Hz from 0.2 s to 0.5 s. */
double heldLevel(Vst3HostPlugin& plugin)
{
    settleAfterLoad(plugin);
    std::vector<float> left;
    plugin.getEvents().addNoteOn(0, 0, 69, 0.8f);
    for (size_t at = 0; at < framesOf(0.6); at += kListenBlock)
    {
        if (plugin.process(kListenBlock) != kResultOk) break;
        left.insert(left.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    plugin.getEvents().addNoteOff(0, 0, 69);
    for (int b = 0; b < 40; ++b)
        plugin.process(kListenBlock);
    return bandLevels(left, framesOf(0.2), framesOf(0.3), kListenRate, {400.0, 480.0}).at(0);
}

class RackFileChoiceListening : public InProcessShellTest
{
protected:
    void SetUp() override
    {
        InProcessShellTest::SetUp();
        folder = getImpulseFolder("Innerspace");
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(writeClickAndBrightImpulses(folder, "Bright")) << "sox is needed";
        freeImpulseFileCache();
        // Set up as a saved multi, so that a state restore brings the patch back.
        ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                              { makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    }
    void TearDown() override
    {
        InProcessShellTest::TearDown();
        std::filesystem::remove_all(folder);
        freeImpulseFileCache();
    }

    std::string folder;
};
} // namespace

TEST_F(RackFileChoiceListening, AFileChoiceTheHostAutomatesInAPartRackIsHeardAsTheEditorsAndAfterARestore)
{
    KestrinEngine& part = partOf(*plugin);
    struct RackCase
    {
        const char* name;
        int first;
        EffRack& rack;
    };
    const RackCase racks[] = {{"part rack", kPartRackBase, part.getPartRack()},
                              {"layer A rack", kLayerBase + 198, part.getLayer(0).getRack()}};
    MidiLearnManager& learns = *master().getMidiLearnManager();
    for (const RackCase& c : racks)
    {
        SCOPED_TRACE(c.name);
        part.setParameter(c.first, intToParam(kInnerspace));
        part.setParameter(c.first + 1, 1.0f);
        // The editor sets a new unit's values to the type's defaults; they are what a save writes.
        for (int k = 0; k < getEffectParamCount(kInnerspace); ++k)
            part.setParameter(c.first + 2 + k, getEffectParamDefault(kInnerspace, k));
        part.setParameter(c.first + kMixParam, 1.0f);
        part.setParameter(c.first + kFileParam, intToParam(kBright));
        ASSERT_TRUE(waitForChoice(*plugin, c.rack, kBright));
        const double bright = heldLevel(*plugin);

        // The editor's thread chooses the click: what it lets through is the reference.
        part.setParameter(c.first + kFileParam, intToParam(kClick));
        ASSERT_TRUE(waitForChoice(*plugin, c.rack, kClick));
        const double editorClick = heldLevel(*plugin);
        EXPECT_GT(editorClick, bright + 20.0) << "the burst lets little of A4 through, the click most";

        // Back to the burst, then the host's automation chooses the click, on the audio thread.
        part.setParameter(c.first + kFileParam, intToParam(kBright));
        ASSERT_TRUE(waitForChoice(*plugin, c.rack, kBright));
        const int flat = ZuzavUvivurEngine::partFlatId(0) + c.first + kFileParam;
        learns.addLearn(flat, kLearnHostAutomation, kAutomationSlot, -1, false, false, false, nullptr, 0);
        plugin->getParameterChanges().set(kAutomationSlot, 0, learns.hostValueForParam(flat, intToParam(kClick)));
        EXPECT_TRUE(waitForChoice(*plugin, c.rack, kClick)) << "the automated choice is loaded";
        EXPECT_EQ(paramToInt(part.getParameter(c.first + kFileParam)), kClick);
        EXPECT_NEAR(heldLevel(*plugin), editorClick, 3.0) << "the automated choice sounds as the editor's";

        // Saved and restored into a fresh instance, the automated choice is heard again.
        Vst3HostPlugin restored(*context);
        std::string error;
        ASSERT_TRUE(restored.create(factory, error)) << error;
        ASSERT_TRUE(restoreInto(*plugin, restored));
        KestrinEngine& again = partOf(restored);
        EffRack& rack = c.first == kPartRackBase ? again.getPartRack() : again.getLayer(0).getRack();
        EXPECT_TRUE(waitForChoice(restored, rack, kClick));
        EXPECT_NEAR(heldLevel(restored), editorClick, 3.0) << "after a restore";

        learns.removeLearnsForParam(flat);
        part.setParameter(c.first, 0.0f);
    }
}

TEST_F(RackFileChoiceListening, AControllerLearnedByFileNamesChoosesEachFileOffTheAudioThreadAlsoAfterARestore)
{
    struct RackCase
    {
        const char* name;
        /** The flat id of the rack's slot 0. */
        int first;
        EffRack& (*rackOf)(Vst3HostPlugin&);
    };
    const RackCase racks[] = {
        {"part rack", ZuzavUvivurEngine::partFlatId(0) + kPartRackBase,
         [](Vst3HostPlugin& instance) -> EffRack& { return partOf(instance).getPartRack(); }},
        {"layer A rack", ZuzavUvivurEngine::partFlatId(0) + kLayerBase + 198,
         [](Vst3HostPlugin& instance) -> EffRack& { return partOf(instance).getLayer(0).getRack(); }},
        {"master rack", ZuzavUvivurEngine::kMasterRackId,
         [](Vst3HostPlugin& instance) -> EffRack& { return masterOf(instance).getMasterRack(); }},
    };
    constexpr int kCc = 20;
    struct Captured
    {
        const char* file;
        int choice;
        int value;
    };
    const Captured files[] = {{"Bright", kBright, 10}, {"Click", kClick, 100}};
    MidiLearnManager& learns = *master().getMidiLearnManager();
    auto move = [](Vst3HostPlugin& instance, int value)
    {
        instance.getParameterChanges().set(midiControllerParameter(instance, 0, kCc), 0, value / 127.0);
        return instance.process(kListenBlock) == kResultOk;
    };
    for (const RackCase& c : racks)
    {
        SCOPED_TRACE(c.name);
        master().setParameter(c.first, intToParam(kInnerspace));
        master().setParameter(c.first + 1, 1.0f);
        for (int k = 0; k < getEffectParamCount(kInnerspace); ++k)
            master().setParameter(c.first + 2 + k, getEffectParamDefault(kInnerspace, k));
        master().setParameter(c.first + kMixParam, 1.0f);

        // The references: each file chosen by its index on the editor's thread.
        double editorLevels[2] = {};
        for (size_t i = 0; i < std::size(files); ++i)
        {
            master().setParameter(c.first + kFileParam, intToParam(files[i].choice));
            ASSERT_TRUE(waitForChoice(*plugin, c.rackOf(*plugin), files[i].choice));
            editorLevels[i] = heldLevel(*plugin);
        }
        EXPECT_GT(editorLevels[1], editorLevels[0] + 20.0) << "the burst lets little of A4 through, the click most";

        // Each file's name captured from the menu on one controller, at its own value.
        const int flat = c.first + kFileParam;
        for (const Captured& f : files)
        {
            ASSERT_TRUE(learns.startCaptureLearn(flat, f.file, 0, nullptr)) << f.file;
            ASSERT_TRUE(move(*plugin, f.value));
            ASSERT_FALSE(learns.isLearning()) << "the controller completed the capture";
            learns.cancelCapture();
        }

        // The controller chooses each file by its name: the part's job (the master's worker for the master's
        // rack) looks it up and loads it.
        auto playEach = [&](Vst3HostPlugin& instance, const char* when)
        {
            for (size_t i = 0; i < std::size(files); ++i)
            {
                SCOPED_TRACE(std::string(when) + ", " + files[i].file);
                ASSERT_TRUE(move(instance, files[i].value));
                ASSERT_TRUE(waitForChoice(instance, c.rackOf(instance), files[i].choice));
                EXPECT_EQ(paramToInt(masterOf(instance).getParameterValue(flat)), files[i].choice);
                EXPECT_NEAR(heldLevel(instance), editorLevels[i], 3.0) << "heard as the editor's choice";
            }
        };
        playEach(*plugin, "learned");

        Vst3HostPlugin restored(*context);
        std::string error;
        ASSERT_TRUE(restored.create(factory, error)) << error;
        ASSERT_TRUE(restoreInto(*plugin, restored));
        playEach(restored, "after a restore");

        learns.removeLearnsForParam(flat);
        master().setParameter(c.first, 0.0f);
        ASSERT_TRUE(renderUntil(*plugin, [&] { return c.rackOf(*plugin).getUnit(0) == nullptr; }));
    }
}
