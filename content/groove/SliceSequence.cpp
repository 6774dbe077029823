/*
 * Holds a slice pattern as a list of steps timed in ticks and provides the edits, lookups and
 * archive reading that work on it. The list closes with an end marker, a step with slice index -1
 * whose begin is the pattern's length, so loops over real steps stop one short of the end. Edits
 * that change the length must move that marker or replace it. Time signature changes build their
 * result in a work sequence borrowed from a pool guarded by a mutex, then swap the steps in.
 */
#include "content/groove/SliceSequence.h"

#include "content/groove/TimeSignatureTables.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace
{
// In ticks. Both lookups by position accept a step that begins up to this much early, so an onset
// played slightly ahead of the beat still belongs to it.
constexpr int kOnsetTolerance = 100;

double quartersPerBar(int numerator, int denominator)
{
    // A 6/8 bar gives 6 * 4 / 8 = 3 quarters. A denominator of 0 counts as a 4/4 bar.
    return denominator == 0 ? 4.0 : numerator * 4.0 / denominator;
}

SliceSequenceStep endMarker(int32_t begin, int32_t end)
{
    // The slice index of -1 is what read() recognises as the end of the pattern.
    return SliceSequenceStep(begin, end, -1, 127, -1);
}

const TimeSignatureRecipe* findRecipe(int meterId, int variant)
{
    for (const TimeSignatureRecipe& r : kTimeSignatureRecipes)
        if (r.meterId == meterId && r.variant == variant) return &r;
    return nullptr;
}

bool hasRecipes(int meterId)
{
    // A meter counts as having recipes when its variant 0 is in the table.
    return findRecipe(meterId, 0) != nullptr;
}
} // namespace

//==============================================================================
SliceSequenceStep::SliceSequenceStep(int32_t b, int32_t e, int32_t slice, int32_t vel, int32_t ch)
    : begin(b), end(e), velocity(vel), channel(ch), sliceIndex(slice)
{
}

// Wraps the begin alone and rebuilds the end from the old duration, so a step may ring past the
// loop end but keeps its length.
void SliceSequenceStep::shiftWrapped(int32_t shift, int32_t loopLength)
{
    const int32_t duration = end - begin;
    begin = static_cast<int32_t>(wrappedBegin(begin, shift, loopLength));
    end = begin + duration;
}

// Positions within 8 ticks of either loop edge snap to 0, so rounding cannot leave a step just
// before the wrap. In a loop of 1920, 1900 shifted by 100 gives 80, 0 shifted by -100 gives 1820,
// and 1900 shifted by 15 gives 0. It wraps once at most, so a shift larger than the loop can stay
// outside it.
int64_t SliceSequenceStep::wrappedBegin(int64_t begin, int64_t shift, int64_t loopLength)
{
    if (shift == 0) return begin;
    const int64_t n = begin + shift;
    if (n > loopLength + 8) return n - loopLength;
    if (n < -8) return n + loopLength;
    if (n >= 0 && n < loopLength - 8) return n;
    return 0;
}

SliceSequenceStep SliceSequenceStep::read(const ArchiveElement& element, float tempo, int ticksPerQuarter)
{
    // SliceSequence::read() treats a negative end as missing and fills it in from the next step.
    SliceSequenceStep step(0, -1, -1, 127, -1);
    float start = 0.0f;
    // BEGIN, in ticks, wins over START, in seconds. At 480 ticks per quarter and tempo 120, a
    // START of 0.5 becomes 480 * 0.5 * 120 / 60 = 480 ticks.
    if (!element.getInt("BEGIN", step.begin) && element.getFloat("START", start))
    {
        // Seconds to ticks; a time beyond the tick range reads as the range's end (the sequence refuses it).
        const double ticks = static_cast<double>(ticksPerQuarter) * start * tempo * 0.016666668;
        step.begin = std::isfinite(ticks) ? static_cast<int32_t>(std::clamp(ticks, -2147483647.0, 2147483647.0))
                                          : std::numeric_limits<int32_t>::max();
    }
    element.getInt("END", step.end);
    element.getInt("CH", step.channel, -1);
    element.getInt("SLICEINDEX", step.sliceIndex);
    element.getInt("VEL", step.velocity);
    element.getFloat("SP", step.slide, -1.0f);
    element.getFloat("STRSP", step.strumSpeed, 0.25f);
    element.getInt("MRG", step.merge, 0);
    return step;
}

