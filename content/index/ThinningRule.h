#pragma once

/**
    How a sampled instrument is thinned when it loads: which velocity layers,
    pitches, round robins and sublayers are kept. Kind 0 keeps everything; kind
    1 is the reduced rule of the patch browser.
*/
class ThinningRule
{
public:
    int ThinV = 0;
    int ThinP = 0;
    int ThinRR = 0;
    int ThinRelRR = 0;
    /** 1 drops the legato samples. */
    int ThinL = 0;
    /** Bits 0..3: the sublayers that load. */
    int sublayerMask = 0xF;
    int ThinVelRange = 0;

    explicit ThinningRule(int kind = 0);

    void set(int velocity, int pitch, int roundRobin, int layers);
    void copyFrom(const ThinningRule& other) { *this = other; }
    void enableSublayer(int i, bool on);
    bool isSublayerEnabled(int i) const;
    bool operator==(const ThinningRule& other) const;
    bool operator!=(const ThinningRule& other) const { return !(*this == other); }
};
