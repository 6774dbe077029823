// The arpeggiator's slide glides (bend ramps over the steps a note spans) and the replay of the first
// step for keys pressed just after it started.

#include "content/groove/Arpeggiator.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>

namespace
{
/** Bend units of one semitone at a bend range of 24 semitones. */
constexpr double kSemitone = 8192.0 / 24.0;
// Bend value that means no bend. The recorder maps it to 0.0 and the ends of the range to about -1
// and 1, so the two must agree on it.
constexpr double kCentre = 8192.0;
// kSemitone holds only while the part's bend range is this many semitones, which is why
// scheduleSlide sets both ranges to it.
constexpr int kSlideRange = 24;

bool isTransposeCode(int code)
{
    return code >= -24 && code <= 56;
}

// A negative slide marks a step that doesn't glide; a slide of 0 still counts as one.
bool isSlideStep(const ArpPattern::Step& step)
{
    return isTransposeCode(step.code) && step.slide >= 0.0f;
}
} // namespace

// Adds one point to the part's ramp and, during a recording, hands the same point to the recorder.
// A full ramp drops the point, but the recorder still gets it. frame counts from the start of the
// step.
void Arpeggiator::sendBendPoint(double frame, double value, bool first)
{
    if (bendPointCount < kMaxBendPoints)
        bendPoints[bendPointCount++] = ArpBendPoint{static_cast<float>(frame), static_cast<float>(value)};
    const double rate = host->getArpSampleRate();
    if (recorder.getState() != ArpeggiatorRecorder::kRecording || !(rate > 0.0)) return;
    // Frames become seconds, then beats: at 48000 Hz and tempo 120, 24000 frames are 0.5 s and so
    // 1 beat past the song position.
    const double position = host->getArpSongPosition() + (stepOffset + frame) / rate * host->getArpTempo() / 60.0;
    recorder.bendPoint(position, value, first);
}

// Ends the ramp and puts the recorded bend back to the centre. The point count is cleared before
// and after the centre point, so that the point reaches the recorder but leaves nothing in the
// ramp.
void Arpeggiator::endSlide()
{
    slideActive = false;
    if (host == nullptr) return;
    host->endArpBendRamp();
    bendPointCount = 0;
    sendBendPoint(0.0, kCentre, true);
    bendPointCount = 0;
}

// Looks ahead over the steps that a note of length frames covers and builds one ramp for all of
// them. With 12000 frames per step, a length of 25000 gives 3 steps. When none of them slides, a
// ramp still running is ended and no new one starts.
void Arpeggiator::scheduleSlide(int transpose, int64_t start, int length)
{
    const double f = getFramesPerStep();
    if (!(f > 0.0)) return;
    const int64_t first = framesToStepIndex(start);
    // Each step adds up to three points; the lookahead stops where the part's ramp is full.
    const int steps = std::clamp(static_cast<int>(std::ceil(length / f)), 0, (kMaxBendPoints - 1) / 3);
    auto stepAt = [&](int j, ArpPattern::Step& out)
    { return first + j >= 0 && first + j <= kMaxPatternLength && getPatternStep(static_cast<int>(first + j), out); };

    bool slides = false;
    ArpPattern::Step step;
    for (int j = 0; j < steps && !slides; ++j)
        slides = stepAt(j, step) && isSlideStep(step);
    if (!slides)
    {
        if (slideActive)
        {
            slideActive = false;
            host->endArpBendRamp();
        }
        return;
    }

    host->stopArpNotes();
    for (int id : {kBendUpId, kBendDownId})
        if (paramToInt(host->getArpParameter(id)) != kSlideRange) host->setArpParameter(id, intToParam(kSlideRange));

    // The glide starts from the key below the first step's transposition, so that it slides into it.
    const int g = stepAt(0, step) && isSlideStep(step) ? -step.code : 0;
    // For a first step of code 5, g is -5 and the ramp starts at 8192 - 5 * 341.33, about 6485.
    const double bend = kCentre + g * kSemitone;
    const double gate = modulated(kLengthId);
    // sum is the time reached so far, t the bend reached so far; both carry over from step to
    // step.
    double sum = 0.0;
    double t = bend;
    double firstRamp = 0.0;
    bendPointCount = 0;
    for (int j = 0; j < steps && stepAt(j, step); ++j)
    {
        const double p = gate * sum;
        double ramp;
        if (isTransposeCode(step.code))
        {
            sendBendPoint(p, t, g != 0);
            // Later steps bend relative to the note already sounding: with transpose 5, a step of
            // code 7 goes 2 semitones above the centre, to about 8875. A step of code 0 without a
            // slide keeps the bend reached before it.
            if (step.code != 0 || step.slide >= 0.0f) t = kCentre + (step.code - transpose) * kSemitone;
            if (j == 0) t = kCentre;
            // The glide takes this share of the step and the rest holds the target. With 12000
            // frames and a slide of 0.25 it arrives after 3000. A negative slide becomes 0.01,
            // nearly a jump.
            const double share = std::clamp(static_cast<double>(step.slide), 0.01, 1.0);
            ramp = std::trunc(gate * (sum + share * f));
            sum += share * f;
            sendBendPoint(gate * sum, t, false);
            sum += f - share * f;
            sendBendPoint(gate * sum, t, false);
        }
        else
        {
            sendBendPoint(p, kCentre, false);
            sum += gate * f;
            sendBendPoint(gate * sum, kCentre, false);
            t = kCentre;
            ramp = std::trunc(gate * sum);
        }
        if (j == 0) firstRamp = ramp;
    }
    host->startArpBendRamp(bendPoints, bendPointCount, static_cast<int>(firstRamp * gate),
                           static_cast<float>(bend));
    slideActive = true;
}

