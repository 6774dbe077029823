/*
 * Provides the conversions, meter readings, filter copies, level detectors and oversampling steps
 * that the dynamics models share. Two of the meter readers also change the value they read, so
 * their fall depends on how often they are called. Oversampling runs in a fixed order per block:
 * upsample fills a channel's buffer, loadPart and storePart move it through the processor in
 * block-sized parts, and decimate brings it back to the base rate.
 */
#include "effects/studio/DynamicsSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

float dbToGain (float dB)
{
    return std::pow (10.0f, dB / 20.0f);
}

float detectorDb (const LevelDetector& detector)
{
    // The cut-off equals -80 dB; below it a fixed floor replaces the logarithm, which would reach
    // minus infinity at 0.
    return detector.output < 0.0001f ? -10000.0f : 20.0f * std::log10 (detector.output);
}

float harmonicsMeterDb (float meter, float floor)
{
    // The meter is flushed to 0 when it falls; its logarithm would be minus infinity.
    return meter < floor ? -1000.0f : 7.0f * std::log10 (meter);
}

float readFallingMeter (float& stored)
{
    // The value is taken before the fall: a stored -10 is returned as -10 and left at -9.6.
    const float reading = stored;
    stored *= 0.96f;
    return reading;
}

float readRecoveringGain (float& held)
{
    // A held 0.5 reads about -6 dB and then moves to 0.52. The factor must be above 0 for a finite
    // reading.
    const float reading = 20.0f * std::log10 (held);
    held += (1.0f - held) * 0.04f;
    return reading;
}

// Copies field by field, because assigning the whole section would also bring over the other
// filter's signal history.
void copyDesign (BilinSection& to, const BilinSection& from)
{
    to.fs = from.fs;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.a1 = from.a1;
}

void copyDesign (BiquadSection& to, const BiquadSection& from)
{
    to.fs = from.fs;
    to.b0 = from.b0;
    to.b1 = from.b1;
    to.b2 = from.b2;
    to.a1 = from.a1;
    to.a2 = from.a2;
}

bool normaliseParameter (const ParamDesc* table, int count, int index, float& native, float& normalised)
{
    // The index is checked before the table is touched, and a refusal leaves native and normalised
    // unwritten.
    if (index < 0 || index >= count || std::isnan (native)) return false;
    normalised = table[index].range.toNormalized (native);
    return true;
}

//==============================================================================
DynamicsMeters::DynamicsMeters()
{
    for (LevelDetector& d : detectors)
        d.setMode (0);
}

void DynamicsMeters::setSampleRate (float rate)
{
    for (LevelDetector& d : detectors)
        d.setSampleRate (rate);
}

void DynamicsMeters::setThresholdFromDb (float dB)
{
    for (LevelDetector& d : detectors)
        d.setThresholdFromDb (dB);
}

void DynamicsMeters::setMaximumDb (float dB)
{
    for (LevelDetector& d : detectors)
        d.setMaximumDb (dB);
}

void DynamicsMeters::decay (float milliseconds)
{
    for (LevelDetector& d : detectors)
        d.decay (milliseconds);
}

// Pairs an input detector with its output detector, so channel must be 0 or 1.
void DynamicsMeters::decayBlock (int channel)
{
    detectors[channel].decayBlock();
    detectors[channel + 2].decayBlock();
}

float DynamicsMeters::reading (int kind, bool midSide, int channels) const
{
    // Kinds 2 and 3 map to detectors 0 and 1, kinds 4 and 5 to detectors 2 and 3.
    const int first = kind < 4 ? 0 : 2;
    if (kind == 3 || kind == 5) return midSide ? detectorDb (detectors[first + 1]) : 0.0f;
    if (midSide) return detectorDb (detectors[first]);
    if (channels >= 2) return std::max (detectorDb (detectors[first]), detectorDb (detectors[first + 1]));
    // Mono raises the silent reading from -10000 to -1000; the stereo and mid/side paths return it
    // as it is.
    return std::max (detectorDb (detectors[first]), -1000.0f);
}

//==============================================================================
void DynamicsOversampling::setFactor (int newFactor)
{
    factor = newFactor == 2 || newFactor == 4 ? newFactor : 1;
    if (factor > 1)
        for (Oversampler& o : oversamplers)
            o.mode = factor;
}

int DynamicsOversampling::latency() const
{
    // The oversamplers share one mode, so the first answers for them all.
    return factor > 1 ? oversamplers[0].latency() : 0;
}

void DynamicsOversampling::reset()
{
    for (Oversampler& o : oversamplers)
        o.reset();
}

// Expects a factor of 2 or 4, as the else branch doubles the rate for any other value. At 4 the
// block grows from 32 to 64 samples in upBuffer and then to 128 in the channel's buffer.
void DynamicsOversampling::upsample (int channel, const float* block)
{
    Oversampler& o = oversamplers[channel];
    const int d = o.latency();
    std::memcpy (o.shiftHistory, block + kBlockSize - d, sizeof (float) * size_t (d));
    if (factor == 4)
    {
        upsample2xAllpass (o.upState1, o.upBuffer, block, kBlockSize);
        upsample2xAllpass4 (o.upState2, buffers[channel], o.upBuffer, 2 * kBlockSize);
    }
    else
        upsample2xAllpass (o.upState1, buffers[channel], block, kBlockSize);
}

void DynamicsOversampling::loadPart (int channel, int part, SampleBlock& block) const
{
    block.assign (buffers[channel] + part * kBlockSize);
}

void DynamicsOversampling::storePart (int channel, int part, const SampleBlock& block)
{
    std::memcpy (buffers[channel] + part * kBlockSize, block.data(), sizeof (float) * kBlockSize);
}

// Reads the channel's buffer, so every part has to be stored back first.
void DynamicsOversampling::decimate (int channel, float* out)
{
    if (factor == 4)
        oversamplers[channel].decimate4x (out, buffers[channel]);
    else
        oversamplers[channel].decimate2x (out, buffers[channel]);
}

void DynamicsOversampling::alignDry (int channel, float* block)
{
    oversamplers[channel].alignBlockDelay (block);
}
