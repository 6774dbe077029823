/*
 * Runs the signal through four frequency-shifting stages in series and outputs the result of the
 * one chosen by the Stages setting. setParameter turns control values into a signed shift rate, a
 * feedback amount and gain targets. For each block, render smooths rate, feedback and width into
 * per-frame arrays for the sections, and endBlock applies the gains. Feedback and compensation
 * both depend on the stage count, so a change of stages recomputes them. Each section carries its
 * phase, network state and last output from one block to the next.
 */
#include "effects/composite/BarberpolePhaser.h"

#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
// The row order fixes the parameter indices used in setParameter, displayText and the update
// methods, so inserting a row means renumbering them all.
const DizurezezParam kParams[] = {
    {"Mix", 0, 0.0f, "%"},       {"Rate", 0, 0.5f, "Hz"},  {"Feedback", 0, 0.5f, "%"}, {"Direction", 2, 0.0f, ""},
    {"Stages", 9, 0.0f, ""},     {"Width", 0, 0.5f, "%"},  {"Output", 0, 0.75f, ""},
};
const DizurezezDescription kDescription{"Barberpole Phaser", 7, kParams};

constexpr float kTwoPi = float(2.0 * M_PI);
constexpr float kPi = float(M_PI);

void setCurve(Polyline2D& curve, std::initializer_list<std::pair<float, float>> points)
{
    for (const auto& [x, y] : points)
        curve.addPoint(x, y);
}
} // namespace

const DizurezezDescription& EffBarberpolePhaser::description()
{
    return kDescription;
}

EffBarberpolePhaser::EffBarberpolePhaser() : DizurezezUnit(kDescription)
{
    for (FrameSmoother* s : {&rateSmoother, &feedbackSmoother, &widthSmoother})
        addSmoother(*s);
    mixer.setMode(1);
    // The curves must be filled before the updates below, which read them.
    setCurve(rateCurve, {{0.0f, 0.03f}, {0.5f, 1.5f}, {0.75f, 5.0f}, {1.0f, 15.0f}});
    setCurve(compensationCurves[0], {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.75f, -2.0f}, {1.0f, -6.0f}});
    setCurve(compensationCurves[1], {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.75f, -2.5f}, {1.0f, -8.0f}});
    setCurve(compensationCurves[2], {{0.0f, 0.0f}, {0.5f, 0.0f}, {0.75f, -3.0f}, {1.0f, -8.5f}});
    applyDefaults();
    updateRate();
    updateFeedback();
    updateCompensation();
}

void EffBarberpolePhaser::updateRate()
{
    // The curve gives the speed and Direction only the sign: Rate 0.5 yields 1.5 Hz when Direction
    // is above 0.5, else -1.5 Hz.
    rate = rateCurve.valueAt(getParameter(1)) * (getParameter(3) > 0.5f ? 1.0f : -1.0f);
}

void EffBarberpolePhaser::updateFeedback()
{
    // Longer chains get less feedback, and with two or more stages Rate settings below 0.2 cut it
    // further. With four stages, Rate 0 and Feedback 1, b goes from 0.75 to 0.75 - 0.2 * 1.5 *
    // 0.75 = 0.525.
    float b = stages == 3 ? 0.8f : (stages == 4 ? 0.75f : 1.0f);
    if (stages > 1 && getParameter(1) < 0.2f) b -= (0.2f - getParameter(1)) * 1.5f * b;
    feedbackAmount = getParameter(2) * b;
}

void EffBarberpolePhaser::updateCompensation()
{
    // Curve k serves k + 2 stages; a single stage gets 0 dB. Four stages at full Feedback give
    // -8.5 dB, a gain of about 0.376.
    const float db = stages >= 2 ? compensationCurves[stages - 2].valueAt(getParameter(2)) : 0.0f;
    compensation.setTarget(std::pow(10.0f, 0.05f * db));
}

