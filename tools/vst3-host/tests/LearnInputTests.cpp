// Controller decoding of MIDI learns heard through the host: NRPN values, RPNs between NRPNs, the
// hardware profile a multi names, the names the host shows for learned parameters and where a multi
// keeps the learns of its parameters.

#include "tools/vst3-host/tests/AddedFilesRemover.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include "control/MidiLearnManager.h"
#include "engine/part/PartParamLayout.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
/** Host automation slot that shows layer A's level of part 1 (read back through the controller). */
constexpr int kLevelSlot = 5;
/** NRPN 3/10, the number a learn of it is stored under. */
constexpr int kNrpn = 3 * 128 + 10;

int levelId()
{
    return ZuzavUvivurEngine::partFlatId(0) + kLayerBase + 1;
}

/** Part 1 plays a sine; slot 5 shows layer A's level; extra adds the learns of a case. */
MultiSetup levelMulti(std::function<void(KestrinMasterEngine&, MidiLearnManager&)> extra)
{
    return [extra](KestrinMasterEngine& master)
    {
        makeSinePatch(*static_cast<KestrinEngine*>(master.getPart(0)));
        MidiLearnManager& learns = *master.getMidiLearnManager();
        learns.addLearn(levelId(), kLearnHostAutomation, kLevelSlot, -1, false, false, false, nullptr, 0);
        extra(master, learns);
    };
}

Vst::ParamID ccParam(Vst3HostPlugin& plugin, int number)
{
    return static_cast<Vst::ParamID>(midiControllerParameter(plugin, 0, number));
}

/** Sends the controllers (number, value) in order in one block. */
void sendControllers(Vst3HostPlugin& plugin, const std::vector<std::pair<int, int>>& controllers)
{
    for (const auto& [number, value] : controllers)
        plugin.getParameterChanges().set(ccParam(plugin, number), 0, value / 127.0);
    ASSERT_EQ(plugin.process(kListenBlock), kResultOk);
}

double levelValue(Vst3HostPlugin& plugin)
{
    return plugin.getController()->getParamNormalized(kLevelSlot);
}

std::string slotTitle(Vst3HostPlugin& plugin, int slot)
{
    Vst::ParameterInfo info{};
    for (int32 i = 0; i < plugin.getController()->getParameterCount(); ++i)
        if (plugin.getController()->getParameterInfo(i, info) == kResultOk &&
            info.id == static_cast<uint32>(slot))
            return toUtf8(info.title);
    return "";
}

void learnNrpn(KestrinMasterEngine&, MidiLearnManager& learns)
{
    learns.addLearn(levelId(), kLearnController, kNrpn, -1, false, false, true, nullptr, 0);
}
} // namespace

using Vst3LearnInput = PluginTest;

TEST_F(Vst3LearnInput, NrpnDataWithIts38IsAFourteenBitValue)
{
    // Data 0/100 is 100 of 16383, also when it is below 128.
    const struct
    {
        int msb, lsb;
    } cases[] = {{0, 100}, {0, 5}, {64, 0}, {127, 127}};
    for (const auto& c : cases)
    {
        Vst3HostPlugin plugin(*context);
        ASSERT_TRUE(startWithMulti(plugin, levelMulti(learnNrpn)));
        sendControllers(plugin, {{99, 3}, {98, 10}, {6, c.msb}, {38, c.lsb}});
        EXPECT_NEAR(levelValue(plugin), (c.msb * 128 + c.lsb) / 16383.0, 1e-4) << c.msb << "/" << c.lsb;
    }
}

TEST_F(Vst3LearnInput, RpnAfterAnNrpnLeavesTheNrpnsParameter)
{
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithMulti(plugin, levelMulti(learnNrpn)));
    sendControllers(plugin, {{99, 3}, {98, 10}, {6, 64}, {38, 0}});
    const double set = levelValue(plugin);
    ASSERT_NEAR(set, 8192.0 / 16383.0, 1e-4);
    // A host's pitch-bend range (RPN 0): its data entry is the RPN's.
    sendControllers(plugin, {{101, 0}, {100, 0}, {6, 2}, {38, 0}});
    EXPECT_NEAR(levelValue(plugin), set, 1e-6);
    // The NRPN selected again is heard again.
    sendControllers(plugin, {{99, 3}, {98, 10}, {6, 16}, {38, 0}});
    EXPECT_NEAR(levelValue(plugin), 2048.0 / 16383.0, 1e-4);
}

