/*
 * Decides which pitches and velocity zones of a sampled instrument are kept, and reads and writes
 * that choice. The pitch mode is turned into a bit set of kept keys, which keepsPitchRange then
 * searches; velocity modes are evaluated directly from the zone's bounds. Whatever changes the
 * pitch mode to a value above 1 must rebuild the bit set, or the two disagree. Reading an archive
 * is the exception, as the stored keys take the place of the rebuilt ones.
 */
#include "content/index/ThinningRule.h"

#include "foundation/ObjectArchive.h"

namespace
{
/** (step, offset) of the pitch modes 26 to 37. */
constexpr int kSteps[12][2] = {{2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1},
                               {5, 0}, {5, 1}, {7, 0}, {7, 1}, {12, 0}, {12, 1}};

// True for 0, 2, 4, 5, 7, 9 and 11, the major scale. The degree must already be reduced to 0..11,
// because 13 would pass as a scale step.
bool isScaleStep(int degree)
{
    return degree != 1 && degree != 3 && degree != 6 && degree != 8 && degree != 10;
}

int least(int a, int b)
{
    return a < b ? a : b;
}
} // namespace

ThinningRule::ThinningRule(int kind)
{
    // Pitch mode 28 has step 3 and offset 0, so keys 0, 3, 6 and 9 of each octave are kept.
    // Velocity mode 5 with the bound 65 keeps zones that reach 65 or higher. Other kinds leave the
    // defaults.
    if (kind == 1)
    {
        set(5, 28, 1, 1);
        ThinVelRange = 65;
    }
}

void ThinningRule::set(int velocity, int pitch, int roundRobin, int layers)
{
    ThinV = velocity;
    ThinP = pitch;
    ThinRR = roundRobin;
    ThinL = layers;
    // Modes 0 and 1 leave the kept keys alone, so mode 1 can work with a list filled by addPitch.
    if (ThinP > 1) rebuildPitches();
}

void ThinningRule::enableSublayer(int i, bool on)
{
    // An index outside 0..3 is ignored, which keeps the shift within the four sublayer bits.
    // Switching off 2 turns 0xF into 0xB.
    if (i < 0 || i > 3) return;
    if (on)
        sublayerMask |= 1 << i;
    else
        sublayerMask &= ~(1 << i);
}

bool ThinningRule::isSublayerEnabled(int i) const
{
    return i >= 0 && i <= 3 && (sublayerMask & (1 << i)) != 0;
}

bool ThinningRule::operator==(const ThinningRule& o) const
{
    return ThinV == o.ThinV && ThinP == o.ThinP && ThinRR == o.ThinRR && ThinRelRR == o.ThinRelRR &&
           ThinL == o.ThinL && sublayerMask == o.sublayerMask && ThinVelRange == o.ThinVelRange;
}

//==============================================================================
void ThinningRule::combineLeast(const ThinningRule& other)
{
    // Remembered so that the keys are rebuilt only when the mode really fell; otherwise a list
    // read from an archive would be lost.
    const int pitchBefore = ThinP;
    ThinV = least(ThinV, other.ThinV);
    ThinP = least(ThinP, other.ThinP);
    ThinRR = least(ThinRR, other.ThinRR);
    if (ThinP != pitchBefore && ThinP > 1) rebuildPitches();
}

void ThinningRule::mergeDefaults(int velocity, int pitch, int roundRobin, int layers)
{
    if (ThinV == 0) ThinV = velocity;
    if (ThinP == 0)
    {
        ThinP = pitch;
        if (ThinP > 1) rebuildPitches();
    }
    if (ThinRR == 0) ThinRR = roundRobin;
    if (ThinL == 1) ThinL = layers;
}

bool ThinningRule::hasPitch(int key) const
{
    // The range test comes first because it protects the array access. Key 70 is bit 6 of word 1.
    return key >= 0 && key < kPitchSpan && (keptPitches[key / 64] >> (key % 64) & 1u) != 0;
}

void ThinningRule::addPitch(int key)
{
    // The 1 must be 64 bits wide, as shifting a plain int by up to 63 would be undefined.
    if (key >= 0 && key < kPitchSpan) keptPitches[key / 64] |= uint64_t(1) << (key % 64);
}

void ThinningRule::clearPitches()
{
    for (auto& word : keptPitches)
        word = 0;
}

int ThinningRule::pitchCount() const
{
    int count = 0;
    for (int key = 0; key < kPitchSpan; ++key)
        count += hasPitch(key) ? 1 : 0;
    return count;
}

