// LFOs set up by the user on the factory organ (part 1 of the factory default multi, as a fresh instance
// starts with the factory set installed), edited the way the editor sends its changes: each LFO, free and
// tempo-synced, part-wide and per voice, routed to layer A's coarse pitch and to its amplitude, swings the
// pitch or the level of a held C4 at the LFO's rate by the route's and the LFO's depth. The free rate's text
// reads the rate that is heard. The organ pulled down to the coarse pitch's floor (a sixteenth of the key's
// frequency) keeps sounding on its manual drawbars.

#include "tools/vst3-host/tests/InProcessShell.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningSupport.h"

#include "engine/part/LfoParams.h"
#include "engine/part/SynthEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/tests/RichPatch.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace EditedLfoTest
{
namespace
{
constexpr int kPart1 = 662;
constexpr int kKey = 60;
constexpr float kLfoDepth = 0.835f;
constexpr float kPitchRouteDepth = 0.138f;
constexpr float kLevelRouteDepth = 0.8f;
/** A free rate of about 4.4 Hz; the synced rate "1/8" (index 12, half a beat). */
constexpr float kFreeRate = 0.45f;
constexpr float kSyncedRate = 13.0f / 27.0f;
constexpr size_t kPitchWindow = 960; // 50 measures a second

struct EditedLfo
{
    int lfo;
    bool perVoice;
    bool synced;
    bool pitch;
};

std::string describe(const EditedLfo& c)
{
    return "LFO" + std::to_string(c.lfo + 1) + (c.perVoice ? " per voice" : " part-wide") +
           (c.synced ? ", synced" : ", free") + (c.pitch ? ", to the coarse pitch" : ", to the amplitude");
}

class ListenEditedLfo : public InProcessShellTest
{
protected:
    /** Sends a part 1 change as the editor does (undo record, then the engine). */
    void edit(int localId, float value) { master().applyEngineParamChange(kPart1 + localId, value); }
    SynthEngine& part() { return *dynamic_cast<SynthEngine*>(master().getPart(0)); }
    /** A fresh instance in place of the fixture's: it starts with the installed factory default multi. */
    void restart()
    {
        plugin = std::make_unique<Vst3HostPlugin>(*context);
        std::string error;
        ASSERT_TRUE(plugin->create(factory, error)) << error;
        ASSERT_TRUE(plugin->setup(kListenRate, kListenBlock));
        settleAfterLoad(*plugin);
    }
    /** Mono output of a held C4, its onset and release left out. */
    std::vector<float> held()
    {
        const Vst3HostRenderResult audio =
            renderNotes(*plugin, {{0, framesAt(1.6), kKey, 0.8f, 0}}, framesAt(1.7), kListenBlock);
        const std::vector<float> mono = monoMix(audio);
        return std::vector<float>(mono.begin() + long(framesOf(0.2)), mono.begin() + long(framesOf(1.55)));
    }
};
} // namespace

TEST_F(ListenEditedLfo, EachLfoSetUpOnTheFactoryOrganSwingsPitchAndLevelAtItsRate)
{
    const InstalledFactorySet set;
    ASSERT_EQ(set.status, 0) << set.output;
    std::vector<EditedLfo> cases;
    for (bool pitch : {true, false})
    {
        // The factory patch plays LFO 1 per voice; LFO 2 and 3 run part-wide.
        cases.push_back({0, true, false, pitch});
        cases.push_back({0, true, true, pitch});
        cases.push_back({1, false, false, pitch});
        cases.push_back({2, false, true, pitch});
    }
    for (const EditedLfo& c : cases)
    {
        SCOPED_TRACE(describe(c));
        restart();
        ASSERT_EQ(paramToInt(part().getParameter(2503)), 0) << "the factory patch plays LFO 1 per voice";
        const double keyHz = 440.0 * std::pow(2.0, (kKey - 69) / 12.0);
        const std::vector<float> plain = held();
        ASSERT_GT(rmsLevel(plain, 0, plain.size()), 0.01) << "the organ sounds";
        ASSERT_NEAR(dominantFrequency(plain, 0, plain.size()), keyHz, keyHz * 0.01);

        // The route as the modulation editor sets it, then the LFO's depth, rate and sync.
        const char* names[] = {"LFO1", "LFO2", "LFO3"};
        const int source = part().getModMatrix().indexOfSourceName(names[c.lfo]);
        const int target = part().getModMatrix().indexOfTargetId(layerParam(0, c.pitch ? 6 : 22));
        ASSERT_GE(source, 0);
        ASSERT_GE(target, 0);
        edit(kRoutingBase, intToParam(source + 1));
        edit(kRoutingBase + 1, intToParam(target + 1));
        edit(kRoutingBase + 3, c.pitch ? kPitchRouteDepth : kLevelRouteDepth);
        edit(lfoBase(c.lfo) + 2, kLfoDepth);
        edit(lfoBase(c.lfo) + 10, c.synced ? 1.0f : 0.0f);
        edit(lfoBase(c.lfo) + 3, c.synced ? kSyncedRate : kFreeRate);
        const double hz = c.synced ? part().getTempo() / 60.0 / lfoSyncBeats(lfoSyncIndex(kSyncedRate))
                                   : std::pow(double(kFreeRate), 3.0) * 48.0;

        const std::vector<float> mono = held();
        ASSERT_GT(rmsLevel(mono, 0, mono.size()), 0.005) << "still sounding";
        // The LFO swings depth / 2 around the middle of the source's range; the route adds its depth times the
        // source's distance from the middle.
        const double swing = 0.5 * kLfoDepth;
        if (c.pitch)
        {
            // Coarse value v plays 16^(2v - 1): the pitch swings by 16^(+-2 route x swing) around the key's.
            const std::vector<double> pitch = pitchCurve(mono, kPitchWindow);
            EXPECT_NEAR(oscillationRate(pitch, kListenRate / double(kPitchWindow)), hz, 0.1 * hz);
            EXPECT_NEAR(std::log(curveMax(pitch) / curveMin(pitch)),
                        std::log(std::pow(16.0, 4.0 * kPitchRouteDepth * swing)), 0.05);
            EXPECT_NEAR(std::sqrt(curveMax(pitch) * curveMin(pitch)), keyHz, keyHz * 0.05);
        }
        else
        {
            // The amplitude rests at unity gain, the most it takes: the level dips by route x swing.
            const std::vector<double> level = levelCurve(mono, kPitchWindow);
            EXPECT_NEAR(oscillationRate(level, kListenRate / double(kPitchWindow)), hz, 0.1 * hz);
            EXPECT_NEAR(curveMin(level) / curveMax(level), 1.0 - kLevelRouteDepth * swing, 0.06);
        }
        if (!c.synced)
        {
            // The rate's text, as the matrix shows the range of a muted row that spans the rate's value alone,
            // reads the rate that is heard.
            const int row = kRoutingBase + 7;
            edit(row, intToParam(part().getModMatrix().indexOfSourceName("Constant") + 1));
            edit(row + 1, intToParam(part().getModMatrix().indexOfTargetId(lfoBase(c.lfo) + 3) + 1));
            edit(row + 2, kFreeRate);
            edit(row + 3, kFreeRate);
            edit(row + 4, 1.0f);
            part().applyDeferredParameters();
            XjString text;
            part().getModMatrix().formatSlotValue(1, 0.5f, 0.0f, 1.0f, text);
            EXPECT_NEAR(std::atof(text.getText()), hz, 0.01) << text.getText();
        }
    }
}
} // namespace EditedLfoTest

