/*
 * Drives the signal through one selectable saturation stage and a high-pass, then mixes it with a
 * delayed dry copy. Choosing a character configures its stage, sets the makeup gain and records a
 * selector that the audio path switches on. Gains move along ramps that advance once per frame,
 * and a negative current value marks a ramp that has not been set. The wet path is padded so that
 * it always lines up with the dry copy at the fixed latency.
 */
#include "effects/composite/DizudodaSaturation.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The item number is used as the Character value, so both lists must keep the same order.
const char* const kCharacterItems[] = {"Bypass",          "Sine Clip - Tape", "Sine Clip - Blues",
                                       "Sine Clip - Muff", "Parabolic - Fuzz", "Diode",
                                       "Triode - AC30",   "Triode - Twin",    "Pentode - Twin",
                                       nullptr};
const char* const kOversamplingItems[] = {"None", "2x Oversampling", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, ""},         {"In Gain", 0, 0.5f, "dB"},
    {"Saturation", 1, 0.5f, "", kCharacterItems}, {" ", 8, 0.5f, ""},
    {"HP Freq", 0, 0.0f, "Hz"},   {"Out Gain", 0, 0.5f, ""},
    {"Oversampling", 1, 0.5f, "", kOversamplingItems}, {" ", 8, 0.5f, ""},
};

const DizurezezDescription kDescription{"Dizudoda Saturation", 8, kParams};

/** Every stage's drive is trimmed by this factor. */
constexpr float kDriveTrim = 0.71f;
/** LumoraDiode's drive is a fraction of its fixed pre-gain. */
constexpr float kDiodePreGain = 10000.0f;
constexpr float kDiodeDrive = 354.81339f; // +51 dB
constexpr float kHighPassDamping = 1.4144272f;

/** A clipper character: its curve (mode, maximum, minimum, knee starts), drive and makeup gain. */
struct ClipperCharacter
{
    int mode;
    float a, b, c, d;
    float drive;
    float makeup;
};

// Rows follow the enum from sineTape to parabolicFuzz; selectCharacter indexes them by n -
// sineTape.
constexpr ClipperCharacter kClipperCharacters[] = {
    {2, 2.0f, -1.9f, 0.0f, -0.2f, 5.6234133f, 0.2511886f},  // "Sine Clip - Tape": +15 dB in
    {2, 1.2f, -0.8f, 0.3f, -0.2f, 2.5118864f, 0.5370318f},  // "Sine Clip - Blues": +8 dB
    {2, 1.0f, -1.0f, 0.4f, -0.4f, 2.5118864f, 0.5675446f},  // "Sine Clip - Muff"
    {1, 0.7f, -1.1f, 0.6f, -0.8f, 2.1134890f, 0.676083f},   // "Parabolic - Fuzz": +6.5 dB
};

/** A tube character: its voicing, level into the stage and makeup gain. */
struct TubeCharacter
{
    int voicing;
    float level;
    float makeup;
};

// Rows follow the enum from triodeAC30 to pentodeTwin, so pentodeTwin (8) reads row 8 - 6 = 2.
constexpr TubeCharacter kTubeCharacters[] = {
    {1, 0.012589254f, 1.3645831f}, // "Triode - AC30": -38 dB in
    {0, 0.11220185f, 1.678804f},   // "Triode - Twin": -19 dB
    {3, 0.012589254f, 1.3335215f}, // "Pentode - Twin"
};

constexpr float kDiodeMakeup = 1.3031667f;

float decibelsOf(float x)
{
    // 0 gives -30 dB, 0.5 gives 0 dB (a gain of 1) and 1 gives +30 dB.
    return 60.0f * x - 30.0f;
}

float gainOf(float x)
{
    return std::pow(10.0f, decibelsOf(x) / 20.0f);
}

double highPassFrequencyOf(float x)
{
    // Exponential from 5 to 500 Hz, with 50 Hz at the middle.
    return 5.0 * std::pow(100.0, double(x));
}

