// Playing a part through the plug-in: velocity and its sensitivity, pitch bend and its ranges, and
// the voice limit, measured from the level, the pitch and the partials of sines; each case is heard
// from the instance that loaded the multi and again after a state round trip.

#include "tools/vst3-host/tests/ListeningTables.h"

#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{

/** Velocity: the part's "Vel Sens" and the layer's amplitude "VelSens" of a case. */
struct VelocityRow
{
    float partSensitivity, layerSensitivity;
};
/** Pitch bend: the up and down ranges in semitones and the channel's bend position of a case. */
struct BendRow
{
    int up, down;
    double position;
};
/** Voice limit: the "Polyphony" step of a case and how many notes each of its phrases holds. */
struct PolyphonyRow
{
    int polyphony;
    std::vector<int> phrases;
};

/**
    One multi of sines for the three tables: cases 0 to 2 velocity, 3 to 5 pitch bend, 6 and 7 the
    voice limit.
*/
const VelocityRow kVelocityRows[] = {{1.0f, 0.5f}, {0.75f, 0.25f}, {0.0f, 0.0f}};
const BendRow kBendRows[] = {{7, 2, 1.0}, {12, 0, 0.75}, {24, 5, 0.25}};
const PolyphonyRow kPolyphonyRows[] = {{1, {4, 2}}, {4, {8, 3}}};
constexpr size_t kBendCase = 3, kPolyphonyCase = 6;

/** Velocity cases play these velocities one after another, each note for 0.15 s every 0.2 s. */
const int kVelocities[] = {127, 100, 64, 32};
constexpr double kVelocityNote = 0.15, kVelocityStep = 0.2;
/** Bend cases hold A4 for 0.3 s. */
constexpr int kBendKey = 69;
/** A phrase starts a note every 30 ms, holds them all until 0.5 s and is followed by the next at 0.6 s. */
const int kPhraseKeys[] = {48, 52, 55, 60, 64, 67, 72, 76, 79};
constexpr double kPhraseStep = 0.03, kPhraseHeld = 0.5, kPhraseSpan = 0.6;

std::vector<ListenCase> playingCases()
{
    std::vector<ListenCase> cases;
    for (const VelocityRow& row : kVelocityRows)
    {
        ListenCase c{[row](KestrinEngine& part)
                     {
                         makeListeningSine(part);
                         part.setParameter(2495, row.partSensitivity);             // "Vel Sens"
                         part.setParameter(kLayerBase + 179, row.layerSensitivity); // amplitude "VelSens"
                     },
                     {}};
        for (size_t n = 0; n < std::size(kVelocities); ++n)
            c.notes.push_back({framesAt(double(n) * kVelocityStep), framesAt(kVelocityNote), kBendKey,
                               float(kVelocities[n]) / 127.0f, 0});
        cases.push_back(c);
    }
    for (const BendRow& row : kBendRows)
        cases.push_back({[row](KestrinEngine& part)
                         {
                             makeListeningSine(part);
                             part.setParameter(2508, intToParam(row.up));   // "Pitch Bend Up"
                             part.setParameter(2509, intToParam(row.down)); // "Pitch Bend Down"
                         },
                         {{0, framesAt(0.3), kBendKey, 0.8f, 0}},
                         row.position});
    for (const PolyphonyRow& row : kPolyphonyRows)
    {
        ListenCase c{[row](KestrinEngine& part)
                     {
                         makeListeningSine(part);
                         part.setParameter(2496, intToParam(row.polyphony)); // "Polyphony"
                     },
                     {}};
        for (size_t p = 0; p < row.phrases.size(); ++p)
            for (int n = 0; n < row.phrases[p]; ++n)
            {
                const double start = double(p) * kPhraseSpan + n * kPhraseStep;
                c.notes.push_back({framesAt(start), framesAt(double(p) * kPhraseSpan + kPhraseHeld - start),
                                   kPhraseKeys[n], 0.8f, 0});
            }
        cases.push_back(c);
    }
    return cases;
}

SharedListening playing(playingCases, framesAt(2.0 * kPhraseSpan));

} // namespace