namespace EditedLfoTest
{
TEST_F(ListenEditedLfo, TheFactoryOrganPulledToThePitchFloorKeepsSounding)
{
    // Coarse value 0 plays the key 16 times lower: set on the knob, or reached by a route at full depth from an
    // LFO at the bottom of its swing (a rising saw restarted at every note, at the lowest rate). The organ plays
    // its manual drawbars at that very low pitch, as it does at the key's.
    const InstalledFactorySet set;
    ASSERT_EQ(set.status, 0) << set.output;
    const double keyHz = 440.0 * std::pow(2.0, (kKey - 69) / 12.0);
    for (bool routed : {false, true})
    {
        SCOPED_TRACE(routed ? "a full-depth route from LFO 2" : "the coarse pitch knob at 0");
        restart();
        const std::vector<float> plain = held();
        const double level = rmsLevel(plain, 0, plain.size());
        ASSERT_GT(level, 0.01);
        if (routed)
        {
            edit(kRoutingBase, intToParam(part().getModMatrix().indexOfSourceName("LFO2") + 1));
            edit(kRoutingBase + 1, intToParam(part().getModMatrix().indexOfTargetId(layerParam(0, 6)) + 1));
            edit(kRoutingBase + 3, 1.0f);
            edit(lfoBase(1) + 0, intToParam(4)); // saw up
            edit(lfoBase(1) + 2, 1.0f);
            edit(lfoBase(1) + 3, 0.0f);
            edit(lfoBase(1) + 11, intToParam(1)); // restarts at every note
        }
        else
            edit(layerParam(0, 6), 0.0f);
        const std::vector<float> low = held();
        EXPECT_GT(rmsLevel(low, 0, low.size()), 0.25 * level) << "the organ still sounds";
        EXPECT_LT(dominantFrequency(low, 0, low.size()), keyHz / 4.0) << "far below the key";
    }
}
} // namespace EditedLfoTest
