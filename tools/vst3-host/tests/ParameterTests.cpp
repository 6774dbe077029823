// The controller's host parameters, units, program lists and MIDI mapping.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

/** The title the table gives id, written independently of the plug-in's code. */
std::string expectedTitle(int id)
{
    // The bounds are tested in ascending order, so each branch relies on the ones before it. Id
    // 1459 is offset 458 from 1001, and 458 % 128 = 74 and 458 / 128 = 3 give "MIDI CC 74:3",
    // controller first, then channel. Every id above 3096 falls through to "Bypass", so the
    // function is only good for ids up to 3097.
    char text[64] = {};
    if (id <= 1000)
        std::snprintf(text, sizeof(text), "Brix %d", id);
    else if (id <= 3048)
        std::snprintf(text, sizeof(text), "MIDI CC %d:%d", (id - 1001) % 128, (id - 1001) / 128);
    else if (id <= 3064)
        std::snprintf(text, sizeof(text), "Chn %d Program Chg", id - 3049);
    else if (id <= 3080)
        std::snprintf(text, sizeof(text), "Pitch Bend %d", id - 3065);
    else if (id <= 3096)
        std::snprintf(text, sizeof(text), "Channel Pressure %d", id - 3081);
    else
        std::snprintf(text, sizeof(text), "Bypass");
    return text;
}

} // namespace

// Both accessors return null when the controller lacks the interface.
class Vst3Parameters : public PluginTest
{
protected:
    IUnitInfo* units()
    {
        IUnitInfo* info = nullptr;
        // queryInterface adds a reference for the caller. It is given back at once, so the result
        // is a borrowed pointer that must not be released again or kept longer than the
        // controller.
        controller()->queryInterface(IUnitInfo::iid, reinterpret_cast<void**>(&info));
        if (info != nullptr) info->release(); // the controller keeps it alive
        return info;
    }
    IMidiMapping* mapping()
    {
        IMidiMapping* info = nullptr;
        controller()->queryInterface(IMidiMapping::iid, reinterpret_cast<void**>(&info));
        if (info != nullptr) info->release();
        return info;
    }
};

TEST_F(Vst3Parameters, EveryParameterHasItsTitleFlagsAndUnit)
{
    // 1001 slots (0 to 1000), 16 * 128 = 2048 MIDI controllers, three groups of 16 channel
    // parameters and the bypass make 3098.
    ASSERT_EQ(controller()->getParameterCount(), 3098);
    std::set<ParamID> ids;
    for (int i = 0; i < 3098; ++i)
    {
        ParameterInfo info{};
        ASSERT_EQ(controller()->getParameterInfo(i, info), kResultOk) << i;
        // Index and id must agree, because the rest of the loop uses i for both.
        ASSERT_EQ(info.id, static_cast<ParamID>(i));
        ids.insert(info.id);
        ASSERT_EQ(toUtf8(info.title), expectedTitle(i)) << i;
        ASSERT_EQ(toUtf8(info.shortTitle), expectedTitle(i)) << i;
        ASSERT_EQ(toUtf8(info.units), "");

        // These are the expectations for an ordinary parameter, root unit included; the branches
        // below change only what differs. Program changes therefore keep the default of 0.5.
        int32 flags = 0;
        int32 steps = 0;
        double def = 0.5;
        UnitID unit = 0;
        if (i >= 3049 && i <= 3064)
        {
            flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
            steps = 128;
            // Unit 0 is the root, so channel n belongs to unit n + 1: id 3058 is channel 9 and
            // unit 10.
            unit = i - 3049 + 1;
        }
        else if (i == 3097)
        {
            flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
            steps = 1;
            def = 0.0;
        }
        ASSERT_EQ(info.flags, flags) << i;
        ASSERT_EQ(info.stepCount, steps) << i;
        ASSERT_EQ(info.defaultNormalizedValue, def) << i;
        ASSERT_EQ(info.unitId, unit) << i;
        // Units named by parameters exist.
        ASSERT_GE(info.unitId, 0);
        // Comparing with the count is enough because unit ids run from 0 without gaps, which
        // UnitsAndProgramLists checks.
        ASSERT_LT(info.unitId, units()->getUnitCount());
    }
    EXPECT_EQ(ids.size(), 3098u);
    EXPECT_EQ(titleOf(3058), "Chn 9 Program Chg");
    EXPECT_EQ(titleOf(3097), "Bypass");
    EXPECT_EQ(titleOf(1001 + 128 * 15 + 127), "MIDI CC 127:15");
    EXPECT_EQ(titleOf(12), "Brix 12");

    ParameterInfo beyond{};
    // An index past the end is refused, yet the title is still filled in, in the style of the
    // slots. expectedTitle would answer "Bypass" here, hence the literal text.
    EXPECT_EQ(controller()->getParameterInfo(3098, beyond), kResultFalse);
    EXPECT_EQ(toUtf8(beyond.title), "Brix 3098");
}

