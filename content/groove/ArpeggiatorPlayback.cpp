/*
 * Works out which pattern steps play, with the groove applied, and turns each step event into
 * notes queued on the host. The played steps are cached and rebuilt when the span, clock, groove
 * or pattern changes. A step event collects the held keys, spreads them over octaves, arranges
 * them by mode, and passes the entry at the list position to code that plays it as a transposed
 * note, chord, divider or strum. Timing comes from the host's tempo and sample rate, with random
 * humanize delays on top. Notes end in one function, which queues them and also feeds a running
 * recording.
 */
#include "content/groove/ArpStrumTables.h"
#include "content/groove/Arpeggiator.h"
#include "content/groove/GrooveQuantizer.h"

#include "dsp/FaderTaper.h"
#include "dsp/SharedRandom.h"
#include "foundation/ChoiceValues.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
// Codes from -24 to 56 are semitone shifts added to the entry's pitch, so 0 plays the key as held.
// Higher codes select chords, dividers and strums instead.
bool isTransposeCode(int code)
{
    return code >= -24 && code <= 56;
}

/** Appends entries first .. last (inclusive, either direction) of source. */
void appendRange(PitchAndVelocityListNoMalloc& out, const PitchAndVelocityListNoMalloc& source, int first, int last)
{
    // The direction follows from the bounds, so a range is never empty: 2, 1 gives two entries and
    // 0, 1 also gives two. Callers that may have nothing to append must check first.
    const int step = first <= last ? 1 : -1;
    for (int i = first; i != last + step; i += step)
        if (const NoteEntry* e = source.at(i)) out.add(e->pitch, e->velocity, e->extra);
}

void reverse(PitchAndVelocityListNoMalloc& list)
{
    for (int i = 0, j = list.count - 1; i < j; ++i, --j)
        list.swap(i, j);
}

/** The taper of a long strum: x less a share falling from 0.2 at the first note to 0 at the last. */
int strumTaper(int x, int i, int n)
{
    // Needs n above 1, or the division fails; the callers come here with more than six notes. For
    // x = 100 and n = 8 the first note gets 80 and the last 100.
    const double share = 0.2 - 0.2 / (n - 1) * i;
    return x - static_cast<int>(share * x);
}

bool isHalfCode(int code)
{
    // These strum codes sound about half of the chord's notes; strumHalf decides how many,
    // strumPitch which ones.
    return code == 111 || code == 112 || code == 114 || code == 115 || code == 117 || code == 119;
}

int strumHalf(int n, int code)
{
    const bool lower = code == 111 || code == 114 || code == 117 || code == 119;
    // An odd chord splits unevenly: of 5 notes, codes 111, 114, 117 and 119 sound 2 and the others
    // 3.
    return lower ? n / 2 : (n + 1) / 2;
}

// A result of 0 marks a note outside the sounding half, which playStrum then skips. A single key
// is handled first because half of 1 rounds down to 0 and would silence it.
int strumVelocity(int x, float k, int i, int n, int code)
{
    const int reduced = x - static_cast<int>(x * k);
    if (n == 1) return reduced;
    if (n == 2) return i == 0 ? reduced : 0;
    const int half = strumHalf(n, code);
    if (i >= half) return 0;
    return half > 6 ? strumTaper(x, i, n) : reduced;
}

int strumPitch(int pitch, const Chord_NoMalloc& chord, int i, int n, int code)
{
    if (code == 111 || code == 114 || code == 117 || code == 119) return pitch;
    const int half = (n + 1) / 2;
    // The sounding positions are moved to the upper end of the chord: with n = 5 and half = 3,
    // positions 0, 1 and 2 take the pitches at 2, 3 and 4. Later positions keep their pitch but
    // have velocity 0.
    if (i < half)
        if (const NoteEntry* e = chord.at(i + n - half)) return e->pitch;
    return pitch;
}
} // namespace

//==============================================================================
int Arpeggiator::paramInt(int id) const
{
    return host != nullptr ? paramToInt(host->getArpParameter(id)) : 0;
}

float Arpeggiator::modulated(int id) const
{
    return host != nullptr ? std::clamp(host->getArpModulatedValue(id), 0.0f, 1.0f) : 0.0f;
}

double Arpeggiator::getEffectiveTempo()
{
    const double tempo = host != nullptr ? host->getArpTempo() : 120.0;
    // The speed knob scales the tempo for step timing; recorded notes are placed by the host's
    // unscaled tempo.
    return tempo * knobToSpeedRatio(modulated(kSpeedId));
}

