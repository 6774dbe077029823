#pragma once

#include "effects/circuits/TableModel.h"
#include "effects/models/BilinSection.h"
#include "effects/models/DelayItem.h"
#include "effects/models/DspLfo.h"
#include "effects/models/SampleBlock.h"

/** Synced LFO periods in whole notes: table A runs from four whole notes down to a
    thirty-second triplet (19 entries), table B is table A without its first three. */
constexpr int kSyncTableASize = 19;
constexpr int kSyncTableBSize = 16;
/** The period of a sync index (truncated, then clamped to the table). */
float syncPeriodA (float index);
float syncPeriodB (float index);

/** Ring length of the modulated lines. */
constexpr int kModulatedLineLength = 16384;
/** A gliding line target limited to [1, ring - 36] samples, so that neither the glide nor the
    interpolating read leaves the ring (NaN becomes 1). */
float clampModulatedDelay (float target, int ringLength);

/** Builds a modulated line as the models use it: 1600 samples of delay, no feedback, the ring
    and its loop filter cleared. */
template <typename Line>
void restartLine (Line& line)
{
    line.current = 1600 * 4096;
    line.clear();
    if constexpr (requires { line.section; }) line.section.clearState();
}

/** The modulation engines' envelope: the block energy of the 240 Hz high-passed input
    (the channel sum, scaled, for stereo) with a release to 1 % in half a second. */
struct EnvelopeFollower
{
    void setSampleRate (float rate);
    /** Follows one block (scratch receives the filtered input) and returns the envelope,
        kept between 1e-6 and 1e30 (a NaN falls to the floor). */
    float follow (float* scratch, const SampleBlock* in, int inChannels, float stereoScale);
    void clear();

    BilinSection filter;
    float value = 0.0f;
    float release = 0.0f;
};

/** Where the envelope goes: routing 0 to depth (3 x amount), 1 to rate (3 x amount), 2 to
    level (amount); other routings leave the amounts as they are. */
struct EnvelopeRouting
{
    void update();

    int routing = 0;
    float amount = 0.0f;
    float toDepth = 0.0f;
    float toRate = 0.0f;
    float toLevel = 0.0f;
};

/**
    The two-channel modulated delay engine of the flanger, chorus and vibrato models: two
    gliding lines with a filter in the loop, two LFOs, an envelope follower routed to depth,
    rate or level, and smoothed delay, depth and levels. Processes 32 frames per call and
    leaves the dry signal to its owner.
*/
struct ModDelayCore
{
    ModDelayCore();

    /** Stores the channel counts; on a new rate re-times the LFOs, filters and envelope. */
    void setSampleRate (float rate, int inChannels, int outChannels);
    /** One block; with mono non-zero both channels follow LFO 0. */
    void process (SampleBlock* out, const SampleBlock* in, int mono);
    /** Restarts the LFOs at their phases and clears the lines and the envelope. */
    void reset();
    /** Sine or triangle LFOs; inverse delay divides the base delay by the modulation. */
    void setMode (bool sineLfos, bool inverseDelay);
    /** Both loop filters become the colour band (high-pass x low-pass corners, rad/s). */
    void designColorFilter();
    void setOutputLevelDb (float dB);
    /** LFO 1 runs offset cycles ahead of LFO 0 from now on. */
    void setStereoOffset (float cycles);
    void setTempo (float bpm);
    void setSyncPeriod (float wholeNotes);
    void setSync (bool on);
    /** The loop feedback of both lines (and the copy whose sign picks the level polarity). */
    void setFeedback (float g);
    /** A fixed low-pass in the loop redesigned every block from the modulation. */
    void setFilterModulation (float baseHz, float octaves, float damping);

    EnvelopeFollower envelope;
    EnvelopeRouting routing;
    CombVariableBiquad lines[2] {CombVariableBiquad (kModulatedLineLength), CombVariableBiquad (kModulatedLineLength)};
    DspLfo lfos[2];
    SmoothedSetting delayMs, depth, mix, level;
    float sampleRate = 1.0f;
    int inChannels = 1;
    int outChannels = 1;
    bool inverseDelay = false;
    bool filterModulation = false;
    /** The level stage runs only while this is exactly 1. */
    float levelMode = 0.0f;
    float baseRate = 1.0f;
    float feedback = 0.0f;
    float filterBase = 2300.0f;
    float filterRange = 0.0f;
    float filterDamping = 2.0f;
    float lowPassCorner = 20000.0f;
    float highPassCorner = 20.0f;
    float stereoOffset = 0.25f;
};