void SliceSequenceStep::write(ArchiveElement& element) const
{
    element.writeStart("SLICESEQSTEP");
    element.writeInt("BEGIN", begin);
    element.writeInt("END", end);
    element.writeInt("CH", channel);
    element.writeInt("SLICEINDEX", sliceIndex);
    element.writeInt("VEL", velocity);
    // A negative slide means none and is left out; read() gives -1 back when SP is absent.
    if (slide >= 0.0f) element.writeFloat("SP", slide);
    if (strumSpeed >= 0.0f) element.writeFloat("STRSP", strumSpeed);
    if (merge != 0) element.writeInt("MRG", merge);
    element.endStartTag();
    element.writeEnd("SLICESEQSTEP");
}

//==============================================================================
SliceSequence::SliceSequence(int bars)
{
    reset(bars);
}

std::unique_ptr<SliceSequence> SliceSequence::fromArrays(const int* begins, const int* ends, const int* sliceIndexes,
                                                         int count, int tpq, float bpm, int num, int denom,
                                                         const int* velocities, const int* channels)
{
    // Velocities and channels may be null, in which case the steps get 127 and -1. The other
    // arrays may be null only when count is 0.
    if (tpq <= 0 || count < 0 || (count > 0 && (begins == nullptr || ends == nullptr || sliceIndexes == nullptr)))
        return nullptr;
    // The constructor leaves an end marker in the list, so it is cleared before the real steps go
    // in.
    auto sequence = std::make_unique<SliceSequence>(0);
    sequence->steps.clear();
    sequence->ticksPerQuarter = static_cast<float>(tpq);
    sequence->tempo = bpm;
    sequence->timeSigNum = num;
    sequence->timeSigDenom = denom;
    for (int i = 0; i < count; ++i)
        sequence->steps.emplace_back(begins[i], ends[i], sliceIndexes[i], velocities ? velocities[i] : 127,
                                     channels ? channels[i] : -1);
    // begins needs count + 1 entries: the extra one is the pattern's length.
    sequence->steps.push_back(endMarker(count > 0 ? begins[count] : 0, 0));
    return sequence;
}

// Leaves an empty pattern of the given number of bars and keeps tempo, resolution and time
// signature. Two bars of 4/4 at 480 ticks per quarter put the marker at 4 * 480 * 2 * 4 / 4 =
// 3840.
void SliceSequence::reset(int bars)
{
    steps.clear();
    const double denom = timeSigDenom == 0 ? 1.0 : timeSigDenom;
    const auto length = static_cast<int32_t>(timeSigNum * static_cast<double>(ticksPerQuarter) * bars * 4.0 / denom);
    steps.push_back(endMarker(length, length));
}

void SliceSequence::copyFrom(const SliceSequence* other)
{
    // No source means one empty bar in this sequence's own time signature.
    if (other == nullptr)
        reset(1);
    else if (other != this)
        *this = *other;
}

void SliceSequence::concatenate(const SliceSequence& other)
{
    if (steps.empty() || other.steps.empty() || !(other.ticksPerQuarter > 0.0f)) return;
    const int32_t length = getLengthInTicks();
    // The other pattern's ticks are converted to this resolution: at 480 here and 960 there, its
    // tick 960 becomes 480 and is then moved behind this pattern's length.
    const double factor = static_cast<double>(ticksPerQuarter) / other.ticksPerQuarter;
    // Copied first, so that a sequence can be appended to itself while its own list changes.
    const std::vector<SliceSequenceStep> appended = other.steps;
    // This marker goes, and the other pattern's marker, moved along with its steps, closes the
    // joined result.
    steps.pop_back();
    for (SliceSequenceStep step : appended)
    {
        step.begin = static_cast<int32_t>(step.begin * factor) + length;
        step.end = static_cast<int32_t>(step.end * factor) + length;
        steps.push_back(step);
    }
}

