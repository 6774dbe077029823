/*
 * Runs a set of owned inner units as one stereo effect, with macro curves and choice tables that
 * translate one outer parameter into inner ones. processChunk sends blocks of whole length
 * straight on and others through wholeBlocks; both ways reach processWholeBlocks, which copies the
 * dry signal if the unit mixes it, runs processWet in place and blends the two. The chain holds
 * plain pointers to units owned elsewhere in the object, so rewriting it frees nothing. A change
 * of rate ends in reset, which clears the dry delay and ends the ramps.
 */
#include "effects/composite/CompositeUnit.h"

#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void CompositeRamp::setTarget(float value)
{
    // A stored NaN would never compare equal, so the ramp could not settle.
    if (std::isnan(value)) return;
    if (!set)
    {
        ramp.current = value;
        set = true;
    }
    ramp.setTarget(value);
}

float CompositeRamp::advanceBlock(int frames)
{
    if (ramp.current != ramp.target)
    {
        // The whole block is one jump, so it can pass the target and is then pulled back to it:
        // from 0.5 toward 0.55 with a step of 0.001, 128 frames reach 0.628 and end at 0.55.
        ramp.current += float(frames) * ramp.step;
        if ((ramp.step > 0.0f && ramp.current >= ramp.target) ||
            (ramp.step < 0.0f && ramp.current <= ramp.target))
            ramp.current = ramp.target;
    }
    return ramp.current;
}

void CompositeRamp::applyToStereo(float* left, float* right, int frames)
{
    if (isSettled())
    {
        const float g = ramp.current;
        for (int i = 0; i < frames; ++i)
        {
            left[i] *= g;
            right[i] *= g;
        }
        return;
    }
    // A local copy: the stores cannot alias it, so it steps in registers.
    LinearRamp moving = ramp;
    for (int i = 0; i < frames; ++i)
    {
        const float g = moving.advance();
        left[i] *= g;
        right[i] *= g;
    }
    ramp = moving;
}

float MacroCurve::valueAt(float x) const
{
    return points.valueAt(std::clamp(x, 0.0f, 1.0f));
}

void buildMacroCurves(MacroCurve* curves, int count, const int* targets, const Point2D* points,
                      int pointCount)
{
    // This position runs on across the curves: points with x of 0, 1, 0, 0.5, 1 give two to the
    // first curve and three to the second. Curves left over when the points run out get a target
    // but no points.
    int at = 0;
    for (int c = 0; c < count; ++c)
    {
        curves[c].target = targets[c];
        curves[c].points.removeAll();
        while (at < pointCount)
        {
            const Point2D p = points[at++];
            curves[c].points.addPoint(p.x, p.y);
            if (p.x > 0.999f && p.x < 1.001f) break;
        }
    }
}

CompositeUnit::CompositeUnit(const DizurezezDescription& description, bool withDryMix)
    : DescribedUnit(description), hasDryMix(withDryMix)
{
    wholeBlocks.setChannels(2);
}

CompositeUnit::~CompositeUnit()
{
    // Inner units go in the order they were built.
    for (auto& unit : inner)
        unit.reset();
}

void CompositeUnit::adopt(std::unique_ptr<EffModule> unit, const float* seeds, float (*defaultOf)(int))
{
    const int n = std::min(unit->getNumParams(), kMaxParameters);
    for (int j = 0; j < n; ++j)
    {
        // A seed of 0 is a real value; a negative one or a NaN selects the default.
        const float seed = seeds[j];
        unit->setParameter(j, seed >= 0.0f ? seed : defaultOf(j));
    }
    // The move hands over ownership but keeps the address, so the reference that addInner returns
    // stays valid even when the vector grows.
    inner.push_back(std::move(unit));
}

void CompositeUnit::setChain(std::initializer_list<EffModule*> units)
{
    int n = 0;
    for (EffModule* unit : units)
        if (unit != nullptr && n < kMaxChain) chain[n++] = unit;
    chainCount = n;
}

void CompositeUnit::runInner(EffModule& unit, float* const* channels, int frames)
{
    unit.process(channels, channels, frames);
}

void CompositeUnit::runChain(float* const* channels, int frames)
{
    for (int k = 0; k < chainCount; ++k)
        runInner(*chain[k], channels, frames);
}

void CompositeUnit::addRamp(CompositeRamp& ramp)
{
    if (rampCount < kMaxRamps) ramps[rampCount++] = &ramp;
}

void CompositeUnit::setSampleRate(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    EffModule::setSampleRate(hz);
    for (auto& unit : inner)
        unit->setSampleRate(hz);
    reset();
}

