/*
 * Runs a stereo tape-style echo built from a compressor, three echo drums, a tone shelf and a
 * two-band EQ. Parameter changes arrive in native units, are normalised and stored, and the drums,
 * filters or delay times that depend on them are updated at once. Each block is compressed, sent
 * through the top drum and, with two outputs, through its twin or the bottom drum, then filtered
 * and mixed with the dry input. The recirculation blocks live on between calls, which lets the
 * stereo modes cross the two sides' feedback before the drums run.
 */
#include "effects/studio/BinsonEchorec.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr ParamDesc kHeadRows[] = {
    {{0, -15.0f, 15.0f}, "In Level", "dB"},
    {{0, 0.0f, 10.0f}, "Mix", nullptr},
    {{0, -15.0f, 15.0f}, "Out Level", "dB"},
    {{1, 0.07f, 1.3f}, "Time", "s"},
    {{2, 0.0f, 10.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_onoff", nullptr},
    {{0, 0.0f, 10.0f}, "Feedback Top", nullptr},
    {{2, 0.0f, 2.0f}, "Selector Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 1 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 2 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 3 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Play 4 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 1 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 2 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 3 Top", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 4 Top", nullptr},
    {{1, 0.5f, 2.0f}, "2nd Time Mult", "x"},
    {{0, 0.0f, 10.0f}, "Feedback Bot", nullptr},
    {{2, 0.0f, 2.0f}, "Selector Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 1 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 2 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 3 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Play 4 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 1 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 2 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 3 Bot", nullptr},
    {{2, 0.0f, 1.0f}, "Rec 4 Bot", nullptr},
    {{0, -10.0f, 10.0f}, "Tone", nullptr},
    {{2, 0.0f, 2.0f}, "Stereo Mode", nullptr},
    {{0, 0.0f, 10.0f}, "Wow", nullptr},
};
// The output EQ's rows come between.
constexpr ParamDesc kTailRows[] = {
    {{2, 0.0f, 1.0f}, "Stereo hide/show", nullptr},
    {{0, 0.0f, 10.0f}, "Noise", nullptr},
};
// Row order is the parameter index that setNativeParameter and kDefaults use, so a row added or
// moved here must be matched there.
constexpr auto kParams = tableWithTwoBandEq(kHeadRows, kTailRows);
static_assert(int(kParams.size()) == BinsonEchorec::kParamCount);

/** Native defaults; the play and record bits default to head 4 only. */
const float kDefaults[BinsonEchorec::kParamCount] = {
    0.0f, 2.0f, 0.0f, 0.301f, 9.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f,   0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 400.0f, 1.0f, 0.0f, 2000.0f, 1.0f, 0.0f, 0.0f};

// Fractions of a four-beat bar; period() turns them into seconds.
constexpr float kSyncBars[11] = {0.0625f, 0.09375f, 0.0833333f, 0.125f, 0.1875f, 0.166667f,
                                 0.25f,   0.375f,   0.333333f,  0.5f,   0.75f};

float decibels(float dB) { return std::pow(10.0f, dB / 20.0f); }

void setBit(int& mask, int bit, bool on) { mask = on ? (mask | (1 << bit)) : (mask & ~(1 << bit)); }
} // namespace

const ParamDesc* BinsonEchorec::parameterTable() { return kParams.data(); }

float BinsonEchorec::syncBarFraction(int entry) { return kSyncBars[std::clamp(entry, 0, 10)]; }

BinsonEchorec::BinsonEchorec() : ParamTableModel(kParams.data(), kParamCount, 6, 1)
{
    mix.jump(0.2f);
    outLevel.jump(1.0f);
    // Defaults take the same path as user changes, so masks, selectors and filter designs are all
    // derived from them and not set twice.
    for (int i = 0; i < kParamCount; ++i)
        setNativeParameter(i, kDefaults[i], 0);
    // The defaults are no user change: the first Time and sync changes still jump.
    timeJump = syncJump = -1;
    // Starts both smoothers at their targets, so the first block does not glide.
    mix.current = mix.target;
    outLevel.current = outLevel.target;
    compressor.setNativeParameter(0, 9.0f, 0);  // Sustain
    compressor.setNativeParameter(1, 1.0f, 0);  // Release
    compressor.setNativeParameter(2, 3.0f, 0);  // Ratio
    compressor.setNativeParameter(3, -4.0f, 0); // Level
    setSampleRate(44100.0f, 2, 2);
    reset();
}

// Clears signal history only; parameter settings and filter designs stay as they are.
void BinsonEchorec::reset()
{
    compressor.reset();
    for (int c = 0; c < 2; ++c)
    {
        tone[c].clearState();
        eq[c][0].clearState();
        eq[c][1].clearState();
        recirculation[c].fill(0);
    }
    for (EchoDrum& d : drums)
        d.reset();
}

void BinsonEchorec::setSampleRate(float rate, int numInputs, int numOutputs)
{
    // Blocks exist for two channels at most.
    inputs = std::clamp(numInputs, 1, 2);
    outputs = std::clamp(numOutputs, 1, 2);
    // Written as a negated comparison so that NaN is refused too. A bad rate keeps the old
    // designs, but the channel counts above have already been taken.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    fs = rate;
    compressor.setSampleRate(rate, inputs, inputs);
    for (EchoDrum& d : drums)
        d.setSampleRate(rate);
    // The sections need the new rate before updateTone and updateEq redesign them below.
    for (int c = 0; c < 2; ++c)
    {
        tone[c].fs = rate;
        eq[c][0].fs = eq[c][1].fs = rate;
    }
    updateTone();
    updateTime();
    updateEq();
}

void BinsonEchorec::setFeedback(EchoDrum& d, float p)
{
    d.feedbackSetting = d.feedback.target = p;
    // Selector positions 0 and 1 follow the feedback amount: 0.005 gives 0 and 0.5 gives 1.
    // Position 2 is left alone.
    if (d.selector < 2) d.selector = p >= 0.01f ? 1 : 0;
}

// Returns the normalised value, or -1 for an index out of range. NaN is replaced by the
// parameter's default, and a nonzero convertOnly returns the value without changing anything.
float BinsonEchorec::setNativeParameter(int index, float native, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    if (std::isnan(native)) native = kDefaults[index];
    const float p = std::clamp(kParams[index].range.toNormalized(native), 0.0f, 1.0f);
    if (convertOnly != 0) return p;
    // The EQ rows are offered first, as an offset from kEq1Gain; an index the EQ does not take
    // falls through to the switch.
    if (eqSettings.set(index - kEq1Gain, native, p))
    {
        updateEq();
        return p;
    }
    EchoDrum& top = drums[kTop];
    EchoDrum& twin = drums[kTwin];
    EchoDrum& bottom = drums[kBottom];
    const bool on = native > 0.5f;
    switch (index)
    {
        case kInLevel:
            for (EchoDrum& d : drums)
                d.inputLevel.target = decibels(native);
            break;
        case kMix: mix.target = p; break;
        case kOutLevel: outLevel.target = decibels(native); break;
        case kTime:
            time = native;
            // Only the first change after construction arms the jump: -1 becomes 1 here,
            // updateTime uses it and sets 0, and later changes find 0 and arm nothing.
            if (timeJump < 0) timeJump = 1;
            updateTime();
            break;
        case kSyncSpeed:
            barFraction = syncBarFraction(int(native));
            updateTime();
            break;
        case kSyncOn:
            sync = on;
            if (syncJump < 0) syncJump = 1;
            updateTime();
            break;
        case kFeedbackTop:
            setFeedback(top, p);
            setFeedback(twin, p);
            break;
        case kFeedbackBottom: setFeedback(bottom, p); break;
        case kSelectorTop:
        case kSelectorBottom:
        {
            const int s = std::clamp(int(native), 0, 2);
            // Position 1 needs feedback of at least 0.01, otherwise 0 is stored; setFeedback
            // raises it to 1 once the feedback is turned up. The two settings may therefore arrive
            // in either order.
            for (EchoDrum* d : deck(index == kSelectorTop))
                if (d != nullptr) d->selector = s == 1 && d->feedback.target < 0.01f ? 0 : s;
            break;
        }
        case kTimeMult: timeMult = native; updateTime(); break;
        case kTone: toneSetting = p; updateTone(); break;
        case kStereoMode: stereoMode = std::clamp(int(native), 0, 2); break;
        case kWow:
            // A square law from 0.1 to 1, finer at the low end: half way gives 0.325. The amount
            // does not reach zero.
            for (EchoDrum& d : drums)
                d.wowAmount = 0.9f * p * p + 0.1f;
            break;
        case kEqOn: eqOnSetting = on; updateEq(); break;
        case kStereoShow:
        {
            const int chosen = on ? 1 : 0;
            // Only the chosen second drum is processed, so the one coming in has been idle and is
            // reset before it plays. Sending the same choice again resets nothing.
            if (chosen != secondDrum) drums[chosen == 1 ? kBottom : kTwin].reset();
            secondDrum = chosen;
            break;
        }
        case kNoise:
            // Zero is a true off. Just above it the gain starts near 0.0006 and rises
            // exponentially to about 0.04 at full.
            for (EchoDrum& d : drums)
                d.noiseGain = p <= 0.0f ? 0.0f : std::pow(10.0f, 1.8f * p - 3.2f);
            break;
        default:
        {
            // Play and record bits of heads 1..4 of the top drum (and its twin) or the bottom drum.
            const bool topDrum = index < kTimeMult;
            // Relies on four play rows followed directly by four record rows. "Rec 2 Top" lies 5
            // after "Play 1 Top": 5 % 4 gives head bit 1, and 5 is not below 4, so the record mask
            // changes.
            const int first = topDrum ? kPlay1Top : kPlay1Bottom;
            const int head = (index - first) % 4;
            const bool play = index - first < 4;
            for (EchoDrum* d : deck(topDrum))
                if (d != nullptr) setBit(play ? d->playMask : d->recMask, head, on);
            break;
        }
    }
    return p;
}

// The twin takes every deck setting of the top drum. The bottom deck has one drum, so its second
// entry is null and callers must test for it.
std::array<EchoDrum*, 2> BinsonEchorec::deck(bool topDeck)
{
    return topDeck ? std::array<EchoDrum*, 2>{&drums[kTop], &drums[kTwin]} : std::array<EchoDrum*, 2>{&drums[kBottom], nullptr};
}

float BinsonEchorec::period() const
{
    // A bar of four beats lasts 240 / tempo seconds: half a bar at 120 bpm is 1 s. The tempo must
    // be above zero, which setTempo ensures for the values it accepts.
    return sync ? barFraction * 240.0f / tempo : time;
}

void BinsonEchorec::updateTime()
{
    const float t = period();
    // Each flag is used up separately, so a first Time change does not spend the jump kept for the
    // first sync change.
    if (timeJump == 1 || syncJump == 1)
    {
        if (timeJump == 1) timeJump = 0;
        if (syncJump == 1) syncJump = 0;
        for (EchoDrum& d : drums)
            d.jump = true;
    }
    drums[kTop].setTime(t);
    drums[kTwin].setTime(t);
    drums[kBottom].setTime(t * timeMult);
}

void BinsonEchorec::updateTone()
{
    // The shelf's second argument runs from 0.178 at the lowest setting through 0.355 at the
    // centre to 0.708 at the top.
    tone[0].setHighShelf(700.0f, std::pow(10.0f, 0.6f * toneSetting - 0.75f));
    // The right channel takes the left's design but keeps its own history; copying that as well
    // would put the left's past samples into the right and could click.
    const BilinSection state = tone[1];
    tone[1] = tone[0];
    tone[1].x1 = state.x1;
    tone[1].y1 = state.y1;
}

void BinsonEchorec::updateEq()
{
    // The EQ runs exactly when EQ1 Freq is above 41 Hz; "EQon" is only stored.
    designTwoBandEq(eq[0][0], eq[0][1], eqSettings.frequency1 > 41.0f, eqSettings);
    for (int b = 0; b < 2; ++b)
        copyCoefficients(eq[1][b], eq[0][b]);
}

void BinsonEchorec::setTempo(float bpm)
{
    // A refused tempo leaves the last good one in force, which keeps the division in period()
    // valid.
    if (!(bpm > 0.0f) || !std::isfinite(bpm)) return;
    tempo = bpm;
    updateTime();
}

void BinsonEchorec::process(SampleBlock* out, SampleBlock* in, int)
{
    // Both smoothers advance once per call, so mix and level are constant within a block.
    const float m = mix.next();
    const float level = outLevel.next();

    SampleBlock source[2], compressed[2];
    source[0].copyFrom(in[0]);
    source[1].copyFrom(in[inputs > 1 ? 1 : 0]);
    compressor.process(compressed, source, 0);
    // The compressor was set up with as many outputs as inputs, so with mono input the second
    // channel has to be filled here.
    if (inputs == 1) compressed[1].copyFrom(compressed[0]);

    // When inactive, the drums are fed silence but still run, so echoes already on them can play
    // out.
    const bool inputOn = active != 0;
    const float* drumIn[2] = {inputOn ? compressed[0].data() : silence.data(),
                              inputOn ? compressed[1].data() : silence.data()};
    constexpr float none = EchoDrum::kNoOverride;
    if (outputs == 1)
        drums[kTop].processBlock(out[0], drumIn[0], recirculation[0], inputOn, none, none);
    else
    {
        // Mode 1 swaps the sides' feedback, so repeats alternate between left and right. Mode 2
        // gives both sides the same sum at 0.55.
        if (stereoMode == 1)
            std::swap(recirculation[0], recirculation[1]);
        else if (stereoMode == 2)
        {
            // The left block is overwritten by the next line, and the right sum still needs its
            // old content.
            const SampleBlock left = recirculation[0];
            mixScaledBlock(recirculation[0], recirculation[0], recirculation[1], 1.0f);
            mixScaledBlock(recirculation[1], recirculation[1], left, 1.0f);
            scaleBlock(recirculation[0], 0.55f);
            scaleBlock(recirculation[1], 0.55f);
        }
        // The top drum must run before its twin, which takes over the top's LFO values so both
        // sides waver together. The bottom drum gets no override.
        EchoDrum& top = drums[kTop];
        top.processBlock(out[0], drumIn[0], recirculation[0], inputOn, none, none);
        if (secondDrum == 0)
            drums[kTwin].processBlock(out[1], drumIn[1], recirculation[1], inputOn, top.getLfoValueA(),
                                      top.getLfoValueB());
        else
            drums[kBottom].processBlock(out[1], drumIn[1], recirculation[1], inputOn, none, none);
    }

    // The output level scales the echo only. With mix 0.2 and level 1 the echo is scaled by 0.141
    // and the dry signal by 0.8.
    const float wet = level * m * 0.707f;
    for (int c = 0; c < outputs; ++c)
        tone[c].process(out[c]);
    if (outputs == 2)
    {
        // The two channels' equalisers side by side, each as its own would run.
        BiquadSection::processPair(eq[0][0], out[0], eq[1][0], out[1]);
        BiquadSection::processPair(eq[0][1], out[0], eq[1][1], out[1]);
    }
    else
    {
        eq[0][0].process(out[0]);
        eq[0][1].process(out[0]);
    }
    for (int c = 0; c < outputs; ++c)
    {
        scaleBlock(out[c], wet);
        // The dry signal is read after out has been written, so the in and out blocks must not
        // share memory. Mono input feeds both outputs.
        accumulateScaledBlock(out[c], in[std::min(c, inputs - 1)], 1.0f - m);
    }
}

float BinsonEchorec::getMeterValue(int kind)
{
    float level = -1.0f;
    if (kind == 0)
    {
        level = drums[kTop].getLevel();
        // The twin counts only while it is being played.
        if (secondDrum == 0 && outputs >= 2) level = std::max(level, drums[kTwin].getLevel());
    }
    else if (kind == 1)
        level = drums[kBottom].getLevel();
    else
        return -1000.0f;
    // Levels below 0.0001, or -80 dB, report -10000 and so keep log10 away from zero; 0.5 reports
    // about -6 dB. An unknown kind has returned -1000 above.
    return level < 1e-4f ? -10000.0f : 20.0f * std::log10(level);
}
