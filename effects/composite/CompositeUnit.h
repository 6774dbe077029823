#pragma once

#include "effects/composite/DescribedUnit.h"
#include "effects/composite/DizurezezBlocks.h"
#include "effects/models/SubBlockAdapter.h"
#include "effects/rack/DryWetMixer.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/LinearRamp.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/Polyline2D.h"

#include <initializer_list>
#include <memory>
#include <vector>

/**
    A gain that ramps linearly toward its target by a fixed step. Until its first target it holds
    unity gain; the first target is taken at once, later ones are ramped to.
*/
struct CompositeRamp
{
    /** Sets the target; the first target after construction is jumped to. A NaN changes nothing. */
    void setTarget(float value);
    /** One sample toward the target; the value for that sample. */
    float advance() { return ramp.advance(); }
    /** frames samples toward the target at once; the value after them. */
    float advanceBlock(int frames);
    /** Scales two channels of frames samples by the ramp, one step a sample. */
    void applyToStereo(float* left, float* right, int frames);
    /** True when the value has reached its target: every step then leaves it as it is. */
    bool isSettled() const { return !(ramp.current != ramp.target); }
    /** The value now takes its target. */
    void jump() { ramp.current = ramp.target; }
    float current() const { return ramp.current; }
    float target() const { return ramp.target; }

    LinearRamp ramp{1.0f, 0.001f, 1.0f};
    bool set = false;
};

/** A macro's response curve: the index of the inner parameter it drives and its points. */
struct MacroCurve
{
    int target = 0;
    Polyline2D points;

    /** y at x, x kept within 0..1. */
    float valueAt(float x) const;
};

/**
    Fills curves from one shared list of points: each curve takes the next points up to and including
    the first whose x is 1, and its target from targets.
*/
void buildMacroCurves(MacroCurve* curves, int count, const int* targets, const Point2D* points,
                      int pointCount);

/** A choice table: the inner parameter it sets and its value for each of up to eight choices. */
struct ChoiceTable
{
    int target;
    float values[8];
};

/**
    The frame of the composite units: a chain of inner units, built and owned by the unit, that run
    one after the other in place on each block; the unit's own gains after the chain; then, for units
    with a dry mix, the dry/wet mix against a copy of the block's input.

    Inner units are built in the constructor and never replaced. A unit changes which of them run by
    rewriting its chain (a fixed array of pointers to units it already owns), so a reselection never
    allocates. Blocks longer than 128 frames are cut; the inner units see the whole of each cut, and
    a one-channel block runs as a stereo pair whose right channel is discarded.
*/
class CompositeUnit : public DescribedUnit
{
public:
    /** The longest chain a composite runs. */
    static constexpr int kMaxChain = 16;

    ~CompositeUnit() override;

    /** Stores the rate, passes it to every inner unit in build order, then resets; a rate that is not a
        positive number is refused. */
    void setSampleRate(float hz) override;
    /** Resets every inner unit in build order; the mixer's and the unit's ramps take their targets. */
    void reset() override;
    /** The block of whole-block slicing while calls are not whole blocks, and the wet path's latency. */
    int getLatency() final;
    /** The wet path's latency: the sum of the latencies of the inner units in the running chain. */
    virtual int wetLatency();
    void getParameterDisplay(int index, char* text, float value) override;
    /** The tail flag for units with a "Mix" at index 0, else null. */
    unsigned char* getTailFlag() override { return hasDryMix ? &tailFlag : nullptr; }

    /** The inner unit built at position k (0 first), null outside. */
    EffModule* innerUnit(int k) const
    {
        return k >= 0 && k < getInnerCount() ? inner[size_t(k)].get() : nullptr;
    }
    int getInnerCount() const { return int(inner.size()); }

protected:
    /** withDryMix: the unit keeps a dry copy, mixes it back by its "Mix" (index 0) and has a tail flag. */
    CompositeUnit(const DizurezezDescription& description, bool withDryMix);

    void processChunk(float* const* in, float* const* out, int frames) override;
    /** One chunk of whole blocks: the dry copy, the wet path and the mix. */
    void processWholeBlocks(float* const* in, float* const* out, int frames);

    /**
        Builds an inner unit from args, then sets each of its parameters j to seeds[j] (15 entries) or,
        for a seed that is not >= 0, to defaultOf(j), the registry default of its type.
    */
    template <class Unit, class... Args>
    Unit& addInner(const float* seeds, float (*defaultOf)(int), Args&&... args)
    {
        auto unit = std::make_unique<Unit>(std::forward<Args>(args)...);
        Unit& made = *unit;
        adopt(std::move(unit), seeds, defaultOf);
        return made;
    }

    /** Makes the chain the given units, run in that order (null entries and those past 16 are skipped). */
    void setChain(std::initializer_list<EffModule*> units);
    /** Runs the chain in place on the pair. */
    void runChain(float* const* channels, int frames);
    /** Runs one inner unit in place on the pair. */
    static void runInner(EffModule& unit, float* const* channels, int frames);

    /** The wet path of one block (at most 128 frames) in place; by default the chain. */
    virtual void processWet(float* const* channels, int frames) { runChain(channels, frames); }
    /** The value text of one of the unit's own parameters at its stored value x; false where it has
        none, for "%.2f" of x. */
    virtual bool displayText(int index, float x, char* text);
    /** The value texts most units share: 100 x to two places for the parameters in percent, the
        fader's decibels for the output level; false for any other index. */
    static bool percentOrFaderText(int index, float x, char* text, std::initializer_list<int> percent, int fader);

    /** Sets inner parameter curve.target of unit to the curve's value at x. */
    static void applyCurve(EffModule& unit, const MacroCurve& curve, float x);
    /** Sets each table's inner parameter of unit to its value for choice. */
    static void applyChoice(EffModule& unit, const ChoiceTable* tables, int count, int choice);
    /** Applies "Mix": the tail flag when x > 0, and the mixer's targets. */
    void applyMix(float x);
    /** Makes ramp part of the unit's set: it takes its target on reset. */
    void addRamp(CompositeRamp& ramp);

    const bool hasDryMix;
    DryWetMixer mixer{false};

private:
    void adopt(std::unique_ptr<EffModule> unit, const float* seeds, float (*defaultOf)(int));

    std::vector<std::unique_ptr<EffModule>> inner;
    EffModule* chain[kMaxChain] = {};
    int chainCount = 0;
    static constexpr int kMaxRamps = 8;
    CompositeRamp* ramps[kMaxRamps] = {};
    int rampCount = 0;
    XjAudioBuffer dry{2};
    /** Delays the dry copy by the chain's latency, so that dry and wet meet in time. */
    LatencyDelayLine dryDelay;
    /** Cuts calls that are not whole blocks into whole ones, so that the inner units never buffer on
        their own and dry and wet are delayed alike. */
    SubBlockAdapter wholeBlocks;
    float spareRight[kUnitChunkFrames] = {};
    unsigned char tailFlag = 0;
};