double Arpeggiator::getFramesPerStep()
{
    const double tempo = getEffectiveTempo();
    const double rate = host != nullptr ? host->getArpSampleRate() : 44100.0;
    // The step length is in beats: 0.25 beats at 120 and 44100 Hz is 5512.5 frames. A tempo that
    // is not positive gives 0, which callers check before dividing.
    return tempo > 0.0 ? getStepLength() * 60.0 / tempo * rate : 0.0;
}

int64_t Arpeggiator::framesToStepIndex(int64_t frames)
{
    const double f = getFramesPerStep();
    // Rounds to the nearest step, so a start that was cut to a whole frame still finds its own
    // step: 5512 / 5512.5 gives 1, not 0.
    return f > 0.0 ? static_cast<int64_t>(std::floor(static_cast<double>(frames) / f + 0.5)) : 0;
}

int64_t Arpeggiator::getTicksPerStep() const
{
    const float beats = clockBeats(host != nullptr ? host->getArpParameter(kClockId) : 0.0f);
    // Rounded to whole ticks: a quarter of a beat at 480 ticks per quarter is 120.
    return static_cast<int64_t>(beats * activePattern.ticksPerQuarter + 0.5);
}

double Arpeggiator::getPatternBeats()
{
    return static_cast<double>(getStepCount()) * getStepLength();
}

void Arpeggiator::setPattern(const ArpPattern& pattern)
{
    activePattern = pattern;
    if (activePattern.ticksPerQuarter <= 0) activePattern.ticksPerQuarter = 480;
    patternSet = true;
    // The revision is part of the key in refreshPlayedSteps; without the increment the old played
    // steps would stay in use.
    ++patternRevision;
    // Room for every step here, so that the audio thread rebuilds the played steps without allocating.
    playedSteps.reserve(std::max<size_t>(activePattern.steps.size(), kMaxPatternLength));
    if (host != nullptr) host->setArpParameter(kTriggerId, 1.0f);
}

bool Arpeggiator::getPattern(ArpPattern& out, int gateMode)
{
    // Without a set pattern, out is left untouched. Otherwise the stored steps are copied whole,
    // including those past the span, which getPatternStep would cut or leave out.
    if (!patternSet) return false;
    out = activePattern;
    // Mode 1 applies the length knob as set, mode 2 its modulated value; other modes return the
    // steps ungated.
    if (gateMode != 1 && gateMode != 2) return true;
    const float gate = gateMode == 2 ? modulated(kLengthId)
                                     : std::clamp(host != nullptr ? host->getArpParameter(kLengthId) : 1.0f, 0.0f, 1.0f);
    // Gated steps keep at least one tick: 120 ticks at gate 0.5 become 60, at gate 0 they become
    // 1. Steps without length are rests and must stay so.
    for (ArpPattern::Step& step : out.steps)
        if (step.end > step.begin)
            step.end = step.begin + std::max<int64_t>(1, static_cast<int64_t>(static_cast<double>(step.end - step.begin) * gate));
    return true;
}

bool Arpeggiator::getPatternStep(int index, ArpPattern::Step& out) const
{
    // Steps at or past the span's end do not play; the arithmetic is 64-bit for long spans.
    const int64_t ticksPerStep = getTicksPerStep();
    const int span = getStepCount();
    const int64_t spanTicks = static_cast<int64_t>(span) * ticksPerStep;
    if (!patternSet)
    {
        // Without a pattern, each step of the span is a default step that fills its whole grid
        // cell.
        if (index < 0 || index >= span) return false;
        out = ArpPattern::Step{};
        out.begin = ticksPerStep * index;
        out.end = out.begin + ticksPerStep;
        return true;
    }
    if (index < 0 || index >= static_cast<int>(activePattern.steps.size())) return false;
    out = activePattern.steps[static_cast<size_t>(index)];
    // refreshPlayedSteps stops at the first false, so the pattern's steps must be ordered by
    // begin; a later step inside the span would otherwise be lost.
    if (out.begin >= spanTicks) return false;
    out.end = std::min(out.end, spanTicks);
    return true;
}

