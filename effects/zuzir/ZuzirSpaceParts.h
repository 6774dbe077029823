#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/zuzir/ZuzirKernel.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>

/*
    Small pieces that the echo, reverb, amplifier and modulated-delay kernels share:
    the raised-cosine LFO table, the envelope drive stage, four-point interpolation,
    the output gain curve and the Audio EQ Cookbook designs loaded into a BiquadSection.
*/

namespace zuzir
{
/** The LFO table of kZuzirLfoTableSize entries, the raised cosine 0.5 + 0.5 sin(2 pi i / size - pi / 2):
    0 up to 1 and back. Built once. */
const float* raisedCosineTable();

/** Catmull-Rom through the samples before, at, after and two after the position, at fraction t. */
inline float catmullRom(float before, float at, float after, float after2, float t)
{
    const float a = 0.5f * (after2 - before) + 1.5f * (at - after);
    const float b = before - 2.5f * at + 2.0f * after - 0.5f * after2;
    const float c = 0.5f * (after - before);
    return ((a * t + b) * t + c) * t + at;
}

/** The family's output gain curve: 2v up to 0.5, 24v^3 - 12v^2 + 1 above (13 at 1). */
inline float outputGainCurve(float v)
{
    return v > 0.5f ? 24.0f * v * v * v - 12.0f * v * v + 1.0f : 2.0f * v;
}

/**
    The envelope drive of the echoes and the amplifier: a peak envelope that falls by 99 %
    a sample normalises the signal above a threshold, so the louder the drive the harder
    the clipping; the makeup brings the level back.
*/
struct DriveStage
{
    float drive = 0.0f;
    float threshold = 1.0f;
    float makeup = 1.0f;
    float envelope = 0.0f;

    /** Drive x in 0..1: threshold 10^(-3.5x), makeup 0.9 (1 - x)^10 + 0.1. */
    void set(float x);
    /** Off at drive 0.01 and below. */
    bool isActive() const { return drive > 0.01f; }
    /** One sample through the stage (the envelope is advanced). */
    float process(float v);
};

/** Designs of the Audio EQ Cookbook (the family's double-precision designs), loaded into a toolkit section.
 */
enum class CookbookKind
{
    lowPass,
    highPass,
    peak,
    notch,
    lowShelf,
    highShelf
};

/**
    Loads the cookbook design of a kind into the section (shelves with slope 1). The frequency is
    kept within 0.49 of the rate and Q at 0.01 or more, so no design runs past half the rate.
*/
void designCookbook(BiquadSection& section, CookbookKind kind, double frequency, double rate, double q,
                    double gainDb);

/** Zeroes the state of a section that holds a NaN, an infinity or a denormal. */
void sanitiseState(BiquadSection& section);

/** Runs a kernel whose two channel calls share the frame's output pair (the chorus and the flanger):
    the right channel's width step reads the left output of the same frame. */
template <class Kernel>
void renderPaired(Kernel& kernel, float* pair, float gain, float* const* in, float* const* out, int frames,
                  int channels, bool replacing)
{
    const int right = channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i)
    {
        const float x[2] = {in[0][i], in[right][i]};
        for (int c = 0; c < 2; ++c)
            kernel.process(c, x[c], pair[c], pair);
        for (int c = 0; c < channels; ++c)
            out[c][i] = replacing ? pair[c] * gain : out[c][i] + pair[c] * gain;
    }
}

/**
    The stages after the swept read that the chorus and the flanger share: feedback of either sign,
    the width cross-fade, a soft saturation and a two-pole tone filter on the wet signal or on the
    whole output. Settings 0 feedback (+-0.95x by the polarity), 1 polarity, 2 width, 3 processing,
    4 tone, 5 tone position (1 wet only, 0 whole output).
*/
struct WetStages
{
    /** The tone filter's coefficient is toneBase + toneSpan x tone. */
    WetStages(double base, double span) : toneBase(base), toneSpan(span) {}

    void setParameter(int j, float x);
    float getParameter(int j) const;
    void clearTone();
    /** The tone filter keeps its corners in Hz at rate fs. */
    void setSampleRate(int fs);

    /** The right element of the pair moves toward the left one as the width falls. */
    void widen(float* pair) const { pair[1] = pair[0] + width * (pair[1] - pair[0]); }
    /** The wet signal after the line: tone filter (wet only) and saturation (dirty). */
    float wet(int ch, float v);
    /** The mixed output: tone filter when it works on the whole output. */
    float output(int ch, float v) { return tonePosition == 0.0f ? toneFilter(ch, v) : v; }

    double toneBase, toneSpan;
    float feedback = 0.0f;
    float polarity = 0.0f;
    float width = 0.0f;
    float processing = 0.0f;
    float tone = 0.0f;
    float tonePosition = 0.0f;
    float toneF[2] = {};
    float toneG[2] = {};

private:
    float toneFilter(int ch, float v);
    void updateToneCoefficient();

    int sampleRate = kZuzirReferenceRate;
    /** The tone filter's coefficient at the current rate. */
    float toneCoefficient = float(toneBase);
};

/** The value texts that the chorus and the flanger share. */
enum class ModulationText
{
    polarity,
    processing,
    tone,
    toneFx,
    level
};

/** Writes the text of value v (for level: the gain factor) of one of the shared kinds. */
void modulationText(ModulationText kind, double v, char* text);

/**
    Where a modulated-delay unit (the chorus echo, the flanger) keeps the controls of its wet stages
    among its parameters, and the kernel index that takes the first of them (feedback; then polarity,
    width, processing, tone and tone position follow in that order).
*/
struct WetStageControls
{
    int feedback, polarity, width, processing, tone, toneFx, level;
    int kernelFeedback;
};

/**
    Applies parameter index of value x (already stored) when it is one of the wet-stage controls: to
    the kernel, or to levelGain for the level; "Tone FX" stores its menu item. False for other indices.
*/
template <typename Kernel>
bool applyWetStageControl(const WetStageControls& c, Kernel& kernel, int index, float x, float* stored,
                          float& levelGain)
{
    const int k = c.kernelFeedback;
    if (index == c.feedback)
        kernel.setParameter(k, x);
    else if (index == c.polarity)
    {
        kernel.setParameter(k + 1, x);
        kernel.setParameter(k, stored[c.feedback]);
    }
    else if (index == c.width)
        kernel.setParameter(k + 2, x);
    else if (index == c.processing)
        kernel.setParameter(k + 3, x);
    else if (index == c.tone)
        kernel.setParameter(k + 4, x);
    else if (index == c.toneFx)
    {
        stored[index] = float(std::min(paramToInt(x), 1));
        kernel.setParameter(k + 5, stored[index]);
    }
    else if (index == c.level)
        levelGain = outputGainCurve(x);
    else
        return false;
    return true;
}

/** Writes the value text of parameter index when it is one of the wet-stage controls; false otherwise. */
bool wetStageText(const WetStageControls& c, int index, double v, float levelGain, char* text);

/**
    The menu value (item x 0.02) of a factory program entry that holds a fraction of the menu's
    range (item / (items - 1)) instead: the item nearest to that fraction.
*/
float menuValueFromFraction(float fraction, int items);

} // namespace zuzir