TEST_F(Vst3LearnInput, LearnedPartParametersHaveNames)
{
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithMulti(plugin, levelMulti([](KestrinMasterEngine&, MidiLearnManager&) {})));
    EXPECT_EQ(slotTitle(plugin, kLevelSlot), "1 A Level");
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(plugin, restored));
    EXPECT_EQ(slotTitle(restored, kLevelSlot), "1 A Level");
}

namespace
{
/** A profile folder below the instance's profiles folder: its learn file and attrib.txt. */
void makeProfile(KestrinMasterEngine& master, const std::string& name, const std::string& attributes)
{
    XjString root;
    master.getHardwareProfilesFolder(root);
    const std::filesystem::path folder = std::filesystem::path(root.getText()) / "Test Maker" / name;
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (name + ".midiLrn")) << "<ZuzavUvivur >\n</ZuzavUvivur>\n";
    std::ofstream(folder / "attrib.txt") << "<HWP " << attributes << " >\n</HWP>\n";
}

/** Layer A's level learned to CC 1 and to the NRPN a Radias sends for its control 10; the multi names
    a profile with 14-bit controller pairs and the Radias's SysEx. */
void profileMulti(KestrinMasterEngine& master, MidiLearnManager& learns)
{
    makeProfile(master, "My Radias",
                "hiRes=\"yes\" sysex=\"yes\" manufacturerIDcode=\"42\" "
                "synthDeviceName=\"Radias\"");
    master.setHardwareProfileName("My Radias");
    learns.addLearn(levelId(), kLearnController, 1, -1, false, false, false, nullptr, 0);
    learns.addLearn(levelId(), kLearnController, 5688, -1, false, false, true, nullptr, 0);
}

void expectProfileApplied(Vst3HostPlugin& plugin)
{
    // CC 1 is the coarse half and CC 33 the fine half of one 14-bit value.
    sendControllers(plugin, {{1, 10}});
    EXPECT_NEAR(levelValue(plugin), 1280.0 / 16383.0, 1e-4);
    sendControllers(plugin, {{33, 127}});
    EXPECT_NEAR(levelValue(plugin), 1407.0 / 16383.0, 1e-4);
    // The Radias's message for control 10, value 64: NRPN 5688 with data 0/64.
    static const uint8 radias[12] = {0xF0, 0x42, 0x30, 0x00, 0x01, 0x41, 0x00, 0x0A, 0x00, 0x40, 0x00, 0xF7};
    Vst::Event event{};
    event.type = Vst::Event::kDataEvent;
    event.data.type = Vst::DataEvent::kMidiSysEx;
    event.data.size = sizeof radias;
    event.data.bytes = radias;
    plugin.getEvents().add(event);
    ASSERT_EQ(plugin.process(kListenBlock), kResultOk);
    EXPECT_NEAR(levelValue(plugin), 64.0 / 16383.0, 1e-4);
}
} // namespace

TEST_F(Vst3LearnInput, TheMultisHardwareProfileIsApplied)
{
    // The profile is written into the shared data folder's presets: it goes again when the test ends.
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    AddedFilesRemover presets(std::filesystem::path(data.getText()) / "Settings Library");
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithMulti(plugin, levelMulti(profileMulti)));
    expectProfileApplied(plugin);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(plugin, restored));
    expectProfileApplied(restored);
}