int Arpeggiator::clockToGridChoice(int c)
{
    // The two lists of choices are ordered differently: clocks 0 and 1 map to 8 and 9, 2 to 6 map
    // to 1 to 5, and 7 onwards to 11 onwards.
    if (c == 0) return 8;
    if (c == 1) return 9;
    return c > 6 ? c + 4 : c - 1;
}

void Arpeggiator::refreshPlayedSteps()
{
    const float clock = host != nullptr ? host->getArpParameter(kClockId) : 0.0f;
    // The key holds what the played steps are built from, with revision numbers in place of
    // comparing whole patterns. A new input to the rebuild must be added here, or its changes will
    // go unnoticed.
    const PlayedKey key{getStepCount(), clock, groove.swing, groove.snapToGrid, groove.snapStrength,
                        patternRevision, grooveRevision};
    if (playedValid && key == playedKey) return;
    playedKey = key;
    playedValid = true;

    feelGroove.grid = intToParam(clockToGridChoice(paramToInt(clock)));
    feelGroove.swing = groove.swing;
    feelGroove.snapOn = groove.snapToGrid ? 1.0f : 0.0f;
    feelGroove.snapStrength = groove.snapStrength;

    playedSteps.clear();
    ArpPattern::Step step;
    // Stopping at the capacity keeps push_back from allocating; setPattern reserves the room
    // beforehand.
    for (int i = 0; playedSteps.size() < playedSteps.capacity() && getPatternStep(i, step); ++i)
        playedSteps.push_back(step);

    // Each step moves as the groove pulls it, wrapped within the span; then they play in time order.
    const int64_t length = static_cast<int64_t>(key.span) * getTicksPerStep();
    const double ticksPerQuarter = activePattern.ticksPerQuarter;
    const GrooveQuantizer quantizer(&feelGroove, getPatternBeats());
    for (ArpPattern::Step& s : playedSteps)
    {
        const int64_t shift = quantizer.stepShift(s.begin, s.end, length, ticksPerQuarter);
        if (shift == 0) continue;
        // The duration is taken before begin moves. A step wrapped close to the end of the span
        // keeps its full duration, so its end may lie past the span.
        const int64_t duration = s.end - s.begin;
        s.begin = SliceSequenceStep::wrappedBegin(s.begin, shift, length);
        s.end = s.begin + duration;
    }
    // An insertion sort works in place without allocating and keeps steps with the same begin in
    // their order. It is quick here because the groove moves few steps past their neighbours.
    for (size_t i = 1; i < playedSteps.size(); ++i)
        for (size_t j = i; j > 0 && playedSteps[j].begin < playedSteps[j - 1].begin; --j)
            std::swap(playedSteps[j], playedSteps[j - 1]);
}

bool Arpeggiator::getStep(int index, ArpPattern::Step& out)
{
    // The index counts steps in time order after the groove, so it can name a different step than
    // the same index in getPatternStep.
    refreshPlayedSteps();
    if (index < 0 || index >= static_cast<int>(playedSteps.size())) return false;
    out = playedSteps[static_cast<size_t>(index)];
    return true;
}

void Arpeggiator::resetPlayback()
{
    listPosition = 0;
    if (slideActive) endSlide();
    lastPitch = -1;
    strumRows[0] = strumRows[1] = 0;
    stepReported = false;
}

