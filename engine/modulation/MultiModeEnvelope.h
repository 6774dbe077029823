#pragma once

#include "engine/modulation/GrooveEnvelope.h"
#include "dsp/LinearRamp.h"

/**
    The envelope of a voice (amplitude, filter and modulation envelopes of each
    layer): a groove envelope whose mode comes from its start list.
*/
class MultiModeEnvelope
{
public:
    /** 0 normal, 1 external source, 2 groove. */
    int mode = 0;
    ModSource* externalSource = nullptr;
    GrooveEnvelope envelope;
    float sampleRate = 44100.0f;
    float inverseSampleRate = 1.0f / 44100.0f;
    /** The value of mode 1; its owner sets the target. */
    LinearRamp valueRamp;
    /** The start list's loop flag. */
    int loop = 0;

    MultiModeEnvelope();
    virtual ~MultiModeEnvelope() = default;

    void start(const MultiModeEnvelopeInitializer& list, int loopFlag, int tag, float spare,
               float newSampleRate, float startOffset, int holdFlag, int delay, float tempo);
    /** Takes over an edited list while the note plays (looping envelopes only). */
    void updateStages(const MultiModeEnvelopeInitializer& list);
    /** Negative knobs are ignored. */
    void setSpeed(float knob);
    void setRateScale(float t) { envelope.setTempo(t); }
    /** The depth, clamped to 0..1. */
    void setLevelScale(float x);
    /** count 1 ticks, any other count advances; returns the done flag. */
    int render(int mode, float& outLevel, int& outActive, int count, int& outEvent);
    /** Fills a block; outside mode 1 the envelope's own levels without depth shaping. */
    void renderBlock(int count, int mode, float* outLevels, int* outDone, int& outEvent);
    /** True when renderBlock in this render mode would only repeat one level, with every done flag
        and the event 0 and no change of state (a held envelope resting on its last segment); level
        then holds that level. */
    bool restsAt(int renderMode, float& level) const;
    /** Mode 1: one step of the value ramp; otherwise the envelope's level. */
    float currentValue();
};
