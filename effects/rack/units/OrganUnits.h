#pragma once

#include "effects/rack/DelayBuffer.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/units/DizudodaWrapper.h"
#include "effects/rack/units/EZVerbUnit.h"
#include "engine/modulation/LFO.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/LinearRamp.h"

/*
    Two units for organ sounds that share their default table: a scanner-style
    vibrato (a short delay line swept by an LFO) and a rotating speaker (a bass
    and a treble band, each moved in level by its own rotor, with a small room).
*/

/** "Organ Vibrato" (type 120): a delay of up to 4 ms swept by an LFO, mixed with the dry input. */
class EffDelayVibrato : public EffModule
{
public:
    static constexpr int kNumParams = 5;
    /** The delay line's length at rates up to 100 kHz; faster rates get one long enough for 4 ms. */
    static constexpr int kMinBufferLength = 404;

    EffDelayVibrato();

    void process (float* const* in, float* const* out, int frames) override;
    /** Stores the rate, sizes the delay lines for it, then resets; a rate that is not positive and finite is ignored. */
    void setSampleRate (float rate) override;
    void reset() override;
    void setParameter (int index, float value) override;
    /** The current value, whatever value is passed. */
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int, char* text) override { text[0] = 0; }
    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;

    void setName (const char*) {}
    void getName (char* text) const;
    int getVendorVersion() const { return 1000; }

    /** LFO rate in Hz of a "Speed" value: 1..7 Hz below the middle, 7..14 Hz above. */
    static float speedToHz (float x);
    int getBufferLength() const { return buffers[0].length; }
    const LFO& getLfo() const { return lfo; }

private:
    DelayBuffer buffers[2];
    LFO lfo;
    float mix = 0.5f;
    LinearRamp wetRamp, dryRamp;
};

/** "Rotating Speaker" (type 121): two equalizer bands, each moved by its rotor, balanced, with a small room. */
class EffRotatingSpeaker : public DizudodaWrapper
{
public:
    static constexpr int kNumParams = 7;

    EffRotatingSpeaker();

    void process (float* const* in, float* const* out, int frames) override;
    /** Stores the rate and gives it to the rotors, the equalizers and the room, then resets;
        a rate that is not positive and finite is ignored. */
    void setSampleRate (float rate) override;
    /** Restarts both rotors and silences the equalizers, the dry line and the room, so that
        nothing a bad sample left behind outlasts it. */
    void reset() override;
    void setParameter (int index, float value) override;
    /** The current value, whatever value is passed. */
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int, char* text) override { text[0] = 0; }
    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int) override { return 0; }
    void getMenuItemText (int, int, XjString&) override {}
    int mapParameter (int, int) override { return kMapNone; }

    /** Rotor rate in Hz of a "Speed" value: 0.3..2 Hz below the middle, 2..10 Hz above. */
    static float speedToHz (float x);
    const LFO& getBassRotor() const { return bassRotor; }
    const LFO& getTrebleRotor() const { return trebleRotor; }

private:
    void processChunk (float* const* in, float* const* out, int frames);

    EZVerb room;
    LFO bassRotor, trebleRotor;
    float dry[2][128] = {};
    /** Keeps the dry signal in line with the bands' models, whatever their delay. */
    LatencyDelayLine dryDelay;
    float bandA[2][128] = {};
    float bandB[2][128] = {};
    float mix = 0.5f;
};

/** Registers the organ vibrato and rotating speaker types. */
void registerOrganUnits();