//==============================================================================
void Arpeggiator::arrangeNotes(PitchAndVelocityListNoMalloc& list, int mode)
{
    const int s = list.count;
    if (s <= 1) return;
    // The list is changed in place below, so the appended part must be read from a copy of the
    // original order.
    const PitchAndVelocityListNoMalloc source(list);
    switch (mode)
    {
    case 2: // Down
        reverse(list);
        break;
    case 3: // Up/Down: the ends are not repeated
        // Three entries 0 1 2 become 0 1 2 1. With two entries the range 0, 1 would run upwards
        // and append both, hence the check.
        if (s >= 3) appendRange(list, source, s - 2, 1);
        break;
    case 4: // Up/Down+
        appendRange(list, source, s - 1, 0);
        break;
    case 5: // Down/Up
        reverse(list);
        if (s >= 3) appendRange(list, source, 1, s - 2);
        break;
    case 6: // Down/Up+
        reverse(list);
        appendRange(list, source, 0, s - 1);
        break;
    case 9:
    case 10: // Repeat x2, x4
    {
        const int times = mode == 9 ? 2 : 4;
        // The list is emptied and refilled from the copy, so 0 1 becomes 0 0 1 1 for x2.
        list.count = 0;
        for (int i = 0; i < s; ++i)
            for (int k = 0; k < times; ++k)
                appendRange(list, source, i, i);
        break;
    }
    case 11: // Join
        orderOutsideIn(list);
        break;
    case 12: // Spread
        orderOutsideIn(list);
        reverse(list);
        break;
    case 13:
    case 14: // Join/Spread, Spread/Join
    {
        orderOutsideIn(list);
        // With four joined entries a b c d, mode 13 gives a b c d c b and mode 14 gives d c b a b
        // c, so the turning points are not doubled.
        const PitchAndVelocityListNoMalloc joined(list);
        if (mode == 13)
            appendRange(list, joined, s - 2, 1);
        else
        {
            reverse(list);
            appendRange(list, joined, 1, s - 2);
        }
        break;
    }
    case 15:
    case 16: // Stairs Up, Stairs Down
        orderThirds(list, mode == 15);
        break;
    case 17:
    case 18: // Stairs Up/Down, Stairs Down/Up
    {
        // The second half starts from the original order too, as orderThirds has already
        // rearranged the list. Its first and last entries are left out where the halves meet.
        PitchAndVelocityListNoMalloc other(source);
        orderThirds(list, mode == 17);
        orderThirds(other, mode != 17);
        appendRange(list, other, 1, other.count - 2);
        break;
    }
    default: // Up, As Played, Random, Chord: as collected
        break;
    }
}

//==============================================================================
void Arpeggiator::onSequenceEvent(int code, int velocity, int length, int64_t start, int frameOffset)
{
    if (host == nullptr) return;
    // Offset and code are kept in members because playNote needs them for every note of this step,
    // however deep the call.
    stepOffset = frameOffset;
    stepCode = code;
    // A retrigger pass replays a step that was already reported, so the position shown to the
    // editor stays as it is.
    if (!retriggerPass)
    {
        stepReported = true;
        lastStepStart = start;
        const double framesPerStep = getFramesPerStep();
        // Frames become beats by way of steps: 11025 frames at 5512.5 per step are 2 steps, or 0.5
        // beats at a step length of 0.25. pollState reads the value.
        if (framesPerStep > 0.0)
            lastStepBeats.store(static_cast<float>(static_cast<double>(start) / framesPerStep * getStepLength()));
    }
    const int mode = paramInt(kModeId);
    Chord_NoMalloc chord;
    host->collectHeldNotes(chord, mode != 8);
    // This comes before the rest check, so a rest without held keys does not reach the recorder.
    if (chord.count == 0) return;
    if (length <= 0)
    {
        // A rest plays nothing but may begin a waiting recording.
        recorder.update(host->getArpSongPosition(), true);
        return;
    }

    const int g = paramInt(kOctaveId);
    // Choices 0 to 3 give 1 to 4 octaves; from 4 on the count is negative, starting with -2 for 4
    // and -3 for 5.
    const int octaves = g < 4 ? std::max(g + 1, 1) : 2 - g;
    PitchAndVelocityListNoMalloc list;
    for (int i = 0; i < chord.count; ++i)
        list.add(chord.at(i)->pitch, chord.at(i)->velocity, 0);

    if (mode != 0)
    {
        expandOctaves(list, octaves, 0);
        if (mode == 7)
        {
            // The held keys may have changed since the last step, so the stored position is
            // brought back into the list before use.
            listPosition %= list.count;
            playStep(mode, chord, list, code, velocity, start, length);
            // The next position is drawn after playing and redrawn while it equals the one just
            // played, so no position comes twice in a row. A list of one entry ends the loop at
            // once.
            const int played = listPosition;
            do
                listPosition = std::rand() % list.count;
            while (list.count > 1 && listPosition == played);
        }
        else
        {
            arrangeNotes(list, mode);
            listPosition %= list.count;
            playStep(mode, chord, list, code, velocity, start, length);
            ++listPosition;
        }
        return;
    }

    // Chord order: the whole list at once.
    const int remembered = listPosition;
    for (int i = 0; i < list.count; ++i)
    {
        // The first entry goes through playStep, which handles the slide and sets firstDelay; the
        // other entries of a transposed chord follow that delay closely.
        if (i == 0 || !isTransposeCode(code))
        {
            listPosition = i;
            playStep(mode, chord, list, code, velocity, start, length);
            // For these codes playStep has already sounded what the step needs from the whole
            // chord, so another round would double the notes.
            if (code >= 57 && code <= 140) break;
        }
        else
        {
            const NoteEntry* e = list.at(i);
            playNote(e->pitch + code, velocity, e->velocity, length, humanizeFollowing(firstDelay), length);
        }
    }
    // The loop used listPosition to tell playStep which entry to play, so the earlier value is
    // restored and advanced by one step.
    listPosition = remembered + 1;
}

