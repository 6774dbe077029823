/*
 * Sweeps a chain of all-pass stages with one LFO per channel and mixes the result with the dry
 * signal. Setters store derived values; updateEdges recomputes the sweep limits and updateLfo the
 * LFO speed when their inputs change. For each sample, process optionally filters and drives the
 * input, runs allpassChain, mixes, and optionally filters the mix. Setting order matters: Feedback
 * reads the polarity flag and Rate reads the sync flag, so each must be set again after its flag
 * changes.
 */
#include "effects/zuzir/ZuzirPhaserKernel.h"

#include "effects/zuzir/ZuzirNoteValues.h"

#include <algorithm>
#include <cmath>

namespace
{
// The counts must stay even, because each stage inverts the sign and allpassChain relies on the
// inversions cancelling.
constexpr int kStageCounts[4] = {4, 6, 8, 12};
/** Kind 3 of DspLfo started a quarter cycle early reads (1 - cos) / 2 from 0: the raised cosine. */
constexpr float kRaisedCosineStart = 0.25f;
} // namespace

CPhaser::CPhaser (int sampleRate) : fs (zuzirRate (sampleRate))
{
    for (DspLfo& l : lfo)
    {
        l.setUpdateRate (float (fs));
        l.configure (3, 0.0f, 0.5f);
        l.reset (kRaisedCosineStart);
    }
    updateEdges();
    clear();
}

void CPhaser::clear()
{
    for (int c = 0; c < 2; ++c)
    {
        node[c] = 0.0f;
        for (BilinSection& s : toneStages[c])
            s.clearState();
        for (BilinSection& s : stages[c])
            s.clearState();
    }
}

void CPhaser::setParameter (int k, float v)
{
    v = zuzirClamp01 (v);
    const float s = v >= 0.5f ? 1.0f : 0.0f;
    switch (k)
    {
        case kMix:
            mix = v;
            // Square roots keep dryGain² + wetGain² at 1; a mix of 0.5 gives about 0.707 for both.
            dryGain = std::sqrt (1.0f - v);
            wetGain = std::sqrt (v);
            break;
        case kStages:
            stagesValue = v;
            stageSelector = float (std::min (int (3.0f * v), 3));
            break;
        case kManual:
            manual = v;
            updateEdges();
            break;
        // The 0.99 factor keeps the loop gain below 1 at full knob.
        case kFeedback: feedback = polarity == 0.0f ? 0.99f * v : -0.99f * v; break;
        case kPolarity: polarity = s; break;
        case kSync: syncFlag = s; break;
        case kToneFx: toneFx = s; break;
        case kDepth: depth = v; break;
        case kWidth: width = v; break;
        case kProcessing: processing = v; break;
        case kTone: tone = v; break;
        case kRate:
            rateValue = v;
            if (syncFlag <= 0.5f)
                lfoRate = float (fs / 1000) * v * v * 0.2f;
            else
                multiplier = ZuzirNoteValues::cyclesPerBeat (ZuzirNoteValues::fromValue (v, 22.0f));
            updateLfo();
            break;
        default: break;
    }
}

float CPhaser::getParameter (int k) const
{
    switch (k)
    {
        case kMix: return mix;
        case kStages: return stagesValue;
        case kManual: return manual;
        case kFeedback: return feedback;
        case kPolarity: return polarity;
        case kSync: return syncFlag;
        case kDepth: return depth;
        case kWidth: return width;
        case kProcessing: return processing;
        case kRate: return syncFlag <= 0.5f ? lfoRate : rateValue;
        case kTone: return tone;
        case kToneFx: return toneFx;
        default: return 0.0f;
    }
}

void CPhaser::setTempo (float bps)
{
    // A missing or invalid tempo becomes 0, which gives a synced LFO a rate of 0.
    beatsPerSecond = std::isfinite (bps) && bps > 0.0f ? bps : 0.0f;
    updateLfo();
}

