#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/composite/BuiltEffectUnits.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "control/MidiLearnManager.h"
#include "engine/part/SynthEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/MasterMidiLearn.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace
{
/** A test unit that scales its input by 1 + P0. */
class ScalingTestUnit : public EffModule
{
public:
    ScalingTestUnit() : EffModule(kMaxParameters) {}
    void processBuffers(XjAudioBuffer& block) override
    {
        for (uint32_t i = 0; i < block.frameCount; ++i)
        {
            block.left()[i] *= 1.0f + values[0];
            block.right()[i] *= 1.0f + values[0];
        }
    }
};

// Ids whose values lie a few float steps apart just above 0.99, and the last one below it.
constexpr int kTypes[] = {49, 50, 121};

/**
    Steps of a type change that the worker makes while the test thread sets the slot's first setting,
    so that a test can put the two threads' steps in a chosen order. Only the test's setter thread and
    the engine's worker meet here; every wait ends after ten seconds at most.
*/
struct TypeChangeSteps
{
    /**
        0 off; 1 the worker waits before it replaces the unit; 2 it waits while it hands the new unit its
        settings, until the setter's call has returned.
    */
    std::atomic<int> mode{0};
    std::thread::id setter;
    bool oldUnitSet = false, newUnitHanded = false, handingStarted = false, settingMade = false;
    std::mutex lock;
    std::condition_variable changed;

    void raise(bool& flag)
    {
        {
            const std::lock_guard<std::mutex> guard(lock);
            flag = true;
        }
        changed.notify_all();
    }
    void await(const bool& flag)
    {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return flag; });
    }
    /** Raises flag and answers true the first time only. */
    bool raiseOnce(bool& flag)
    {
        const std::lock_guard<std::mutex> guard(lock);
        if (flag) return false;
        flag = true;
        return true;
    }
};

TypeChangeSteps& typeChangeSteps()
{
    static TypeChangeSteps steps;
    return steps;
}

/** Types of the probe units: the parked one, the one that leaves the slot and the one that comes in. */
constexpr int kParkedType = kTypes[0], kLeavingType = kTypes[1], kComingType = kTypes[2];

/** A unit that takes the steps of typeChangeSteps according to its type. */
class StepProbeUnit : public EffModule
{
public:
    explicit StepProbeUnit(int typeId) : EffModule(kMaxParameters), type(typeId) {}
    ~StepProbeUnit() override
    {
        // The worker deletes the parked unit before the slot lets go of its unit.
        TypeChangeSteps& steps = typeChangeSteps();
        if (type == kParkedType && steps.mode == 1) steps.await(steps.oldUnitSet);
    }
    void setParameter(int k, float value) override
    {
        TypeChangeSteps& steps = typeChangeSteps();
        const bool fromSetter = std::this_thread::get_id() == steps.setter;
        if (k == 0 && steps.mode == 1 && type == kLeavingType && fromSetter)
        {
            steps.raise(steps.oldUnitSet);
            steps.await(steps.newUnitHanded);
        }
        if (k == 0 && steps.mode == 2 && type == kComingType && !fromSetter && steps.raiseOnce(steps.handingStarted))
        {
            steps.changed.notify_all();
            steps.await(steps.settingMade);
        }
        EffModule::setParameter(k, value);
        if (k == 0 && type == kComingType && !fromSetter) steps.raise(steps.newUnitHanded);
    }

private:
    int type;
};

class MasterRacks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The built units register once; the test units then take these ids over.
        registerBuiltEffectUnits();
        for (int t : kTypes)
            registerEffectUnitClass(t, [](int) -> EffModule* { return new ScalingTestUnit(); });
        static std::mt19937 random(std::random_device{}());
        folder = fs::temp_directory_path() / ("nimbra-racks-" + std::to_string(random()));
        fs::create_directories(folder);
        master = std::make_unique<ToneMaster>();
        master->initialize(nullptr);
    }
    void TearDown() override
    {
        master.reset();
        for (int t : kTypes)
            registerEffectUnitClass(t, nullptr);
        fs::remove_all(folder);
    }

    static int slotId(int rackFirst, int slot, int k) { return rackFirst + slot * 17 + k; }

    /** Gives rack slots 0..2 the three types, a gain parameter and the on switch. */
    static void fill(ZuzavUvivurEngine& engine, int rackFirst)
    {
        for (int s = 0; s < 3; ++s)
        {
            engine.setParameter(slotId(rackFirst, s, 0), intToParam(kTypes[s]));
            engine.setParameter(slotId(rackFirst, s, 1), 1.0f);
            engine.setParameter(slotId(rackFirst, s, 2), 0.125f * float(s + 1));
        }
        engine.waitForBackgroundJobs();
    }

    /** The gain of a rack on a constant block once the fades have ended. */
    static float gainOf(EffRack& rack)
    {
        XjAudioBuffer block(2);
        for (int b = 0; b < 400; ++b)
        {
            block.clear(32);
            for (int i = 0; i < 32; ++i)
                block.left()[i] = block.right()[i] = 1.0f;
            rack.process(block, 1);
        }
        return block.left()[31];
    }

    static std::string readFile(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder;
    std::unique_ptr<ToneMaster> master;
};
} // namespace