TEST_F(Vst3Parameters, UnboundSlotIsAutomatableInLenientHosts)
{
    // The host test reads the process's own executable name: run a copy of the command-line host named like
    // one.
    const std::filesystem::path folder = makeTempFolder("nimbra-vst3-reaper");
    const std::filesystem::path copy = folder / "REAPER-test";
    // A copy already at this path is replaced; without the option copy_file would throw.
    std::filesystem::copy_file(NIMBRA_VST3_HOST_PROGRAM, copy,
                               std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path listing = folder / "params.txt";
    // The XDG variables point into the temporary folder, so what the child stores under them goes
    // away with the folder at the end.
    const std::string command = "XDG_DATA_HOME=" + folder.string() + " XDG_CACHE_HOME=" + folder.string() +
                                " '" + copy.string() + "' params '" + NIMBRA_VST3_BUNDLE_PATH + "' > '" +
                                listing.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(listing);
    std::string line;
    std::string slot12;
    std::string slot1001;
    while (std::getline(in, line))
    {
        // rfind with position 0 tests only the start of the line, and the tab in the pattern keeps
        // "12" from matching 120 or 1200.
        if (line.rfind("12\t", 0) == 0) slot12 = line;
        if (line.rfind("1001\t", 0) == 0) slot1001 = line;
    }
    // In this process the same slot is titled "Brix 12" and has no flags; under the other
    // executable name it becomes "Param 12" with 0x1, kCanAutomate. The MIDI controller parameter
    // below keeps its title and stays without flags.
    EXPECT_EQ(slot12, "12\tParam 12\t0x1\t0\t0");
    EXPECT_EQ(slot1001, "1001\tMIDI CC 0:0\t0x0\t0\t0");
    std::filesystem::remove_all(folder);
}

TEST_F(Vst3Parameters, UnitsAndProgramLists)
{
    IUnitInfo* info = units();
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getUnitCount(), 17);
    for (int32 u = 0; u < 17; ++u)
    {
        UnitInfo unit{};
        ASSERT_EQ(info->getUnitInfo(u, unit), kResultOk);
        EXPECT_EQ(unit.id, u);
        EXPECT_EQ(toUtf8(unit.name), "PG " + std::to_string(u));
        // The tree is flat: unit 0 is the root without a program list, and units 1 to 16 hang
        // directly below it, unit u owning list u - 1.
        EXPECT_EQ(unit.parentUnitId, u == 0 ? kNoParentUnitId : kRootUnitId);
        EXPECT_EQ(unit.programListId, u == 0 ? kNoProgramListId : u - 1);
    }
    UnitInfo unit{};
    EXPECT_EQ(info->getUnitInfo(17, unit), kResultFalse);
    EXPECT_EQ(info->getUnitInfo(-1, unit), kResultFalse);

    ASSERT_EQ(info->getProgramListCount(), 16);
    for (int32 l = 0; l < 16; ++l)
    {
        ProgramListInfo list{};
        ASSERT_EQ(info->getProgramListInfo(l, list), kResultOk);
        EXPECT_EQ(list.id, l);
        EXPECT_EQ(list.programCount, 128);
        EXPECT_EQ(toUtf8(list.name), "Program List A");
    }
    ProgramListInfo list{};
    EXPECT_EQ(info->getProgramListInfo(16, list), kResultFalse);

    String128 name = {};
    ASSERT_EQ(info->getProgramName(2, 5, name), kResultOk);
    EXPECT_EQ(toUtf8(name), "Program 2-5");
    // List 16 and program 128 are the first indices past the end.
    EXPECT_EQ(info->getProgramName(16, 0, name), kResultFalse);
    EXPECT_EQ(info->getProgramName(0, 128, name), kResultFalse);
    EXPECT_EQ(info->getProgramName(0, -1, name), kResultFalse);
    ASSERT_EQ(info->getProgramInfo(15, 127, "Category", name), kResultOk);
    EXPECT_EQ(toUtf8(name), "Synth Lead");

    // No unit has the id -5, so a call that left owner alone would show.
    UnitID owner = -5;
    EXPECT_EQ(info->getUnitByBus(kEvent, kInput, 0, 9, owner), kResultOk);
    EXPECT_EQ(owner, 10);
    EXPECT_EQ(info->getUnitByBus(kAudio, kOutput, 0, 0, owner), kResultFalse);
    // The refused call also writes: owner goes from 10 back to the root unit.
    EXPECT_EQ(owner, 0);
}

