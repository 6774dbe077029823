/*
 * Renders tempo-synchronised echoes for three delay units that share one base and differ in a
 * table of parameter roles and in a per-frame loop. For each block, process turns the stored
 * parameter values into delays, gains and saturator settings, builds the entry signals and updates
 * the tap crossfades. It then calls the unit's renderFrames, which reads the lines, writes back
 * the input plus feedback, and mixes the result with the dry input. The colouring, meaning
 * saturation and tone, is applied either once to the entry signal or to every repeat, depending on
 * the loop switch. The remaining functions answer for names, value texts and menus from the same
 * role tables.
 */
#include "effects/rack/units/BpmDelayUnits.h"

#include "effects/rack/EffectValueTexts.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
/** Rows 9..26 of the shared note-value table are the beat menu's choices 0..17. */
constexpr int kFirstBeatRow = 9;

// Indexed by the number beatChoice returns, so the order must stay in step with rows 9 to 26 of
// the note-value table; a moved entry would show one length and play another.
const char* const kBeatMenu[BpmDelayBase::kBeatChoices] = {
    "1/1",     "1/2",     "1/4",     "1/8",      "1/16",  "1/32",  "1/64",  "1/96",  "1/1 dot",
    "1/2 dot", "1/4 dot", "1/8 dot", "1/16 dot", "1/1 T", "1/2 T", "1/4 T", "1/8 T", "1/16 T"};
// The same choices in the same order as the menu, with the triplets spelt out for the label beside
// the control.
const char* const kBeatLabel[BpmDelayBase::kBeatChoices] = {
    "1/1",     "1/2",     "1/4",      "1/8",      "1/16",     "1/32",     "1/64",     "1/96",     "1/1 dot",
    "1/2 dot", "1/4 dot", "1/8 dot",  "1/16 dot", "1/1 trip", "1/2 trip", "1/4 trip", "1/8 trip", "1/16 trip"};
const char* const kDistortionMenu[2] = {"Even", "Odd"};
const char* const kPrePostMenu[2] = {"Pre", "Post"};

// The position in a names table is the parameter index. The matching defaults table and the role
// numbers in kLayout use the same order, so the three have to change together.
const char* const kSingleNames[] = {"Mix",  "Level",    "Pan",           "Spread",     "Beat",  "Tone",
                                    "Emphasis", "Feedback", "Feedback Loop", "Distortion", "Drive", "Pre/Post"};
const char* const kDualNames[] = {"Mix",      "Level 1",  "Beat 1",        "Pan 1",      "Level 2",
                                  "Beat 2",   "Pan 2",    "Feedback",      "Tone",       "Emphasis",
                                  "Feedback Loop", "Distortion", "Drive",  "Pre/Post",   "Gain"};
const char* const kTripleNames[] = {"Mix",      "Level 1",  "Beat 1",        "Level 2",    "Beat 2",
                                    "Level 3",  "Beat 3",   "Feedback",      "Tone",       "Emphasis",
                                    "Feedback Loop", "Distortion", "Drive",  "Pre/Post",   "Gain"};

// The values a new slot starts with (the registry's defaults).
const float kSingleDefaults[] = {0.27f, 1.0f, 0.5f, 1.0f, 0.2f, 0.29f, 0.0f, 0.335f, 0.0f, 0.02f, 0.0f, 0.0f};
const float kDualDefaults[] = {0.233f, 0.815f, 0.04f, 0.0f, 1.0f, 0.22f, 1.0f, 0.5f,
                               0.5f,   0.0f,   0.0f,  0.02f, 0.0f, 0.0f, 0.86f};
const float kTripleDefaults[] = {0.266f, 0.52f, 0.18f, 0.445f, 0.02f, 0.785f, 0.22f, 0.28f,
                                 0.2f,   0.53f, 0.0f,  0.02f,  0.0f,  0.0f,   0.98f};

/** Feedback clipper: flat up to 0.95, a quadratic knee that meets 1.0 with zero slope at 1.05. */
float clipFeedback(float x)
{
    // Two samples above the flat part: 1.0 gives d = 0.05 and 0.95 + 0.05 * 0.75 = 0.9875, and
    // 1.05 gives d = 0.1 and 0.95 + 0.1 * 0.5 = 1.0, which is where the constant part takes over.
    if (x > -0.95f && x < 0.95f) return x;
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float a = std::fabs(x);
    if (a > 1.05f) return s;
    const float d = a - 0.95f;
    return s * (0.95f + d * (1.0f - 0.5f * 10.000004f * d));
}