//==============================================================================
bool Arpeggiator::isSoundingOrPending(int pitch) const
{
    // retriggerOnKey fills this list just before it replays the step; only the pitches in it
    // matter.
    for (int i = 0; i < keysAlready.count; ++i)
        if (keysAlready.at(i)->pitch == pitch) return true;
    return false;
}

// Replays the first step for a key pressed shortly after that step began, with the length that
// remains of it. Each early return leaves the key to the normal run of the pattern.
void Arpeggiator::retriggerOnKey()
{
    if (host == nullptr) return;
    if (paramInt(kPhaseId) == 2)
    {
        markRestart();
        return;
    }
    double position = 0.0;
    if (host->getArpParameter(kOnOffId) <= 0.01f || !stepReported || lastStepStart != 0 ||
        !host->getArpLoopPosition(position))
        return;

    // The sounding step must be the pattern's first one, sounding, and pressed early in it.
    ArpPattern::Step step;
    ArpPattern::Step next;
    if (!getStep(0, step) || step.end <= step.begin) return;
    // In mode 0 each step code may be replayed; in the other modes only the two code ranges tested
    // here.
    const int mode = paramInt(kModeId);
    const bool chordOrStrum = (step.code >= 57 && step.code <= 77) || (step.code >= 110 && step.code <= 140);
    if (mode != 0 && !chordOrStrum) return;
    const double ticksPerQuarter = getTicksPerQuarter();
    // With 6000 frames per step and a step length of 0.25 beats, a beat is 24000 frames.
    const double framesPerBeat = getFramesPerStep() / getStepLength();
    const double begin = static_cast<double>(step.begin) / ticksPerQuarter;
    // Without a second step, the first one lasts until the pattern ends.
    const double nextBegin = getStep(1, next) ? static_cast<double>(next.begin) / ticksPerQuarter : getPatternBeats();
    const double noteFrames = static_cast<double>(step.end - step.begin) / ticksPerQuarter * framesPerBeat;
    const double framesLeft = (nextBegin - position) * framesPerBeat;
    const double elapsed = (position - begin) * framesPerBeat;
    // The key must come within the first 45 percent of a step length, 2700 of 6000 frames, and
    // while the note still has frames left to sound.
    if (!(noteFrames > 0.0) || !(framesLeft > 0.0) || elapsed < 0.0 || elapsed >= 0.45 * getFramesPerStep() ||
        noteFrames - elapsed <= 0.0)
        return;

    // Keys already sounding or queued are not played again: only the new key joins the step.
    Chord_NoMalloc sounding;
    Chord_NoMalloc pending;
    host->collectSoundingArpKeys(sounding, pending);
    keysAlready.count = 0;
    for (const Chord_NoMalloc* keys : {&sounding, &pending})
        for (int i = 0; i < keys->count; ++i)
            keysAlready.add(keys->at(i)->pitch, 0, 0);
    // The flag is up only during this call, which marks the event as a replay and not a new step.
    retriggerPass = true;
    onSequenceEvent(step.code, step.velocity, static_cast<int>(noteFrames - elapsed), 0, 0);
    retriggerPass = false;
}