TEST_F(Vst3Parameters, MidiMappingAnswersEveryChannelAndController)
{
    IMidiMapping* map = mapping();
    ASSERT_NE(map, nullptr);
    std::set<ParamID> seen;
    for (int16 channel = 0; channel < 16; ++channel)
    {
        // 128 and 129 are channel pressure and pitch bend, which VST3 numbers after the 128 MIDI
        // controllers.
        for (int32 cc = 0; cc < 130; ++cc)
        {
            ParamID id = 0;
            ASSERT_EQ(map->getMidiControllerAssignment(0, channel, static_cast<CtrlNumber>(cc), id),
                      kResultOk);
            // The last two groups lie in the opposite order to their controller numbers: pitch
            // bend (129) starts at 3065, pressure (128) at 3081.
            ParamID expected = 0;
            if (cc < 128)
                expected = static_cast<ParamID>(1001 + channel * 128 + cc);
            else if (cc == kPitchBend)
                expected = static_cast<ParamID>(3065 + channel);
            else
                expected = static_cast<ParamID>(3081 + channel);
            ASSERT_EQ(id, expected) << channel << " " << cc;
            // insert reports false for an id already present, so no two of the 16 * 130 = 2080
            // pairs may share a parameter.
            ASSERT_TRUE(seen.insert(id).second);
        }
        ParamID id = 0;
        // Program change is the next controller number, 130, and gets no assignment although each
        // channel has a program change parameter.
        EXPECT_EQ(map->getMidiControllerAssignment(0, channel, kCtrlProgramChange, id), kResultFalse);
    }
    ParamID id = 0;
    ASSERT_EQ(map->getMidiControllerAssignment(0, 3, 74, id), kResultOk);
    // 1001 + 3 * 128 + 74 = 1459.
    EXPECT_EQ(id, 1459u);
    ASSERT_EQ(map->getMidiControllerAssignment(0, 3, 129, id), kResultOk);
    EXPECT_EQ(id, 3068u);
    // The bus index is not looked at; channels outside 0..15 map to nothing.
    ASSERT_EQ(map->getMidiControllerAssignment(5, 3, 74, id), kResultOk);
    EXPECT_EQ(id, 1459u);
    // Without range checks the formula would land on a neighbouring group: channel 16 gives 3049,
    // the first program change, channel -1 gives slot 873, and controller -1 on channel 0 gives
    // slot 1000.
    EXPECT_EQ(map->getMidiControllerAssignment(0, 16, 0, id), kResultFalse);
    EXPECT_EQ(map->getMidiControllerAssignment(0, -1, 0, id), kResultFalse);
    EXPECT_EQ(map->getMidiControllerAssignment(0, 0, -1, id), kResultFalse);
}

TEST_F(Vst3Parameters, ValuesAndTexts)
{
    EXPECT_EQ(controller()->getParamNormalized(12), 0.5);
    EXPECT_EQ(controller()->getParamNormalized(1500), 0.5);
    EXPECT_EQ(controller()->getParamNormalized(3097), 0.0);

    String128 text = {};
    // Controllers and program changes read as whole numbers, while pitch bend and pressure show
    // the normalized value with two decimals.
    ASSERT_EQ(controller()->getParamStringByValue(1001, 1.0, text), kResultOk);
    EXPECT_EQ(toUtf8(text), "127");
    ASSERT_EQ(controller()->getParamStringByValue(3050, 0.5, text), kResultOk);
    EXPECT_EQ(toUtf8(text), "64");
    ASSERT_EQ(controller()->getParamStringByValue(3070, 0.25, text), kResultOk);
    EXPECT_EQ(toUtf8(text), "0.25");
    ASSERT_EQ(controller()->getParamStringByValue(3085, 1.0, text), kResultOk);
    EXPECT_EQ(toUtf8(text), "1.00");
    // The bypass succeeds with an empty text. The buffer still holds "1.00" from the call before,
    // so this also proves that it was overwritten.
    ASSERT_EQ(controller()->getParamStringByValue(3097, 1.0, text), kResultOk);
    EXPECT_EQ(toUtf8(text), "");

    String128 input = {};
    // UString wraps the caller's buffer, so fromAscii writes into input itself; 128 is its
    // capacity in characters.
    UString(input, 128).fromAscii("loud");
    ParamValue value = 0.0;
    EXPECT_EQ(controller()->getParamValueByString(12, input, value), kNotImplemented);
    UString(input, 128).fromAscii("0.5");
    // Text is not converted back to a value: slots and MIDI controllers refuse with different
    // codes, the latter even for a valid number.
    EXPECT_EQ(controller()->getParamValueByString(1001, input, value), kInternalError);

    // Plain and normalized values are the same for a slot, so exact comparison of the doubles is
    // right here.
    EXPECT_EQ(controller()->normalizedParamToPlain(5, 0.3), 0.3);
    EXPECT_EQ(controller()->plainParamToNormalized(5, 0.7), 0.7);
    EXPECT_EQ(controller()->setParamNormalized(5, 0.7), kResultOk);
    EXPECT_EQ(controller()->setComponentState(nullptr), kResultFalse);
}
