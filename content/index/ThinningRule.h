#pragma once

#include <cstdint>

class ArchiveElement;

/**
    How a sampled instrument is thinned when it loads: which velocity layers,
    pitches, round robins and sublayers are kept. Kind 0 keeps everything; kind
    1 is the reduced rule of the patch browser. Plain data: copying never allocates.
*/
class ThinningRule
{
public:
    /** Velocity mode: which velocity stacks and zones are kept; 0 all. */
    int ThinV = 0;
    /** Pitch mode: which keys are kept; 0 all, 1 the kept keys as they are, 2 to 38 and above rebuild them. */
    int ThinP = 0;
    /** Round robins kept per velocity stack, from the first; 0 all. */
    int ThinRR = 0;
    int ThinRelRR = 0;
    /** 1 drops the legato samples. */
    int ThinL = 0;
    /** Bits 0..3: the sublayers that load. */
    int sublayerMask = 0xF;
    /** The velocity bound of velocity modes 5 and 6. */
    int ThinVelRange = 0;

    /** Keys the archive and the pitch modes can name: 0 to kPitchSpan - 1. */
    static constexpr int kPitchSpan = 256;

    explicit ThinningRule(int kind = 0);

    /** Stores the four modes; a pitch mode above 1 rebuilds the kept keys. */
    void set(int velocity, int pitch, int roundRobin, int layers);
    void copyFrom(const ThinningRule& other) { *this = other; }
    void enableSublayer(int i, bool on);
    bool isSublayerEnabled(int i) const;
    /** Equal modes, counts, range and sublayers (the kept keys are not compared). */
    bool operator==(const ThinningRule& other) const;
    bool operator!=(const ThinningRule& other) const { return !(*this == other); }

    //==============================================================================
    /** Velocity, pitch and round-robin modes each become the smaller of the two (thinning off wins). */
    void combineLeast(const ThinningRule& other);
    /** Takes each of the first three values where the rule's is 0, and layers where the rule's is 1. */
    void mergeDefaults(int velocity, int pitch, int roundRobin, int layers);

    /** Whether key is among the kept keys (the list, whatever the pitch mode). */
    bool hasPitch(int key) const;
    /** Adds key to the kept keys (keys outside 0..kPitchSpan - 1 are not kept). */
    void addPitch(int key);
    void clearPitches();
    int pitchCount() const;
    /** The kept keys anew from the pitch mode (modes 0 and 1 leave them as they are). */
    void rebuildPitches();
    /** True for pitch mode 0, or when a kept key lies in minPitch..maxPitch. */
    bool keepsPitchRange(int minPitch, int maxPitch) const;
    /**
        Whether a zone of the velocities minVelocity..maxVelocity survives the velocity
        mode; midpoints are the sorted velocity midpoints of the multisample's zones.
    */
    bool keepsZoneVelocity(int minVelocity, int maxVelocity, const int* midpoints, int midpointCount) const;

    /**
        Writes the rule as the element named elementName (with one "PV" child per kept
        key unless the pitch mode is 0), or reads it from the element at the cursor.
    */
    void archive(ArchiveElement& element, bool writing, const char* elementName);

private:
    uint64_t keptPitches[kPitchSpan / 64] = {};
};
