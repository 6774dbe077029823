/*
 * Runs one or two delay lines with damped feedback, whose times are either free seconds or note
 * values at the current tempo. Parameter and tempo changes store targets and mark the times dirty;
 * beginBlock turns them into seconds, and render smooths the targets frame by frame. The free and
 * the synced times are both kept up to date, and render picks one pair per block. The feedback
 * states carry each line's last output into the next frame, where the mode decides which line
 * receives it.
 */
#include "effects/composite/StereoDelay.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
const char* const kModeItems[] = {"Dual Mono", "Ping Pong L/R ", "Ping Pong R/L", nullptr};
const char* const kQualityItems[] = {"Vintage", "Modern", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},      {"Delay L", 0, 0.5f, "sec"}, {"Delay R", 0, 0.5f, "sec"},
    {"Sync", 2, 0.0f, ""},      {"Feedback", 0, 0.0f, "%"},  {"Damping", 0, 0.5f, "%"},
    {"Mode", 1, 0.0f, "", kModeItems}, {"Quality", 1, 1.0f, "", kQualityItems},
};
const DizurezezDescription kDescription{"Dizurezez Stereo Delay", 8, kParams};

const ParamRange kDelayTimeRange{1, 0.001f, 5.0f};
const ParamRange kDampingRange{0, -1.0f, 1.0f};

// Names and fractions share one index, so a new entry needs its partner in the other table and a
// new upper bound in syncIndex.
const char* const kSyncNames[] = {"1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
                                  "1/4 D", "1/2 T",  "1/2",   "1/2 D", "1/1",  "2/1"};
const float kSyncFractions[] = {0.0625f, 0.09375f, 1.0f / 12.0f, 0.125f, 0.1875f, 1.0f / 6.0f, 0.25f,
                                0.375f,  1.0f / 3.0f, 0.5f,       0.75f,  1.0f,    2.0f};

int syncIndex(float x)
{
    // Rounds to the nearest of the 13 entries: 0.5 gives int(6.5) = 6, a quarter note. The clamp
    // keeps values outside 0 to 1 within the tables.
    return std::clamp(int(12.0f * x + 0.5f), 0, 12);
}
} // namespace

const DizurezezDescription& EffDizurezezStereoDelay::description()
{
    return kDescription;
}

EffDizurezezStereoDelay::EffDizurezezStereoDelay() : DizurezezUnit(kDescription)
{
    for (FrameSmoother* s : {&freeLeftSmoother, &freeRightSmoother, &syncLeftSmoother, &syncRightSmoother,
                             &feedbackSmoother, &dampingSmoother})
        addSmoother(*s);
    // Set before prepare allocates the lines. The longest free time is 5 seconds, so 8 leave room
    // for the right offset and for slow synced times.
    lineLeft.maxSeconds = lineRight.maxSeconds = 8.0f;
    applyDefaults();
}

float EffDizurezezStereoDelay::timeFromParameter(float x)
{
    return kDelayTimeRange.toNative(x);
}

float EffDizurezezStereoDelay::syncFraction(float x)
{
    return kSyncFractions[syncIndex(x)];
}

void EffDizurezezStereoDelay::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0: mixer.setMix(x); break;
        case 1:
        case 2: timesDirty = true; break;
        case 3:
            sync = x > 0.01f;
            timesDirty = true;
            break;
        case 4: feedback = x; break;
        case 5: damping = kDampingRange.toNative(x); break;
        case 6: mode = paramToInt(x); break;
        // Every value above 0.01 counts as on, including the default of 1.
        case 7: cubic = x > 0.01f; break;
        default: break;
    }
}

void EffDizurezezStereoDelay::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    // Zero, negative, infinite and NaN tempos all fail this test, so updateDelayTimes can divide
    // by syncTempo.
    if (bpm > 0.0f && std::isfinite(bpm)) syncTempo = bpm;
    timesDirty = true;
}

void EffDizurezezStereoDelay::setRightOffset(float seconds)
{
    rightOffset = seconds;
    updateDelayTimes();
}

void EffDizurezezStereoDelay::updateDelayTimes()
{
    const float a = getParameter(1), b = getParameter(2);
    freeLeft = timeFromParameter(a);
    freeRight = timeFromParameter(b);
    // A whole note is four beats of 60 / tempo seconds: 2 seconds at 120, which makes a quarter
    // note 0.5 seconds.
    const float wholeNote = 240.0f / syncTempo;
    syncLeft = wholeNote * syncFraction(a);
    syncRight = wholeNote * syncFraction(b);
    // The times were assigned afresh above, so the offset does not pile up when this runs again.
    if (rightOffset > 0.0f)
    {
        syncRight += rightOffset;
        freeRight += rightOffset;
    }
}