namespace
{
void scaleSteps(std::vector<SliceSequenceStep>& steps, double factor)
{
    for (SliceSequenceStep& step : steps)
    {
        step.begin = static_cast<int32_t>(step.begin * factor);
        step.end = static_cast<int32_t>(step.end * factor);
    }
}

/** Repeats the real steps k times over a pattern of length ticks; the end marker closes the last copy. */
void tileSteps(std::vector<SliceSequenceStep>& steps, int32_t length, int k)
{
    // The list must hold at least its end marker, or this count would wrap around. With a length
    // of 480 and k = 4, a step at 120 is repeated at 600, 1080 and 1560, and the marker lands at
    // 1920.
    const size_t n = steps.size() - 1;
    steps.pop_back();
    for (int j = 1; j < k; ++j)
        for (size_t i = 0; i < n; ++i)
        {
            SliceSequenceStep step = steps[i];
            step.begin += j * length;
            step.end += j * length;
            steps.push_back(step);
        }
    steps.push_back(endMarker(k * length, k * length));
}
} // namespace

void SliceSequence::overlay(const SliceSequence& other, int32_t offset)
{
    if (steps.empty() || other.steps.empty() || !(ticksPerQuarter > 0.0f) || !(other.ticksPerQuarter > 0.0f))
        return;
    // Work on a copy, since other must stay unchanged while its steps are scaled and tiled.
    SliceSequence c(other);
    // The coarser pattern is scaled up to the finer resolution, because scaling down would
    // truncate ticks away.
    if (ticksPerQuarter < c.ticksPerQuarter)
    {
        scaleSteps(steps, static_cast<double>(c.ticksPerQuarter) / ticksPerQuarter);
        ticksPerQuarter = c.ticksPerQuarter;
    }
    else if (ticksPerQuarter > c.ticksPerQuarter)
    {
        scaleSteps(c.steps, static_cast<double>(ticksPerQuarter) / c.ticksPerQuarter);
        c.ticksPerQuarter = ticksPerQuarter;
    }
    const int32_t e = getLengthInTicks(), g = c.getLengthInTicks();
    if (e > 0 && g > 0 && e != g)
    {
        // The shorter pattern is repeated as often as it fits whole into the longer one: 1920
        // against 7680 gives four copies, while 1920 against 2880 gives k = 1 and no tiling.
        const int k = e > g ? e / g : g / e;
        if (k > 1) tileSteps(e > g ? c.steps : steps, std::min(e, g), k);
    }
    // One end marker closes the result, at the longer of the two lengths: a pattern that does not
    // divide the other keeps its own length instead of being cut to the other's end.
    const int32_t length = std::max(getLengthInTicks(), c.getLengthInTicks() + offset);
    steps.pop_back();
    for (size_t i = 0; i + 1 < c.steps.size(); ++i)
    {
        SliceSequenceStep step = c.steps[i];
        step.begin += offset;
        step.end += offset;
        steps.push_back(step);
    }
    steps.push_back(endMarker(length, length));
    // The added steps follow the existing ones in the list, so the two sets still have to be
    // interleaved by time.
    sortSteps(false);
}