void Arpeggiator::playStep(int mode, Chord_NoMalloc& chord, const PitchAndVelocityListNoMalloc& list, int code,
                           int velocity, int64_t start, int length)
{
    const NoteEntry* entry = list.at(listPosition);
    if (entry == nullptr) return;
    const int p = entry->pitch;
    const int pv = entry->velocity;
    const int h = humanizeDelay(1, 0);
    if (mode == 0) firstDelay = h;

    // A replayed step only adds keys: it leaves a running glide and the sounding notes alone.
    if (!isTransposeCode(code) && !retriggerPass) endSlide();
    // The slide gets the transposition so that it can match the pitch played; the other codes pass
    // 0.
    if (!retriggerPass && code >= -24 && code <= 140) scheduleSlide(isTransposeCode(code) ? code : 0, start, length);
    if (isTransposeCode(code))
        playNote(p + code, velocity, pv, length, h, length);
    else if (code >= 78 && code <= 88)
    {
        sortByPitch(chord);
        // After sorting, code 78 plays the first key and 79 to 88 the last.
        const NoteEntry* key = chord.at(code == 78 ? 0 : chord.count - 1);
        if (key != nullptr) playNote(key->pitch, velocity, key->velocity, length, h, length);
    }
    else if (code >= 89 && code <= 109)
        playDivider(mode, chord, p, pv, code, velocity, length);
    else if (code >= 57 && code <= 77)
        playChord(chord, code, velocity, length);
    else if (code >= 110 && code <= 140)
        playStrum(chord, code, velocity, start, length);
}

void Arpeggiator::playDivider(int mode, Chord_NoMalloc& chord, int p, int pv, int code, int v, int length)
{
    // The codes come in groups of three for 2, 3 or 4 parts, and the group number picks the
    // velocity ramp. Code 93 gives 3 parts with ramp 1: a velocity of 90 plays as 30, 60, 90.
    const int k = (code - 89) % 3 + 2;
    const int ramp = (code - 89) / 3;
    const int d = length / k;
    int starts[4];
    int ends[4];
    for (int j = 0; j < k; ++j)
    {
        const int delay = humanizeDelay(k, 0);
        starts[j] = j * d + delay;
        ends[j] = (j + 1) * d + delay;
        // A part must end before the next one starts, even when humanize has moved them. With
        // parts of 4000 frames and no delay, the first ends at 3999.
        if (j > 0 && ends[j - 1] >= starts[j]) ends[j - 1] = starts[j] - 1;
    }
    ends[k - 1] = length;
    for (int j = 0; j < k; ++j)
    {
        // Outside chord order each part plays the one list entry; in chord order it plays all held
        // keys, without the octave expansion.
        if (mode != 0)
        {
            const int vj = ramp == 1 ? (j + 1) * v / k : ramp == 2 ? (k - j) * v / k : v;
            playNote(p, vj, pv, d, starts[j], ends[j]);
            continue;
        }
        const double share = ramp == 1 ? (j + 1.0) / k : ramp == 2 ? static_cast<double>(k - j) / k : 1.0;
        const int vj = static_cast<int>(share * v);
        for (int i = 0; i < chord.count; ++i)
            playNote(chord.at(i)->pitch, vj, chord.at(i)->velocity, d, starts[j], ends[j]);
    }
}