/**
    The saturator's positive half-wave step: positive excursions above its level are pulled
    down to it with an exponential attack and glide back on release; negative ones pass.
*/
float halfWaveSaturate(SoftSaturator& s, float x)
{
    if (s.enabled == 0) return x;
    const float h = s.level;
    const float k = s.decayFactor;
    // The gain comes before the comparisons, so the level is tested against the scaled sample and
    // not the raw one.
    x = x * (1.0f - h + s.makeup);
    float y;
    if (x < 0.0f)
    {
        s.attackFlag = 0;
        y = x;
    }
    else if (x > h)
    {
        // A new excursion restarts the attack; the flag stays set while samples remain above the
        // level, so the factor goes on shrinking across them.
        if (s.attackFlag == 0) s.attackFactor = k;
        if (s.attackFactor > 0.01f)
        {
            // With h = 0.5, k = 0.9 and a steady scaled input of 0.8, the first factor is 0.81 and
            // the output about 0.743, then 0.729 and about 0.719, closing in on 0.5. Once the
            // factor is down to 0.01 the output is simply the level.
            s.attackFactor *= k;
            y = (1.0f - s.attackFactor) * h + s.attackFactor * x;
        }
        else
            y = h;
        s.attackFlag = 1;
    }
    else
    {
        // First sample back under the level: the offset is chosen so that lastOutput -
        // releaseOffset equals x, so this sample comes out as x whatever the factor.
        if (s.attackFlag != 0)
        {
            s.releaseFactor = k;
            s.attackFactor = 1.0f;
            s.releaseOffset = s.lastOutput - x;
        }
        else if (s.attackFactor <= 0.01f)
        {
            s.lastOutput = x;
            return x;
        }
        // During release attackFactor is the weight of the old movement. Since releaseFactor
        // shrinks as well, the weight runs k, k^3, k^6 and so fades faster than a plain
        // exponential.
        s.attackFactor = s.releaseFactor * s.attackFactor;
        s.releaseFactor *= k;
        // From the second release sample on, releaseOffset is the last step between outputs, so
        // lastOutput - releaseOffset continues that step in a straight line, blended with the
        // input.
        y = (s.lastOutput - s.releaseOffset) * s.attackFactor + (1.0f - s.attackFactor) * x;
        s.releaseOffset = s.lastOutput - y;
        s.attackFlag = 0;
    }
    s.lastOutput = y;
    return y;
}

// Returns the first position of k in the list or -1. Real parameter indices are never negative, so
// they cannot match the -1 that fills unused roles.
int indexOf(const int* list, int n, int k)
{
    for (int i = 0; i < n; ++i)
        if (list[i] == k) return i;
    return -1;
}
} // namespace

// The values follow the field order of Layout. A spread index of 0 or more is also what makes
// process build a stereo entry; the other two units have -1 there and get the mono sum.
const BpmDelayBase::Layout BPMDelay::kLayout = {12, 0, 7, 5, 6, 8, 9, 10, 11, {4, -1, -1}, {2, -1},
                                                {-1, -1, -1}, 1, 3, kSingleNames, kSingleDefaults};
const BpmDelayBase::Layout DualBPMDelay::kLayout = {15, 0, 7, 8, 9, 10, 11, 12, 13, {2, 5, -1}, {3, 6},
                                                    {1, 4, -1}, 14, -1, kDualNames, kDualDefaults};
const BpmDelayBase::Layout TripleBPMDelay::kLayout = {15, 0, 7, 8, 9, 10, 11, 12, 13, {2, 4, 6}, {-1, -1},
                                                      {1, 3, 5}, 14, -1, kTripleNames, kTripleDefaults};

//==============================================================================
float BpmDelayBase::Line::sampleAt(int frames) const
{
    // The newest sample is one frame old when it is read: a delay of D reads D - 1 writes back.
    int at = buffer.position - (std::max(frames, 1) - 1);
    // One wrap is enough, because a tap of at most kMaxDelay reaches back less than one buffer
    // length.
    if (at < 0) at += buffer.length;
    return buffer.samples[at];
}