void SliceSequence::sortSteps(bool includeEndMarker)
{
    // Without the end marker in the range, it stays last even when a step begins after it. An
    // empty list must not reach end() - 1.
    const auto last = includeEndMarker || steps.empty() ? steps.end() : steps.end() - 1;
    // A stable insertion sort in place: patterns are short, and a loop starting on the audio
    // thread sorts its working copy without a temporary buffer.
    for (auto i = steps.begin(); i != last; ++i)
    {
        const SliceSequenceStep step = *i;
        auto j = i;
        for (; j != steps.begin(); --j)
        {
            const SliceSequenceStep& before = *(j - 1);
            // Steps with the same begin are ordered by their end, and full ties keep their order.
            if (before.begin < step.begin || (before.begin == step.begin && before.end <= step.end)) break;
            *j = before;
        }
        *j = step;
    }
}

void SliceSequence::endAtLastStep()
{
    const size_t n = steps.size();
    // With the marker alone there is no step to take a length from, so the pattern keeps its own.
    if (n < 2) return;
    steps[n - 1].begin = steps[n - 2].end;
    steps[n - 1].end = 0;
}

// Lengthens short steps until one tick before the next later onset: a step from 0 to 100 with the
// next onset at 480 then ends at 479. The end marker counts as an onset, so the last step can
// reach the pattern's end. Steps with the same begin do not limit each other, and longer steps are
// not cut.
void SliceSequence::extendToNextOnset()
{
    for (size_t i = 0; i + 1 < steps.size(); ++i)
    {
        int32_t gap = 0;
        for (const SliceSequenceStep& other : steps)
        {
            const int32_t d = other.begin - steps[i].begin;
            if (d > 0 && (gap == 0 || d < gap)) gap = d;
        }
        if (gap > 0 && steps[i].end - steps[i].begin < gap) steps[i].end = steps[i].begin + gap - 1;
    }
}

void SliceSequence::removeCloseOnsets()
{
    // Going from the back keeps the indexes still to be visited valid after an erase. Every step
    // is measured against its direct predecessor, so onsets at 0, 15 and 30 collapse into the one
    // at 0.
    for (int n = getStepCount() - 1; n >= 1; --n)
        if (std::abs(steps[n].begin - steps[n - 1].begin) < 20) steps.erase(steps.begin() + n);
    endAtLastStep();
}

//==============================================================================
bool SliceSequence::read(const ArchiveElement& element, bool snapEnd, float defaultTempo)
{
    *this = SliceSequence(1);
    // The assignment above returns the fields to their defaults, but it also leaves an end marker
    // that must not precede the steps read.
    steps.clear();
    const float readTempo = element.getFloatOr("TEMPO", defaultTempo);
    // The tempo is settled before the steps are read, because a step given in seconds is converted
    // with it.
    tempo = std::isfinite(readTempo) ? std::max(readTempo, 10.0f) : std::max(defaultTempo, 10.0f);
    int tpq = 480;
    element.getInt("TICKSPERQUARTER", tpq, 480);
    // A resolution of 0 or less would divide every time by zero: the absent default stands in.
    if (tpq <= 0) tpq = 480;
    ticksPerQuarter = static_cast<float>(tpq);
    element.getInt("TIMESIGNUM", timeSigNum);
    element.getInt("TIMESIGDENOM", timeSigDenom);
    // A damaged document is refused: a time signature of no bar (or none that the bar's ticks can
    // hold) or a resolution beyond any real file's.
    if (timeSigNum < 1 || timeSigNum > kMaxTimeSignatureValue || timeSigDenom < 1 ||
        timeSigDenom > kMaxTimeSignatureValue || tpq > kMaxTicksPerQuarter)
    {
        *this = SliceSequence(1);
        return false;
    }

    bool closed = false;
    ArchiveElement child;
    while (!closed && element.nextChild(child))
    {
        if (child.name.compare("SLICESEQSTEP") != 0) continue;
        steps.push_back(SliceSequenceStep::read(child, tempo, tpq));
        // Reading stops at the first end marker, so it is the last entry and later children are
        // ignored.
        closed = steps.back().sliceIndex == -1;
    }
    // Without its end marker the pattern has no length to loop over: it is refused, never played. So is a
    // step outside the tick range a pattern can play, and a pattern with more steps than ticks (a player
    // would start thousands of steps in one frame).
    bool damaged = !closed || steps.size() < 2;
    for (const SliceSequenceStep& step : steps)
        damaged = damaged || step.begin < 0 || step.begin > kMaxTicks || step.end < -1 || step.end > kMaxTicks;
    if (!damaged && static_cast<int64_t>(steps.size()) - 1 > std::max<int64_t>(steps.back().begin, 1)) damaged = true;
    if (damaged)
    {
        // Unlike the refusal above, this keeps the tempo, resolution and time signature just read
        // and replaces only the steps with an empty bar.
        reset(1);
        return false;
    }
    // The scheduler walks the steps in order: a document with steps out of order is sorted.
    sortSteps(false);

    // An end marker before the last step would give that step a negative interval.
    SliceSequenceStep& marker = steps.back();
    if (marker.begin < steps[steps.size() - 2].begin) marker.begin = steps[steps.size() - 2].begin;
    if (snapEnd)
    {
        const int32_t bar = getBarTicks();
        // Rounds the length up to a whole bar. With bars of 1920, a marker at 2000 gives 3919 - 79
        // = 3840, and one at 1920 stays where it is.
        if (bar > 0) marker.begin = marker.begin + bar - 1 - ((marker.begin + bar - 1) % bar);
    }
    for (size_t i = 0; i + 1 < steps.size(); ++i)
    {
        // This must follow the sort and the marker's correction, since a missing end is taken from
        // the next entry's begin. If both begin together, the step gets a quarter of a beat
        // instead, 120 ticks at 480 per quarter.
        if (steps[i].end >= 0) continue;
        steps[i].end = steps[i + 1].begin;
        if (steps[i].end == steps[i].begin) steps[i].end = static_cast<int32_t>(ticksPerQuarter * 0.25f + steps[i].end);
    }
    return true;
}

