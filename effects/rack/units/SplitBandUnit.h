#pragma once

#include "effects/models/SampleBlock.h"
#include "effects/rack/BandSplitter.h"
#include "effects/rack/EffModule.h"

#include <memory>

/**
    Base of the units that split their input into two to four bands, process each
    band and add them up again: it owns the band splitter, the all-pass copy that
    keeps a dry signal (or a neighbouring unit, through phase compensation) in phase
    with the summed bands, and the 32-frame band buffers.
*/
class SplitBandUnit : public EffModule
{
public:
    ~SplitBandUnit() override;

    void setSampleRate(float rate) override;
    bool needsPhaseCompensation() override { return true; }
    /** Builds the compensation splitter the first time; call it off the audio thread. */
    void preparePhaseCompensation() override;
    void applyPhaseCompensation(XjAudioBuffer& block) override;

    /** A crossover frequency in Hz (edge 0..2). */
    float getCrossover(int edge) const { return crossover[edge]; }

protected:
    SplitBandUnit(int numParams, int bands);

    /** Designs the splitter and the compensator for the rate and crossovers. */
    void setupSplitters();
    /** Silences the splitter and the compensator and designs them again. */
    void resetSplitters();
    /**
        Fills bands 0 and 1 with gain x input and the dry pair with the input (frames of
        a chunk of at most 32 from offset at; a null second channel repeats the first),
        then splits them.
    */
    void loadAndSplit(const float* const* in, int at, int frames, const float* gains);
    /** Reports a neighbouring parameter the unit moved itself to the engine, when it has one. */
    void reportParameter(int index, float value);

    int bands;
    float crossover[3] = {};
    /** Band b, channel c. */
    float band[4][2][kBlockSize] = {};
    float dry[2][kBlockSize] = {};

private:
    BandSplitter splitter;
    std::unique_ptr<BandSplitter> compensator;
};

/** Index of value in a crossover table, -1 when it is not there. */
int findCrossoverEntry(const float* table, int size, float value);
