#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/SampleBlock.h"

#include <initializer_list>

class XjAudioBuffer;

/**
    Splits a stereo signal into two, three or four bands with fourth-order
    Linkwitz-Riley crossovers at f1, f2 and f3 (two cascaded second-order low- or
    high-pass sections per edge). The lower bands pass all-pass sections of the
    edges above them, so the bands sum back to the input through one all-pass per
    edge; the compensation chain applies that all-pass to a signal that is not
    split. A splitter made for compensation only holds just that chain.
*/
class BandSplitter
{
public:
    static constexpr int kChannels = 2;

    /** bands is kept within 2..4; every section starts silent. */
    BandSplitter(int bands, bool compensationOnly);

    int getBands() const { return bands; }
    bool isCompensationOnly() const { return compensationOnly; }

    /**
        Designs every section for the rate and the edge frequencies the band count uses
        (each kept within 1 Hz..0.49 of the rate). A rate that is not positive and finite
        changes nothing.
    */
    void setup(float sampleRate, float f1, float f2, float f3);

    /**
        Splits one block of up to 32 frames (frames is kept within 0..32). buffers holds
        two channel pointers per band (band 0, band 1, then band 2 and band 3 as the count
        has them) and last two for the compensation signal; the caller fills band 0, band 1
        and the compensation pair with the input. Nothing happens in a compensation-only
        splitter.
    */
    void split(float* const* buffers, int frames = kBlockSize);

    /** Runs the compensation chain over the block's channels in place (one channel for a mono block). */
    void applyCompensation(XjAudioBuffer& block);

    /** Silences every section. */
    void reset();

private:
    enum Section
    {
        LP1a, LP1b, HP1a, HP1b, AP1,
        AP2, LP2a, LP2b, HP2a, HP2b, AP2c,
        AP3, AP3m, LP3a, LP3b, HP3a, HP3b, AP3c,
        kSectionCount
    };
    /** The compensation all-pass of each edge. */
    static constexpr Section kCompensationChain[] = {AP1, AP2c, AP3c};

    void designEdge(double sampleRate, float f, const Section* lowPass, const Section* highPass,
                    const Section* allPass, int allPassCount);
    /** Runs frames samples of both channels (left, right) through sections in order. */
    void run(float* left, float* right, int frames, std::initializer_list<Section> chain);
    /** A whole block of bands a and b (buffers 2a, 2a + 1 and 2b, 2b + 1) through their chains of equal
        length, the two bands' sections side by side. */
    void runSideBySide(float* const* buffers, int a, std::initializer_list<Section> chainA, int b,
                       std::initializer_list<Section> chainB);

    int bands = 2;
    bool compensationOnly = false;
    BiquadSection sections[kChannels][kSectionCount];
};
