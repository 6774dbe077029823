/*
 * Keeps a 32-step note grid and converts it to and from an ArpPattern measured in ticks. A note is
 * a start record followed by a run of tie records, and fractions on the start record shift its two
 * ends within their steps. Clicks, grid presses and end drags change kinds, velocities and
 * fractions in the one shared array. The range commands reorder that array over a span, and most
 * of them use collectReversed to keep a note together with its ties. buildPattern and loadPattern
 * must agree on how ties, fractions and rests are encoded, because a pattern written by one is
 * read back by the other.
 */
#include "gui/panes/arp/ArpeggiatorSteps.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
/** The cut mark of a step's velocity; the hidden mark is ArpeggiatorSteps::kHiddenVelocity. */
constexpr int kCutVelocity = 9876;
// Used twice in shuffleOrder: as the number of layouts tried and as the number of random positions
// drawn for each block within a layout.
constexpr int kShuffleAttempts = 100;

// A negative slide means no slide. Steps that become ties through clickStep or applyNoteEnd keep
// their modifier only when this is true.
bool isSlideCode(const ArpStepRecord& r) { return r.slide >= 0.0f && r.modifier >= -24 && r.modifier <= 56; }
} // namespace

void ArpeggiatorSteps::reset() { steps.fill(ArpStepRecord{}); }

void ArpeggiatorSteps::resetToPlain(int velocity)
{
    reset();
    for (ArpStepRecord& r : steps)
    {
        r.kind = ArpStepRecord::kNoteStart;
        r.velocity = normaliseStepVelocity(velocity);
    }
}

// An index outside the grid is clamped, so at(-1) is step 0 and a write through the other overload
// lands on an edge step.
const ArpStepRecord& ArpeggiatorSteps::at(int i) const { return steps[size_t(std::clamp(i, 0, kSteps - 1))]; }
ArpStepRecord& ArpeggiatorSteps::at(int i) { return steps[size_t(std::clamp(i, 0, kSteps - 1))]; }

// Strips the marks added on top of a velocity, so 9976 loses the cut mark and becomes 100. A bare
// mark leaves 0, which the clamp raises to 1.
int ArpeggiatorSteps::normaliseStepVelocity(int v)
{
    while (v >= kCutVelocity)
        v -= kCutVelocity;
    while (v >= kHiddenVelocity)
        v -= kHiddenVelocity;
    return std::clamp(v, 1, 127);
}

//==============================================================================
ArpPattern ArpeggiatorSteps::buildPattern(int64_t t, int ticksPerQuarter) const
{
    t = std::max<int64_t>(t, 1);
    ArpPattern pattern;
    pattern.ticksPerQuarter = ticksPerQuarter > 0 ? ticksPerQuarter : 480;
    pattern.steps.reserve(kSteps);
    for (int i = 0; i < kSteps; ++i)
    {
        const ArpStepRecord& r = steps[size_t(i)];
        ArpPattern::Step s;
        s.velocity = normaliseStepVelocity(r.velocity);
        s.code = r.modifier;
        s.slide = r.slide;
        s.strength = r.strum;
        // startFraction may be negative, so a first step that starts early is held at tick 0.
        s.begin = std::max<int64_t>(0, int64_t(i) * t + int64_t(double(t) * r.startFraction));
        s.end = s.begin;
        if (r.kind == ArpStepRecord::kNoteStart)
        {
            // The length counts whole steps, then corrects both ends. With t = 120, a note on step
            // 2 with one tie, startFraction 0.25 and endFraction -0.5 begins at 270 and lasts 240
            // - 30 - 60 = 150 ticks, ending at 420. The minimum of 1 matters because loadPattern
            // takes begin == end as a rest or a tie.
            const int d = 1 + noteEndOf(i) - i;
            const int64_t length = std::max<int64_t>(1, int64_t(double(d) * double(t)) -
                                                            int64_t(double(t) * r.startFraction) +
                                                            int64_t(double(t) * r.endFraction));
            // The arpeggiator cuts a note at the span's end when it plays it; the pattern keeps the whole
            // note, so that its ties past the span come back when the pattern is read into the grid again.
            s.end = s.begin + length;
        }
        pattern.steps.push_back(s);
    }
    return pattern;
}

