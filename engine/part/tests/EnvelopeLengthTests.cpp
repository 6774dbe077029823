// Segment lengths in samples that a part's envelope lists take from their point times: the time unit
// at the list's tempo, and lists read from documents with times out of order or out of range.

#include "engine/part/tests/ModulationTestPart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

TEST(EnvelopeLength, PointsLieAtTheirTimeInUnitsOfAHundredSecondsAt60Bpm)
{
    // A point at time t lies trunc(t x 6000.0005 x rate / tempo) samples after the start, and a
    // segment lasts from its first point to its second.
    const float times[] = {0.0f, 0.00123f, 0.25f, 0.2500004f, 1.0f};
    const struct
    {
        float rate, tempo;
    } cases[] = {{44100.0f, 60.0f}, {48000.0f, 60.0f}, {48000.0f, 137.0f}, {96000.0f, 200.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.tempo << " BPM");
        auto part = std::make_unique<ModulationTestPart>();
        part->setSampleRate(c.rate);
        Stage8 list(4);
        for (int i = 0; i <= 4; ++i)
            list.times[i] = times[i];
        part->fillEnvelopeLengths(list, c.tempo);

        double previous = 0.0;
        long long total = 0;
        for (int i = 0; i < 4; ++i)
        {
            const double position = std::floor(double(times[i + 1]) * 6000.0005 * c.rate / c.tempo);
            EXPECT_NEAR(list.lengths[i], position - previous, 1.0) << "segment " << i;
            previous = position;
            total += list.lengths[i];
        }
        // The whole unit: a hundred seconds at 60 BPM, a hundred beats at any tempo.
        EXPECT_NEAR(double(total), 100.0 * 60.0 / c.tempo * c.rate, 2.0);
    }
}

TEST(EnvelopeLength, UncheckedTimesFromADocumentGiveNoNegativeOrEndlessSegments)
{
    // A document's point list is taken as read: a NaN, a time before the previous point's and a
    // time far beyond the last point's limit of 1.
    auto part = std::make_unique<ModulationTestPart>();
    part->setSampleRate(48000.0f);
    Stage8 list(4);
    const float times[] = {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.1f, -5.0f, 1e30f};
    for (int i = 0; i <= 4; ++i)
        list.times[i] = times[i];
    part->fillEnvelopeLengths(list, 60.0f);
    long long total = 0;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_GE(list.lengths[i], 0) << "segment " << i;
        total += list.lengths[i];
    }
    EXPECT_EQ(list.lengths[0], 0);  // NaN counts as time 0
    EXPECT_EQ(list.lengths[2], 0);  // a point before its predecessor lies on it
    EXPECT_LE(total, 1000000000LL); // the renderer's span of positions
}