void BpmDelayBase::Line::write(float x)
{
    // The limit is the smallest normal float. A decaying echo would otherwise keep circulating
    // denormal numbers, which are slow to compute on many processors.
    if (std::fabs(x) < 1.1754944e-38f) x = 0.0f;
    if (++buffer.position >= buffer.length) buffer.position = 0;
    buffer.samples[buffer.position] = x;
}

//==============================================================================
BpmDelayBase::BpmDelayBase(const Layout& l, int count, bool fullPost)
    : EffModule(l.count), layout(l), lineCount(count), fullSaturationPost(fullPost)
{
    for (int k = 0; k < lineCount; ++k)
    {
        lines[k].saturator.reset(0.5f);
        lines[k].buffer.resize(kBufferSamples);
        lines[k].fader.setFadeLength(int(0.1f * sampleRate));
    }
    // The defaults go through setParameter so that they get the same clamping, menu coding and
    // drive handling as later changes.
    for (int k = 0; k < layout.count; ++k)
        setParameter(k, layout.defaults[k]);
    // Has to come after the defaults, because it derives each line's starting delay from the
    // stored beat value.
    reset();
}

// True only if every line in use has its full buffer length; process checks this before it touches
// a line's samples.
bool BpmDelayBase::buffersReady() const
{
    for (int k = 0; k < lineCount; ++k)
        if (lines[k].buffer.length != kBufferSamples) return false;
    return true;
}

int BpmDelayBase::beatChoice(float x)
{
    // The top end is handled apart: 1.0 gives row 26 and so choice 17. A negative value gives row
    // 10, which is choice 1, and the clamp keeps other results inside the menu.
    int row = x >= 1.0f ? 26 : (x < 0.0f ? 10 : paramToInt(x) + kFirstBeatRow);
    row = std::clamp(row, kFirstBeatRow, kFirstBeatRow + kBeatChoices - 1);
    return row - kFirstBeatRow;
}

int BpmDelayBase::delayFrames(int choice, float rate, float tempo, int fallback)
{
    // A tempo or rate that is no positive number has no delay: the last valid one stays.
    if (!(tempo > 0.0f) || !std::isfinite(tempo) || !(rate >= 1.0f) || !std::isfinite(rate)) return fallback;
    const float s = std::trunc(rate);
    // The tempo divided by 60 is beats per second: at 44100 Hz and 120 bpm one beat is 22050
    // samples, which is then multiplied by the note value's length in beats.
    const float d = s / (tempo * 0.016666668f) * noteValueBeats(choice + kFirstBeatRow);
    // Written as a negated comparison so that a NaN also ends here. At 44100 Hz and 20 bpm a
    // four-beat note would need 529200 samples and is held at 383999.
    if (!(d < float(kMaxDelay))) return kMaxDelay;
    // At least one sample, since a line is read before the current frame is written.
    return std::max(int(d), 1);
}

void BpmDelayBase::setSampleRate(float hz)
{
    // An unusable rate is ignored, so the previous one stays in force for the filters and delays.
    if (!std::isfinite(hz) || hz <= 0.0f) return;
    EffModule::setSampleRate(hz);
    for (int k = 0; k < lineCount; ++k)
        lines[k].tone.setSampleRate(hz);
}

void BpmDelayBase::reset()
{
    for (int k = 0; k < lineCount; ++k)
    {
        Line& line = lines[k];
        line.buffer.clear();
        line.buffer.position = 0;
        line.fader.setFadeLength(int(0.1f * sampleRate));
        // A cleared line starts at its delay; only later changes crossfade.
        line.delay = delayFrames(beatChoice(values[beatIndex(k)]), sampleRate, tempo, line.delay);
        line.fader.reset(line.delay);
    }
}

void BpmDelayBase::applyDrive(float d)
{
    // The amount falls from 1.0 at d = 0 through 0.75 at 0.05 to 0.5 at 0.1 and stays there, so
    // the two branches meet without a step. The drive itself is sent to the saturators by process.
    for (int k = 0; k < lineCount; ++k)
        lines[k].saturator.setAmount(d < 0.1f ? 1.0f - 5.0f * d : 0.5f);
}

