// A host reads parameter titles and flags when it makes an instance, before it restores the state. The
// controller tells the host to read them again (restartComponent with kParamTitlesChanged) whenever an
// automation slot is bound or unbound, and after every restored state; the slot's record then carries
// the bound parameter's title and "can automate". The instances run in-process so that a test can
// change the master's learn table directly.

#include "tools/vst3-host/tests/InProcessShell.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/PartParamLayout.h"
#include "plugin/ZuzavUvivurEngine.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kSlot = 0;

/** The restart requests among the calls the host heard. */
std::vector<int32> restartsIn(const std::vector<Vst3HostComponentHandler::Call>& calls)
{
    std::vector<int32> flags;
    for (const auto& call : calls)
        if (call.kind == 'r') flags.push_back(static_cast<int32>(call.id));
    return flags;
}

bool asksForTitles(const std::vector<int32>& restarts)
{
    for (int32 flags : restarts)
        if ((flags & Vst::kParamTitlesChanged) != 0) return true;
    return false;
}

/** The slot's record as the host reads it: its title and whether it can be automated. */
struct SlotRecord
{
    std::string title;
    bool automatable = false;
};

SlotRecord readSlot(Vst::IEditController& controller, int slot)
{
    Vst::ParameterInfo info{};
    EXPECT_EQ(controller.getParameterInfo(slot, info), kResultOk);
    char title[128] = {};
    UString(info.title, 128).toAscii(title, sizeof(title));
    return {title, (info.flags & Vst::ParameterInfo::kCanAutomate) != 0};
}
} // namespace

class AutomationSlotRestart : public InProcessShellTest
{
protected:
    /** The host's loop runs a while (the controller sends what other threads queued); the restarts heard. */
    std::vector<int32> restartsHeard(Vst3HostPlugin& instance)
    {
        context->runFor(100);
        return restartsIn(instance.getComponentHandler().takeCalls());
    }
    /** The engine parameter the tests bind: part 1's layer A level, whose name titles the slot. */
    const int kBoundParam = ZuzavUvivurEngine::partFlatId(0) + kLayerBase + 1;
};

TEST_F(AutomationSlotRestart, BindingAndUnbindingASlotAsksTheHostToReadTitlesAndFlagsAgain)
{
    MidiLearnManager& learns = *master().getMidiLearnManager();
    restartsHeard(*plugin);
    const SlotRecord unbound = readSlot(*controller(), kSlot);
    EXPECT_EQ(unbound.title, "Brix 0");
    EXPECT_FALSE(unbound.automatable);

    ASSERT_GE(learns.addLearn(kBoundParam, kLearnHostAutomation, kSlot, -1, false, false, false, nullptr, 0), 0);
    EXPECT_TRUE(asksForTitles(restartsHeard(*plugin))) << "binding";
    const SlotRecord bound = readSlot(*controller(), kSlot);
    char name[256] = {};
    master().getParameterShortName(kBoundParam, name);
    EXPECT_EQ(bound.title, name);
    EXPECT_NE(bound.title, "");

    // A master parameter bound to a second slot is titled by its name too.
    ASSERT_GE(learns.addLearn(ZuzavUvivurEngine::kMasterGainId, kLearnHostAutomation, kSlot + 1, -1, false, false,
                              false, nullptr, 0),
              0);
    EXPECT_TRUE(asksForTitles(restartsHeard(*plugin))) << "binding the master gain";
    XjString gainName;
    master().getParameterName(ZuzavUvivurEngine::kMasterGainId, gainName);
    EXPECT_NE(gainName.getLength(), 0);
    EXPECT_EQ(readSlot(*controller(), kSlot + 1).title, gainName.getText());
    EXPECT_TRUE(readSlot(*controller(), kSlot + 1).automatable);
    EXPECT_TRUE(bound.automatable);

    // A learn that binds no automation slot changes nothing the host lists.
    ASSERT_GE(learns.addLearn(kBoundParam + 1, kLearnController, 20, -1, false, false, false, nullptr, 0), 0);
    EXPECT_FALSE(asksForTitles(restartsHeard(*plugin))) << "a controller learn";

    learns.removeLearnsForParam(kBoundParam);
    EXPECT_TRUE(asksForTitles(restartsHeard(*plugin))) << "unbinding";
    const SlotRecord freed = readSlot(*controller(), kSlot);
    EXPECT_EQ(freed.title, "Brix 0");
    EXPECT_FALSE(freed.automatable);
}

TEST_F(AutomationSlotRestart, ARestoredStateAsksTheHostToReadTitlesAndFlagsAgain)
{
    MidiLearnManager& learns = *master().getMidiLearnManager();
    ASSERT_GE(learns.addLearn(kBoundParam, kLearnHostAutomation, kSlot, -1, false, false, false, nullptr, 0), 0);
    std::vector<char> saved;
    ASSERT_TRUE(plugin->getState(saved));

    // A new instance, listed by the host before its state comes back, as a host loading a session does.
    Vst3HostPlugin reloaded(*context);
    std::string error;
    ASSERT_TRUE(reloaded.create(factory, error)) << error;
    ASSERT_TRUE(reloaded.setup(kRate, kBlock));
    restartsHeard(reloaded);
    EXPECT_FALSE(readSlot(*reloaded.getController(), kSlot).automatable);

    ASSERT_TRUE(reloaded.setState(saved));
    EXPECT_TRUE(asksForTitles(restartsHeard(reloaded)));
    const SlotRecord restored = readSlot(*reloaded.getController(), kSlot);
    EXPECT_EQ(restored.title, readSlot(*controller(), kSlot).title);
    EXPECT_TRUE(restored.automatable);

    // The same state restored again binds nothing new, yet the host is still told: it may have listed the
    // instance in between.
    ASSERT_TRUE(reloaded.setState(saved));
    EXPECT_TRUE(asksForTitles(restartsHeard(reloaded)));
}