// Rebuilds the grid from ticks, walking forwards so that a note lays down its ties before the
// placeholders behind them are read. The grid is cleared first, so a step length of zero or less
// leaves it reset.
void ArpeggiatorSteps::loadPattern(const ArpPattern& pattern, int64_t t)
{
    reset();
    if (t <= 0) return;
    const size_t count = std::min(pattern.steps.size(), size_t(kSteps));
    const double step = double(t);
    for (size_t i = 0; i < count; ++i)
    {
        const ArpPattern::Step& s = pattern.steps[i];
        ArpStepRecord& r = steps[i];
        // The hidden mark is lost here, so the test for a rest further down has to look at the raw
        // s.velocity.
        const int velocity = normaliseStepVelocity(s.velocity);
        const float slide = std::isfinite(s.slide) ? std::clamp(s.slide, -1.0f, 1.0f) : -1.0f;
        const float strum = std::isfinite(s.strength) ? std::clamp(s.strength, 0.0f, 1.0f) : 0.25f;
        if (s.begin == s.end)
        {
            // A rest or a tie placeholder: a tie set by an earlier note stays one.
            if (s.velocity >= kHiddenVelocity) r.kind = ArpStepRecord::kEmpty;
            r.velocity = velocity, r.slide = slide, r.strum = strum, r.modifier = s.code;
            r.startFraction = r.endFraction = 0.0f;
            continue;
        }
        const double begin = double(s.begin) / step;
        const double end = double(std::max(s.end, s.begin)) / step;
        const double e = std::round(begin);
        // A note outside the grid has no step to start in.
        if (!(e >= 0.0 && e < double(kSteps))) continue;
        // f is the last step the note reaches and endFraction how far it stops short of that
        // step's end. For ticks 270 to 420 at 120 per step, end is 3.5, f is 3 and endFraction is
        // -0.5, the values buildPattern started from.
        double f = std::min(std::ceil(end) - 1.0, double(kSteps));
        double endFraction = (end - f) - 1.0;
        // When another note starts on a step this one reaches, the note gives up one step and ends
        // flush with the step before.
        for (size_t j = i + 1; j < pattern.steps.size() && double(j) <= f; ++j)
            if (pattern.steps[j].begin != pattern.steps[j].end)
            {
                f -= 1.0;
                endFraction = 0.0;
                break;
            }
        r.kind = ArpStepRecord::kNoteStart;
        r.velocity = velocity, r.slide = slide, r.strum = strum, r.modifier = s.code;
        r.startFraction = float(std::clamp(begin - e, -0.5, 0.5));
        r.endFraction = float(std::clamp(endFraction, -1.0, 0.0));
        // Counted from the rounded start, so a note starting at 2.25 and reaching step 3 gets one
        // tie.
        const int ties = int(std::clamp(f - e, 0.0, double(kSteps)));
        for (int k = 1; k <= ties && int(i) + k < kSteps; ++k)
        {
            ArpStepRecord& tie = steps[i + size_t(k)];
            tie.kind = ArpStepRecord::kTie;
            tie.velocity = velocity;
        }
    }
}

//==============================================================================
int ArpeggiatorSteps::noteStartOf(int i) const
{
    // Returns -1 for an empty step, and also for ties that have no note start to their left.
    if (!isValidIndex(i) || steps[size_t(i)].kind == ArpStepRecord::kEmpty) return -1;
    while (i >= 0 && steps[size_t(i)].kind == ArpStepRecord::kTie)
        --i;
    return i >= 0 && steps[size_t(i)].kind == ArpStepRecord::kNoteStart ? i : -1;
}

// Looks only at the ties to the right and does not check the kind of step i itself. An invalid
// index comes back unchanged.
int ArpeggiatorSteps::noteEndOf(int i) const
{
    if (!isValidIndex(i)) return i;
    while (i + 1 < kSteps && steps[size_t(i + 1)].kind == ArpStepRecord::kTie)
        ++i;
    return i;
}

void ArpeggiatorSteps::clickStep(int i, bool doubleClick)
{
    if (!isValidIndex(i)) return;
    ArpStepRecord& r = steps[size_t(i)];
    // A double click ties the step to an occupied left neighbour. On step 0 or after an empty step
    // it acts as a plain click.
    if (doubleClick && i > 0 && steps[size_t(i - 1)].kind != ArpStepRecord::kEmpty)
    {
        r.kind = ArpStepRecord::kTie;
        if (!isSlideCode(r)) r.modifier = 0, r.slide = -1.0f;
    }
    else if (r.kind != ArpStepRecord::kEmpty)
    {
        r.kind = ArpStepRecord::kEmpty;
        // Emptying a step would orphan the ties after it, so the next one becomes a note start.
        // With a note on 4 tied through 7, clicking 5 leaves 4 alone and a new note on 6 to 7.
        if (i + 1 < kSteps && steps[size_t(i + 1)].kind == ArpStepRecord::kTie)
            steps[size_t(i + 1)].kind = ArpStepRecord::kNoteStart;
    }
    else
    {
        r.kind = ArpStepRecord::kNoteStart;
        r.startFraction = r.endFraction = 0.0f;
    }
}