void Arpeggiator::playChord(Chord_NoMalloc& chord, int code, int v, int length)
{
    if (code == 58 || code == 59)
    {
        sortByPitch(chord);
        // Voicing 1 keeps the even positions, voicing 2 the odd ones (when there is more than one key).
        for (int i = 0; i < chord.count; ++i)
        {
            const bool even = i % 2 == 0;
            // A pitch of -1 mutes a key without removing it, so positions and count stay valid;
            // the loop below skips it.
            if ((code == 58 && !even) || (code == 59 && even && chord.count > 1)) chord.at(i)->pitch = -1;
        }
    }
    else if (code >= 60 && code <= 62)
        invertChord(chord, code - 59);
    else if (code >= 63 && code <= 65)
        invertChord(chord, 62 - code);

    const int n = chord.count;
    // One randomly chosen key sets the timing and the others gather around its delay, so the chord
    // loosens without falling apart. Rounding over n - 1 keeps the index within 0 to n - 1.
    const int anchor = n > 1 ? static_cast<int>(std::nearbyint(randomUnipolar() * (n - 1))) : 0;
    const int anchorOffset = humanizeDelay(1, 0);
    for (int i = 0; i < n; ++i)
    {
        const NoteEntry* e = chord.at(i);
        if (e->pitch < 0) continue;
        const int offset = i == anchor ? anchorOffset : humanizeFollowing(anchorOffset);
        // An inversion can lift a key above 127; it is held at 127 here because playNote would
        // drop it.
        playNote(std::min(e->pitch, 127), v, e->velocity, length, offset, length);
    }
}

void Arpeggiator::playStrum(Chord_NoMalloc& chord, int code, int v, int64_t start, int length)
{
    sortByPitch(chord);
    if (code == 113 || code == 114 || code == 115 || code == 118 || code == 119)
    {
        invertChord(chord, 1);
        // The inversion moves keys by octaves, so the order must be restored before strumming
        // across it.
        sortByPitch(chord);
    }
    ArpPattern::Step step;
    const int64_t index = framesToStepIndex(start);
    // The strength of the step at this start scales the strum's spread; if no step is found the
    // spread is 0 and only humanize separates the notes.
    const float spread = index >= 0 && index <= INT32_MAX && getPatternStep(static_cast<int>(index), step) ? step.strength
                                                                                                  : 0.0f;
    const bool down = code <= 115;
    // Down and up strums each keep their own row, so alternating strokes step through their tables
    // independently.
    int& row = strumRows[down ? 0 : 1];
    const float* timing = down ? ArpStrumTables::downTiming : ArpStrumTables::upTiming;
    const float* reduction = down ? ArpStrumTables::downVelocity : ArpStrumTables::upVelocity;
    const double f = getFramesPerStep();
    const int n = chord.count;

    int starts[Chord_NoMalloc::kCapacity];
    int pitches[Chord_NoMalloc::kCapacity];
    int noteVelocities[Chord_NoMalloc::kCapacity];
    int stepVelocities[Chord_NoMalloc::kCapacity];
    const int first = humanizeDelay(1, 0);
    // b walks the chord, from the first key for a down strum and from the last for an up strum,
    // while i counts notes in the order they sound.
    int b = down ? 0 : n - 1;
    for (int i = 0; i < n; ++i, b += down ? 1 : -1)
    {
        const NoteEntry* e = chord.at(b);
        // Each row begins 6 entries after the previous one: row 2 and note 3 read entry 15. Chords
        // of more than 6 notes read on into the next row, wrapping at 48.
        const int t = (i + 6 * row) % 48;
        const float k = reduction[t];
        const double offset = (i + timing[t]) / n * f * spread;
        int pitch = std::min(e->pitch, 127);
        if (isHalfCode(code))
        {
            noteVelocities[i] = strumVelocity(e->velocity, k, i, n, code);
            stepVelocities[i] = strumVelocity(v, k, i, n, code);
            pitch = std::min(strumPitch(pitch, chord, i, n, code), 127);
        }
        else if (n > 6)
        {
            noteVelocities[i] = strumTaper(e->velocity, i, n);
            stepVelocities[i] = strumTaper(v, i, n);
        }
        else
        {
            noteVelocities[i] = e->velocity - static_cast<int>(e->velocity * k);
            stepVelocities[i] = v - static_cast<int>(v * k);
        }
        pitches[i] = pitch;
        starts[i] = static_cast<int>((i == 0 ? 0 : humanizeDelay(n, 0)) + offset + first);
    }
    // Keeps the starts in strum order and before the step's end. The upper bound is never below
    // the previous start, because std::clamp requires its bounds in order.
    for (int i = 1; i < n; ++i)
        starts[i] = std::clamp(starts[i], starts[i - 1], std::max(starts[i - 1], length - 1));
    for (int i = 0; i < n; ++i)
        if (noteVelocities[i] > 0 && stepVelocities[i] > 0)
            playNote(pitches[i], stepVelocities[i], noteVelocities[i], length, starts[i], length);
    row = (row + 1) % 8;
}