/** Sets a ramp's target; a ramp that was never set takes it at once. */
void setRampTarget(LinearRamp& ramp, float target)
{
    // Real gains are never negative, so a value below zero can stand for "not set yet".
    if (ramp.current < 0.0f) ramp.current = target;
    ramp.setTarget(target);
}
} // namespace

EffDizudodaSaturation::EffDizudodaSaturation() : DescribedUnit(kDescription)
{
    // The target is marked as well as the current value, because setSampleRate below ends in a
    // reset that copies target to current. The mark thus survives until applyDefaults, whose
    // values then take effect without a fade.
    for (LinearRamp* r : {&inputGain, &outputGain, &wetGain, &dryGain})
        r->target = r->current = -1.0f;
    clipper.oversample = true;
    clipper.driveTrim = kDriveTrim;
    clipper.updateGainTarget();
    diodeStage.setDrive(kDriveTrim);
    tube.setDrive(kDriveTrim);
    for (LatencyDelayLine* line : {&wetAlign, &dryAlign})
        line->setChannels(2);
    // The dry delay is fixed here; the wet delay depends on the running stage and is set per
    // chunk.
    dryAlign.setDelay(kLatency);
    setSampleRate(getSampleRate());
    applyDefaults();
}

const DizurezezDescription& EffDizudodaSaturation::description()
{
    return kDescription;
}

void EffDizudodaSaturation::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0:
            // Wet and dry start together, so their sum is 1 from the first frame: a mix of 0.25
            // gives 0.25 wet and 0.75 dry.
            if (wetGain.current < 0.0f)
            {
                wetGain.current = x;
                dryGain.current = 1.0f - x;
            }
            wetGain.setTarget(x);
            dryGain.setTarget(1.0f - x);
            break;
        case 1: setRampTarget(inputGain, gainOf(x)); break;
        case 2: selectCharacter(paramToInt(x)); break;
        case 4: designHighPass(); break;
        case 5: setRampTarget(outputGain, gainOf(x)); break;
        case 6: clipper.oversample = paramToInt(x) == 1; break;
        default: break;
    }
}

void EffDizudodaSaturation::selectCharacter(int n)
{
    if (n >= sineTape && n <= parabolicFuzz)
    {
        const ClipperCharacter& k = kClipperCharacters[n - sineTape];
        for (Clipper& curve : clipper.curves)
            curve.configure(k.mode, k.a, k.b, k.c, k.d);
        clipper.drive = k.drive;
        clipper.updateGainTarget();
        makeupGain = k.makeup;
        // Reset after the new curves and drive are in place, so that nothing of the previous
        // character carries over.
        clipper.reset();
        // The four clipper characters share selector 9, which is not a Character value; the diode
        // and tubes use their own menu number.
        stageSelector = 9;
    }
    else if (n == diode)
    {
        diodeStage.reset();
        // The drive is 354.81 * 0.71 / 10000, about 0.0252, which cancels the diode's fixed
        // pre-gain.
        diodeStage.setDrive(kDiodeDrive * kDriveTrim / kDiodePreGain);
        makeupGain = kDiodeMakeup;
        stageSelector = 5;
    }
    else if (n >= triodeAC30 && n <= pentodeTwin)
    {
        const TubeCharacter& k = kTubeCharacters[n - triodeAC30];
        tube.reset();
        tube.setVoicing(k.voicing);
        tube.setExtraGain(k.level);
        makeupGain = k.makeup;
        stageSelector = n;
    }
    else
    {
        // Bypass, or a number outside the menu, skips the stage only; the input and output gains,
        // high-pass and mix still act.
        makeupGain = 1.0f;
        stageSelector = 0;
    }
}

void EffDizudodaSaturation::designHighPass()
{
    const float f = float(highPassFrequencyOf(getParameter(4)));
    for (LumoraBiquadFilter& filter : highPass)
        filter.section.setHighPassPrewarped(f, kHighPassDamping);
}

