/*
 * Reshapes a loop's step pattern in place, or on a working copy when the source must stay as it
 * is. Steps are sorted, thinned, shifted by the quantizer and optionally lengthened, then moved by
 * a constant offset, which applies even with the groove off.
 */
#include "content/groove/SlicedLoopOsc.h"

#include "content/groove/GrooveQuantizer.h"

#include <algorithm>
#include <cmath>

void SlicedLoopOsc::applyGroove(Loop& loop, const GrooveSettings* g, double shiftBeats, bool legato)
{
    SliceSequence* s = loop.sequence.get();
    if (s == nullptr || s->getStepCount() < 1 || !(s->ticksPerQuarter > 0.0f)) return;
    s->sortSteps(true);
    const double tpq = s->ticksPerQuarter;
    const int32_t length = s->getLengthInTicks();

    if (g != nullptr && g->grooveOn > 0.5f)
    {
        const float t = g->thinning;
        if (t > 0.01f)
            for (int i = s->getStepCount() - 2; i >= 0; --i)
            {
                const double p = s->steps[static_cast<size_t>(i)].begin / tpq;
                const double half = static_cast<int>(p * 2.0 + 0.499) * 0.5;
                // Walking backwards keeps the remaining indices valid after a removal. At t = 0.5
                // the limit is 0.1375 beats, so a step at beat 0.25, 0.25 away from half-beat 0,
                // goes.
                if (std::fabs(p - half) > (1.05 - t) * 0.25) s->removeAt(i);
            }

        const GrooveQuantizer quantizer(g, s->getLengthInBeats());
        for (int i = 0; i + 1 < s->getStepCount(); ++i)
        {
            SliceSequenceStep& step = s->steps[static_cast<size_t>(i)];
            const int64_t shift = quantizer.stepShift(step.begin, step.end, length, tpq);
            step.shiftWrapped(static_cast<int32_t>(shift), length);
        }
        s->sortSteps(false);
        if (legato) s->extendToNextOnset();
        // Set last, overriding any end that sorting or legato left here.
        s->steps.back().end = 0;
    }

    // The groove offset moves every step, wrapped within the loop.
    const auto shift = static_cast<int32_t>(shiftBeats * tpq);
    // The cast truncates: 0.001 beats at 480 ticks per beat gives 0.
    if (shift != 0)
    {
        // Steps without a slice keep their place.
        for (int i = 0; i + 1 < s->getStepCount(); ++i)
            if (loop.getSlice(s->steps[static_cast<size_t>(i)].sliceIndex) != nullptr)
                s->steps[static_cast<size_t>(i)].shiftWrapped(shift, length);
        s->sortSteps(false);
        s->steps.back().end = 0;
    }
}

std::unique_ptr<SliceSequence> SlicedLoopOsc::computeGroovedSequence(const GrooveSettings& grooves, const Loop& loop)
{
    if (loop.sequence == nullptr) return nullptr;
    Loop work;
    work.copyFrom(loop, nullptr, false);
    applyGroove(work, &grooves, grooves.getShiftBeats(120.0), false);
    return std::make_unique<SliceSequence>(*work.sequence);
}