TEST_F(MasterRacks, UnitsAndTheirSettingsSurviveAMultiRoundTrip)
{
    const int aux2 = ZuzavUvivurEngine::kAuxRackId + 2 * ZuzavUvivurEngine::kRackStride;
    fill(*master, ZuzavUvivurEngine::kMasterRackId);
    fill(*master, aux2);
    const float expectedGain = 1.125f * 1.25f * 1.375f;
    EXPECT_FLOAT_EQ(gainOf(master->getMasterRack()), expectedGain);

    XjString chunk;
    ASSERT_GT(master->getChunk(chunk), 0);
    ToneMaster restored;
    restored.initialize(nullptr);
    ASSERT_EQ(restored.setChunk(chunk.getText(), chunk.getLength()), 1);
    restored.waitForBackgroundJobs();
    for (int first : {ZuzavUvivurEngine::kMasterRackId, aux2})
    {
        EffRack& rack = first == aux2 ? restored.getAuxRack(2) : restored.getMasterRack();
        for (int s = 0; s < 3; ++s)
        {
            EXPECT_EQ(restored.getParameter(slotId(first, s, 0)), intToParam(kTypes[s])) << s;
            EXPECT_EQ(rack.getSlotType(s), kTypes[s]) << s;
            ASSERT_NE(rack.getUnit(s), nullptr);
            EXPECT_EQ(rack.getUnit(s)->getParameter(0), 0.125f * float(s + 1));
            EXPECT_TRUE(rack.isSlotActive(s));
        }
        EXPECT_EQ(rack.getUnit(3), nullptr);
        EXPECT_FLOAT_EQ(gainOf(rack), expectedGain);
    }
}

TEST_F(MasterRacks, RackPresetsRoundTripAndMissingFilesFail)
{
    const int first = ZuzavUvivurEngine::kMasterRackId;
    fill(*master, first);
    const std::string path = (folder / "rack.xml").string();
    ASSERT_EQ(master->saveEffectRackPresetFile(path.c_str(), first), 1);
    fs::copy_file(path, folder / "rack1.xml");
    ToneMaster other;
    other.initialize(nullptr);
    ASSERT_EQ(other.loadEffectRackPresetFile(path.c_str(), first, 0), 1);
    other.waitForBackgroundJobs();
    for (int s = 0; s < 3; ++s)
    {
        EXPECT_EQ(other.getMasterRack().getSlotType(s), kTypes[s]);
        EXPECT_EQ(other.getParameter(slotId(first, s, 2)), 0.125f * float(s + 1));
    }
    // A rack document without a preset name reads as "Rack Presets".
    std::ofstream(path) << "<TESSELEffectRack><EFFMODULE Type=\"Envelope Filter\"/></TESSELEffectRack>";
    ASSERT_EQ(other.loadEffectRackPresetFile(path.c_str(), first, 0), 1);
    EXPECT_EQ(other.saveEffectRackPresetFile(path.c_str(), first), 1);
    EXPECT_NE(readFile(path).find("Preset=\"Rack Presets\""), std::string::npos);
    other.waitForBackgroundJobs();
    ASSERT_EQ(other.loadEffectRackPresetFile((folder / "rack2.xml").string().c_str(), first, 0), 0);

    const std::string missing = (folder / "missing.xml").string();
    EXPECT_EQ(other.loadEffectRackPresetFile(missing.c_str(), first, 0), 0);
    EXPECT_EQ(other.loadEffectPresetFile(missing.c_str(), first, 0, 0), 0);
    EXPECT_EQ(other.saveEffectRackPresetFile((folder / "no" / "dir.xml").string().c_str(), first), 0);
    EXPECT_EQ(other.getMasterRack().getSlotType(0), 50); // nothing changed
    ASSERT_EQ(other.loadEffectRackPresetFile((folder / "rack1.xml").string().c_str(), first, 0), 1);
    other.waitForBackgroundJobs();

    // One slot as an effect preset.
    const std::string effect = (folder / "effect.xml").string();
    ASSERT_EQ(other.saveEffectPresetFile(effect.c_str(), slotId(first, 2, 0)), 1);
    ASSERT_EQ(master->loadEffectPresetFile(effect.c_str(), slotId(first, 0, 0), 0, 0), 1);
    master->waitForBackgroundJobs();
    EXPECT_EQ(master->getMasterRack().getSlotType(0), 121);
    EXPECT_EQ(master->getParameter(slotId(first, 0, 2)), 0.375f);
}

