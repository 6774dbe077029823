// The pitch wheel as a host sends it: pitch-bend parameter changes (found through IMidiMapping) only
// while the wheel moves. A bend held with nothing more sent keeps its pitch; a return to centre gives
// back the unbent pitch.
// Rendered in real time, a block per block's duration, with pitches read from zero crossings of sines.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "foundation/ChoiceValues.h"
#include "foundation/testing/SignalChecks.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr int kA3 = 57, kA4 = 69;

/** How far the sine's pitch over count frames from from lies from reference, in cents. */
double centsFrom(const std::vector<float>& audio, double from, double count, double reference)
{
    return 1200.0 * std::log2(interpolatedZeroCrossingFrequency(audio, framesOf(from), framesOf(count), kListenRate) /
                              reference);
}

/** The ratio a bend position p (0..1) gives with a range of semitones either way, as the 14-bit value trunc(16383 p). */
double bendRatio(double position, int semitones)
{
    const double b = (std::trunc(position * 16383.0) - 8192.0) / 8192.0;
    return std::pow(2.0, semitones * b / 12.0);
}

/** Renders blocks in real time and keeps the left output. */
class PacedPlayer
{
public:
    explicit PacedPlayer(Vst3HostPlugin& plugin) : plugin(plugin), start(std::chrono::steady_clock::now()) {}

    /** Plays until the output holds seconds of audio. */
    bool playUntil(double seconds)
    {
        while (out.size() < framesOf(seconds))
        {
            std::this_thread::sleep_until(start + std::chrono::duration<double>(double(out.size()) / kListenRate));
            if (plugin.process(kListenBlock) != kResultOk) return false;
            out.insert(out.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
        }
        return true;
    }
    /** Plays blocks until the given time, each with the host's change of the parameter on its way from one value to another. */
    bool moveParameter(Vst::ParamID id, double from, double to, double until)
    {
        const double start = double(out.size()) / kListenRate;
        while (out.size() < framesOf(until))
        {
            const double f = std::min(1.0, (double(out.size() + kListenBlock) / kListenRate - start) / (until - start));
            plugin.getParameterChanges().set(id, 0, from + f * (to - from));
            if (!playUntil(double(out.size() + kListenBlock) / kListenRate)) return false;
        }
        return true;
    }
    std::vector<float> out;

private:
    Vst3HostPlugin& plugin;
    std::chrono::steady_clock::time_point start;
};

/** Part 1 plays a sine that bends 2 semitones up and down. */
void bendSine(KestrinMasterEngine& master)
{
    auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
    makeListeningSine(part);
    part.setParameter(2508, intToParam(2)); // "Pitch Bend Up"
    part.setParameter(2509, intToParam(2)); // "Pitch Bend Down"
}
/** Moves the wheel as a player does: a change a block until it arrives at the given time. */
void moveWheel(PacedPlayer& player, Vst::ParamID id, double from, double to, double until)
{
    ASSERT_TRUE(player.moveParameter(id, from, to, until));
}
} // namespace

using ListenHeldBend = PluginTest;

TEST_F(ListenHeldBend, AHeldBendHoldsAndCentreGivesBackTheUnbentPitch)
{
    Vst3HostPlugin plugin(*context);
    ASSERT_TRUE(startWithMulti(plugin, bendSine));
    const int bend = midiControllerParameter(plugin, 0, Vst::ControllerNumbers::kPitchBend);
    ASSERT_EQ(bend, 3065);
    PacedPlayer player(plugin);

    // A3, the wheel moved to the top from 0.1 s to 0.2 s (a change a block), then held a second with
    // nothing more sent.
    plugin.getEvents().addNoteOn(0, 0, kA3, 0.8f);
    ASSERT_TRUE(player.playUntil(0.1));
    moveWheel(player, Vst::ParamID(bend), 0.5, 1.0, 0.2);
    ASSERT_TRUE(player.playUntil(1.3));
    const double up = keyHz(kA3) * bendRatio(1.0, 2);
    for (double t = 0.3; t < 1.25; t += 0.1)
        EXPECT_NEAR(centsFrom(player.out, t, 0.1, up), 0.0, 1.0)
            << "bent A3 at " << t << " s";

    // The wheel back to centre by 1.4 s: the held note and a later one play unbent.
    moveWheel(player, Vst::ParamID(bend), 1.0, 0.5, 1.4);
    ASSERT_TRUE(player.playUntil(1.5));
    EXPECT_NEAR(centsFrom(player.out, 1.4, 0.1, keyHz(kA3)), 0.0, 0.1) << "A3";
    plugin.getEvents().addNoteOff(0, 0, kA3);
    ASSERT_TRUE(player.playUntil(1.8));
    plugin.getEvents().addNoteOn(0, 0, kA4, 0.8f);
    ASSERT_TRUE(player.playUntil(2.3));
    EXPECT_NEAR(centsFrom(player.out, 2.0, 0.3, keyHz(kA4)), 0.0, 0.1) << "A4";
    plugin.getEvents().addNoteOff(0, 0, kA4);
    ASSERT_TRUE(player.playUntil(2.5));
}