void SliceSequence::write(ArchiveElement& element) const
{
    element.writeFloat("TEMPO", tempo);
    element.writeInt("TICKSPERQUARTER", static_cast<int>(ticksPerQuarter));
    element.writeInt("TIMESIGNUM", timeSigNum);
    element.writeInt("TIMESIGDENOM", timeSigDenom);
    // The attributes must be written before the start tag is closed, and the steps follow as
    // children. The end marker is written with them, as read() refuses a pattern without one.
    element.endStartTag();
    for (const SliceSequenceStep& step : steps)
        step.write(element);
}

//==============================================================================
SliceSequenceStep& SliceSequence::append(const SliceSequenceStep& step)
{
    // The step goes behind whatever is last, an end marker included. The returned reference is
    // valid until the list next reallocates or drops the step.
    steps.push_back(step);
    return steps.back();
}

void SliceSequence::insertBefore(const SliceSequenceStep& step, int index)
{
    if (index < 0) return;
    // The highest index is the end marker's, so a step cannot land behind it: with four steps and
    // a marker, index 9 becomes 4. A negative index is ignored.
    index = std::min(index, std::max(getStepCount() - 1, 0));
    steps.insert(steps.begin() + index, step);
}

void SliceSequence::removeAt(int index)
{
    // The end marker can be removed like any other entry, and the pattern's length goes with it.
    if (index >= 0 && index < getStepCount()) steps.erase(steps.begin() + index);
}

const SliceSequenceStep* SliceSequence::getStep(int index) const
{
    return index >= 0 && index < getStepCount() ? &steps[static_cast<size_t>(index)] : nullptr;
}

SliceSequenceStep* SliceSequence::getStep(int index)
{
    return index >= 0 && index < getStepCount() ? &steps[static_cast<size_t>(index)] : nullptr;
}

int32_t SliceSequence::getLengthInTicks() const
{
    return steps.empty() ? 0 : steps.back().begin;
}

double SliceSequence::getLengthInBeats() const
{
    return ticksPerQuarter > 0.0f ? getLengthInTicks() / static_cast<double>(ticksPerQuarter) : 0.0;
}