TEST_F(Vst3LearnInput, AMultiThatNamesNoProfileLeavesNoneInForce)
{
    // After the profile's multi, one with the same CC 1 learn and no profile: CC 1 is a 7-bit value of
    // its own and CC 33 changes nothing, in the instance that loaded it and in a fresh one restored.
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    AddedFilesRemover presets(std::filesystem::path(data.getText()) / "Settings Library");
    const auto expectSevenBit = [](Vst3HostPlugin& plugin)
    {
        sendControllers(plugin, {{1, 10}});
        EXPECT_NEAR(levelValue(plugin), 10.0 / 127.0, 1e-4);
        sendControllers(plugin, {{33, 127}});
        EXPECT_NEAR(levelValue(plugin), 10.0 / 127.0, 1e-4);
    };
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithMulti(plugin, levelMulti(profileMulti)));
    ASSERT_TRUE(loadMulti(plugin, levelMulti([](KestrinMasterEngine&, MidiLearnManager& learns)
                                             { learns.addLearn(levelId(), kLearnController, 1, -1, false, false,
                                                               false, nullptr, 0); })));
    {
        SCOPED_TRACE("after the profile's multi");
        expectSevenBit(plugin);
    }
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(plugin, restored));
    SCOPED_TRACE("restored into a fresh instance");
    expectSevenBit(restored);
}

namespace
{
std::string stateText(Vst3HostPlugin& plugin)
{
    std::vector<char> state;
    if (!plugin.getState(state)) return "";
    return std::string(state.begin(), state.end());
}

void learnCc7(KestrinMasterEngine&, MidiLearnManager& learns)
{
    learns.addLearn(levelId(), kLearnController, 7, -1, false, false, false, nullptr, 0);
}

/** CC 7 at 0 silences layer A; the learn is there when the level follows it. */
void expectCc7Learned(Vst3HostPlugin& plugin)
{
    sendControllers(plugin, {{7, 32}});
    EXPECT_NEAR(levelValue(plugin), 32.0 / 127.0, 1e-4);
}
} // namespace

TEST_F(Vst3LearnInput, ParameterLearnsAreKeptBesideTheirParameters)
{
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithMulti(plugin, levelMulti(learnCc7)));
    const std::string text = stateText(plugin);
    // Layer A's level is archived as "level" in its layer's element; its learns stand beside it, in
    // table order: the automation slot's, then the controller's.
    EXPECT_NE(text.find("level=\"3f400000\"  levelMidiLearnDevice0=\"16\"  levelMidiLearnIDnum0=\"5\""),
              std::string::npos);
    EXPECT_NE(text.find("levelMidiLearnDevice1=\"176\"  levelMidiLearnIDnum1=\"7\""), std::string::npos);
    EXPECT_EQ(text.find("<Param "), std::string::npos);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(plugin, restored));
    expectCc7Learned(restored);
    EXPECT_EQ(slotTitle(restored, kLevelSlot), "1 A Level");
}

TEST_F(Vst3LearnInput, LearnsOfOlderFilesAreStillRead)
{
    // A multi as older versions wrote it: the parameter learns as children of "MIDIlearn".
    XjString chunk;
    {
        KestrinMasterEngine master(nullptr);
        master.initialize(nullptr);
        levelMulti([](KestrinMasterEngine&, MidiLearnManager&) {})(master);
        master.getMidiLearnManager()->clearLearns(false, false);
        master.getChunk(chunk);
        master.cleanup();
    }
    std::string text = chunk.getText();
    const size_t end = text.find("</MIDIlearn>");
    ASSERT_NE(end, std::string::npos);
    const std::string id = std::to_string(levelId());
    text.insert(end, "<Param id=\"" + id +
                         "\" PMidiLearnDevice0=\"176\" PMidiLearnIDnum0=\"7\" "
                         "PMidiLearnChannel0=\"-1\" PMidiLearnDevice1=\"16\" PMidiLearnIDnum1=\"5\" "
                         "PMidiLearnChannel1=\"-1\" >\n</Param>\n");
    Vst3HostPlugin plugin(*context);
    std::string error;
    ASSERT_TRUE(plugin.create(sharedModule().getFactory(), error)) << error;
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    ASSERT_TRUE(plugin.setState(bytes));
    ASSERT_TRUE(plugin.setup(kListenRate, kListenBlock));
    expectCc7Learned(plugin);
    // Saved again, the learns move beside their parameter.
    const std::string saved = stateText(plugin);
    EXPECT_NE(saved.find("levelMidiLearnDevice0=\"176\"  levelMidiLearnIDnum0=\"7\""), std::string::npos);
    EXPECT_EQ(saved.find("<Param "), std::string::npos);
}
