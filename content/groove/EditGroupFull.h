#pragma once

#include "content/groove/EditGroup.h"
#include "effects/rack/EffRack.h"
#include "engine/modulation/LFO.h"
#include "engine/modulation/LowHighToneFilter.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/ModalFilter.h"
#include "engine/modulation/Stage8Envelope.h"
#include "dsp/XjAudioBuffer.h"

/**
    An edit group with its own processing chain: a modulation matrix fed by an LFO,
    a group envelope, a modal filter whose gain follows the group's level target,
    a tone filter pair, an insert and a send rack of effect units, and level and pan.

    Everything the chain needs is made by the constructor; mixBlock runs the chain
    over the group's block without allocating.
*/
class EditGroupFull : public EditGroup
{
public:
    static constexpr int kRackSlots = 4;

    EditGroupFull();
    ~EditGroupFull() override = default;

    /** Runs the chain over the block and adds the result into left and right; tracks the peaks. */
    void mixBlock(float* left, float* right) override;
    /** Stores the rate and passes it to the racks, the modal filter, the tone filters and the LFOs. */
    void setSampleRate(float rate) override;

    /**
        The level target: modTarget 0's base = value clamped to 0..1 (marked changed); the
        modal filter takes mode 4 (notch) when modeFlag is set, else mode 2, at the cutoff
        knob filterValue, which is kept.
    */
    void setLevelTarget(float value, float filterValue, int modeFlag);
    /** The level that the chain's modal filter received for the last block (0..1). */
    float getChainLevel() const { return chainLevel; }
    float getFilterValue() const { return filterValue; }

    ModMatrix modMatrix;
    /** Source 0 is fed by lfo1; source 2 is bipolar. */
    ModSource modSources[3];
    /** Target 0 is the group level; 1 starts at 0.75 and 2 at 0.5. */
    ModTarget modTargets[3];
    LFO lfo1, lfo2, lfo3;
    /** lfo1 feeds modSource 0, lfo2 multiplies the output level, lfo3 replaces the pan. */
    int lfoOn[3] = {};
    /** Above 0.001: lfo1 moves in steps of lfo1Steps / 2. */
    float lfo1Steps = 0.0f;
    /** The group envelope's shape list, built like the slices' amplitude envelope. */
    Stage8 env3Template{8};
    Stage8Envelope groupEnvelope;
    /** Mirrors the modulated level about its base. */
    int env3Invert = 0;
    EffRack insertRack{kRackSlots};
    EffRack sendRack{kRackSlots};
    LowHighToneFilter toneFilterL, toneFilterR;
    ZovidiraModalFilter modalFilter;
    /** Tempo for the racks' synced units. */
    float tempo = 120.0f;
    /** Largest magnitude of each output channel in the last block. */
    float peakLeft = 0.0f, peakRight = 0.0f;

private:
    /** Clears the filters' state and the ramps; the LFOs restart. The racks' units keep theirs. */
    void resetChain();
    /** The level for the modal filter from the level target, its modulation and the group envelope. */
    float computeChainLevel(int frames);
    void runTone(XjAudioBuffer& block, int frames);
    void runRacks(int frames);
    /** Level and pan, ramped from the last block's in pairs of frames, added into the outputs. */
    void mixOut(float* left, float* right, int frames);

    Stage8 envelopePoints{8};
    XjAudioBuffer work{2};
    XjAudioBuffer sendBlock{2};
    float filterValue = 0.5f;
    float chainLevel = 1.0f;
    /** Frames the tone filters keep running after the tone returned to neutral. */
    int toneTail = 0;
    bool lfosStopped = true;
    bool havePrevious = false;
    PanMatrix previousPan;
    float previousGain = 1.0f;
};
