#pragma once

/**
    Chooses one of a few stereo sources (model outputs, a dry path) and moves
    between them without clicks: each source's gain moves linearly toward 1 for
    the chosen source and 0 for the others, by 0.001 per sample. A source whose
    gain is 0 and aims at 0 need not be computed.
*/
class SourceCrossfade
{
public:
    static constexpr int kMaxSources = 14;
    static constexpr int kMaxFrames = 128;

    /** count sources (1..kMaxSources), the first one chosen and fully heard. */
    explicit SourceCrossfade(int count);

    /** The source heard once the fade ends; others are ignored. */
    void choose(int source);
    int getChosen() const { return chosen; }
    /** Every gain takes its target at once. */
    void jump();
    /** True while source k is heard or about to be. */
    bool isAudible(int k) const;
    float getGain(int k) const;

    /**
        out = the sum of every audible source times its gain, the gains advancing by frames
        (at most kMaxFrames). sources[k] holds two channels; it may be null for a source that
        is not audible. out may be one of the sources.
    */
    void mix(const float* const* const* sources, float* const* out, int frames);

private:
    int count = 1;
    int chosen = 0;
    float gains[kMaxSources] = {};
    alignas(16) float sum[2][kMaxFrames] = {};
};