void EffDizudodaSaturation::setSampleRate(float rate)
{
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    EffModule::setSampleRate(rate);
    tube.setSampleRate(rate);
    diodeStage.setSampleRate(rate);
    clipper.setSampleRate(rate);
    // The filters must have the new rate before designHighPass computes coefficients from it.
    for (LumoraBiquadFilter& filter : highPass)
        filter.setSampleRate(rate);
    designHighPass();
    reset();
}

void EffDizudodaSaturation::reset()
{
    tube.reset();
    diodeStage.reset();
    clipper.reset();
    for (LumoraBiquadFilter& filter : highPass)
        filter.reset();
    // Ends a running fade, so the first frame after a reset already has the final gains.
    for (LinearRamp* r : {&inputGain, &outputGain, &wetGain, &dryGain})
        r->current = r->target;
    wetAlign.clear();
    dryAlign.clear();
}

void EffDizudodaSaturation::getParameterDisplay(int index, char* text, float)
{
    const float x = getParameter(index);
    if (index == 1 || index == 5) formatFixed(text, decibelsOf(x), 2);
    else if (index == 4) formatFixed(text, highPassFrequencyOf(x), 2);
    else formatFixed(text, x, 2);
}

void EffDizudodaSaturation::runStage(float* left, float* right, int frames)
{
    float* pair[2] = {left, right};
    // Whole 32-frame blocks go through the block adapter, a shorter end straight to the stage.
    auto run = [&](auto& stage)
    {
        // The lambda is generic, so a further stage type must offer both of these calls.
        if (frames == kBlockSize) stage.processStereo(pair);
        else stage.process(left, right, frames);
    };
    switch (stageSelector)
    {
        case 5: run(diodeStage); break;
        case 6:
        case 7:
        case 8: run(tube); break;
        case 9: run(clipper); break;
        default: break;
    }
}

void EffDizudodaSaturation::processChunk(float* const* in, float* const* out, int frames)
{
    const bool stereo = out[1] != nullptr;
    float* L = out[0];
    // A one-channel block feeds the left input to both sides, as the stages work on pairs; the
    // right result lands in spareRight and is not used.
    float* R = stereo ? out[1] : spareRight;
    const float* inRight = stereo ? in[1] : in[0];
    for (int i = 0; i < frames; ++i)
    {
        // One step per frame serves both channels. The inputs are saved to dry before the outputs
        // are written, since input and output may be the same buffer.
        const float g = inputGain.advance();
        dry[0][i] = in[0][i];
        dry[1][i] = inRight[i];
        L[i] = g * dry[0][i];
        R[i] = g * dry[1][i];
    }
    for (int at = 0; at < frames; at += kBlockSize)
    {
        const int n = std::min(kBlockSize, frames - at);
        runStage(L + at, R + at, n);
        for (int c = 0; c < 2; ++c)
        {
            float* x = (c == 0 ? L : R) + at;
            if (n == kBlockSize) highPass[c].processMono(x, x);
            else highPass[c].process(x, n);
        }
    }
    float* wet[2] = {L, R};
    float* dryPair[2] = {dry[0], dry[1]};
    // The clipper brings its own delay, so the wet line adds only the remainder: a clipper latency
    // of 3 leaves 0, while every other stage gets the full 3. It is worked out per chunk because
    // the character and oversampling can change in between.
    wetAlign.setDelay(kLatency - (stageSelector == 9 ? clipper.getLatency() : 0));
    wetAlign.process(wet, wet, frames);
    dryAlign.process(dryPair, dryPair, frames);
    for (int i = 0; i < frames; ++i)
    {
        const float w = wetGain.advance(), d = dryGain.advance(), h = outputGain.advance();
        // Makeup and output gain scale the wet signal alone; the dry copy follows only the mix.
        const float k = h * makeupGain * w;
        L[i] = d * dry[0][i] + k * L[i];
        R[i] = k * R[i] + d * dry[1][i];
    }
}
