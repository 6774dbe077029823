#include "content/groove/SlicedLoopOsc.h"

#include "content/groove/Arpeggiator.h"
#include "dsp/SharedRandom.h"

#include <algorithm>
#include <cmath>

// The arpeggiator's pattern in random order (play mode 1): each step falls due after the one before it as in
// the loop's order, until the first pass ends; from then on each next step is drawn at random, never the one
// drawn last, and the wait for it is its own length.

namespace
{
/** The steps of the arpeggiator's pattern as loop entries: start and sounding length in beats. */
struct ChaosEntries
{
    Arpeggiator& arpeggiator;
    double ticksPerQuarter;
    double length;

    double time(int i) const
    {
        ArpPattern::Step step;
        return arpeggiator.getStep(i, step) ? static_cast<double>(step.begin) / ticksPerQuarter : length;
    }
    double duration(int i) const
    {
        ArpPattern::Step step;
        return arpeggiator.getStep(i, step) ? static_cast<double>(step.end - step.begin) / ticksPerQuarter : 0.0;
    }
    /** Whether the nearest earlier entry that sounds still sounds at entry k's time. */
    bool ownerSoundsAt(int k) const
    {
        for (int o = k - 1; o >= 0; --o)
            if (const double d = duration(o); d != 0.0) return time(o) + d > time(k);
        return false;
    }
};
} // namespace

int SlicedLoopOsc::chaosStepCount() const
{
    ArpPattern::Step step;
    int count = 0;
    while (count < kMaxChaosEntries && arpeggiator->getStep(count, step))
        ++count;
    return count;
}

void SlicedLoopOsc::advanceChaos(int frames, double beatsPerFrame)
{
    const int count = chaosStepCount();
    if (count <= 0) return;
    const ChaosEntries entries{*arpeggiator, static_cast<double>(arpeggiator->getTicksPerQuarter()), length};
    if (!(entries.ticksPerQuarter > 0.0)) return;

    if (chaosNext < 0 || chaosNext >= count)
    {
        chaosLast = -1;
        if (chaosRandomStart)
        {
            // A new start: a random entry that sounds.
            chaosNext = 0;
            for (int draw = 0; draw < 100; ++draw)
            {
                const int i = std::clamp(static_cast<int>(randomUnipolar() * static_cast<float>(count)), 0, count - 1);
                if (entries.duration(i) != 0.0)
                {
                    chaosNext = i;
                    break;
                }
            }
            chaosWait = 0.0;
        }
        else
        {
            // At the place the loop has reached: the first entry from there, else the first of the next pass.
            chaosNext = 0;
            chaosWait = length - position + entries.time(0);
            for (int i = 0; i < count; ++i)
                if (const double t = entries.time(i); t >= position - 0.5 * beatsPerFrame)
                {
                    chaosNext = i;
                    chaosWait = std::max(t - position, 0.0);
                    break;
                }
        }
        chaosRandomStart = false;
    }

    // The entry from which random draws start: the last one at the loop's start.
    int first = 0;
    for (int i = 0; i < count; ++i)
        if (entries.time(i) == 0.0) first = i;
    const int span = count - first;

    const double patternFrames = arpeggiator->getFramesPerStep() * arpeggiator->getStepCount();
    double framesDone = 0.0;
    for (int fired = 0; fired < kMaxChaosEntries; ++fired)
    {
        const double due = framesDone + chaosWait / beatsPerFrame;
        const int offset = static_cast<int>(due + 0.5);
        if (offset >= frames)
        {
            chaosWait -= (frames - framesDone) * beatsPerFrame;
            break;
        }
        framesDone = due;
        const int m = chaosNext;
        ArpPattern::Step step;
        if (arpeggiator->getStep(m, step))
        {
            const double stepFrames = static_cast<double>(step.end - step.begin) / entries.ticksPerQuarter / beatsPerFrame;
            const auto start = static_cast<int64_t>(entries.time(m) / length * patternFrames);
            arpeggiator->onSequenceEvent(step.code, step.velocity, static_cast<int>(stepFrames), start,
                                         std::max(offset, 0));
        }
        position = entries.time(m);

        // The next entry follows in order while no step was drawn yet; then, or at the end of the first
        // pass, it is drawn.
        int k = m + 1;
        chaosWait = std::max(entries.time(k) - entries.time(m), 0.0);
        if (span <= 1)
        {
            if (k >= count) k = 0;
        }
        else if (k >= count || (chaosLast >= 0 && !(entries.duration(k) == 0.0 && entries.ownerSoundsAt(k))))
        {
            int pick = k < count ? k : first;
            for (int draw = 0; draw < 100; ++draw)
            {
                const int c = std::clamp(first + static_cast<int>((randomUnipolar() - 0.001f) * static_cast<float>(span)),
                                         first, count - 1);
                const bool sounding = entries.duration(c) != 0.0;
                if ((sounding && c != chaosLast) || (!sounding && !entries.ownerSoundsAt(c)))
                {
                    pick = c;
                    break;
                }
            }
            k = pick;
            chaosLast = k;
            // A drawn step waits its own length (the last entry the length of the one before it).
            const int from = std::max(k + 1 < count ? k : k - 1, 0);
            chaosWait = std::max(entries.time(from + 1) - entries.time(from), 0.0);
        }
        chaosNext = k;
    }
    position = std::clamp(entries.time(chaosNext) - chaosWait, 0.0, length);
}
