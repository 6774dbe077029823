/*
 * Plays tables of notes through a plug-in instance block by block and reduces the audio to numbers
 * that tests can compare. Each pass makes one continuous recording, which is then cut into one
 * excerpt per slot. For a round trip the first instance plays, then hands its state to the second,
 * which plays the same slots. The curve functions take level or balance points, not samples.
 */
#include "tools/vst3-host/tests/ListeningCases.h"

#include <algorithm>
#include <cmath>

std::vector<Vst3HostRenderResult> playSlots(Vst3HostPlugin& plugin, const std::vector<ListenSlot>& slots,
                                            int noteFrames, int slotFrames)
{
    const int total = kLeadFrames + slotFrames * static_cast<int>(slots.size());
    Vst3HostRenderResult all;
    for (int start = 0; start < total; start += kListenBlock)
    {
        // Events are matched to a block's first frame by exact equality, so one whose frame is not
        // a multiple of kListenBlock would never be sent. A last note held for all of slotFrames
        // gets no note-off, as the loop ends there.
        for (size_t s = 0; s < slots.size(); ++s)
        {
            const ListenSlot& slot = slots[s];
            const int noteAt = kLeadFrames + slotFrames * static_cast<int>(s);
            if (start == noteAt - kListenBlock)
                for (const auto& [controller, value] : slot.controls)
                    plugin.getParameterChanges().set(
                        static_cast<Steinberg::Vst::ParamID>(midiControllerParameter(plugin, slot.channel, controller)),
                        0, value);
            if (start == noteAt) plugin.getEvents().addNoteOn(0, slot.channel, slot.pitch, slot.velocity);
            if (start == noteAt + noteFrames) plugin.getEvents().addNoteOff(0, slot.channel, slot.pitch);
        }
        plugin.process(kListenBlock);
        all.left.insert(all.left.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
        all.right.insert(all.right.end(), plugin.getOutput(0, 1), plugin.getOutput(0, 1) + kListenBlock);
    }
    std::vector<Vst3HostRenderResult> cut;
    // Each cut stops one block short because a slot's last block already carries the next slot's
    // controller changes.
    for (size_t s = 0; s < slots.size(); ++s)
        cut.push_back(excerpt(all, size_t(kLeadFrames) + size_t(slotFrames) * s, size_t(slotFrames - kListenBlock)));
    return cut;
}

::testing::AssertionResult playBeforeAndAfter(Vst3HostPlugin& played, Vst3HostPlugin& restored,
                                              const MultiSetup& setup, const std::vector<ListenSlot>& slots,
                                              int noteFrames, int slotFrames, BeforeAfter& heard)
{
    if (auto loaded = loadMulti(played, setup); !loaded) return loaded;
    heard.before = playSlots(played, slots, noteFrames, slotFrames);
    // The state is taken after the first pass, not straight after the load. On failure
    // heard.before is already filled and heard.after is untouched.
    if (auto restoredState = restoreInto(played, restored); !restoredState) return restoredState;
    heard.after = playSlots(restored, slots, noteFrames, slotFrames);
    return ::testing::AssertionSuccess();
}

double largestDifference(const Vst3HostRenderResult& a, const Vst3HostRenderResult& b)
{
    if (a.left.size() != b.left.size() || a.right.size() != b.right.size()) return 1e9;
    double difference = 0.0;
    for (size_t i = 0; i < a.left.size(); ++i)
        difference = std::max({difference, double(std::fabs(a.left[i] - b.left[i])),
                               double(std::fabs(a.right[i] - b.right[i]))});
    return difference;
}

std::vector<float> monoMix(const Vst3HostRenderResult& audio)
{
    std::vector<float> mono(audio.left.size());
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (audio.left[i] + audio.right[i]);
    return mono;
}

Vst3HostRenderResult excerpt(const Vst3HostRenderResult& audio, size_t from, size_t count)
{
    Vst3HostRenderResult part;
    // With begin clamped first, end cannot fall before it: 200 frames from 900 of 1000 give the
    // last 100. Both channels are cut by the left length, so right must be as long.
    const size_t begin = std::min(from, audio.left.size());
    const size_t end = std::min(audio.left.size(), begin + count);
    part.left.assign(audio.left.begin() + long(begin), audio.left.begin() + long(end));
    part.right.assign(audio.right.begin() + long(begin), audio.right.begin() + long(end));
    return part;
}

std::vector<double> balanceCurve(const Vst3HostRenderResult& audio, size_t window)
{
    std::vector<double> curve;
    // A partial last window is dropped: 1000 frames in windows of 300 give three points. The
    // window is also the step, so it must be above 0.
    for (size_t from = 0; from + window <= audio.left.size(); from += window)
        curve.push_back(stereoBalance(audio, from, window));
    return curve;
}

size_t risePoints(const std::vector<double>& level, size_t last)
{
    last = std::min(level.size(), last);
    if (last == 0) return 0;
    // Levels 0, 0.005, 0.2, 0.6, 0.95, 1 have their onset at index 2 and reach 90 % at index 4: a
    // rise of 2 points.
    const double peak = *std::max_element(level.begin(), level.begin() + long(last));
    size_t onset = 0;
    while (onset < last && level[onset] < 0.01 * peak) ++onset;
    size_t high = onset;
    while (high < last && level[high] < 0.9 * peak) ++high;
    return high - onset;
}

double oscillationRate(const std::vector<double>& curve, double pointsPerSecond)
{
    if (curve.size() < 3) return 0.0;
    const double hi = curveMax(curve), lo = curveMin(curve);
    // For a curve between 0 and 1 a crossing of 0.5 counts only after a fall below 0.4, so small
    // ripple around the middle adds none. A flat curve has no crossings.
    const double mid = 0.5 * (hi + lo), margin = 0.1 * (hi - lo);
    std::vector<double> crossings;
    bool below = curve[0] < mid - margin;
    for (size_t i = 1; i < curve.size(); ++i)
    {
        if (curve[i] < mid - margin) below = true;
        if (below && curve[i] >= mid && curve[i - 1] < mid)
        {
            // Interpolates between the two points: from 0.3 at point 4 to 0.7 at point 5 the
            // crossing is at 4.5.
            crossings.push_back(double(i - 1) + (mid - curve[i - 1]) / (curve[i] - curve[i - 1]));
            below = false;
        }
    }
    if (crossings.size() < 2) return 0.0;
    // Crossings enclose one period fewer than their number: at 10, 30 and 50, with 100 points per
    // second, 2 * 100 / 40 gives 5 Hz.
    return double(crossings.size() - 1) * pointsPerSecond / (crossings.back() - crossings.front());
}

double curveMax(const std::vector<double>& curve)
{
    return curve.empty() ? 0.0 : *std::max_element(curve.begin(), curve.end());
}

double curveMin(const std::vector<double>& curve)
{
    return curve.empty() ? 0.0 : *std::min_element(curve.begin(), curve.end());
}

std::vector<float> playFirstPartNote(Vst3HostPlugin& plugin, double rate, int key, double heldSeconds, double totalSeconds)
{
    settleAfterLoad(plugin);
    const size_t total = static_cast<size_t>(totalSeconds * rate), release = static_cast<size_t>(heldSeconds * rate);
    Vst3HostRenderResult all;
    plugin.getEvents().addNoteOn(0, 0, key, 0.8f);
    while (all.left.size() < total)
    {
        // True only for the block that contains the release frame, so the note-off goes out once,
        // with that block.
        if (all.left.size() <= release && all.left.size() + kListenBlock > release)
            plugin.getEvents().addNoteOff(0, 0, key);
        plugin.process(kListenBlock);
        all.left.insert(all.left.end(), plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
        all.right.insert(all.right.end(), plugin.getOutput(0, 1), plugin.getOutput(0, 1) + kListenBlock);
    }
    return monoMix(all);
}
