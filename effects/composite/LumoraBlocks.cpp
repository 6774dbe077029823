/*
 * Provides stereo clipping, single-channel filtering and level measurement in runs of at most 32
 * frames. The clipper loads both channels through its gliding gain into work buffers, shapes them
 * there, directly or at twice the rate, and stores them back with the output gain. The follower
 * turns each run into one RMS value and smooths it into an envelope that persists between calls.
 */
#include "effects/composite/LumoraBlocks.h"

#include <algorithm>
#include <cmath>

//==============================================================================
void LumoraClipper::reset()
{
    for (Oversampler& o : oversamplers)
        o.reset();
}

int LumoraClipper::getLatency()
{
    // Both channels take the same path, so the left oversampler's figure serves for the pair.
    return oversample ? oversamplers[0].latency() : 0;
}

void LumoraClipper::updateGainTarget()
{
    driveProduct = drive * driveTrim;
    gain.target = driveProduct * gainFactorA * gainFactorB;
}

void LumoraClipper::process(float* left, float* right, int frames)
{
    // Leaves before the gain or the oversamplers run, so their state stands still during bypass.
    if (bypass) return;
    // The work buffers hold 32 frames per channel; frames beyond that are left unprocessed.
    frames = std::clamp(frames, 0, kBlockSize);
    gain.load(left, right, work, frames);
    for (int c = 0; c < 2; ++c)
    {
        if (!oversample)
        {
            curves[c].process(work[c], frames);
            continue;
        }
        // Filter states belong to the channel's oversampler and carry over between calls, so full
        // and short blocks can follow one another.
        Oversampler& o = oversamplers[c];
        upsample2xAllpass(o.upState1, upsampled[c], work[c], frames);
        curves[c].process(upsampled[c], 2 * frames);
        if (frames == kBlockSize)
            o.decimate2x(work[c], upsampled[c]);
        else
            decimate2xAllpass5(o.downState2, work[c], upsampled[c], frames); // the same filter, fewer frames
    }
    LumoraInputGain::store(left, right, work, outputGain, frames);
}

//==============================================================================
void LumoraBiquadFilter::process(float* samples, int frames)
{
    frames = std::clamp(frames, 0, kBlockSize);
    for (int i = 0; i < frames; ++i)
        samples[i] = section.processSample(samples[i]);
}

//==============================================================================
LumoraEnvelopeFollower::LumoraEnvelopeFollower()
{
    // Uses the default time constant; a later change to timeConstant takes effect only at the next
    // setSampleRate.
    setSampleRate(sampleRate);
}

void LumoraEnvelopeFollower::reset()
{
    envelope = 0.0f;
    highPass.clearState();
}

void LumoraEnvelopeFollower::setSampleRate(float rate)
{
    sampleRate = rate;
    highPass.fs = rate;
    // The envelope keeps this share per run of 32. At 44100 Hz and 0.4 s the exponent is 32 /
    // 17640, giving about 0.9917, which reaches 1 % after some 551 runs.
    coefficient = std::pow(0.01f, float(kBlockSize) / (rate * timeConstant));
    // With 0 the envelope simply equals the latest run's RMS, where a NaN would stay in it for
    // good.
    if (!std::isfinite(coefficient)) coefficient = 0.0f;
    highPass.setHighPass(30.0f);
}

float LumoraEnvelopeFollower::measure(const float* const* channels, int frames)
{
    for (int at = 0; at < frames; at += kBlockSize)
    {
        const int n = std::min(kBlockSize, frames - at);
        double energy = 0.0;
        for (int i = 0; i < n; ++i)
        {
            detector[i] = (channels[0][at + i] + channels[1][at + i]) * 0.5f;
            filtered[i] = highPass.processSample(detector[i]);
            energy += double(filtered[i]) * double(filtered[i]);
        }
        // Dividing by n, not 32, keeps a short last run on the same scale as a full one.
        envelope = float(std::sqrt(energy / double(n))) * (1.0f - coefficient) + coefficient * envelope;
    }
    return level.advance() * envelope * 50.0f;
}
