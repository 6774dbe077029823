// Every effect type in a rack slot that an audio thread renders: every parameter is set to a few values
// through the rack's posted path (file choices among them, with impulse and noise files present), and the
// audio thread, which hands the values to the unit at block start, allocates nothing.

#include "effects/rack/EffRack.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/rack/tests/ImpulseTestFiles.h"
#include "effects/rack/units/InnerspaceUnits.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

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
