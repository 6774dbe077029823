#pragma once

#include "effects/models/ParamTableModel.h"
#include "effects/studio/DynamicsSupport.h"

#include <algorithm>
#include <cmath>

/**
    The frame of the stereo / mid-side dynamics models: a stereo section for the model's
    channels and mid and side sections of one channel each, the four level meters, the solo
    switches and the optional 2x / 4x oversampling. Section supplies setRate (rate, channels),
    reset(), soloFactor and updateTargets().
*/
template <typename Section>
class SectionedDynamics : public ParamTableModel
{
public:
    /** Sections and oversamplers cleared. */
    void reset() override
    {
        for (Section& s : sections)
            s.reset();
        oversampler.reset();
    }

    /** Stores rate and channel count (1 or 2) and sets the sections up at rate x factor;
        the meters follow that rate when the model says so. */
    void setSampleRate (float rate, int numInputs, int) override
    {
        if (!(rate > 0.0f) || !std::isfinite (rate)) return;
        sampleRate = rate;
        channels = std::clamp (numInputs, 1, 2);
        const float r = rate * float (oversampler.factor);
        sections[0].setRate (r, channels);
        sections[1].setRate (r, 1);
        sections[2].setRate (r, 1);
        if (metersFollowRate) meters.setSampleRate (r);
    }

    /** The table model's answer with the oversampler's latency. */
    void getInfo (ModelInfo& info) override
    {
        ParamTableModel::getInfo (info);
        info.latency = oversampler.latency();
    }

    void decayMeters (int elapsedMs) override { meters.decay (float (elapsedMs)); }

    /** Stores the state only: bypassing never resets the model. */
    void setActive (int isActive) override { active = isActive; }

    /** Refuses (answers -1, applies nothing) an index outside the table or a NaN; otherwise answers the
        normalised value and, unless convertOnly, applies the value. */
    float setNativeParameter (int index, float native, int convertOnly) final
    {
        float norm = 0.0f;
        if (!normaliseParameter (params, numParams, index, native, norm)) return -1.0f;
        if (convertOnly == 0) applyParameter (index, native, norm);
        return norm;
    }

    /** 0 stereo, 1 mid, 2 side. */
    const Section& section (int i) const { return sections[i]; }
    const LevelDetector& detector (int i) const { return meters.detectors[i]; }

protected:
    /** Sets the sections up at 44.1 kHz for two channels and clears them. */
    SectionedDynamics (const ParamDesc* table, int count, bool metersAtSectionRate)
        : ParamTableModel (table, count, 6, 0), metersFollowRate (metersAtSectionRate)
    {
        SectionedDynamics::setSampleRate (44100.0f, 2, 2);
        SectionedDynamics::reset();
    }

    /** Applies a value within the table: native as clamped, and its normalised value. */
    virtual void applyParameter (int index, float native, float norm) = 0;

    /** Meter kinds 0/1 (the gain reduction of the stereo or mid section, and of the side section in
        mid/side mode) from the sections' gainReductionDb, and 2-5 (levels); 0 for any other kind. */
    float readGainReductionOrLevel (int kind)
    {
        const bool ms = midSideActive();
        switch (kind)
        {
            case 0: return readFallingMeter (sections[ms ? 1 : 0].gainReductionDb);
            case 1: return ms ? readFallingMeter (sections[2].gainReductionDb) : 0.0f;
            case 2:
            case 3:
            case 4:
            case 5: return meters.reading (kind, ms, channels);
            default: return 0.0f;
        }
    }

    /** Mid/side processing needs the flag and two channels. */
    bool midSideActive() const { return midSide && channels == 2; }

    /** The mid section sounds unless only Side Solo is on, the side section unless only Mid
        Solo is on. */
    void updateSolo()
    {
        sections[1].soloFactor = midSolo || !sideSolo ? 1.0f : 0.0f;
        sections[2].soloFactor = !midSolo || sideSolo ? 1.0f : 0.0f;
        for (Section& s : sections)
            s.updateTargets();
    }

    /** Oversampling setting 0, 1 or 2 to the factor 1, 2 or 4; the sections follow. */
    void setOversamplingSetting (float native)
    {
        const int n = int (native);
        oversampler.setFactor (n == 2 ? 4 : n == 1 ? 2 : 1);
        setSampleRate (sampleRate, channels, channels);
    }

    /** While bypassed: the meters fall and the input passes, delayed like the oversampled
        path. Returns true when it handled the block. */
    bool passWhileBypassed (SampleBlock* outputs, const SampleBlock* inputs)
    {
        if (active != 0) return false;
        for (int c = 0; c < channels; ++c)
        {
            meters.decayBlock (c);
            outputs[c].copyFrom (inputs[c]);
            if (oversampler.factor > 1) oversampler.alignDry (c, outputs[c]);
        }
        return true;
    }

    /** Runs pair (outputs, inputs) at the base rate or once per part of the oversampled block. */
    template <typename Pair>
    void runPair (SampleBlock* outputs, const SampleBlock* inputs, int side, Pair&& pair)
    {
        if (oversampler.factor == 1) pair (outputs, inputs);
        else oversampler.process (outputs, inputs, channels, side, pair);
    }

    /**
        Mid and side (dry[0], dry[1]) through the mid and side sections into results, with the
        blocks mid, mid sidechain, side, side sidechain as their inputs, then mixed with the dry
        mid and side; while bypassed the results are the dry mid and side themselves.
    */
    void runMidSideSections (SampleBlock* results, const SampleBlock* dry, const SampleBlock* blocks, int side,
                             float wetGain, float dryGain)
    {
        if (active == 0)
        {
            results[0].copyFrom (dry[0]);
            results[1].copyFrom (dry[1]);
            return;
        }
        const int external = side > 0 ? 1 : 0;
        sections[1].process (&results[0], &blocks[0], external);
        sections[2].process (&results[1], &blocks[2], external);
        for (int k = 0; k < 2; ++k)
        {
            scaleBlock (results[k], wetGain);
            accumulateScaledBlock (results[k], dry[k], dryGain);
        }
    }

    Section sections[3];
    DynamicsMeters meters;
    int channels = 2;
    float sampleRate = 44100.0f;
    bool midSide = false;
    bool midSolo = false;
    bool sideSolo = false;
    DynamicsOversampling oversampler;

private:
    bool metersFollowRate;
};