//==============================================================================
int Arpeggiator::humanizeDelay(int divisor, int bias)
{
    // Without a host the modulated value is 0, so the function returns before it uses the host
    // pointer.
    const float hum = modulated(kHumanizeId);
    if (hum <= 0.0f) return 0;
    const double f = getFramesPerStep();
    // The divisor limits the delay to one part of the step, and the bias takes away frames already
    // used by another delay.
    const double span = (divisor >= 2 ? f / divisor : f) - bias;
    double delay = static_cast<int>(span * randomUnipolar() * hum);
    if (host->getArpParameter(kHumanizeTightId) > 0.5f)
    {
        // Downbeats of a bar stay tighter.
        const double position = host->getArpSongPosition();
        const double beat = std::floor(position);
        const double fraction = position - beat;
        const auto index = static_cast<int64_t>(beat);
        // The second test catches notes just ahead of a bar: position 3.99 has beat 3, and beat 4
        // starts the next bar.
        if ((index % 4 == 0 && fraction < 0.02) || ((index + 1) % 4 == 0 && fraction > 0.98))
            delay *= hum * 0.1;
    }
    return static_cast<int>(delay);
}

int Arpeggiator::humanizeFollowing(int offset)
{
    const float hum = modulated(kHumanizeId);
    // The extra delay is drawn from what remains of the step after offset, then at least halved,
    // so followers come at or after the note they follow.
    return offset + static_cast<int>(hum * 0.5f * humanizeDelay(1, offset));
}

void Arpeggiator::playNote(int pitch, int stepVelocity, int playedVelocity, int length, int offset, int latestEnd)
{
    // A transposition past the key range plays nothing: the key would index past the part's key tables.
    if (pitch < 0 || pitch > 127) return;
    // On a retrigger pass, keys that already sound or wait must not be started again; only newly
    // held ones are added.
    if (retriggerPass && isSoundingOrPending(pitch)) return;
    lastPitch = pitch;
    host->queueArpNote(pitch, stepVelocity, playedVelocity, length, stepOffset + offset,
                       latestEnd > 0 ? stepOffset + latestEnd : 0);

    if (recorder.getState() < ArpeggiatorRecorder::kWaiting) return;
    const double tempo = host->getArpTempo();
    const double rate = host->getArpSampleRate();
    if (!(rate > 0.0)) return;
    const double position = host->getArpSongPosition();
    // Offsets in frames become song beats: 22050 frames at 44100 Hz and tempo 120 are 1 beat.
    const double m = position + (stepOffset + offset) / rate * tempo / 60.0;
    const double lengthBeats = tempo * (length / rate) / 60.0;
    const double latest = latestEnd > 0 ? position + (stepOffset + latestEnd) / rate * tempo / 60.0 : -1.0;
    // Notes of 0.1 ms or less have been queued above but are not recorded.
    if (length / rate <= 0.0001) return;
    const int velocity = mixVelocity(stepVelocity, playedVelocity);
    if (retriggerPass)
        recorder.lateNotePlayed(m, lengthBeats, modulated(kLengthId), latest, pitch, velocity,
                                stepCode >= 110 && stepCode <= 140);
    else
        recorder.notePlayed(m, lengthBeats, modulated(kLengthId), latest, pitch, velocity);
}

//==============================================================================
void Arpeggiator::startRecording(ArpeggiatorRecordingClient_API* client, int bars)
{
    XjString title("");
    if (host != nullptr) host->getArpPresetTitle(title);
    const bool on = host != nullptr && host->getArpParameter(kOnOffId) > 0.01f;
    recorder.start(client, bars, static_cast<int>(std::floor(getTicksPerQuarter() + 0.5)),
                   host != nullptr ? host->getArpTempo() : 120.0, title, on);
}

int Arpeggiator::pollState(float& lastPosition)
{
    // The position is the beat stored by the last step event that was not a retrigger; it is
    // filled in even when there is no host.
    lastPosition = lastStepBeats.load();
    if (host == nullptr) return 0;
    return host->getArpParameter(kOnOffId) > 0.01f ? 1 : 0;
}

NIMBRA_HOT_PATH void Arpeggiator::advanceRecording()
{
    // A waiting recording is not advanced here; it starts from a step event instead.
    if (host != nullptr && recorder.getState() == ArpeggiatorRecorder::kRecording)
        recorder.update(host->getArpSongPosition(), false);
}