TEST_F(MasterRacks, ARackElementFillsAtMostFourSlotsAndEmptiesTheRest)
{
    const int first = ZuzavUvivurEngine::kMasterRackId;
    const std::string unit50 = "<EFFMODULE Type=\"Envelope Filter\" Active=\"1.0\"/>";
    const std::string unit121 = "<EFFMODULE Type=\"Rotating Speaker\" P0=\"0.5\"/>";
    struct Case
    {
        std::string children;
        int types[4];
    };
    const Case cases[] = {
        {unit50 + "<Other/>" + unit121, {50, 121, 0, 0}},
        {unit121 + unit50 + unit50 + unit121 + unit50 + unit50, {121, 50, 50, 121}}, // the fifth and sixth are ignored
    };
    for (const Case& c : cases)
    {
        fill(*master, first);
        master->setParameter(slotId(first, 3, 0), intToParam(49));
        master->setParameter(slotId(first, 3, 1), 1.0f);
        master->waitForBackgroundJobs();
        const std::string path = (folder / "rack.xml").string();
        std::ofstream(path) << "<TESSELEffectRack>" << c.children << "</TESSELEffectRack>";
        ASSERT_EQ(master->loadEffectRackPresetFile(path.c_str(), first, 0), 1);
        master->waitForBackgroundJobs();
        EffRack& rack = master->getMasterRack();
        for (int s = 0; s < 4; ++s)
        {
            EXPECT_EQ(rack.getSlotType(s), c.types[s]) << s;
            if (c.types[s] != 0)
            {
                EXPECT_EQ(master->getParameter(slotId(first, s, 2)), c.types[s] == 121 ? 0.5f : 0.0f) << s;
                continue;
            }
            EXPECT_EQ(rack.getUnit(s), nullptr) << s;
            EXPECT_EQ(master->getParameter(slotId(first, s, 1)), 0.0f) << s;
        }
    }
}

TEST_F(MasterRacks, RackPresetsNeitherCarryNorChangeMidiLearns)
{
    const int first = ZuzavUvivurEngine::kAuxRackId;
    fill(*master, first);
    const std::string plain = (folder / "plain.xml").string();
    ASSERT_EQ(master->saveEffectRackPresetFile(plain.c_str(), first), 1);

    MasterMidiLearn owner(*master);
    MidiLearnManager& learns = owner.table();
    master->setMidiLearnTable(&learns);
    learns.addLearn(slotId(first, 0, 2), kLearnController, 20, 0, false, false, false, nullptr, 0);
    learns.addLearn(slotId(first, 1, 1), kLearnController, 21, 0, false, false, false, nullptr, 0);
    XjString before;
    learns.writeReportRows(before);

    const std::string learned = (folder / "learned.xml").string();
    ASSERT_EQ(master->saveEffectRackPresetFile(learned.c_str(), first), 1);
    EXPECT_EQ(readFile(learned), readFile(plain));
    std::ofstream(plain) << "<TESSELEffectRack><EFFMODULE Type=\"Envelope Filter\"/></TESSELEffectRack>";
    ASSERT_EQ(master->loadEffectRackPresetFile(plain.c_str(), first, 0), 1);
    ASSERT_EQ(master->loadEffectRackPresetFile(learned.c_str(), first, 0), 1);
    master->waitForBackgroundJobs();
    XjString after;
    learns.writeReportRows(after);
    EXPECT_STREQ(after.getText(), before.getText());
    master->setMidiLearnTable(nullptr);
}

