// Playing a part through the plug-in: velocity and its sensitivity, pitch bend and its ranges, and
// the voice limit, measured from the level, the pitch and the partials of sines; each case is heard
// from the instance that loaded the multi and again after a state round trip.

#include "tools/vst3-host/tests/ListeningCases.h"

#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <cmath>
#include <string>

TEST(ListenPlaying, VelocitySetsTheLevelAsItsSensitivityAsks)
{
    // A layer's gain at velocity v is faderToGain(v x 0.75 / 127) x s + 1 - s, with the sensitivity
    // s = the layer's "VelSens" + the part's "Vel Sens" - 0.5, limited to 0..1; the fader law gives
    // (v / 127)^2 below its unity point. At s = 0 every velocity plays at the same level.
    struct Row
    {
        float partSensitivity, layerSensitivity;
    };
    const Row rows[] = {{1.0f, 0.5f}, {0.75f, 0.25f}, {0.5f, 0.75f}, {0.5f, 0.25f},
                        {0.5f, 0.0f}, {0.0f, 0.0f},   {1.0f, 1.0f}};
    const int velocities[] = {127, 100, 64, 32};
    const double noteSeconds = 0.15;
    std::vector<ListenCase> cases;
    for (const Row& row : rows)
    {
        ListenCase c{[row](KestrinEngine& part)
                     {
                         makeListeningSine(part);
                         part.setParameter(2495, row.partSensitivity);             // "Vel Sens"
                         part.setParameter(kLayerBase + 179, row.layerSensitivity); // amplitude "VelSens"
                     },
                     {}};
        for (size_t n = 0; n < std::size(velocities); ++n)
            c.notes.push_back({framesAt(double(n) * (noteSeconds + 0.05)), framesAt(noteSeconds), 69,
                               float(velocities[n]) / 127.0f, 0});
        cases.push_back(c);
    }

    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore(cases, framesAt(0.85), heard));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const double s = std::clamp(rows[i].partSensitivity + rows[i].layerSensitivity - 0.5, 0.0, 1.0);
        for (const HeardRender& h : bothRenders(heard[i]))
        {
            SCOPED_TRACE("Vel Sens " + std::to_string(rows[i].partSensitivity) + ", layer VelSens " +
                         std::to_string(rows[i].layerSensitivity) + ", " + h.name);
            double full = 0.0;
            for (size_t n = 0; n < std::size(velocities); ++n)
            {
                const double level =
                    rmsLevel(h.audio.left, framesOf(double(n) * (noteSeconds + 0.05) + 0.03), framesOf(0.1));
                if (n == 0)
                {
                    full = level;
                    if (full > 0.01) continue;
                    ADD_FAILURE() << "silent at velocity 127";
                    break;
                }
                const double v = velocities[n] / 127.0;
                EXPECT_NEAR(toDecibels(level / full), toDecibels(v * v * s + 1.0 - s), 0.2)
                    << "velocity " << velocities[n] << " against 127";
            }
        }
        // A sine starts at a fixed phase: the restored instance plays the same samples.
        EXPECT_LT(largestDifference(heard[i].before.left, heard[i].after.left), 1e-6) << "row " << i;
    }
}