void BpmDelayBase::setParameter(int index, float x)
{
    if (index < 0 || index >= layout.count || std::isnan(x)) return;
    x = std::clamp(x, 0.0f, 1.0f);
    if (index == layout.distortion || index == layout.prePost)
    {
        // A menu keeps the code of its choice, so that the value reads back and restores as the same choice.
        const int choice = paramToInt(x);
        // Any other choice leaves the stored value as it was.
        if (choice == 0 || choice == 1) values[index] = intToParam(choice);
        return;
    }
    values[index] = x;
    // This class only raises the flag; the pointer from getTailFlag lets the caller see it.
    if (index == layout.mix && x > 0.0f) tailFlag = 1;
    if (index == layout.drive) applyDrive(x);
    // The tone filters glide towards "Tone" once per block (process): a value set, or set again, moves nothing.
}

int BpmDelayBase::getTailKind() const
{
    return values[layout.feedback] <= 0.8f ? 1 : 2;
}

void BpmDelayBase::colourEntry(int n)
{
    const int channels = layout.spread >= 0 ? 2 : 1;
    for (int c = 0; c < channels; ++c)
    {
        Line& line = lines[c];
        float* e = entry[c];
        if (pre)
        {
            for (int i = 0; i < n; ++i)
                e[i] = halfWaveSaturate(line.saturator, e[i]);
            line.tone.process(e, n);
        }
        else
        {
            line.tone.process(e, n);
            // The single unit uses the saturator's own processing here; the others keep the
            // half-wave step in both orders.
            for (int i = 0; i < n; ++i)
                e[i] = fullSaturationPost ? line.saturator.processSample(e[i]) : halfWaveSaturate(line.saturator, e[i]);
        }
    }
}

float BpmDelayBase::colourRepeat(Line& line, float x)
{
    // In Pre the clipper is last and bounds the repeat to -1..1; in Post the saturator works on
    // the already clipped repeat.
    if (pre) return clipFeedback(line.tone.processSample(halfWaveSaturate(line.saturator, x)));
    return halfWaveSaturate(line.saturator, clipFeedback(line.tone.processSample(x)));
}

void BpmDelayBase::process(float* const* in, float* const* out, int frames)
{
    // A caller with longer blocks has to split them, since frames beyond the limit are not
    // written.
    const int n = std::min(frames, kMaxFrames);
    const float* inL = in[0];
    const float* inR = in[1] != nullptr ? in[1] : in[0];
    float* outL = out[0];
    float* outR = out[1];
    for (int k = 0; k < lineCount; ++k)
    {
        lines[k].tone.lowpassStage.flushDenormals();
        lines[k].tone.highpassStage.flushDenormals();
        // Runs once per block and ahead of the buffer check, so the filters keep gliding even
        // while the input is only passed through.
        lines[k].tone.setTone(values[layout.tone], values[layout.emphasis]);
    }
    if (!buffersReady())
    {
        for (int i = 0; i < n; ++i)
        {
            outL[i] = inL[i];
            if (outR != nullptr) outR[i] = inR[i];
        }
        return;
    }

    // loopOn, pre, wet and dry are block-wide state that colourEntry, colourRepeat and
    // renderFrames read, so they are set before any of these runs.
    loopOn = values[layout.loop] > 0.5f;
    pre = menuChoice(layout.prePost) == 0;
    mixLawGains(values[layout.mix], &wet, &dry);
    for (int k = 0; k < lineCount; ++k)
    {
        Line& line = lines[k];
        // Worked out anew in each block, so a tempo change takes effect without a parameter
        // change. With an unusable tempo the line keeps its present delay.
        line.delay = delayFrames(beatChoice(values[beatIndex(k)]), sampleRate, tempo, line.delay);
        line.saturator.setDrive(values[layout.drive]);
        line.saturator.setSymmetry(float(menuChoice(layout.distortion)));
    }

    if (layout.spread >= 0)
    {
        const float spread = values[layout.spread];
        for (int i = 0; i < n; ++i)
        {
            // Spread moves the right input over to the left line: at 0 the lines get plain left
            // and right, at 1 the left line gets L + R and the right line nothing. The two entries
            // always add up to L + R.
            entry[0][i] = inL[i] + spread * inR[i];
            entry[1][i] = (1.0f - spread) * inR[i];
        }
    }
    else
        for (int i = 0; i < n; ++i)
            entry[0][i] = (inL[i] + inR[i]) * 0.5f;
    // With the loop on, the entry stays uncoloured here because colourRepeat treats each repeat
    // instead; doing both would colour the first repeat twice.
    if (!loopOn) colourEntry(n);

    // Lines that are not fading answer their delay at full gain, so every tap reads the same way.
    for (int k = 0; k < lineCount; ++k)
    {
        Line& line = lines[k];
        // The taps and gains stay fixed for the whole block, so tap() needs no fade logic per
        // frame. The delay must already be updated by now.
        line.fader.update(line.delay, n, line.tapA, line.gainA, line.tapB, line.gainB);
    }
    renderFrames(inL, inR, outL, outR != nullptr ? outR : monoRight, n);
}