void CPhaser::setSampleRate (int rate)
{
    fs = zuzirRate (rate);
    for (DspLfo& l : lfo)
        l.setUpdateRate (float (fs));
    updateEdges();
    // The free rate keeps its value in Hz; the LFO increment follows the new rate.
    updateLfo();
}

void CPhaser::updateEdges()
{
    const float inverse = 1.0f / float (fs);
    // Edges are fractions of the sample rate. With manual at 0.5 they stand for 150 and 4875 Hz;
    // the full knob range moves the lower from 90 to 210 and the upper from 1950 to 7800.
    lowEdge = inverse * 120.0f * manual + inverse * 90.0f;
    highEdge = inverse * 5850.0f * manual + inverse * 1950.0f;
}

void CPhaser::updateLfo()
{
    // Synced, 2 beats per second at a multiplier of 0.5 gives 1 Hz.
    const double hz = syncFlag <= 0.5f ? double (lfoRate) : double (beatsPerSecond) * multiplier;
    for (DspLfo& l : lfo)
        l.setRate (float (hz));
}

int CPhaser::stageCount() const
{
    return kStageCounts[std::clamp (int (stageSelector), 0, 3)];
}

float CPhaser::coefficientAt (int ch, float d) const
{
    const float f0 = (highEdge - lowEdge) * d + lowEdge;
    // Width blends the right channel from the left one's position towards its mirror image: at
    // width 1 and d = 0.2 it sits where the left would be at 0.8.
    const float f = ch == 0 ? f0 : ((1.0f - d) * (highEdge - lowEdge) + lowEdge - f0) * width + f0;
    return (0.98f - f) / (f + 0.98f);
}

float CPhaser::allpassChain (int ch, float x)
{
    const float raised = 0.5f * (lfo[ch].nextValue() + 1.0f);
    // Depth shrinks the sweep around its middle: 1 covers 0 to 1, 0.5 covers 0.25 to 0.75, and 0
    // holds at 0.5.
    const float a = coefficientAt (ch, depth * raised + (1.0f - depth) * 0.5f);
    lastCoefficient[ch] = a;
    const int n = stageCount();
    BilinSection* chain = stages[ch];
    // Each stage is (a - z^-1) / (1 - a z^-1), the negated form of setAllPass (-a); an even
    // number of stages cancels the signs.
    float u = feedback * chain[n - 1].y1 + x;
    node[ch] = u;
    for (int k = 0; k < n; ++k)
    {
        chain[k].setAllPass (-a);
        u = chain[k].processSample (u);
    }
    return u;
}

float CPhaser::toneFilter (int ch, float x, float c)
{
    BilinSection* pair = toneStages[ch];
    for (int k = 0; k < 2; ++k)
    {
        pair[k].b0 = c;
        pair[k].b1 = 0.0f;
        pair[k].a1 = 1.0f - c;
    }
    return pair[1].processSample (pair[0].processSample (x + kZuzirDenormalOffset));
}

float CPhaser::process (int ch, float x)
{
    const float in = x + kZuzirDenormalOffset;
    const float c = float (0.5 + 0.49 * double (tone));
    // toneFx is exactly 0 or 1, so the tone filter runs once per sample, here or at the end, and
    // its state serves a single signal path. The dry part of the mix uses in, which has passed
    // neither this filter nor the drive.
    float s = toneFx == 1.0f ? toneFilter (ch, in, c) : in;
    if (processing > 0.5f)
    {
        s += kZuzirDenormalOffset;
        // Soft saturation, 2s / (1 + |s|): small signals are nearly doubled, 1 stays 1, 3 becomes
        // 1.5, and the output stays within ±2.
        s = s > 0.0f ? 2.0f * s / (1.0f + s) : 2.0f * s / (1.0f - s);
    }
    const float w = allpassChain (ch, s);
    const float o = w * wetGain + in * dryGain;
    return toneFx == 0.0f ? toneFilter (ch, o, c) : o;
}