TEST(MasterRackSlots, IdsFindTheirRackSlotAndUnit)
{
    useFreshXdgFolders();
    registerEffectUnitClass(50, [](int) -> EffModule* { return new ScalingTestUnit(); });
    {
        KestrinMasterEngine master(nullptr);
        master.initialize(nullptr);
        master.setParameter(ZuzavUvivurEngine::kAuxRackId + 2 * 69 + 17, intToParam(50)); // aux rack 2, slot 1
        const int partRack = ZuzavUvivurEngine::partFlatId(1) + 2335;
        master.setParameter(partRack + 3 * 17, intToParam(50)); // part 2's rack, slot 3
        master.waitForBackgroundJobs();
        auto& part = *static_cast<SynthEngine*>(master.getPart(1));

        struct Case
        {
            int id;
            EffRack* rack;
            int slot, slotLocal, kind;
            bool master, hasUnit;
        };
        const Case cases[] = {
            {314, &master.getMasterRack(), 0, 0, -1, true, false},
            {314 + 16, &master.getMasterRack(), 0, 16, -1, true, false},
            {384 + 2 * 69 + 17 + 5, &master.getAuxRack(2), 1, 5, -1, true, true},
            {384 + 3 * 69 + 67, &master.getAuxRack(3), 3, 16, -1, true, false},
            {partRack + 3 * 17 + 2, &part.getPartRack(), 3, 2, 0, false, true},
            {313, nullptr, 0, 0, -1, true, false},
            {383, nullptr, 0, 0, -1, true, false},
            {660, nullptr, 0, 0, -1, true, false},
            {ZuzavUvivurEngine::partFlatId(1) + 10, nullptr, 0, 0, -1, false, false},
        };
        for (const Case& c : cases)
        {
            EffModule* unit = reinterpret_cast<EffModule*>(1);
            int slot = 0, slotLocal = 0, kind = 7;
            bool isMaster = !c.master;
            EXPECT_EQ(master.getEffectSlotForAnyParameter(c.id, &unit, &slot, &slotLocal, &kind, &isMaster), c.rack)
                << c.id;
            EXPECT_EQ(isMaster, c.master) << c.id;
            EXPECT_EQ(unit != nullptr, c.hasUnit) << c.id;
            if (c.rack == nullptr) continue;
            EXPECT_EQ(unit, c.rack->getUnit(c.slot)) << c.id;
            EXPECT_EQ(slot, c.slot) << c.id;
            EXPECT_EQ(slotLocal, c.slotLocal) << c.id;
            EXPECT_EQ(kind, c.kind) << c.id;
        }
        master.cleanup();
    }
    registerEffectUnitClass(50, nullptr);
}

//==============================================================================
// A multi restored while audio runs sets a slot's type, then its settings, on the host's thread while the
// worker builds the new unit and hands it the engine's values: the unit must end with the new settings,
// whichever thread gets where first.
class MasterRackTypeChanges : public MasterRacks
{
protected:
    void SetUp() override
    {
        MasterRacks::SetUp();
        for (int t : kTypes)
            registerEffectUnitClass(t, [](int type) -> EffModule* { return new StepProbeUnit(type); });
        TypeChangeSteps& steps = typeChangeSteps();
        steps.setter = std::this_thread::get_id();
        steps.oldUnitSet = steps.newUnitHanded = steps.handingStarted = steps.settingMade = false;
    }
    void TearDown() override
    {
        typeChangeSteps().mode = 0;
        MasterRacks::TearDown();
    }

    /** Puts a unit of type in master slot 0, on, with its first setting at value. */
    void place(int type, float value)
    {
        master->setParameter(slotId(kFirst, 0, 0), intToParam(type));
        master->setParameter(slotId(kFirst, 0, 2), value);
        master->setParameter(slotId(kFirst, 0, 1), 1.0f);
        master->waitForBackgroundJobs();
    }

    /** The first setting of the unit in master slot 0 once the worker is done. */
    float firstSettingOfSlot()
    {
        master->waitForBackgroundJobs();
        EffModule* unit = master->getMasterRack().getUnit(0);
        EXPECT_EQ(master->getMasterRack().getSlotType(0), kComingType);
        return unit != nullptr ? unit->getParameter(0) : -1.0f;
    }

    static constexpr int kFirst = ZuzavUvivurEngine::kMasterRackId;
};

TEST_F(MasterRackTypeChanges, ASettingThatReachesTheLeavingUnitReachesTheNewOne)
{
    place(kParkedType, 0.25f);
    place(kLeavingType, 0.25f);
    // The worker stops before it replaces the leaving unit, until the setting has reached that unit.
    typeChangeSteps().mode = 1;
    master->setParameter(slotId(kFirst, 0, 0), intToParam(kComingType));
    master->setParameter(slotId(kFirst, 0, 2), 0.75f);
    // The engine keeps the setting from the leaving unit (its type is no longer the engine's): the worker
    // goes on once the setting has been made, rather than after its ten-second wait.
    typeChangeSteps().raise(typeChangeSteps().oldUnitSet);
    EXPECT_EQ(firstSettingOfSlot(), 0.75f);
}

