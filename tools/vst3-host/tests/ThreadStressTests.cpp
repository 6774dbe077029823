// Threads against each other in one instance driven as a live host drives it: the audio thread renders
// paced blocks in real time on a playing transport, with held notes and host automation of rack types,
// routings, envelope summaries and the orb, while other threads save and restore states, load sampled and
// SoundFont layers, dice and record the orb, switch the remote control and send its client's changes, and
// make the editor's edits and reads. Each mode runs a few seconds (NIMBRA_STRESS_SECONDS runs each that
// long); the ThreadSanitizer build reports any race among them, and every mode ends with an instance that
// still plays.

#include "tools/vst3-host/tests/InProcessShell.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/PacedBlocks.h"

#include "control/MidiLearnManager.h"
#include "content/samples/tests/SoundFontTestSupport.h"
#include "control/remote/tests/RemoteTestClient.h"
#include "engine/modulation/Stage8.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"
#include "plugin/vst3/NimbraPluginIds.h"
#include "plugin/vst3/Vst3Processor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr const char* kSuite = "ThreadStress";
const SineLibrary kLow{"StressSinesLow", 441.0, 69};
const SineLibrary kHigh{"StressSinesHigh", 661.5, 57};
[[maybe_unused]] ::testing::Environment* const kSineLibraries = installSineLibrariesFor(kSuite, {kLow, kHigh});

/** Two SoundFonts of one sine instrument each. */
[[maybe_unused]] ::testing::Environment* const kFonts = installSoundFontsFor(
    kSuite,
    [](const std::string& folder)
    {
        sampletest::writeBytes(folder + "/StressToneA.sf2", sf2test::sineFont("Stress Tone A", 50));
        sampletest::writeBytes(folder + "/StressToneB.sf2", sf2test::sineFont("Stress Tone B", 75));
    });

/** What runs beside the audio thread; a mode is a set of these. */
enum Stressor : unsigned
{
    kRestores = 1,
    kRackEdits = 2,
    kSampledParts = 4,
    kOrbDice = 8,
    kRemote = 16,
    kEditorEdits = 32,
    kEverything = 63
};

constexpr int kAmpEnvelope = kLayerBase + 166;
constexpr int kRackTypes[] = {0, 35, 0, 12};

/** The product's master with its remote-control service on a free port, so that runs beside each other never meet. */
class FreePortMaster : public KestrinMasterEngine
{
public:
    using KestrinMasterEngine::KestrinMasterEngine;

protected:
    bool startRemoteControl() override { return startRemoteControlOn(0); }
};

class FreePortProcessor : public KestrinVST3_Processor
{
public:
    FreePortProcessor() : KestrinVST3_Processor(NimbraPluginIds::kControllerClass) {}

protected:
    XjEngine* createEngine() override { return setUpMaster(new (std::nothrow) FreePortMaster(this)); }
};

FUnknown* makeFreePortProcessor(void*)
{
    return static_cast<Vst::IAudioProcessor*>(new FreePortProcessor());
}

/** Seconds each mode runs: NIMBRA_STRESS_SECONDS, else 3. */
double stressSeconds()
{
    const char* text = std::getenv("NIMBRA_STRESS_SECONDS");
    const double seconds = text != nullptr ? std::atof(text) : 0.0;
    return seconds > 0.0 ? seconds : 3.0;
}

/** A part 1 parameter the host automates through a slot, and the host values it steps through. */
struct Automation
{
    Stressor group;
    int slot;
    int id;
    std::vector<float> values;
    std::vector<double> hostValues;
};

/** Hears reported modulation targets as the effects page does, and nothing else. */
class TargetCounter : public XjEngineParamListener
{
public:
    void parameterChanged(int id, float, XjEngine*, int) override { sum += id; }
    long sum = 0;
};

class ThreadStress : public InProcessShellTest
{
protected:
    ProcessorMaker processorMaker() override { return &makeFreePortProcessor; }

