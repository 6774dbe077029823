// Every effect type in a rack slot that an audio thread renders: every parameter is set to a few values
// through the rack's posted path (file choices among them, with impulse and noise files present), and the
// audio thread, which hands the values to the unit at block start, allocates nothing.

#include "effects/rack/EffRack.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/rack/units/AmplifierUnits.h"
#include "effects/rack/units/InnerspaceUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"
#include "effects/zuzir/ZuzirGuitarAmp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** A rack rendered block after block on its own thread, whose allocations a marked counter sees. */
class RenderingRack
{
public:
    explicit RenderingRack(EffRack& r) : rack(r), thread([this] { run(); }) {}
    ~RenderingRack()
    {
        stop.store(true);
        thread.join();
    }

    /** Waits until the audio thread has rendered n more blocks. */
    void waitBlocks(int n) const
    {
        const uint64_t target = blocks.load() + uint64_t(n);
        while (blocks.load() < target)
            std::this_thread::yield();
    }

private:
    void run()
    {
        XjAudioBuffer block(2);
        AllocationCounter::markThisThread(true);
        for (uint64_t b = 0; !stop.load(); ++b)
        {
            for (int i = 0; i < 32; ++i)
                block.left()[i] = block.right()[i] = 0.25f * float(std::sin(0.05 * double(b * 32 + uint64_t(i))));
            rack.process(block, 1);
            blocks.fetch_add(1);
        }
        AllocationCounter::markThisThread(false);
    }

    EffRack& rack;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};
    std::thread thread;
};

/** Two short impulse files in the folder of every unit's name and every fixed loader folder. */
void writeImpulseFolders(const std::vector<int>& types)
{
    std::vector<std::string> folders = {"Innerspace", "SpeakerBox", "Smoke", "Murkel Verb", "Murkel Channel",
                                        "Brakken Space"};
    for (int type : types)
    {
        std::unique_ptr<EffModule> unit(createEffectUnit(type));
        char name[256] = {};
        if (unit != nullptr && unit->getEffectName(name) && name[0] != 0) folders.emplace_back(name);
    }
    std::vector<float> decay(2 * 2400);
    for (size_t i = 0; i < decay.size(); ++i)
        decay[i] = float(std::exp(-double(i) / 400.0) * ((i * 7919) % 13 == 0 ? -0.5 : 0.5));
    for (const std::string& folder : folders)
    {
        const std::string path = getImpulseFolder(folder.c_str());
        impulse_test::writeFloatWav(path + "/first.wav", decay, 2);
        impulse_test::writeFloatWav(path + "/second.wav", std::vector<float>(decay.begin(), decay.begin() + 600), 1);
    }
    // Folders listed by earlier tests are listed again, now with their files.
    freeImpulseFileCache();
}
} // namespace

TEST(RackPostedParameters, EveryTypeTakesEveryParameterWhileRenderingAndTheAudioThreadAllocatesNothing)
{
    ASSERT_TRUE(impulse_test::kDataHomeSet);
    const std::vector<int> types = builtEffectTypes();
    writeImpulseFolders(types);
    const float values[] = {0.0f, intToParam(1), intToParam(2), intToParam(3), 0.5f, 1.0f};
    std::string allocating;
    for (int type : types)
    {
        EffRack rack(1);
        rack.setSampleRate(48000.0f);
        rack.setUnitType(0, type);
        for (int k = 0; k < getEffectParamCount(type); ++k)
            rack.setUnitParameter(0, k, getEffectParamDefault(type, k));
        rack.setSlotActive(0, true);
        RenderingRack audio(rack);
        audio.waitBlocks(20);
        const AllocationCounter counter(true);
        long before = 0;
        for (int k = 0; k < getEffectParamCount(type) && k < EffRack::kSlotParameterCount - 2; ++k)
        {
            for (float value : values)
            {
                rack.setUnitParameter(0, k, value);
                audio.waitBlocks(2);
            }
            // A load an edit started may end meanwhile; the audio thread takes it in.
            if (rack.getUnit(0)->parameterLoads(k))
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                audio.waitBlocks(4);
            }
            const long count = counter.allocations();
            if (count != before)
                allocating += " type " + std::to_string(type) + " P" + std::to_string(k) + " (" +
                              std::to_string(count - before) + ")";
            before = count;
        }
    }
    EXPECT_TRUE(allocating.empty()) << "types whose edits allocate on the audio thread:" << allocating;
}

