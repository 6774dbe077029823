#pragma once

#include "engine/part/SynthEngine.h"

/** The note class of the product's parts; it behaves as a layered note. */
class ZadizeriruNote : public XjLayeredNote
{
public:
    explicit ZadizeriruNote(int number) : XjLayeredNote(number) {}
};

/**
    The part engine between the layered engine and the product class: it fixes
    the part's dimensions (128 programs, 2936 parameters, modulation envelopes 2
    to 6 from id 2716), registers the modulation targets of the layer envelopes
    and of the modulation envelopes, and rebuilds the shape of modulation
    envelopes 2 to 6 when one of their parameters is applied.
*/
class ZadizEriru : public SynthEngine
{
public:
    /** Shared in-memory samples start at this oscillator type. */
    static constexpr int kSharedSampleType = 9000;

    /** plug: the owning shell object or null; the other arguments go to the part engine. */
    ZadizEriru(void* plug, bool skipSampledOscs, bool timeScaled, int modEnvCount);
    /** Ends the background growth first: it makes notes of this class. */
    ~ZadizEriru() override;

    /** Modulation envelopes 2..6 take a new shape, then the part applies the change; 2714, 2715 and 2926..
     * are unused. */
    void applyParameter(int id, float value) override;
    /** The layered patch element: an "ARP" child and the part's "SYNTHENG" child. */
    void archiveContents(ArchiveElement& element, int idBase, bool writing, void* entryPathCallback) override;

    /**
        Fills an empty note pool with Polyphony + 7 notes of the product's class
        (at most the pool's 65), off the audio thread; nothing once the pool is built.
        Answers the number of notes put into the pool.
    */
    int buildNotePool();

    /** The shared sample a layer plays (its OscType step 9000 + index), or -1 when it plays none. */
    int sharedSampleIndex(int layer);

    /**
        Starts the layers that play a shared sample on the process-wide shared-sample
        oscillator of their layer number, then the layered engine's layer start.
    */
    float startLayers(XjLayeredNote& note, int layerKeys[kLayerCount], const float layerFrequencies[kLayerCount],
                      int velocity) override;

protected:
    std::unique_ptr<XjLayeredNote> createNote(int number) override;

private:
    void registerEnvelopeTargets();
    /** Gives an envelope target and its stored parameter id the same neutral value. */
    void startTarget(ModTarget& target, int id);
};
