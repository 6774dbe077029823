#pragma once

#include "engine/modulation/ModMatrix.h"
#include "engine/part/BrumeLFO.h"
#include "engine/part/LfoParams.h"

class ModControllerMap;

/** One of a part's eight LFO sources: the source, its LFO (with the pulse LFO inside) and its settings. */
struct LFOModSource
{
    ModSource source;
    BrumeLFO lfo;
    LfoSettings settings;

    LFOModSource();
    virtual ~LFOModSource() = default;

    /** Advances the LFO by frames, publishes its value globally and returns it. */
    virtual float tick(int frames);
};

/** Names of the eleven controller sources, in slot order. */
extern const char* const kControllerSourceNames[11];

/** The default controller assignment of slot i: its MIDI status and controller number. */
struct ControllerDefault
{
    int status;
    int number;
};
extern const ControllerDefault kControllerDefaults[11];

/**
    The part's fixed modulation sources (everything except the layer envelope
    sources, which the layers hold), and their registration with the matrix in
    the fixed order that gives each source its number.
*/
class PartModSources
{
public:
    static constexpr int kLfoCount = 8;
    static constexpr int kModEnvelopeCount = 6;
    static constexpr int kRandomCount = 4;
    static constexpr int kBiasCount = 8;

    LFOModSource lfos[kLfoCount];
    ModSource alternating;
    ModSource alternatingUnipolar;
    ModSource step3;
    ModSource step4;
    ModSource random[kRandomCount];
    ModSource randomUnipolar;
    ModSource bias[kBiasCount];
    ModSource constant;
    ModSource constantBipolar;
    ModSource velocity;
    ModSource key;
    ModSource modEnvelopes[kModEnvelopeCount];
    ModSource sceneSelect;
    /** The controller sources, in the order of kControllerSourceNames. */
    ModSource controllers[11];
    ModSource dualSource;
    /** Mode fields next to the alternating and constant sources. */
    int alternatingMode = 0;
    int constantMode = 0;

    /**
        Registers every source with the matrix: LFO1..8, the fixed sources, the
        layers' filter and amplitude envelopes (layerEnvelopes: filter then
        amplitude per layer A..D; null entries are skipped), the modulation
        envelopes ("xModEnv%d" above modEnvCount), "SceneSel" when modEnvCount is
        above 2, then the controller sources and "DualSource".
    */
    void registerAll(ModMatrix& matrix, ModSource* const layerEnvelopes[8], int modEnvCount);
};

/** Stores the default assignment of one controller slot (index 0..10), or of all for index < 0. */
void setDefaultControllerAssignments(ModControllerMap& map, int index);