    void SetUp() override
    {
        InProcessShellTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                              { makeSinePatch(*static_cast<KestrinEngine*>(m.getPart(0))); }));
        settleAfterLoad(*plugin);
    }

    KestrinMasterEngine& product() { return static_cast<KestrinMasterEngine&>(master()); }
    KestrinEngine& part(int p) { return *static_cast<KestrinEngine*>(master().getPart(p)); }

    /** Binds the automated parameters of part 1 to their slots and works out the host values. */
    std::vector<Automation> bindAutomation()
    {
        ModMatrix& matrix = part(0).getModMatrix();
        std::vector<Automation> list = {
            {kRackEdits, 13, kPartRackBase, {}, {}},
            {kRackEdits, 14, kLayerBase + 198, {}, {}},
            {kEditorEdits, 15, kRoutingBase, {intToParam(matrix.indexOfSourceName("Velo") + 1), 0.0f}, {}},
            {kEditorEdits, 16, kRoutingBase + 1,
             {intToParam(matrix.indexOfTargetId(kPartRackBase + 4) + 1), 0.0f,
              intToParam(matrix.indexOfTargetId(kAmpEnvelope + 19) + 1)},
             {}},
            {kEditorEdits, 17, kRoutingBase + 3, {0.75f, 0.2f}, {}},
            {kEditorEdits, 18, kAmpEnvelope + 19, {0.0f, 0.3f, 0.05f}, {}},
            {kEditorEdits, 19, kAmpEnvelope + 23, {0.03f, 0.4f}, {}},
            {kOrbDice, 20, SynthEngine::kOrbAngleId, {0.0f, 0.3f, 0.6f, 0.9f}, {}},
            {kOrbDice, 21, SynthEngine::kOrbRadiusId, {1.0f, 0.5f}, {}},
            {kOrbDice, 22, SynthEngine::kOrbDiceId, {intToParam(1 << 10), intToParam(77), intToParam(4000)}, {}},
            {kOrbDice, 23, SynthEngine::kOrbSwitchId, {1.0f, 1.0f, 0.0f}, {}},
        };
        for (int type : kRackTypes)
            for (Automation& a : list)
                if (a.group == kRackEdits) a.values.push_back(intToParam(type));
        MidiLearnManager& learns = *product().getMidiLearnManager();
        for (Automation& a : list)
        {
            const int flat = ZuzavUvivurEngine::partFlatId(0) + a.id;
            learns.addLearn(flat, kLearnHostAutomation, a.slot, -1, false, false, false, nullptr, 0);
            for (float v : a.values)
                a.hostValues.push_back(learns.hostValueForParam(flat, v));
        }
        return list;
    }

    /** Runs the stressors of mode beside the paced audio thread for stressSeconds(), then checks that the
        instance rendered throughout and still plays part 1's sine after a restore of its first state. */
    void run(unsigned mode)
    {
        std::vector<Automation> automation = bindAutomation();
        std::erase_if(automation, [mode](const Automation& a) { return (a.group & mode) == 0; });
        std::vector<char> first, second;
        ASSERT_TRUE(plugin->getState(first));
        // The second state has the orb on, a fuzz in the part rack and a routing.
        part(0).setParameter(kPartRackBase, intToParam(35));
        part(0).setParameter(kPartRackBase + 1, 1.0f);
        part(0).setParameter(SynthEngine::kOrbSwitchId, 1.0f);
        part(0).setParameter(kRoutingBase + 3, 0.5f);
        ASSERT_TRUE(plugin->getState(second));

        // The SoundFont catalogue is built in the background as the instance starts (beside other tests of the
        // program, it may read large fonts first): up to a minute.
        if (mode & kSampledParts)
        {
            bool listed = false;
            for (int tries = 0; tries < 12 && !listed; ++tries)
                listed = renderUntil(*plugin, [this] { return part(1).getSoundFontCount(2) >= 2; });
            ASSERT_TRUE(listed) << "the catalogue lists the installed SoundFonts";
        }

        std::atomic<bool> stopping{false};
        std::atomic<long> blocks{0}, nonFinite{0};
        std::atomic<int> restores{0}, loads{0}, dice{0}, remoteRuns{0}, edits{0};
        std::vector<std::thread> threads;
        auto every = [&](int milliseconds, std::function<void(int)> step)
        {
            threads.emplace_back(
                [&stopping, milliseconds, step]
                {
                    for (int turn = 0; !stopping.load(); ++turn)
                    {
                        step(turn);
                        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
                    }
                });
        };

        threads.emplace_back([&] { renderPaced(automation, stopping, blocks, nonFinite); });
        if (mode & kRestores)
            every(40, [&](int turn)
                  {
                      // A host saves its project as it plays, and restores another.
                      std::vector<char> saved;
                      EXPECT_TRUE(plugin->getState(saved));
                      EXPECT_TRUE(plugin->setState(turn % 2 == 0 ? second : first));
                      ++restores;
                  });
        if (mode & kSampledParts)
            every(20, [&](int turn)
                  {
                      KestrinEngine& p = part(1 + turn % 2);
                      ++loads;
                      if (turn % 4 == 3)
                      {
                          const int fonts = p.getSoundFontCount(2);
                          p.setParameter(kLayerBase, intToParam(9000 + p.getSharedSampleCount() + turn / 4 % fonts));
                          return;
                      }
                      p.setParameter(kLayerBase, intToParam(10000));
                      p.setParameter(kMultisampleBase + 5, 1.0f);
                      loadSineLibrarySlot(p, turn % 4 < 2 ? kLow : kHigh, 0);
                  });
        if (mode & kOrbDice)
            every(5, [&](int turn) { stepOrb(turn); ++dice; });
        if (mode & kRemote)
            every(30, [&](int turn) { remoteRuns += stepRemote(turn); });
        if (mode & kEditorEdits)
            every(2, [&](int turn) { stepEditor(turn); ++edits; });

        std::this_thread::sleep_for(std::chrono::duration<double>(stressSeconds()));
        stopping.store(true);
        for (std::thread& t : threads)
            t.join();
        product().setParameter(KestrinMasterEngine::kRemoteControlId, 0.0f, 0, 1);
        std::cout << "blocks " << blocks.load() << ", restores " << restores.load() << ", loads " << loads.load()
                  << ", orb steps " << dice.load() << ", remote sessions " << remoteRuns.load() << ", editor steps "
                  << edits.load() << "\n";

        EXPECT_GT(blocks.load(), 50) << "the audio thread rendered throughout";
        EXPECT_EQ(nonFinite.load(), 0) << "blocks with a sample that is not a number";
        EXPECT_TRUE((mode & kRestores) == 0 || restores.load() > 0);
        EXPECT_TRUE((mode & kSampledParts) == 0 || loads.load() > 0);
        EXPECT_TRUE((mode & kRemote) == 0 || remoteRuns.load() > 0) << "the service started and greeted its client";

        // The instance plays its first state's sine again.
        plugin->setProcessContext(nullptr);
        ASSERT_TRUE(plugin->setState(first));
        settleAfterLoad(*plugin);
        const std::array<double, 2> a4{420.0, 460.0};
        const std::vector<double> level = heldA4BandLevels(*plugin, {a4});
        EXPECT_GT(level[0], -30.0) << "part 1's sine sounds after the run";
    }

    /** The audio thread: paced blocks on a playing transport, notes on four channels, and one automation
        step every fourth block. */
    void renderPaced(const std::vector<Automation>& automation, std::atomic<bool>& stopping,
                     std::atomic<long>& blocks, std::atomic<long>& nonFinite)
    {
        BlockPacer pacer(*plugin, true);
        Vst::ProcessContext transport = playingTransport(120.0, 4);
        size_t next = 0;
        bool held = false;
        for (long block = 0;; ++block)
        {
            // The note held when the run stops is let go in one more block.
            const bool stop = stopping.load();
            if (stop && !held) break;
            transport.projectTimeSamples = block * kBlock;
            transport.projectTimeMusic = double(block * kBlock) / kRate * 2.0;
            plugin->setProcessContext(&transport);
            const int channel = int(block / 24) % 4, key = 57 + int(block / 24) % 12;
            if (block % 24 == 0)
            {
                plugin->getEvents().addNoteOn(0, channel, key, 0.8f);
                held = true;
            }
            if (held && (block % 24 == 16 || stop))
            {
                plugin->getEvents().addNoteOff(0, channel, key);
                held = false;
            }
            if (block % 4 == 0 && !automation.empty())
            {
                const Automation& a = automation[next % automation.size()];
                const size_t step = next / automation.size();
                plugin->getParameterChanges().set(a.slot, 0, a.hostValues[step % a.hostValues.size()]);
                ++next;
            }
            if (pacer.process(kBlock) != kResultOk)
            {
                ADD_FAILURE() << "block " << block << " refused";
                return;
            }
            const float* left = plugin->getOutput(0, 0);
            const float* right = plugin->getOutput(0, 1);
            if (!std::all_of(left, left + kBlock, [](float x) { return std::isfinite(x); })
                || !std::all_of(right, right + kBlock, [](float x) { return std::isfinite(x); }))
                ++nonFinite;
            ++blocks;
        }
    }

    /** The orb page's thread: switches, dice, scene components, recordings and their display. */
    void stepOrb(int turn)
    {
        KestrinEngine& p = part(turn % 2);
        switch (turn % 6)
        {
            case 0: p.setParameterAndNotify(SynthEngine::kOrbSwitchId, 1.0f, 1); break;
            case 1: p.diceOrb(0, true); break;
            case 2: p.setOrbComponentEnabled(turn / 6 % 4, turn / 24 % 2 == 0); break;
            case 3: p.startOrbRecording(turn / 6 % 2, true); break;
            case 4: p.orbActivity(true); p.diceOrb(turn, true); p.orbActivity(false); break;
            default:
            {
                float angle = 0.0f, radius = 0.0f;
                p.refreshOrbDisplay();
                p.getOrbState(angle, radius);
                p.getOrbRecorder().displayState();
                p.setParameterAndNotify(SynthEngine::kOrbAngleId, float(turn % 10) / 10.0f, 1);
            }
        }
    }

    /** The settings page switching the remote control on, a client that changes levels and parts' values, then
        the switch off while the client is still connected. 1 when the client was greeted. */
    int stepRemote(int turn)
    {
        KestrinMasterEngine& m = product();
        m.setParameter(KestrinMasterEngine::kRemoteControlId, 1.0f, 0, 1);
        if (!m.isRemoteControlRunning()) return 0;
        // The greeting and the values that follow it are read as far as they come: with every thread busy the
        // service may be slow, and what is checked here is that nothing races, not the protocol.
        RemoteTestClient client(m.getRemoteControlPort());
        if (!client.ok || client.read(4).size() != 4) return 0;
        for (int i = 0; i < 8 + 406 && !client.readReply().empty(); ++i)
        {
        }
        std::vector<uint8_t> messages;
        for (int i = 0; i < 40; ++i)
        {
            const float value = 0.2f + 0.01f * float((turn + i) % 50);
            uint32_t bits = 0;
            std::memcpy(&bits, &value, 4);
            const uint8_t index = uint8_t(i % 2 == 0 ? 32 : 5); // part 1's level, master 146
            messages.insert(messages.end(), {0x02, 0x0A, index, 0, 0, 0, uint8_t(bits), uint8_t(bits >> 8),
                                             uint8_t(bits >> 16), uint8_t(bits >> 24)});
        }
        client.write(messages);
        // The editor's changes reach the client through the service's listener while it is switched off.
        for (int i = 0; i < 20; ++i)
            m.setParameterAndNotify(ZuzavUvivurEngine::kLevelId, 0.3f + 0.01f * float(i), 0);
        m.setParameter(KestrinMasterEngine::kRemoteControlId, 0.0f, 0, 1);
        return 1;
    }

    /** The editor's thread: routing rows, envelope summaries and shapes, rack values, and the reads its pages
        make of them. */
    void stepEditor(int turn)
    {
        KestrinEngine& p = part(0);
        ModMatrix& matrix = p.getModMatrix();
        const int row = kRoutingBase + 7 * (1 + turn % 3);
        switch (turn % 5)
        {
            case 0:
                p.setParameterAndNotify(row, intToParam(matrix.indexOfSourceName("Velo") + 1), 1);
                p.setParameterAndNotify(row + 1, intToParam(matrix.indexOfTargetId(kAmpEnvelope + 22) + 1), 1);
                p.setParameterAndNotify(row + 3, float(turn % 7) / 7.0f, 1);
                break;
            case 1: p.setParameterAndNotify(kAmpEnvelope + 21, float(turn % 9) / 9.0f, 1); break;
            case 2: p.reshapeEnvelope(kAmpEnvelope, 4, 1, 0.8f, 0.1f, 0.0f, 0, 0); break;
            case 3: p.setParameterAndNotify(kPartRackBase + 2 + turn % 4, float(turn % 11) / 11.0f, 1); break;
            default: p.setParameterAndNotify(row + 1, 0.0f, 1); break;
        }
        float attack = 0, hold = 0, decay = 0, sustain = 0, release = 0;
        p.summarizeEnvelope(kAmpEnvelope, attack, hold, decay, sustain, release);
        Stage8 stages;
        p.getEnvelopeStages(kAmpEnvelope, stages);
        TargetCounter targets;
        p.reportModulationTargets(&targets);
        matrix.countSlotsForParam(kAmpEnvelope + 19, true);
        master().getSongPosition();
    }
};
} // namespace

TEST_F(ThreadStress, RestoresUnderLoad) { run(kRestores); }
TEST_F(ThreadStress, RackEdits) { run(kRackEdits); }
TEST_F(ThreadStress, SampledParts) { run(kSampledParts); }
TEST_F(ThreadStress, OrbAndDice) { run(kOrbDice); }
TEST_F(ThreadStress, RemoteMessages) { run(kRemote); }
TEST_F(ThreadStress, EditorThreadEdits) { run(kEditorEdits); }
TEST_F(ThreadStress, AllAtOnce) { run(kEverything); }