void CompositeUnit::reset()
{
    for (auto& unit : inner)
        unit->reset();
    dryDelay.clear();
    wholeBlocks.setAligned();
    mixer.jumpToTargets();
    for (int i = 0; i < rampCount; ++i)
        ramps[i]->jump();
}

int CompositeUnit::getLatency()
{
    return (wholeBlocks.isAligned() ? 0 : SubBlockAdapter::kBlock) + wetLatency();
}

int CompositeUnit::wetLatency()
{
    int sum = 0;
    for (int k = 0; k < chainCount; ++k)
        sum += chain[k]->getLatency();
    return sum;
}

void CompositeUnit::processChunk(float* const* in, float* const* out, int frames)
{
    // Length alone is not enough: while wholeBlocks is not aligned, even a whole-length call goes
    // through it, so the delay it adds does not vanish between two calls.
    if (wholeBlocks.isAligned() && frames % SubBlockAdapter::kBlock == 0)
    {
        processWholeBlocks(in, out, frames);
        return;
    }
    const bool stereo = in[1] != nullptr;
    const float* inputs[2] = {in[0], stereo ? in[1] : in[0]};
    float* outputs[2] = {out[0], stereo ? out[1] : spareRight};
    if (!wholeBlocks.begin(outputs, inputs, frames)) return;
    do
    {
        float* work[2] = {wholeBlocks.workBlock(0), wholeBlocks.workBlock(1)};
        processWholeBlocks(work, work, SubBlockAdapter::kBlock);
        std::memcpy(wholeBlocks.outBlock(0), work[0], sizeof(float) * SubBlockAdapter::kBlock);
        std::memcpy(wholeBlocks.outBlock(1), work[1], sizeof(float) * SubBlockAdapter::kBlock);
    } while (wholeBlocks.next());
}

// in and out may be the same pair, as they are for the work blocks. For a one-channel block,
// frames must fit spareRight, which has kUnitChunkFrames entries.
void CompositeUnit::processWholeBlocks(float* const* in, float* const* out, int frames)
{
    const bool stereo = in[1] != nullptr;
    const float* inputs[2] = {in[0], stereo ? in[1] : in[0]};
    // Taken before anything writes to the outputs, which may be the input memory.
    if (hasDryMix) dry.copyFromChannels(inputs, 2, frames);
    // The chain runs in place on the outputs; a one-channel block gets a right channel of its own.
    float* channels[2] = {out[0], stereo ? out[1] : spareRight};
    for (int c = 0; c < 2; ++c)
        if (channels[c] != inputs[c]) std::memmove(channels[c], inputs[c], sizeof(float) * size_t(frames));
    processWet(channels, frames);
    if (hasDryMix)
    {
        // The qualified name bypasses an override of wetLatency, so the dry copy is delayed by the
        // chain's own sum, capped at the line's longest delay.
        const int lag = std::clamp(CompositeUnit::wetLatency(), 0, LatencyDelayLine::kMaxDelay);
        if (lag != dryDelay.getDelay()) dryDelay.setDelay(lag);
        dryDelay.setChannels(2);
        float* delayed[2] = {dry.left(), dry.right()};
        dryDelay.process(delayed, delayed, frames);
        const float* dryPair[2] = {dry.left(), dry.right()};
        mixer.process(dryPair, channels, frames);
    }
}

void CompositeUnit::applyCurve(EffModule& unit, const MacroCurve& curve, float x)
{
    unit.setParameter(curve.target, curve.valueAt(x));
}

void CompositeUnit::applyChoice(EffModule& unit, const ChoiceTable* tables, int count, int choice)
{
    if (choice < 0 || choice >= 8) return;
    for (int t = 0; t < count; ++t)
        unit.setParameter(tables[t].target, tables[t].values[choice]);
}

void CompositeUnit::applyMix(float x)
{
    // Raised here and not lowered: a later x of 0 leaves it at 1.
    if (x > 0.0f) tailFlag = 1;
    mixer.setMix(x);
}

bool CompositeUnit::displayText(int, float, char*)
{
    return false;
}

bool CompositeUnit::percentOrFaderText(int index, float x, char* text, std::initializer_list<int> percent, int fader)
{
    if (index == fader)
    {
        faderToDbText(x, text);
        return true;
    }
    if (std::find(percent.begin(), percent.end(), index) == percent.end()) return false;
    formatFixed(text, 100.0 * double(x), 2);
    return true;
}

// The value argument is ignored; the text comes from the stored parameter.
void CompositeUnit::getParameterDisplay(int index, char* text, float)
{
    const float x = getParameter(index);
    if (index >= 0 && index < info.count && displayText(index, x, text)) return;
    formatFixed(text, x, 2);
}