bool EffDizurezezStereoDelay::displayText(int index, float x, char* text)
{
    switch (index)
    {
        case 1:
        case 2:
            // Shares syncIndex with syncFraction, so the name shown is the note value in use. The
            // right offset is not part of the text.
            if (sync) std::strcpy(text, kSyncNames[syncIndex(x)]);
            else formatFixed(text, timeFromParameter(x), 3);
            return true;
        case 3:
        case 6:
        case 7: return false;
        case 5: formatFixed(text, kDampingRange.toNative(x) * 100.0, 0); return true;
        default: formatFixed(text, x * 100.0, 2); return true;
    }
}

void EffDizurezezStereoDelay::getParameterLabel(int index, char* text)
{
    // A note name takes no unit, so "sec" is blanked while synced.
    if ((index == 1 || index == 2) && sync) text[0] = 0;
    else DizurezezUnit::getParameterLabel(index, text);
}

int EffDizurezezStereoDelay::getTailKind() const
{
    return getParameter(4) > 0.5f ? 2 : 1;
}

void EffDizurezezStereoDelay::prepare(float rate)
{
    lineLeft.allocate(rate);
    lineRight.allocate(rate);
    dampingLeft.setSampleRate(rate);
    dampingRight.setSampleRate(rate);
    // Both lines get the same length and rate, so the left one stands for both. The stereo loop
    // clamps its times to this.
    maxSeconds = float(lineLeft.maxDelay) / lineLeft.sampleRate;
}

void EffDizurezezStereoDelay::clearSignal()
{
    // The states hold output on its way back, which would otherwise enter the emptied lines as a
    // stray echo.
    stateLeft = stateRight = 0.0f;
    lineLeft.clear();
    lineRight.clear();
    dampingLeft.clear();
    dampingRight.clear();
}

void EffDizurezezStereoDelay::beginBlock(int)
{
    if (!timesDirty) return;
    timesDirty = false;
    updateDelayTimes();
}

void EffDizurezezStereoDelay::render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                                     int frames)
{
    // Both pairs are filled in every block, so the idle pair keeps following its targets until
    // "Sync" switches to it.
    const float* fl = freeLeftSmoother.fill(freeLeft, frames);
    const float* fr = freeRightSmoother.fill(freeRight, frames);
    const float* sl = syncLeftSmoother.fill(syncLeft, frames);
    const float* sr = syncRightSmoother.fill(syncRight, frames);
    const float* fb = feedbackSmoother.fill(feedback, frames);
    const float* dampings = dampingSmoother.fill(damping, frames);
    const float* timeLeft = sync ? sl : fl;
    const float* timeRight = sync ? sr : fr;

    if (outRight == nullptr)
    {
        for (int n = 0; n < frames; ++n)
        {
            // The output is taken before damping, so the first repeat is unfiltered and each later
            // one has passed the filter once more. The mode and the right time play no part in
            // mono.
            stateLeft = outLeft[n] = lineLeft.tick(fb[n] * stateLeft + dryLeft[n], timeLeft[n], cubic);
            if (dampings[n] != 0.0f)
            {
                dampingLeft.update(dampings[n]);
                stateLeft = dampingLeft.apply(0, stateLeft);
            }
        }
        return;
    }

    for (int n = 0; n < frames; ++n)
    {
        // The lower bound also keeps the divisions in mode 0 away from zero.
        const float tL = std::clamp(timeLeft[n], 0.001f, maxSeconds);
        const float tR = std::clamp(timeRight[n], 0.001f, maxSeconds);
        float inL = dryLeft[n], inR = dryRight[n];
        switch (mode)
        {
            case 0:
            {
                // The shorter line feeds back less, so that both lose the same per second.
                float fbL = fb[n], fbR = fb[n];
                // This is the feedback raised to the power tR / tL. With feedback 0.5, tL 0.5 and
                // tR 0.25, fbR is 0.707, so two right repeats lose as much as one left repeat. For
                // feedback 0 the logarithm is minus infinity and exp returns 0.
                if (tL > tR) fbR = std::exp(std::log(fb[n]) * tR / tL);
                else if (tR > tL) fbL = std::exp(std::log(fb[n]) * tL / tR);
                inL += fbL * stateLeft;
                inR += fbR * stateRight;
                break;
            }
            case 1:
                // The summed input enters the left line alone. Without damping, a click sounds
                // left after tL, right after tL + tR scaled by the feedback, then left again
                // scaled by its square.
                inL = dryLeft[n] + dryRight[n] + fb[n] * stateRight;
                inR = fb[n] * stateLeft;
                break;
            case 2:
                inL = fb[n] * stateRight;
                inR = dryLeft[n] + dryRight[n] + fb[n] * stateLeft;
                break;
            default: break;
        }
        // Both line inputs must be complete before either tick, so that the cross-feed takes both
        // states from the previous frame.
        stateLeft = outLeft[n] = lineLeft.tick(inL, tL, cubic);
        stateRight = outRight[n] = lineRight.tick(inR, tR, cubic);
        if (dampings[n] != 0.0f)
        {
            dampingLeft.update(dampings[n]);
            dampingRight.update(dampings[n]);
            stateLeft = dampingLeft.apply(0, stateLeft);
            stateRight = dampingRight.apply(0, stateRight);
        }
    }
}