double SliceSequence::getStepTime(int index, double bpm) const
{
    const SliceSequenceStep* step = getStep(index);
    // Written as negated comparisons so that an undefined bpm is caught as well as zero or a
    // negative one. Otherwise tick 960 at 480 per quarter and 120 bpm is 960 * 60 / 57600 = 1
    // second.
    if (step == nullptr || !(bpm > 0.0) || !(ticksPerQuarter > 0.0f)) return 0.0;
    return step->begin * 60.0 / (bpm * ticksPerQuarter);
}

double SliceSequence::getStepFrame(int index, double bpm, double sampleRate) const
{
    return getStepTime(index, bpm) * sampleRate;
}

int SliceSequence::findStepAt(double position) const
{
    if (position < 0.0) return 0;
    const double tick = position * ticksPerQuarter;
    // Relies on the steps being in order, as the first match is returned. At 480 ticks per
    // quarter, position 1.0 matches a step at 380 but not one at 379. Past the last onset the
    // result is the last index, or -1 for an empty list.
    for (int i = 0; i < getStepCount(); ++i)
        if (steps[static_cast<size_t>(i)].begin + kOnsetTolerance >= tick) return i;
    return getStepCount() - 1;
}

void SliceSequence::findStepsInRange(double from, double to, int& first, int& last) const
{
    // These values make first greater than last when nothing matches, so a loop from one to the
    // other does not run.
    first = 99999;
    last = -1;
    if (from < 0.0 || to < 0.0) return;
    // Both bounds move earlier by the tolerance, and the upper one is exclusive, so adjoining
    // ranges do not share a step. Beats 1 to 2 at 480 ticks per quarter cover ticks 380 to 859.
    const double low = from * ticksPerQuarter - kOnsetTolerance;
    const double high = to * ticksPerQuarter - kOnsetTolerance;
    for (int i = 0; i < getStepCount(); ++i)
    {
        const double begin = steps[static_cast<size_t>(i)].begin;
        if (begin < low || begin >= high) continue;
        first = std::min(first, i);
        last = std::max(last, i);
    }
}

//==============================================================================
int32_t SliceSequence::getBarTicks() const
{
    // A result of 0 means that no bar can be computed, so callers must check it before dividing. A
    // 6/8 bar at 480 ticks per quarter is 11520 / 8 = 1440.
    if (timeSigDenom == 0) return 0;
    return static_cast<int32_t>(timeSigNum * ticksPerQuarter * 4) / timeSigDenom;
}

int SliceSequence::getTimeSignatureId(double* quarters) const
{
    const int id = timeSignatureId(timeSigNum, timeSigDenom);
    // The quarters come from the table's meter, not from this sequence's own numbers: a signature
    // that is not in the table gets id 0 and the bar length of that entry.
    if (quarters != nullptr)
        *quarters = quartersPerBar(kTimeSignatureMeters[id].numerator, kTimeSignatureMeters[id].denominator);
    return id;
}