void ThinningRule::rebuildPitches()
{
    if (ThinP <= 1) return;
    clearPitches();
    // Mode 38 ends here with no key kept.
    if (ThinP == 38) return;
    if (ThinP <= 25)
    {
        // Modes 2 to 13 give shifts 0 to 11, a major scale on each root. Modes 14 to 25 give 9 to
        // 20, the minor scales: mode 14 keeps 0, 2, 3, 5, 7, 8 and 10 of each octave.
        const int shift = ThinP <= 13 ? ThinP - 2 : ThinP - 5;
        for (int key = 0; key < 127; ++key)
            if (isScaleStep((key + shift) % 12)) addPitch(key);
        return;
    }
    // Modes above 38 fall back to the first pair, every second key.
    const int* step = kSteps[ThinP <= 37 ? ThinP - 26 : 0];
    // The step starts afresh in each octave, so step 5 gives 0, 5, 10, 12, 17 and not 15. The
    // bound of 128 cuts the octave that begins at 120.
    for (int octave = 0; octave < 12; ++octave)
        for (int within = step[1]; within < 12; within += step[0])
            if (12 * octave + within < 128) addPitch(12 * octave + within);
}

bool ThinningRule::keepsPitchRange(int minPitch, int maxPitch) const
{
    if (ThinP == 0) return true;
    // A negative lower end is raised to 0 and the upper end is capped by the span. A range whose
    // ends are reversed holds no key and is not kept.
    for (int key = minPitch < 0 ? 0 : minPitch; key <= maxPitch && key < kPitchSpan; ++key)
        if (hasPitch(key)) return true;
    return false;
}

bool ThinningRule::keepsZoneVelocity(int minVelocity, int maxVelocity, const int* midpoints, int midpointCount) const
{
    switch (ThinV)
    {
        case 1:
        case 2:
        case 3:
            // Mode 1 looks at every second midpoint, mode 2 at every third, mode 3 at every
            // fourth. With midpoints 20, 60 and 100, mode 1 tests 20 and 100, so a zone of 50..70
            // is dropped.
            for (int i = 0; i < midpointCount; i += ThinV + 1)
                if (minVelocity <= midpoints[i] && midpoints[i] <= maxVelocity) return true;
            return false;
        case 4: return minVelocity <= 64 && 64 <= maxVelocity;
        // With a bound of 65 a zone of 0..64 is dropped and one of 60..80 stays. Mode 6 is the
        // mirror image and keeps zones that start at or below the bound.
        case 5: return maxVelocity >= ThinVelRange;
        case 6: return minVelocity <= ThinVelRange;
        default: return true;
    }
}

//==============================================================================
void ThinningRule::archive(ArchiveElement& element, bool writing, const char* elementName)
{
    if (writing)
    {
        element.writeStart(elementName);
        element.writeInt("ThinP", ThinP);
        element.writeInt("ThinV", ThinV);
        element.writeInt("ThinRR", ThinRR + 100);
        element.writeInt("ThinRelRR", ThinRelRR);
        element.writeInt("ThinL", ThinL);
        element.writeInt("ThinVelRange", ThinVelRange);
        element.endStartTag();
        if (ThinP != 0)
            for (int key = 0; key < kPitchSpan; ++key)
            {
                if (!hasPitch(key)) continue;
                element.writeStart("PV");
                element.writeInt("P", key);
                // The velocity is a constant within 0..127, so the reading branch accepts the key.
                element.writeInt("V", 64);
                element.endStartTag();
                element.writeEnd("PV");
            }
        element.writeEnd(elementName);
        return;
    }

    // "ThinRR" is stored + 100; older documents stored 5 minus the count.
    const int stored = element.getIntOr("ThinRR", 0);
    // A stored 103 gives 3, and an older 2 also gives 3. A missing or zero value gives 0, which
    // keeps all round robins.
    const int roundRobins = stored >= 100 ? stored - 100 : (stored >= 1 ? 5 - stored : 0);
    set(element.getIntOr("ThinV", 0), element.getIntOr("ThinP", 0), roundRobins, element.getIntOr("ThinL", 0));
    ThinVelRange = element.getIntOr("ThinVelRange", 64);
    // The stored keys replace the rebuilt ones; a key whose velocity lies outside
    // 0..127 can never keep a zone and is left out.
    clearPitches();
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("PV") != 0) continue;
        const int velocity = child.getIntOr("V", -1);
        // Both defaults are -1: a child without "V" fails this test, and one without "P" is
        // refused by addPitch.
        if (velocity >= 0 && velocity <= 127) addPitch(child.getIntOr("P", -1));
    }
    ThinRelRR = element.getIntOr("ThinRelRR", 1);
}