TEST(ListenPlaying, VelocitySetsTheLevelAsItsSensitivityAsks)
{
    // A layer's gain at velocity v is faderToGain(v x 0.75 / 127) x s + 1 - s, with the sensitivity
    // s = the layer's "VelSens" + the part's "Vel Sens" - 0.5, limited to 0..1; the fader law gives
    // (v / 127)^2 below its unity point. At s = 0 every velocity plays at the same level.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(playing.hear(heard));
    for (size_t i = 0; i < std::size(kVelocityRows); ++i)
    {
        const VelocityRow& row = kVelocityRows[i];
        const double s = std::clamp(row.partSensitivity + row.layerSensitivity - 0.5, 0.0, 1.0);
        for (const HeardRender& h : bothRenders((*heard)[i]))
        {
            SCOPED_TRACE("Vel Sens " + std::to_string(row.partSensitivity) + ", layer VelSens " +
                         std::to_string(row.layerSensitivity) + ", " + h.name);
            double full = 0.0;
            for (size_t n = 0; n < std::size(kVelocities); ++n)
            {
                const double level = rmsLevel(h.audio.left, framesOf(double(n) * kVelocityStep + 0.03), framesOf(0.1));
                if (n == 0)
                {
                    full = level;
                    if (full > 0.01) continue;
                    ADD_FAILURE() << "silent at velocity 127";
                    break;
                }
                const double v = kVelocities[n] / 127.0;
                EXPECT_NEAR(toDecibels(level / full), toDecibels(v * v * s + 1.0 - s), 0.2)
                    << "velocity " << kVelocities[n] << " against 127";
            }
        }
        // A sine starts at a fixed phase: the restored instance plays the same samples.
        EXPECT_LT(largestDifference((*heard)[i].before.left, (*heard)[i].after.left), 1e-6) << "row " << i;
    }
}

TEST(ListenPlaying, PitchBendMovesThePitchByItsRanges)
{
    // The bend of a channel at position p (0 down, 0.5 centre, 1 up) reaches the part as the 14-bit
    // value trunc(16383 p), b = (value - 8192) / 8192; upward it moves the pitch by "Pitch Bend Up"
    // x b semitones, downward by "Pitch Bend Down" x b, a ratio of 2^(semitones / 12).
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(playing.hear(heard));
    for (size_t i = 0; i < std::size(kBendRows); ++i)
    {
        const BendRow& row = kBendRows[i];
        const double b = (std::trunc(row.position * 16383.0) - 8192.0) / 8192.0;
        const double ratio = std::pow(2.0, (b > 0.0 ? row.up * b : row.down * b) / 12.0);
        for (const HeardRender& h : bothRenders((*heard)[kBendCase + i]))
        {
            SCOPED_TRACE("up " + std::to_string(row.up) + ", down " + std::to_string(row.down) + ", position " +
                         std::to_string(row.position) + ", " + h.name);
            ASSERT_GT(rmsLevel(h.audio.left, framesOf(0.05), framesOf(0.2)), 0.01) << "silent";
            EXPECT_NEAR(dominantFrequency(h.audio.left, framesOf(0.05), framesOf(0.2)) / keyHz(kBendKey), ratio,
                        0.001 * ratio);
        }
        EXPECT_LT(largestDifference((*heard)[kBendCase + i].before.left, (*heard)[kBendCase + i].after.left), 1e-6)
            << "row " << i;
    }
}

TEST(ListenPlaying, PolyphonyLimitsTheVoicesThatSound)
{
    // "Polyphony" at step P lets P + 1 notes sound; a note beyond steals the oldest held one. N held
    // notes of distinct pitches started one after another leave the newest min(N, P + 1) sounding:
    // those pitches stand out of the spectrum and the others are gone.
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(playing.hear(heard));
    for (size_t i = 0; i < std::size(kPolyphonyRows); ++i)
    {
        const PolyphonyRow& row = kPolyphonyRows[i];
        for (const HeardRender& h : bothRenders((*heard)[kPolyphonyCase + i]))
            for (size_t p = 0; p < row.phrases.size(); ++p)
            {
                const int notes = row.phrases[p], sounding = std::min(notes, row.polyphony + 1);
                SCOPED_TRACE("polyphony " + std::to_string(row.polyphony) + ", " + std::to_string(notes) +
                             " notes, " + h.name);
                // From 0.1 s after the last note-on, while every note is held.
                const size_t from = framesOf(double(p) * kPhraseSpan + (notes - 1) * kPhraseStep + 0.1);
                ASSERT_GT(rmsLevel(h.audio.left, from, framesOf(0.15)), 0.01) << "silent";
                const Spectrum spectrum(h.audio.left, from, framesOf(0.15));
                double strongest = 0.0;
                for (int n = 0; n < notes; ++n)
                    strongest = std::max(strongest, spectrum.peakAt(keyHz(kPhraseKeys[n])));
                int present = 0;
                for (int n = 0; n < notes; ++n)
                {
                    const bool sounds = toDecibels(spectrum.peakAt(keyHz(kPhraseKeys[n])) / strongest) > -30.0;
                    present += sounds ? 1 : 0;
                    EXPECT_EQ(sounds, n >= notes - sounding) << "note " << n << " (key " << kPhraseKeys[n] << ")";
                }
                EXPECT_EQ(present, sounding) << "distinct pitches present";
            }
        EXPECT_LT(largestDifference((*heard)[kPolyphonyCase + i].before.left, (*heard)[kPolyphonyCase + i].after.left),
                  1e-6)
            << "row " << i;
    }
}