void EffBarberpolePhaser::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0: mixer.setMix(x); break;
        case 1:
            // The feedback amount depends on Rate too, so both are refreshed.
            updateRate();
            updateFeedback();
            break;
        case 2:
            updateFeedback();
            updateCompensation();
            break;
        case 3: updateRate(); break;
        case 4:
        {
            // Choice 0 means one stage, and choices above 3 end up at four. The clamp also keeps
            // stages - 2 inside the compensation curves.
            const int s = std::clamp(paramToInt(x) + 1, 1, kStages);
            if (s == stages) break;
            stages = s;
            updateRate();
            updateCompensation();
            updateFeedback();
            break;
        }
        case 5: width = x; break;
        case 6: outputLevel.setTarget(faderToGain(x)); break;
        default: break;
    }
}

bool EffBarberpolePhaser::displayText(int index, float x, char* text)
{
    switch (index)
    {
        // Shows the speed without the sign that Direction gives it.
        case 1: formatFixed(text, rateCurve.valueAt(x), 2); return true;
        case 3:
        case 4: return false;
        case 6: faderToDbText(x, text); return true;
        default: formatFixed(text, x * 100.0, 2); return true;
    }
}

void EffBarberpolePhaser::prepare(float sampleRateHz)
{
    for (auto& stage : sections)
        for (Section& s : stage)
            s.setSampleRate(sampleRateHz);
}

void EffBarberpolePhaser::clearSignal()
{
    for (auto& stage : sections)
        for (Section& s : stage)
            s.clear();
    compensation.jump();
    outputLevel.jump();
}

void EffBarberpolePhaser::render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                                 int frames)
{
    // frames must not exceed kUnitChunkFrames, the size of the stage buffers. A null outRight
    // means mono.
    const float* rates = rateSmoother.fill(rate, frames);
    const float* feedbacks = feedbackSmoother.fill(feedbackAmount, frames);
    const float* widths = widthSmoother.fill(width, frames);
    const size_t bytes = sizeof(float) * size_t(frames);
    std::memcpy(stageInput[0], dryLeft, bytes);
    if (outRight != nullptr) std::memcpy(stageInput[1], dryRight, bytes);
    // Every stage runs whatever the Stages setting, so that switching is seamless.
    for (int i = 0; i < kStages; ++i)
    {
        sections[i][0].process(stageInput[0], rates, feedbacks, nullptr, stageOutput[0], frames);
        if (outRight != nullptr) sections[i][1].process(stageInput[1], rates, feedbacks, widths, stageOutput[1], frames);
        // Taps the chain after the chosen stage; later stages still run, but their output is not
        // heard.
        if (i + 1 == stages)
        {
            std::memcpy(outLeft, stageOutput[0], bytes);
            if (outRight != nullptr) std::memcpy(outRight, stageOutput[1], bytes);
        }
        std::memcpy(stageInput[0], stageOutput[0], bytes);
        std::memcpy(stageInput[1], stageOutput[1], bytes);
    }
}

void EffBarberpolePhaser::endBlock(float* outLeft, float* outRight, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        // Both ramps advance once per frame, outside the channel test, so left and right share one
        // gain.
        const float gain = compensation.advance() * outputLevel.advance();
        outLeft[n] *= gain;
        if (outRight != nullptr) outRight[n] *= gain;
    }
}

void EffBarberpolePhaser::Section::setSampleRate(float rate)
{
    // Radians per sample for each Hz: at 48000 Hz and a 1.5 Hz rate, one turn takes 32000 samples.
    omega = kTwoPi / rate;
    network.design(rate);
}

void EffBarberpolePhaser::Section::clear()
{
    network.clear();
    // Without this, the old output would re-enter through the feedback path on the next sample.
    lastOutput = 0.0f;
}

void EffBarberpolePhaser::Section::process(const float* input, const float* rate, const float* feedback,
                                           const float* width, float* output, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        float yA = 0.0f, yB = 0.0f;
        // The feedback is the section's own output one sample ago, held to at most 0.7 of the
        // given amount.
        network.process(input[n] + 0.7f * feedback[n] * lastOutput, yA, yB);
        float phi = phase;
        if (width != nullptr)
        {
            // The lead goes into a copy, so it never accumulates in phase. With width at most 1
            // the sum stays below 3 pi, and one subtraction is enough to wrap it.
            phi += width[n] * kPi;
            if (phi >= kTwoPi) phi -= kTwoPi;
        }
        output[n] = lastOutput = quadratureSum(phi, yA, yB);
        advanceRadians(phase, omega * rate[n]);
    }
    network.flush();
}