TEST(RackPostedParameters, AFileChosenOnTheAudioThreadWaitsUntilPreparedElsewhereThenLoads)
{
    ASSERT_TRUE(impulse_test::kDataHomeSet);
    registerBuiltEffectUnits();
    writeImpulseFolders({53});
    EffRack rack(1);
    rack.setSampleRate(48000.0f);
    rack.setUnitType(0, 53);
    auto* unit = dynamic_cast<Innerspace*>(rack.getUnit(0));
    ASSERT_NE(unit, nullptr);
    const float before = rack.getUnitParameter(0, 2);
    {
        // Host automation on the audio thread: nothing is allocated, the value waits.
        const AudioThreadLogScope audioThread;
        AllocationCounter::markThisThread(true);
        const AllocationCounter counter(true);
        EXPECT_TRUE(rack.setUnitParameter(0, 2, intToParam(2)));
        const bool waits = rack.setUnitParameter(0, 0, 0.5f);
        const long allocations = counter.allocations();
        AllocationCounter::markThisThread(false);
        EXPECT_EQ(allocations, 0);
        EXPECT_FALSE(waits) << "a value that loads nothing is posted at once";
    }
    EXPECT_EQ(rack.getUnitParameter(0, 2), before);
    EXPECT_NE(unit->getLoader(0).selectedIndex.load(), 2);

    rack.prepareUnitLoads();
    EXPECT_EQ(rack.getUnitParameter(0, 2), intToParam(2));
    ImpulseLoader& loader = unit->getLoader(0);
    for (int tries = 0; tries < 5000 && (loader.isBusy() || loader.finishedIndex.load() != 2); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(loader.finishedIndex.load(), 2);
    EXPECT_NE(loader.lastPath.find("second.wav"), std::string::npos) << loader.lastPath;
}

namespace
{
/** The impulse list index a cabinet unit has chosen (the amps' front cabinet, the pre-amp's loader), -1 for others. */
int chosenImpulse(EffModule& unit)
{
    if (auto* rig = dynamic_cast<GuitarRigUnit*>(&unit))
        return rig->getCabinet().getLoader(rig->getCabinet().getFront()).selectedIndex.load();
    if (auto* amp = dynamic_cast<CZuzir_GAmp*>(&unit)) return amp->getKernel().getLoader().selectedIndex.load();
    return -1;
}

/** Sets a parameter as the audio thread does, counting what it allocates. */
long setOnAudioThread(EffModule& unit, int k, float value)
{
    const AudioThreadLogScope audioThread;
    AllocationCounter::markThisThread(true);
    const AllocationCounter counter(true);
    unit.setParameter(k, value);
    const long allocations = counter.allocations();
    AllocationCounter::markThisThread(false);
    return allocations;
}

/** Renders blocks of a unit until its chosen cabinet has loaded and any fade to it has ended. */
void settleCabinet(EffModule& unit)
{
    auto* rig = dynamic_cast<GuitarRigUnit*>(&unit);
    ASSERT_NE(rig, nullptr);
    CabinetStage& cabinet = rig->getCabinet();
    for (int tries = 0; tries < 5000 && !cabinet.isReady(cabinet.getFront()); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(cabinet.isReady(cabinet.getFront()));
    std::vector<float> left(128), right(128);
    float* io[2] = {left.data(), right.data()};
    for (int b = 0; b < 200; ++b)
        unit.process(io, io, 128);
    ASSERT_EQ(cabinet.getHeard(), cabinet.getFront());
}

/** The unit's output for a unit impulse after a reset, in 128-frame blocks. */
std::vector<float> cabinetImpulseResponse(EffModule& unit, int blocks)
{
    unit.reset();
    std::vector<float> response;
    std::vector<float> left(128), right(128);
    for (int b = 0; b < blocks; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (b == 0) left[0] = right[0] = 0.5f;
        float* io[2] = {left.data(), right.data()};
        unit.process(io, io, 128);
        response.insert(response.end(), left.begin(), left.end());
        response.insert(response.end(), right.begin(), right.end());
    }
    return response;
}
} // namespace

TEST(RackPostedParameters, CabinetChoicesOnTheAudioThreadLookNothingUpAndSwitchOnlyToPreparedFiles)
{
    ASSERT_TRUE(impulse_test::kDataHomeSet);
    registerBuiltEffectUnits();
    // The five amplifiers and the stomp-box rig choose list index 1 or 2 ("Bypass" first); the pre-amp,
    // whose list has no "Bypass", index 0 or 1 through its amplifier menu.
    struct Case
    {
        int type, param, first, second;
        float firstValue, secondValue;
    };
    std::vector<Case> cases;
    for (int type = 52; type <= 59; ++type)
    {
        if (type != 52 && AmpUnit::tableFor(type) == nullptr) continue;
        std::unique_ptr<EffModule> probe(createEffectUnit(type));
        ASSERT_NE(probe, nullptr) << type;
        int param = -1;
        for (int k = 0; k < probe->getNumParams() && param < 0; ++k)
            if (probe->parameterLoads(k)) param = k;
        ASSERT_GE(param, 0) << "type " << type << " has no loading cabinet choice";
        cases.push_back({type, param, 1, 2, intToParam(1), intToParam(2)});
    }
    cases.push_back({18, CZuzir_GAmp::kAmplifiers, 0, 1, intToParam(0), intToParam(1)});
    std::vector<int> types;
    for (const Case& c : cases)
        types.push_back(c.type);
    writeImpulseFolders(types);

    for (const Case& c : cases)
    {
        SCOPED_TRACE("type " + std::to_string(c.type));
        std::unique_ptr<EffModule> unit(createEffectUnit(c.type));
        ASSERT_NE(unit, nullptr);
        unit->setSampleRate(48000.0f);
        EXPECT_TRUE(unit->parameterLoads(c.param));
        // The pre-amp's impulses of the on-axis microphone are the first of its list.
        if (c.type == 18) unit->setParameter(CZuzir_GAmp::kMicPosition, 0.0f);
        unit->setParameter(c.param, c.firstValue);
        ASSERT_EQ(chosenImpulse(*unit), c.first);
        // A lookup now would rebuild the folder's list (allocating, under the list's lock).
        freeImpulseFileCache();
        EXPECT_EQ(setOnAudioThread(*unit, c.param, c.secondValue), 0);
        EXPECT_EQ(chosenImpulse(*unit), c.first) << "an unprepared file is not taken on the audio thread";

        unit->prepareParameter(c.param, c.secondValue);
        unit->setParameter(c.param, c.firstValue);
        unit->prepareParameter(c.param, c.secondValue);
        EXPECT_EQ(setOnAudioThread(*unit, c.param, c.secondValue), 0);
        EXPECT_EQ(chosenImpulse(*unit), c.second) << "a prepared file is switched to";
    }
}

TEST(RackPostedParameters, ACabinetChosenOnTheAudioThreadSoundsAsOneSetElsewhereOncePrepared)
{
    ASSERT_TRUE(impulse_test::kDataHomeSet);
    registerBuiltEffectUnits();
    const int type = 54;
    ASSERT_NE(AmpUnit::tableFor(type), nullptr);
    writeImpulseFolders({type});
    const int param = AmpUnit::tableFor(type)->impulseParam;
    const auto makeUnit = [&](float cabinet)
    {
        std::unique_ptr<EffModule> unit(createEffectUnit(type));
        unit->setSampleRate(48000.0f);
        unit->setParameter(param, cabinet);
        return unit;
    };
    std::unique_ptr<EffModule> first = makeUnit(intToParam(1));
    std::unique_ptr<EffModule> second = makeUnit(intToParam(2));
    std::unique_ptr<EffModule> switched = makeUnit(intToParam(1));
    settleCabinet(*switched);
    // Chosen on the audio thread before and after its load was prepared.
    EXPECT_EQ(setOnAudioThread(*switched, param, intToParam(2)), 0);
    switched->setParameter(param, intToParam(1));
    switched->prepareParameter(param, intToParam(2));
    EXPECT_EQ(setOnAudioThread(*switched, param, intToParam(2)), 0);
    settleCabinet(*first);
    settleCabinet(*second);
    settleCabinet(*switched);

    const std::vector<float> heard = cabinetImpulseResponse(*switched, 40);
    const std::vector<float> expected = cabinetImpulseResponse(*second, 40);
    EXPECT_EQ(heard, expected) << "the switched cabinet sounds as the second file set off the audio thread";
    EXPECT_NE(cabinetImpulseResponse(*first, 40), expected) << "the two files sound different";
}
