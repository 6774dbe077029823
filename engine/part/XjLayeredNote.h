#pragma once

#include "content/groove/SlicedLoopOsc.h"
#include "content/samples/PlayInfoCrossfadePairsPerLayer.h"
#include "content/samples/SoundFontLibrary.h"
#include "engine/modulation/ToneFilter.h"
#include "engine/part/Pool.h"
#include "dsp/BitCrusher.h"
#include "engine/voice/NoteWithFilters.h"
#include "engine/voice/SampledWaveOsc.h"

/**
    The part's voice: a NoteWithFilters that the part's note pool lends out, with the
    part's bookkeeping (note id, released and stolen flags, age, mode) and a one-block
    fade-out request used when a legato note hands its key over.
*/
class XjLayeredNote : public NoteWithFilters, public PoolableNote
{
public:
    explicit XjLayeredNote(int number) : NoteWithFilters(number) { loopOsc.voiceIndex = number; }

    using NoteWithFilters::reset;
    // PoolableNote
    void reset(int index, int count) override;
    /** Stops the layers' oscillators and gives the borrowed sampled oscillators back to their pool. */
    void releaseOscillators() override;

    /**
        A normal note records the frame and its released flag, once; loop and flourish
        notes are stolen, and a loop note asks its loop to stop.
    */
    void noteOff(int frameOffset) override;
    int getNoteId() override { return noteId; }
    /** Silence after a fade-out block; otherwise the voice's render, ramped to 0 when a fade-out was requested. */
    int render(XjAudioBuffer* blocks[kLayers], int sharedPath, const float* currentLevels,
               float* previousLevels) override;

    /** A layer with its timbre stage on: quantizers, then tone filters, per channel. */
    void processLayerInsert(int layer, float* left, float* right, int frames) override;
    /**
        Turns the layer's timbre stage on for timbre shift s (0..1) at rate: tone
        filters at 2 s - 1 with full resonance, quantizers at 2^(14 x^3 + 2) levels
        for x = 1 - |2 s - 1|. A shift within 0.499..0.501 turns it off.
    */
    void setTimbreStage(int layer, float shift, float rate);
    /** Plays a layer through a sampled oscillator borrowed from pool (kinds 3 and 6) or a shared one (kind 7, no pool). */
    void setLayerSource(int layer, int kind, SampledWaveOsc* osc, Pool* pool);

    /** Plays layer through a loop oscillator borrowed from pool; the previous one (stopped) goes back. -1: none. */
    void setGrooveSource(int layer, SlicedLoopOsc* osc, Pool* pool);

    void requestFadeOut() { fadeOutRequested = 1; }
    int isFadeOutRequested() const { return fadeOutRequested; }
    /** Stealing: forced release at once; marked stolen. */
    void steal();

    // noteId, released, age, fadeOutRequested and previousFadeOut are Note's first fields.
    int32_t releaseFrame = 0;
    int32_t stolen = 0;
    /** 0 normal, 1 sliced loop, 2 flourish. */
    int32_t mode = 0;
    int32_t startsPhrase = 0;
    /** Random seed of a flourish note's steps. */
    int32_t flourishSeed = 0;
    /** The loop a loop note (mode 1) plays the arpeggiator's pattern with; its voice index is the note's number. */
    SlicedLoopOsc loopOsc{440.0f, 44100.0f, 0, 1};

    /** Per layer: the source kind the layer start chose (0: the part's own kinds) and its oscillator. */
    int32_t sourceKind[kLayers] = {};
    SampledWaveOsc* sourceOsc[kLayers] = {};
    /** The pool a layer's oscillator was borrowed from (null: not borrowed). */
    Pool* sourcePool[kLayers] = {};
    /** The layer that plays the part's groove (-1 none), its loop oscillator and the pool it came from. */
    int32_t grooveLayer = -1;
    SlicedLoopOsc* grooveOsc = nullptr;
    Pool* groovePool = nullptr;
    /** Per layer: the library SoundFont the layer plays from, held open until the note ends. */
    SoundFontLease fontLeases[kLayers];
    /** Per layer: the samples chosen at the start and what the sampled oscillator is started with. */
    PlayInfoCrossfadePairsPerLayer layerPairs[kLayers];
    SampledLayerStart layerStarts[kLayers];
    /** Per layer: the timbre stage and its quantizers and tone filters, left and right. */
    int32_t timbreStage[kLayers] = {};
    BitCrusher quantizers[kLayers][2];
    ToneFilter timbreFilters[kLayers][2];
};