//==============================================================================
void BpmDelayBase::getParameterName(int index, char* text)
{
    std::strcpy(text, index >= 0 && index < layout.count ? layout.names[index] : "");
}

void BpmDelayBase::getParameterDisplay(int index, char* text, float)
{
    text[0] = 0;
    if (index < 0 || index >= layout.count) return;
    const float x = values[index];
    // These roles show their state as a word through getParameterLabel, so the value text stays
    // empty.
    if (index == layout.loop || index == layout.distortion || index == layout.prePost ||
        indexOf(layout.beats, 3, index) >= 0)
        return;
    if (index == layout.mix || index == layout.spread)
        formatValue3(x * 100.0f, text);
    else if (indexOf(layout.pans, 2, index) >= 0)
    {
        if (x == 0.5f)
            std::strcpy(text, "C");
        else
        {
            // The distance from the centre, where 0 is the middle and 1 a full side: 0.25 reads as
            // 0.5 L and 1.0 as 1 R.
            formatValue3(std::fabs(2.0f * x - 1.0f), text);
            std::strcat(text, x < 0.5f ? " L" : " R");
        }
    }
    else if (indexOf(layout.levels, 3, index) >= 0)
        formatDecibels(x, text);
    else
        formatValue3(x, text);
}

void BpmDelayBase::getParameterLabel(int index, char* text)
{
    text[0] = 0;
    if (index < 0 || index >= layout.count) return;
    const float x = values[index];
    const char* label = "";
    if (index == layout.mix || index == layout.spread)
        label = "%";
    else if (indexOf(layout.beats, 3, index) >= 0)
        label = kBeatLabel[beatChoice(x)];
    else if (index == layout.loop)
        label = x > 0.5f ? "On" : "Off";
    else if (index == layout.distortion)
        label = kDistortionMenu[menuChoice(index)];
    else if (index == layout.prePost)
        label = kPrePostMenu[menuChoice(index)];
    else if (indexOf(layout.levels, 3, index) >= 0)
        label = "db";
    std::strcpy(text, label);
}

int bpmDelayParamKind(const BpmDelayBase::Layout& layout, int k)
{
    // The numbers are the registry's control kinds: 2 is a switch, 1 a menu and 0 a knob.
    if (k == layout.loop) return 2;
    if (k == layout.distortion || k == layout.prePost || indexOf(layout.beats, 3, k) >= 0) return 1;
    return 0;
}

bool bpmDelayMenuItemText(const BpmDelayBase::Layout& layout, int k, int j, char* text)
{
    const char* item = nullptr;
    if (indexOf(layout.beats, 3, k) >= 0 && j >= 0 && j < BpmDelayBase::kBeatChoices)
        item = kBeatMenu[j];
    else if (k == layout.distortion && (j == 0 || j == 1))
        item = kDistortionMenu[j];
    else if (k == layout.prePost && (j == 0 || j == 1))
        item = kPrePostMenu[j];
    // Text is left untouched when the parameter is no menu or the item is out of range, so the
    // caller has to look at the result.
    if (item == nullptr) return false;
    std::strcpy(text, item);
    return true;
}

//==============================================================================
BPMDelay::BPMDelay() : BpmDelayBase(kLayout, 2, true) {}

bool BPMDelay::getEffectName(char* text)
{
    std::strcpy(text, "BPM Delay");
    return true;
}

