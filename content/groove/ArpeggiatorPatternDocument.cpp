// The arpeggiator's pattern in the patch document: the "ARPSEQ2" element, a slice sequence whose
// slice indexes carry the step codes offset by 60, and the older "ARPSEQ" without codes.

#include "content/groove/Arpeggiator.h"

#include "content/groove/SliceSequence.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{
/** The offset of step codes in a saved pattern. */
constexpr int kCodeOffset = 60;
/** A saved end marker's slice index: the marker's -1 plus the offset. */
constexpr int kEndMarkerIndex = -1 + kCodeOffset;
/** Velocity marks of a step that the span hides, and of one that it cuts short. */
constexpr int kHiddenMark = 3000;
constexpr int kCutMark = 9876;
/** More steps than any pattern holds: a document beyond it is refused. */
constexpr int kMaxSavedSteps = 4096;

/** A step velocity without the marks of hidden (+3000) and cut (+9876) steps, 0..127. */
int normalizeStepVelocity(int v)
{
    while (v >= kCutMark)
        v -= kCutMark;
    while (v >= kHiddenMark)
        v -= kHiddenMark;
    return std::clamp(v, 0, 127);
}
} // namespace

bool Arpeggiator::readPatternElement(const ArchiveElement& element, bool older, ArpPattern& out)
{
    // The steps are read one by one: with the offset, an end marker's slice index looks like a step's, so
    // the last step is taken as the marker.
    int ticksPerQuarter = 480;
    element.getInt("TICKSPERQUARTER", ticksPerQuarter, 480);
    if (ticksPerQuarter <= 0) ticksPerQuarter = 480;
    const float tempo = std::max(element.getFloatOr("TEMPO", 120.0f), 10.0f);
    std::vector<SliceSequenceStep> steps;
    ArchiveElement child;
    while (element.nextChild(child) && steps.size() <= static_cast<size_t>(kMaxSavedSteps))
        if (child.name.compare("SLICESEQSTEP") == 0) steps.push_back(SliceSequenceStep::read(child, tempo, ticksPerQuarter));
    if (steps.empty() || steps.size() > static_cast<size_t>(kMaxSavedSteps)) return false;

    out = ArpPattern();
    out.ticksPerQuarter = ticksPerQuarter;
    // Steps the span hid or cut keep their own extent here: the span applies when the pattern plays.
    for (size_t i = 0; i + 1 < steps.size(); ++i)
    {
        const SliceSequenceStep& s = steps[i];
        ArpPattern::Step step;
        step.begin = std::max(0, s.begin);
        step.end = std::max<int64_t>(step.begin, s.end);
        step.velocity = normalizeStepVelocity(s.velocity);
        step.code = older ? 0 : s.sliceIndex - kCodeOffset;
        step.slide = s.slide;
        step.strength = s.strumSpeed;
        out.steps.push_back(step);
    }
    std::stable_sort(out.steps.begin(), out.steps.end(),
                     [](const ArpPattern::Step& a, const ArpPattern::Step& b) { return a.begin < b.begin; });
    return true;
}

void Arpeggiator::writePatternElement(ArchiveElement& element) const
{
    if (!patternSet) return;
    const int64_t length = static_cast<int64_t>(getStepCount()) * getTicksPerStep();
    // The document's ticks are 32-bit: a pattern beyond them is not written rather than written wrong.
    if (length > INT32_MAX) return;
    for (const ArpPattern::Step& step : activePattern.steps)
        if (step.begin < 0 || step.end > INT32_MAX) return;

    SliceSequence sequence;
    sequence.steps.clear();
    sequence.ticksPerQuarter = static_cast<float>(activePattern.ticksPerQuarter);
    for (const ArpPattern::Step& step : activePattern.steps)
    {
        // Steps past the span's end are marked hidden, a step across it cut; both keep their extent.
        int velocity = step.velocity;
        if (step.begin >= length)
            velocity += kHiddenMark;
        else if (step.end > length)
            velocity += kCutMark;
        SliceSequenceStep s(static_cast<int32_t>(step.begin), static_cast<int32_t>(step.end),
                            step.code + kCodeOffset, velocity, -1);
        s.slide = step.slide;
        s.strumSpeed = step.strength;
        sequence.append(s);
    }
    SliceSequenceStep marker(static_cast<int32_t>(length), 0, kEndMarkerIndex, 127, -1);
    sequence.append(marker);
    element.writeStart("ARPSEQ2");
    sequence.write(element);
    element.writeEnd("ARPSEQ2");
}