// Inserts length beats of source, starting at sourcePos, at targetPos. Positions are in beats, but
// ticks are not rescaled, so both sequences need the same ticksPerQuarter.
void SliceSequence::copySegment(const SliceSequence& source, double length, double sourcePos, double targetPos)
{
    // Room for the segment: everything from the target position on moves later by its length.
    const auto room = static_cast<int32_t>(length * ticksPerQuarter);
    for (size_t i = static_cast<size_t>(std::max(findStepAt(targetPos), 0)); i < steps.size(); ++i)
    {
        steps[i].begin += room;
        steps[i].end += room;
    }
    if (!steps.empty()) steps.back().end = 0;

    const double sourceLength = source.getLengthInBeats();
    // A segment running past the source's end is moved back by whole beats, which keeps its place
    // within the beat. Two beats from 7 in a source of 8 overrun by 1, so they are taken from 6.
    if (sourcePos + length > sourceLength)
        sourcePos = std::max(0.0, sourcePos - static_cast<int>(sourcePos + length - sourceLength));
    if (sourcePos >= 0.0 && length >= 0.0)
    {
        int first = 0;
        int last = 0;
        source.findStepsInRange(sourcePos, sourcePos + length, first, last);
        const int at = findStepAt(targetPos);
        const auto shift = static_cast<int32_t>((targetPos - sourcePos) * ticksPerQuarter);
        // Every step is inserted at the same index and pushes the earlier insertions back, so
        // going from last to first leaves them in their source order.
        for (int i = last; i >= first; --i)
        {
            SliceSequenceStep step = source.steps[static_cast<size_t>(i)];
            // The lookup tolerance can pick up a step just before sourcePos, which may shift below
            // zero: tick 460 moved by -480 would be -20 and becomes 0.
            step.begin = std::max(step.begin + shift, 0);
            step.end = std::max(step.end + shift, 0);
            insertBefore(step, at);
        }
    }
    endAtLastStep();
}

// Rebuilds the pattern in another meter from segments of its own bars. Returns 0 when done, -1
// when no change is chosen, -2 without a choice and -4 when the meter or the pattern cannot be
// used. The steps are untouched unless 0 is returned.
int SliceSequence::applyTimeSignatureVariant(const TimeSignatureChoice* choice)
{
    if (choice == nullptr) return -2;
    int id = choice->meterId;
    if (id == 0 && choice->variant == 0) return -1;
    if (id == 0) id = 4;
    if (id == 1 || id < 0 || id >= kTimeSignatureMeterCount || !hasRecipes(id)) return -4;
    if (!(ticksPerQuarter > 0.0f) || steps.empty()) return -4;

    double sourceQuarters = 4.0;
    getTimeSignatureId(&sourceQuarters);
    const TimeSignatureMeter& target = kTimeSignatureMeters[id];
    const double targetQuarters = quartersPerBar(target.numerator, target.denominator);
    const auto sourceBar = static_cast<int32_t>(sourceQuarters * ticksPerQuarter);
    const auto targetBar = static_cast<int32_t>(targetQuarters * ticksPerQuarter);
    if (sourceBar <= 0) return -4;
    // Counts started bars but forgives an overhang of up to 5 ticks: with bars of 1920, a length
    // of 1925 is one bar and 1926 is two.
    const int32_t bars = (getLengthInTicks() - 6) / sourceBar + 1;

    std::unique_ptr<SliceSequence> work = SliceSeqPool::acquire();
    // The borrowed sequence may still carry a previous user's settings, and copySegment() needs
    // its resolution to match this one.
    work->tempo = tempo;
    work->ticksPerQuarter = ticksPerQuarter;
    work->timeSigNum = target.numerator;
    work->timeSigDenom = target.denominator;
    if (const TimeSignatureRecipe* recipe = findRecipe(id, choice->variant))
    {
        // Source and target bars advance by their own lengths. From 4/4 to 3/4, bar 1 reads from
        // beat 4 plus the recipe's position and writes from beat 3 onwards.
        for (int32_t bar = 0; bar < bars; ++bar)
            for (int k = 0; k < recipe->segmentCount; ++k)
                work->copySegment(*this, recipe->segmentBeats, bar * sourceQuarters + recipe->positions[k],
                                  bar * targetQuarters + k * recipe->segmentBeats);
    }

    const int32_t length = bars * targetBar;
    // Starts below the end marker and goes backwards, so removals do not disturb the indexes left.
    // Steps in the last tick before the new end or later are dropped.
    for (int i = work->getStepCount() - 2; i >= 0; --i)
        if (work->steps[static_cast<size_t>(i)].begin > length - 2) work->removeAt(i);
    work->steps.back().begin = length;
    work->steps.back().end = 0;

    // The old steps leave with the work sequence, so their storage can be reused from the pool.
    steps.swap(work->steps);
    SliceSeqPool::release(std::move(work));
    return 0;
}

