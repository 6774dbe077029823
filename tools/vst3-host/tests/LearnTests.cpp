// MIDI learns heard through the host: a learned controller and a host automation slot move a
// part's layer level, and the learns come back with a restored state.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include "control/MidiLearnManager.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kLevelController = 7;
constexpr int kLevelSlot = 5;

/** Part 1 plays a sine; controller 7 (any channel) and automation slot 5 move layer A's level. */
::testing::AssertionResult startWithLearnedLevel(Vst3HostPlugin& plugin)
{
    return startWithMulti(plugin, [](KestrinMasterEngine& master) {
        makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0)));
        const int level = ZuzavUvivurEngine::partFlatId(0) + kLayerBase + 1;
        MidiLearnManager& learns = *master.getMidiLearnManager();
        learns.addLearn(level, kLearnController, kLevelController, -1, false, false, false, nullptr, 0);
        learns.addLearn(level, kLearnHostAutomation, kLevelSlot, -1, false, false, false, nullptr, 0);
    });
}

Vst::ParamID controllerParam(Vst3HostPlugin& plugin, int number)
{
    Vst::IMidiMapping* mapping = nullptr;
    plugin.getController()->queryInterface(Vst::IMidiMapping::iid, reinterpret_cast<void**>(&mapping));
    Vst::ParamID id = 0;
    if (mapping != nullptr)
    {
        mapping->getMidiControllerAssignment(0, 0, static_cast<Vst::CtrlNumber>(number), id);
        mapping->release();
    }
    return id;
}

/** Holds A4 for blocks blocks; in block change, param takes value at frame 256. */
std::vector<float> playNote(Vst3HostPlugin& plugin, int blocks, int change, Vst::ParamID param, double value)
{
    plugin.getEvents().addNoteOn(0, 0, 69, 0.8f);
    std::vector<float> out;
    for (int block = 0; block < blocks; ++block)
    {
        if (block == change) plugin.getParameterChanges().set(param, 256, value);
        if (plugin.process(kListenBlock) != kResultOk) break;
        out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
    }
    plugin.getEvents().addNoteOff(0, 0, 69);
    for (int block = 0; block < 40; ++block) plugin.process(kListenBlock);
    return out;
}

double levelOfBlocks(const std::vector<float>& audio, int first, int count)
{
    return rmsLevel(audio, static_cast<size_t>(first) * kListenBlock, static_cast<size_t>(count) * kListenBlock);
}

/** The learned change lowers the level from its block on: by more than 12 dB, and the pitch stays. */
void expectQuieterFrom(const std::vector<float>& audio, int change)
{
    const double before = levelOfBlocks(audio, change - 20, 20);
    const double after = levelOfBlocks(audio, change + 1, 20);
    ASSERT_GT(before, 0.01);
    EXPECT_LT(toDecibels(after), toDecibels(before) - 12.0) << before << " -> " << after;
    EXPECT_GT(after, 0.0) << "still heard";
    EXPECT_NEAR(dominantFrequency(audio, static_cast<size_t>(change + 1) * kListenBlock, 8192), 440.0, 5.0);
    // The block that carries the change is already quieter in its second half.
    EXPECT_LT(rmsLevel(audio, static_cast<size_t>(change) * kListenBlock + 384, 128), 0.5 * before);
}
} // namespace

using Vst3Learn = PluginTest;

TEST_F(Vst3Learn, LearnedControllerSetsTheLevel)
{
    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithLearnedLevel(started));
    expectQuieterFrom(playNote(started, 60, 30, controllerParam(started, kLevelController), 10.0 / 127.0), 30);
}

TEST_F(Vst3Learn, AutomationSlotActsFromTheBlockThatCarriesIt)
{
    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithLearnedLevel(started));
    expectQuieterFrom(playNote(started, 60, 30, kLevelSlot, 0.08), 30);
}

TEST_F(Vst3Learn, LearnsSurviveAStateRestore)
{
    Vst3HostPlugin started(*context);
    ASSERT_TRUE(startWithLearnedLevel(started));
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(started, restored));
    const Vst::ParamID cc = controllerParam(restored, kLevelController);
    expectQuieterFrom(playNote(restored, 60, 30, cc, 10.0 / 127.0), 30);
    // The level back up through the controller, then down through the automation slot.
    restored.getParameterChanges().set(cc, 0, 0.75);
    ASSERT_EQ(restored.process(kListenBlock), kResultOk);
    expectQuieterFrom(playNote(restored, 60, 30, kLevelSlot, 0.08), 30);
}
