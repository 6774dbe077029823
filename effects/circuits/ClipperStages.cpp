/*
 * Two clipping stages with memory, run in place sample by sample. The diode clipper subtracts a
 * capacitor voltage ahead of its knee curve and integrates the resulting current; the sag stage
 * turns its signal down by an envelope of its own level, then clips. Coefficients derive from the
 * stored sample rate, so that must be set first.
 */
#include "effects/circuits/ClipperStages.h"

#include "effects/models/SampleBlock.h"

#include <cmath>

DiodeClipper::DiodeClipper()
{
    setSampleRate (44100.0f);
    configure (1, 200.0f, -110.0f, 90.0f, -60.0f);
}

void DiodeClipper::setSampleRate (float rate)
{
    sampleRate = rate;
    // This replaces any custom network, so setNetwork has to be called again after a rate change.
    setNetwork (22000.0f, 4.7e-6f, 220000.0f);
}

void DiodeClipper::setNetwork (float r, float c, float r2)
{
    seriesResistance = r;
    // The 0.5 belongs to the trapezoid rule: process adds the previous and the present current.
    integrationStep = 0.5f / (c * sampleRate);
    dividerRatio = r2 / (r + r2);
}

void DiodeClipper::process (float* samples, int count)
{
    float vc = capacitorVoltage;
    float i0 = previousCurrent;
    const float inverseR = 1.0f / seriesResistance;
    for (int n = 0; n < count; ++n)
    {
        // vc dates from the previous sample, so no implicit equation has to be solved.
        const float v = samples[n] - vc;
        const float y = kneeSample (v * dividerRatio);
        const float i = (v - y) * inverseR;
        vc += (i0 + i) * integrationStep;
        i0 = i;
        samples[n] = y;
    }
    // A NaN input must not stay in the capacitor for good.
    capacitorVoltage = std::isfinite (vc) ? vc : 0.0f;
    previousCurrent = std::isfinite (i0) ? i0 : 0.0f;
}

void PowerSagStage::setSampleRate (float rate)
{
    sampleRate = rate;
    setAttack (0.3f);
    setRelease (0.07f);
    setClipLevel (1.4f);
}

void PowerSagStage::setAttack (float seconds)
{
    // After seconds x sampleRate steps 10^-2 of the gap remains. Double keeps precision in a tiny
    // result, about 0.00035 for 0.3 s at 44100 Hz.
    attackCoefficient = float (1.0 - std::pow (10.0, -2.0 / (double (seconds) * double (sampleRate))));
}

void PowerSagStage::setRelease (float seconds)
{
    releaseFactor = std::pow (10.0f, -2.0f / (seconds * sampleRate));
}

void PowerSagStage::setClipLevel (float x)
{
    clipper.configure (1, x, -x, 0.5f * x, -0.5f * x);
}

void PowerSagStage::process (float* block, float drive)
{
    scaleBlock (block, drive * inputGain);
    float e = loadEnvelope;
    for (int n = 0; n < kBlockSize; ++n)
    {
        // The gain uses the envelope of earlier output: e = 0.5 gives exp(-1.5), about 0.22.
        const float x = block[n] * std::exp (-12.0f * e * e * e);
        block[n] = x;
        const float d = std::fabs (x) - e;
        e = d >= 0.0f ? e + d * attackCoefficient : e * releaseFactor;
    }
    loadEnvelope = e < 1e-5f || ! std::isfinite (e) ? 0.0f : e;
    scaleBlock (block, outputGain);
    clipper.process (block, kBlockSize);
}