//==============================================================================
XjString timeSignatureLabel(int meterId, int variant, bool slash)
{
    if (meterId == 0 || meterId == 1) return XjString(kTimeSignatureMeters[meterId].label);
    int num = 4;
    int denom = 4;
    timeSignatureOfId(meterId, num, denom);
    XjString label;
    label.appendFormat(slash ? "%d/%d" : "%d-%d", num, denom);
    // Variants count from A: 3/4 with variant 1 reads "3/4 B". A negative variant leaves the
    // letter out.
    if (variant >= 0) label.appendFormat(" %c", static_cast<char>('A' + variant));
    return label;
}

float encodeTimeSignature(int meterId, int variant)
{
    // Packs both numbers into one, with 20 places per meter, so a variant must stay below 20 to
    // decode correctly: meter 3 with variant 1 is 61.
    return intToParam(meterId * 20 + variant);
}

TimeSignatureChoice decodeTimeSignature(float value)
{
    const int n = paramToInt(value);
    TimeSignatureChoice choice{n / 20, n % 20};
    // A meter outside the table keeps its id but can only have variant 0, which also avoids
    // reading beyond the table.
    const int variants = choice.meterId >= 0 && choice.meterId < kTimeSignatureMeterCount
                             ? kTimeSignatureMeters[choice.meterId].variants
                             : 1;
    choice.variant = std::clamp(choice.variant, 0, variants - 1);
    return choice;
}

bool timeSignatureOfId(int meterId, int& numerator, int& denominator)
{
    // An unknown id still fills in 4/4, so callers may use the numbers without checking the
    // result.
    const bool known = meterId >= 0 && meterId < kTimeSignatureMeterCount;
    numerator = known ? kTimeSignatureMeters[meterId].numerator : 4;
    denominator = known ? kTimeSignatureMeters[meterId].denominator : 4;
    return known;
}

int timeSignatureId(int numerator, int denominator)
{
    // The search starts at 2, so ids 0 and 1 are not matched by their numbers, and 0 can stand for
    // no match.
    for (int id = 2; id < kTimeSignatureMeterCount; ++id)
        if (kTimeSignatureMeters[id].numerator == numerator && kTimeSignatureMeters[id].denominator == denominator)
            return id;
    return 0;
}

//==============================================================================
namespace
{
std::mutex& poolMutex()
{
    // Created on first use, which the language makes thread-safe, so the pool does not depend on
    // the order in which globals are initialised.
    static std::mutex mutex;
    return mutex;
}

std::vector<std::unique_ptr<SliceSequence>>& poolSpares()
{
    static std::vector<std::unique_ptr<SliceSequence>> spares;
    return spares;
}
} // namespace

std::unique_ptr<SliceSequence> SliceSeqPool::acquire()
{
    std::lock_guard<std::mutex> lock(poolMutex());
    auto& spares = poolSpares();
    // A new sequence has its marker at tick 0, while a spare gets one empty bar in the settings it
    // came back with. Callers should therefore set tempo, resolution and time signature
    // themselves.
    if (spares.empty()) return SliceSequence::fromArrays(nullptr, nullptr, nullptr, 0, 8192, 120.0f, 4, 4);
    std::unique_ptr<SliceSequence> sequence = std::move(spares.back());
    spares.pop_back();
    sequence->reset(1);
    return sequence;
}

void SliceSeqPool::release(std::unique_ptr<SliceSequence> sequence)
{
    // Takes ownership and ignores null. The steps may be left as they are, since acquire() clears
    // them before the next use.
    if (sequence == nullptr) return;
    std::lock_guard<std::mutex> lock(poolMutex());
    poolSpares().push_back(std::move(sequence));
}

int SliceSeqPool::spareCount()
{
    std::lock_guard<std::mutex> lock(poolMutex());
    // The count is a snapshot: another thread may take or return a sequence as soon as the lock is
    // released.
    return static_cast<int>(poolSpares().size());
}