void ArpeggiatorSteps::pressGrid(int i, int velocity)
{
    if (!isValidIndex(i)) return;
    velocity = std::clamp(velocity, 1, 127);
    ArpStepRecord& r = steps[size_t(i)];
    if (r.kind != ArpStepRecord::kEmpty)
    {
        // The velocity goes to the note's start, since that is the record buildPattern takes a
        // sounding note's velocity from. A tie without a start takes it itself.
        const int start = noteStartOf(i);
        steps[size_t(start >= 0 ? start : i)].velocity = velocity;
        return;
    }
    r.kind = ArpStepRecord::kNoteStart;
    r.velocity = velocity;
    r.startFraction = r.endFraction = 0.0f;
}

// With relay, moves the end of the note starting at l to endTicks. Without it the note keeps its
// length and only the velocity is applied, and a velocity below 1 leaves that alone too.
void ArpeggiatorSteps::applyNoteEnd(int l, double endTicks, int64_t t, float gate, bool relay, int velocity)
{
    if (!isValidIndex(l) || steps[size_t(l)].kind != ArpStepRecord::kNoteStart || t <= 0 || !std::isfinite(endTicks))
        return;
    int m = noteEndOf(l);
    if (relay)
    {
        ArpStepRecord& r = steps[size_t(l)];
        const double step = double(t);
        const double start = (double(l) + r.startFraction) * step;
        // The pointer marks the gated end, so the stored length is divided by the gate. With t =
        // 120, l = 4, no start offset, endTicks 600 and gate 0.5, 120 becomes 240 ticks, the end
        // falls at step position 6 and step 5 is the last one. The lower limit on the gate
        // prevents a division by zero.
        double length = (endTicks - start) / std::clamp(gate, 0.01f, 1.0f);
        // Drags to or before the start give a tiny or negative length, which becomes 5 ticks.
        if (length < 6.0) length = 5.0;
        const double endPos = (start + length) / step;
        double last = std::ceil(endPos) - 1.0;
        double fraction = endPos - last;
        if (last >= double(kSteps)) last = kSteps - 1, fraction = 1.0;
        m = std::max(l, int(last));
        double endFraction = fraction - 1.0;
        // The next note start limits the drag. This has to come before the ties are written, or
        // they would overwrite that note.
        for (int n = l + 1; n < kSteps; ++n)
            if (steps[size_t(n)].kind == ArpStepRecord::kNoteStart)
            {
                if (m >= n) m = n - 1, endFraction = 0.0;
                break;
            }
        // Frees the ties a shortened note no longer covers.
        for (int k = m + 1; k < kSteps && steps[size_t(k)].kind == ArpStepRecord::kTie; ++k)
            steps[size_t(k)].kind = ArpStepRecord::kEmpty;
        r.endFraction = float(std::clamp(endFraction, -1.0, 0.0));
        for (int k = l + 1; k <= m; ++k)
        {
            ArpStepRecord& tie = steps[size_t(k)];
            tie.kind = ArpStepRecord::kTie;
            tie.startFraction = tie.endFraction = 0.0f;
            if (!isSlideCode(tie)) tie.modifier = 0, tie.slide = -1.0f;
        }
    }
    if (velocity >= 1)
        for (int k = l; k <= m; ++k)
            steps[size_t(k)].velocity = std::clamp(velocity, 1, 127);
}

// Menu entries map to codes by range: 1 to 49 give 24 down to -24 without a slide, and 50 to 98
// give the same values with one. Entry 32 gives -7, entry 57 gives 17 with a slide. Higher entries
// leave the slide value as it was. modifierEntryOf holds the inverse offsets, so both must change
// together.
void ArpeggiatorSteps::chooseModifier(int i, int entry)
{
    if (!isValidIndex(i) || entry < 0 || entry >= kModifierEntries) return;
    ArpStepRecord& r = steps[size_t(i)];
    if (entry == 0)
        r.modifier = 0, r.slide = -1.0f;
    else if (entry <= 49)
        r.modifier = 25 - entry, r.slide = -1.0f;
    else if (entry <= 98)
    {
        r.modifier = 74 - entry;
        // An existing slide amount survives a change of modifier; 0.6 is only the starting value.
        if (r.slide < 0.0f) r.slide = 0.6f;
    }
    else if (entry <= 107)
        r.modifier = entry - 42;
    else if (entry <= 109)
        r.modifier = entry - 30;
    else if (entry <= 118)
        r.modifier = entry - 21;
    else
        r.modifier = entry - 9;
}

int ArpeggiatorSteps::modifierEntryOf(int i) const
{
    const ArpStepRecord& r = at(i);
    const int c = r.modifier;
    if (c >= -24 && c <= 24)
    {
        if (r.slide >= 0.0f) return 74 - c;
        // Entries 0 and 25 both store modifier 0 without a slide, so both are shown as entry 0.
        return c == 0 ? 0 : 25 - c;
    }
    if (c >= 57 && c <= 65) return c + 42;
    if (c >= 78 && c <= 79) return c + 30;
    if (c >= 89 && c <= 97) return c + 21;
    if (c >= 110 && c <= 119) return c + 9;
    return 0;
}