TEST_F(MasterRackTypeChanges, ASettingMadeWhileTheWorkerHandsTheOldOneWins)
{
    place(kLeavingType, 0.25f);
    // The worker has read the old setting and waits to hand it until the new one has been made.
    TypeChangeSteps& steps = typeChangeSteps();
    steps.mode = 2;
    master->setParameter(slotId(kFirst, 0, 0), intToParam(kComingType));
    steps.await(steps.handingStarted);
    master->setParameter(slotId(kFirst, 0, 2), 0.75f);
    steps.raise(steps.settingMade);
    EXPECT_EQ(firstSettingOfSlot(), 0.75f);
}

TEST_F(MasterRackTypeChanges, SettingsMadeWhileTheWorkerBuildsUnitsEndWithTheLastOnes)
{
    // The setter does not wait for the worker between a type change and the settings that follow it, so
    // the two threads meet in the slot's units in many orders.
    EffRack& rack = master->getMasterRack();
    for (int i = 0; i < 60; ++i)
    {
        const int type = kTypes[i % 3];
        const float value = 0.25f + 0.01f * float(i);
        const bool on = i % 2 == 0;
        master->setParameter(slotId(kFirst, 0, 0), intToParam(type));
        master->setParameter(slotId(kFirst, 0, 2), value);
        master->setParameter(slotId(kFirst, 0, 3), value);
        master->setParameter(slotId(kFirst, 0, 1), on ? 1.0f : 0.0f);
        if (i % 5 != 4) continue;
        master->waitForBackgroundJobs();
        ASSERT_EQ(rack.getSlotType(0), type) << i;
        ASSERT_NE(rack.getUnit(0), nullptr) << i;
        // The rack answers the last settings at once; a unit that renders takes them at its next block.
        EXPECT_EQ(rack.getUnitParameter(0, 0), value) << i;
        EXPECT_EQ(rack.getUnitParameter(0, 1), value) << i;
        gainOf(rack); // ends a fade-out
        EXPECT_EQ(rack.getUnit(0)->getParameter(0), value) << i;
        EXPECT_EQ(rack.getUnit(0)->getParameter(1), value) << i;
        EXPECT_EQ(rack.isSlotActive(0), on) << i;
    }
}

namespace
{
/** A test unit whose first setting loads: it notes the value it prepared and whether on the audio thread. */
class LoadingProbeUnit : public EffModule
{
public:
    LoadingProbeUnit() : EffModule(kMaxParameters) {}
    bool parameterLoads(int k) const override { return k == 0; }
    void prepareParameter(int k, float value) override
    {
        if (k != 0) return;
        if (isOnAudioThread()) preparedOnAudioThread.store(true);
        prepared.store(value);
    }
    std::atomic<float> prepared{-1.0f};
    std::atomic<bool> preparedOnAudioThread{false};
};
} // namespace

// Host automation arrives on the audio thread: a setting whose change loads waits there, and the engine's
// worker prepares it and hands it to the unit.
TEST_F(MasterRacks, ALoadingSettingAutomatedOnTheAudioThreadIsPreparedByTheWorker)
{
    registerEffectUnitClass(kTypes[0], [](int) -> EffModule* { return new LoadingProbeUnit(); });
    constexpr int kFirst = ZuzavUvivurEngine::kMasterRackId;
    master->setParameter(slotId(kFirst, 0, 0), intToParam(kTypes[0]));
    master->setParameter(slotId(kFirst, 0, 1), 1.0f);
    master->waitForBackgroundJobs();
    auto* unit = dynamic_cast<LoadingProbeUnit*>(master->getMasterRack().getUnit(0));
    ASSERT_NE(unit, nullptr);
    {
        const AudioThreadLogScope audioThread;
        master->setParameter(slotId(kFirst, 0, 2), 0.625f);
    }
    for (int tries = 0; tries < 5000 && unit->getParameter(0) != 0.625f; ++tries)
    {
        master->waitForBackgroundJobs();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(unit->prepared.load(), 0.625f);
    EXPECT_FALSE(unit->preparedOnAudioThread.load());
    EXPECT_EQ(unit->getParameter(0), 0.625f);
    EXPECT_EQ(master->getMasterRack().getUnitParameter(0, 0), 0.625f);
}