TEST(ListenPlaying, PitchBendMovesThePitchByItsRanges)
{
    // The bend of a channel at position p (0 down, 0.5 centre, 1 up) reaches the part as the 14-bit
    // value trunc(16383 p), b = (value - 8192) / 8192; upward it moves the pitch by "Pitch Bend Up"
    // x b semitones, downward by "Pitch Bend Down" x b, a ratio of 2^(semitones / 12).
    struct Row
    {
        int up, down;
        double position;
    };
    const Row rows[] = {{2, 2, 1.0},   {7, 2, 1.0}, {12, 2, 0.75}, {24, 2, 1.0},
                        {2, 12, 0.0},  {7, 5, 0.25}, {0, 12, 1.0},  {12, 0, 0.0}};
    const int key = 69;
    std::vector<ListenCase> cases;
    for (const Row& row : rows)
        cases.push_back({[row](KestrinEngine& part)
                         {
                             makeListeningSine(part);
                             part.setParameter(2508, intToParam(row.up));   // "Pitch Bend Up"
                             part.setParameter(2509, intToParam(row.down)); // "Pitch Bend Down"
                         },
                         {{0, framesAt(0.3), key, 0.8f, 0}},
                         row.position});

    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore(cases, framesAt(0.4), heard));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        const double b = (std::trunc(row.position * 16383.0) - 8192.0) / 8192.0;
        const double semitones = b > 0.0 ? row.up * b : row.down * b;
        for (const HeardRender& h : bothRenders(heard[i]))
        {
            SCOPED_TRACE("up " + std::to_string(row.up) + ", down " + std::to_string(row.down) + ", position " +
                         std::to_string(row.position) + ", " + h.name);
            ASSERT_GT(rmsLevel(h.audio.left, framesOf(0.05), framesOf(0.2)), 0.01) << "silent";
            const double ratio = dominantFrequency(h.audio.left, framesOf(0.05), framesOf(0.2)) / keyHz(key);
            EXPECT_NEAR(ratio, std::pow(2.0, semitones / 12.0), 0.001 * std::pow(2.0, semitones / 12.0));
        }
        EXPECT_LT(largestDifference(heard[i].before.left, heard[i].after.left), 1e-6) << "row " << i;
    }
}

TEST(ListenPlaying, PolyphonyLimitsTheVoicesThatSound)
{
    // "Polyphony" at step P lets P + 1 notes sound; a note beyond steals the oldest held one. N held
    // notes of distinct pitches started one after another leave the newest min(N, P + 1) sounding:
    // those pitches stand out of the spectrum and the others are gone.
    struct Row
    {
        int polyphony, notes;
    };
    const Row rows[] = {{0, 4}, {1, 4}, {2, 5}, {3, 6}, {4, 8}, {5, 8}, {7, 9}, {7, 6}};
    const int keys[] = {48, 52, 55, 60, 64, 67, 72, 76, 79};
    const double step = 0.03, heldUntil = 0.55;
    std::vector<ListenCase> cases;
    for (const Row& row : rows)
    {
        ListenCase c{[row](KestrinEngine& part)
                     {
                         makeListeningSine(part);
                         part.setParameter(2496, intToParam(row.polyphony)); // "Polyphony"
                     },
                     {}};
        for (int n = 0; n < row.notes; ++n)
            c.notes.push_back({framesAt(n * step), framesAt(heldUntil - n * step), keys[n], 0.8f, 0});
        cases.push_back(c);
    }

    std::vector<ListenedCase> heard;
    ASSERT_TRUE(listenBeforeAndAfterRestore(cases, framesAt(0.65), heard));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& row = rows[i];
        const int sounding = std::min(row.notes, row.polyphony + 1);
        for (const HeardRender& h : bothRenders(heard[i]))
        {
            SCOPED_TRACE("polyphony " + std::to_string(row.polyphony) + ", " + std::to_string(row.notes) +
                         " notes, " + h.name);
            // From 0.1 s after the last note-on, while every note is held.
            const size_t from = framesOf((row.notes - 1) * step + 0.1);
            ASSERT_GT(rmsLevel(h.audio.left, from, framesOf(0.15)), 0.01) << "silent";
            const Spectrum spectrum(h.audio.left, from, framesOf(0.15));
            double strongest = 0.0;
            for (int n = 0; n < row.notes; ++n)
                strongest = std::max(strongest, spectrum.peakAt(keyHz(keys[n])));
            int present = 0;
            for (int n = 0; n < row.notes; ++n)
            {
                const bool heardNote = toDecibels(spectrum.peakAt(keyHz(keys[n])) / strongest) > -30.0;
                present += heardNote ? 1 : 0;
                EXPECT_EQ(heardNote, n >= row.notes - sounding) << "note " << n << " (key " << keys[n] << ")";
            }
            EXPECT_EQ(present, sounding) << "distinct pitches present";
        }
        EXPECT_LT(largestDifference(heard[i].before.left, heard[i].after.left), 1e-6) << "row " << i;
    }
}