//==============================================================================
std::vector<int> ArpeggiatorSteps::collectReversed(int span) const
{
    std::vector<int> order;
    int i = std::clamp(span, 0, kSteps) - 1;
    while (i >= 0)
    {
        int start = i;
        if (steps[size_t(i)].kind == ArpStepRecord::kTie)
        {
            while (start >= 0 && steps[size_t(start)].kind == ArpStepRecord::kTie)
                --start;
            // Ties without a note start form a block of their own, beginning at the first tie.
            if (start < 0 || steps[size_t(start)].kind != ArpStepRecord::kNoteStart) ++start;
        }
        for (int k = start; k <= i; ++k)
            order.push_back(k);
        i = start - 1;
    }
    return order;
}

void ArpeggiatorSteps::duplicateRange(int& span)
{
    span = std::clamp(span, 1, kSteps);
    // Stops at the grid's end: a span of 20 copies 12 steps and becomes 32.
    for (int i = 0; i < span && span + i < kSteps; ++i)
        steps[size_t(span + i)] = steps[size_t(i)];
    span = std::min(2 * span, kSteps);
}

void ArpeggiatorSteps::duplicateMirror(int& span)
{
    span = std::clamp(span, 1, kSteps);
    if (span >= 2)
    {
        const auto old = steps;
        const std::vector<int> order = collectReversed(span);
        for (size_t k = 0; k < order.size() && span + int(k) < kSteps; ++k)
            steps[size_t(span) + k] = old[size_t(order[k])];
    }
    span = std::min(2 * span, kSteps);
}

// Moves single steps rather than whole notes. Left takes step 0 to span - 1, right does the
// opposite, and steps past the span stay put.
void ArpeggiatorSteps::rotate(int span, bool left)
{
    span = std::min(span, kSteps);
    if (span < 2) return;
    if (left)
        std::rotate(steps.begin(), steps.begin() + 1, steps.begin() + span);
    else
        std::rotate(steps.begin(), steps.begin() + span - 1, steps.begin() + span);
}

void ArpeggiatorSteps::reverseOrder(int span)
{
    span = std::min(span, kSteps);
    if (span < 2) return;
    const auto old = steps;
    const std::vector<int> order = collectReversed(span);
    // Clears the whole grid, so steps past the span end up reset. The copy in old is needed
    // because the records are read after this.
    reset();
    for (size_t k = 0; k < order.size(); ++k)
        steps[k] = old[size_t(order[k])];
}

// Places whole blocks at random free positions and returns false, with the grid untouched, when no
// layout works out.
bool ArpeggiatorSteps::shuffleOrder(int span)
{
    span = std::min(span, kSteps);
    if (span < 2) return true;
    // The blocks (a note with its ties, or a single step), from the last step backwards.
    const std::vector<int> order = collectReversed(span);
    std::vector<std::pair<int, int>> blocks; // first step, size
    for (size_t k = 0; k < order.size();)
    {
        // The list runs backwards except inside a note: a rising run is one note with its ties.
        size_t n = 1;
        while (k + n < order.size() && order[k + n] == order[k] + int(n))
            ++n;
        blocks.push_back({order[k], int(n)});
        k += n;
    }
    // A layout can block itself: in a span of 4, a single step placed on 1 leaves no room for a
    // block of 3. It is then dropped and a new one started.
    for (int attempt = 0; attempt < kShuffleAttempts; ++attempt)
    {
        std::array<int, kSteps> placedFrom{};
        placedFrom.fill(-1);
        bool failed = false;
        for (const auto& [first, size] : blocks)
        {
            bool placed = false;
            for (int tries = 0; tries < kShuffleAttempts && !placed; ++tries)
            {
                const int at = std::rand() % span;
                if (at + size > span) continue;
                bool free = true;
                for (int k = 0; k < size && free; ++k)
                    free = placedFrom[size_t(at + k)] < 0;
                if (!free) continue;
                for (int k = 0; k < size; ++k)
                    placedFrom[size_t(at + k)] = first + k;
                placed = true;
            }
            if (!placed)
            {
                failed = true;
                break;
            }
        }
        if (failed) continue;
        const auto old = steps;
        reset();
        // The block sizes add up to the span, so once all are placed no entry here is still -1.
        for (int k = 0; k < span; ++k)
            steps[size_t(k)] = old[size_t(placedFrom[size_t(k)])];
        return true;
    }
    return false;
}

// Applies to all 32 steps, whatever the span.
void ArpeggiatorSteps::clearModifiers()
{
    for (ArpStepRecord& r : steps)
        r.modifier = 0, r.slide = -1.0f;
}