void BPMDelay::renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const float x1 = 1.0f - values[kLayout.spread];
    // x is the share a line keeps and y the share it takes from the other. Spread 0 gives 1 and 0,
    // two separate echoes; 0.5 gives 0.0625 and 0.9375; 1 gives a full swap, where the first
    // repeat is heard right, the next left, and so on.
    const float x = x1 * x1 * x1 * x1, y = 1.0f - x;
    const float feedback = values[kLayout.feedback];
    const float pan = values[kLayout.pans[0]];
    // An output value of 0.75 is unity gain. The factor applies to the dry signal as well as the
    // wet.
    const float gain = values[kLayout.output] * 4.0f / 3.0f;
    Line& left = lines[0];
    Line& right = lines[1];
    for (int i = 0; i < n; ++i)
    {
        const float tL = left.tap(), tR = right.tap();
        float o = x * tL + y * tR;
        float p = x * tR + y * tL;
        if (loopOn)
        {
            o = colourRepeat(left, o);
            p = colourRepeat(right, p);
        }
        // Both taps were read before either line is written, and the fed-back sample is the
        // crossed and coloured one that is also heard.
        left.write(o * feedback + entry[0][i]);
        right.write(p * feedback + entry[1][i]);
        // Both inputs are fetched before an output is written, so the call also works in place.
        const float dl = inL[i], dr = inR[i];
        // Pan only turns down the far side of the wet part: at 0.5 both sides pass in full, at
        // 0.75 the left is halved and the right unchanged.
        outL[i] = (dry * dl + wet * panLeft(o, pan)) * gain;
        outR[i] = (dry * dr + wet * panRight(p, pan)) * gain;
    }
}

//==============================================================================
DualBPMDelay::DualBPMDelay() : BpmDelayBase(kLayout, 2, false) {}

bool DualBPMDelay::getEffectName(char* text)
{
    std::strcpy(text, "BPM Delay X2");
    return true;
}

void DualBPMDelay::renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const float feedback = values[kLayout.feedback];
    const float level1 = values[kLayout.levels[0]], level2 = values[kLayout.levels[1]];
    const float pan1 = values[kLayout.pans[0]], pan2 = values[kLayout.pans[1]];
    const float gain = values[kLayout.output] * 4.0f / 3.0f;
    for (int i = 0; i < n; ++i)
    {
        float t1 = lines[0].tap(), t2 = lines[1].tap();
        if (loopOn)
        {
            t1 = colourRepeat(lines[0], t1);
            t2 = colourRepeat(lines[1], t2);
        }
        const float e = entry[0][i];
        // Each line feeds back only into itself, before level and pan, so a line turned down to 0
        // keeps running and its echoes return when it is raised.
        lines[0].write(t1 * feedback + e);
        lines[1].write(t2 * feedback + e);
        const float dl = inL[i], dr = inR[i];
        outL[i] = (dry * dl + wet * (level1 * panLeft(t1, pan1) + level2 * panLeft(t2, pan2))) * gain;
        outR[i] = (dry * dr + wet * (level1 * panRight(t1, pan1) + level2 * panRight(t2, pan2))) * gain;
    }
}

//==============================================================================
TripleBPMDelay::TripleBPMDelay() : BpmDelayBase(kLayout, 3, false) {}

bool TripleBPMDelay::getEffectName(char* text)
{
    std::strcpy(text, "BPM Delay X3");
    return true;
}

void TripleBPMDelay::renderFrames(const float* inL, const float* inR, float* outL, float* outR, int n)
{
    const float feedback = values[kLayout.feedback];
    const float level1 = values[kLayout.levels[0]], level2 = values[kLayout.levels[1]];
    const float level3 = values[kLayout.levels[2]];
    const float gain = values[kLayout.output] * 4.0f / 3.0f;
    for (int i = 0; i < n; ++i)
    {
        float t[3];
        for (int k = 0; k < 3; ++k)
            t[k] = loopOn ? colourRepeat(lines[k], lines[k].tap()) : lines[k].tap();
        const float e = entry[0][i];
        for (int k = 0; k < 3; ++k)
            lines[k].write(t[k] * feedback + e);
        const float dl = inL[i], dr = inR[i];
        outL[i] = (dry * dl + wet * (level1 * t[0] + level2 * t[1])) * gain;
        outR[i] = (dry * dr + wet * (level2 * t[1] + level3 * t[2])) * gain;
    }
}
