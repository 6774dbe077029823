/*
 * Pins down the numeric behaviour of the tuning table and of the MPE zone layout. The file tests
 * write a small text file into a temporary folder, read it into a table and compare the changed
 * keys with an untouched equal-tempered table. The MPE tests call dZone in sequence on one object,
 * so each check depends on the zones left by the calls before it. Key 57 is 440 Hz throughout,
 * which puts 880 Hz on key 69.
 */
#include "engine/voice/MPE.h"
#include "engine/voice/TuningTable.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{

class TuningFile : public TempFolderTest
{
protected:
    // The name is fixed, so a second call within one test replaces the first file. Binary mode
    // keeps the \r\n endings as given, and the temporary stream closes at the end of its
    // statement, so the text is written before the path is returned.
    std::string write(const std::string& text)
    {
        const std::string path = folder + "/tuning.tun";
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

} // namespace

TEST(Tuning, EqualTemperamentAgainstFormula)
{
    TuningTable table;
    for (int k = 0; k < 128; ++k)
        ASSERT_NEAR(table.frequencies[k] / (440.0 * std::pow(2.0, (k - 57) / 12.0)), 1.0, 2e-5) << k;
    EXPECT_EQ(table.frequencies[57], 440.0f);
    EXPECT_EQ(table.frequencies[69], 880.0f);
    EXPECT_EQ(equalTemperedFrequency(-5), table.frequencies[0]);
    EXPECT_EQ(equalTemperedFrequency(300), table.frequencies[127]);
}

TEST(Tuning, BendAndMaster)
{
    TuningTable table;
    const float* F = table.frequencies;
    EXPECT_FLOAT_EQ(table.frequency(60, 1.0f, 0), F[61]);
    EXPECT_FLOAT_EQ(table.frequency(60, -1.0f, 0), F[59]);
    // Keys 0 and 127 have no neighbour on the outer side, so the expected value repeats the ratio
    // of the last pair of keys one step further out.
    EXPECT_FLOAT_EQ(table.frequency(0, -1.0f, 0), F[0] * (F[0] / F[1]));
    EXPECT_FLOAT_EQ(table.frequency(127, 1.0f, 0), F[127] * (F[127] / F[126]));
    EXPECT_FLOAT_EQ(table.frequency(500, 0.0f, 0), F[127]);

    table.setReferenceFrequency(442.0f);
    EXPECT_NEAR(table.masterFactor, 1.004545f, 1e-6f);
    EXPECT_NEAR(table.referenceFrequency(), 442.0f, 1e-3f);
    // 200 Hz is refused: the factor stays at the 442 / 440 = 1.004545 set before it.
    table.setReferenceFrequency(200.0f);
    EXPECT_NEAR(table.masterFactor, 1.004545f, 1e-6f);
    EXPECT_FLOAT_EQ(table.frequency(57, 0.0f, 0x101), 440.0f * table.masterFactor);
    EXPECT_FLOAT_EQ(table.frequency(57, 0.0f, 0x100), 440.0f); // only the low byte counts
}

TEST(Tuning, KeyForFrequency)
{
    TuningTable table;
    EXPECT_FLOAT_EQ(table.keyForFrequency(440.0f), 57.0f);
    // The point halfway in hertz reads as 57.5, so the fraction between two keys is linear in
    // frequency, not in cents.
    EXPECT_NEAR(table.keyForFrequency((440.0f + table.frequencies[58]) * 0.5f), 57.5f, 1e-4f);
    EXPECT_EQ(table.keyForFrequency(1e9f), 128.0f);
    EXPECT_LT(table.keyForFrequency(1.0f), 0.0f);
    EXPECT_EQ(nearestEqualTemperedKey(440.0f), 57);
    EXPECT_EQ(nearestEqualTemperedKey(452.0f), 57);
    EXPECT_EQ(nearestEqualTemperedKey(455.0f), 58);
    EXPECT_EQ(nearestEqualTemperedKey(1e9f), 127);
    EXPECT_EQ(nearestEqualTemperedKey(0.001f), 0);
    EXPECT_EQ(nearestEqualTemperedKey(-INFINITY), 0);
    EXPECT_EQ(nearestEqualTemperedKey(NAN), 127);
}

TEST_F(TuningFile, IntegerAndExactSections)
{
    // Lines ahead of the first section header are read as integer cents. The entries for 128 and
    // -1 are outside the key range and must leave the end keys untouched.
    const std::string path = write("; a comment\n"
                                   "note 69=6950\n"
                                   "note 68=6850\n"
                                   "note 128=100\n"
                                   "note -1=100\n"
                                   "[Exact Tuning]\n"
                                   "note 60=6025.5\n"
                                   "note 61=garbage\n"
                                   "[TUNING]\r\n"
                                   "note 62=6210.7\r\n"
                                   "NOTE 63=6350\n");
    TuningTable table;
    const TuningTable reference;
    ASSERT_EQ(table.readTuningFile(path.c_str()), 1);
    // 6950 is 50 cents above key 69's own 6900, and the offset is a linear share of the semitone
    // step: 880 * (1 + 0.5 * 0.05946) = 906.16.
    EXPECT_NEAR(table.frequencies[69], 906.16f, 0.005f);
    EXPECT_NEAR(table.frequencies[69], 880.0 * (1 + 0.5 * 0.05946), 1e-3);
    // 6850 cents for key 68: half a semitone above its own pitch.
    EXPECT_NEAR(table.frequencies[68], reference.frequencies[68] * (1.0 + 0.5 * 0.05946), 1e-3);
    EXPECT_NEAR(table.frequencies[60], reference.frequencies[60] * (1.0 + 0.255 * 0.05946), 1e-3);
    // Integer mode again: 6210.7 reads as 6210 cents.
    EXPECT_NEAR(table.frequencies[62], reference.frequencies[62] * (1.0 + 0.1 * 0.05946), 1e-3);
    EXPECT_EQ(table.frequencies[61], reference.frequencies[61]);
    EXPECT_EQ(table.frequencies[63], reference.frequencies[63]); // "NOTE" does not match "note "
    EXPECT_EQ(table.frequencies[0], reference.frequencies[0]);
    EXPECT_EQ(table.frequencies[127], reference.frequencies[127]);
}

TEST_F(TuningFile, DownwardFormulaAndExample)
{
    TuningTable table;
    ASSERT_EQ(table.readTuningFile(write("note 69=6850\n").c_str()), 1);
    // Downward offsets run linearly towards the next lower key: halfway between 880 and 830.61 Hz
    // is 855.31.
    EXPECT_NEAR(table.frequencies[69], 855.31f, 0.005f);
    ASSERT_EQ(table.readTuningFile(write("note 69=6900\n").c_str()), 1);
    EXPECT_EQ(table.frequencies[69], 880.0f);
}

TEST_F(TuningFile, NonFiniteAndEqualEntries)
{
    TuningTable table;
    const TuningTable reference;
    // Key 1 gets its own standard pitch of 100 cents and key 0 is raised by a full semitone to the
    // same 100 cents, which makes the two equal.
    ASSERT_EQ(table.readTuningFile(write("[Exact Tuning]\n"
                                         "note 40=nan\n"
                                         "note 41=inf\n"
                                         "note 42=-inf\n"
                                         "note 43=1e38\n"
                                         "note 1=100\n"
                                         "note 0=100\n")
                                       .c_str()),
              1);
    EXPECT_EQ(table.frequencies[40], reference.frequencies[40]);
    EXPECT_EQ(table.frequencies[41], reference.frequencies[41]);
    EXPECT_EQ(table.frequencies[42], reference.frequencies[42]);
    EXPECT_TRUE(std::isfinite(table.frequencies[43]) && table.frequencies[43] > 0.0f);
    // Keys 0 and 1 now share one frequency: lookups stay finite.
    EXPECT_EQ(table.frequencies[0], table.frequencies[1]);
    // The step between keys 0 and 1 is zero here, so a lookup dividing by it would give infinity
    // or NaN.
    EXPECT_TRUE(std::isfinite(table.keyForFrequency(table.frequencies[0] * 0.5f)));
    EXPECT_TRUE(std::isfinite(table.frequency(0, 1.0f, 1)));
}

TEST_F(TuningFile, MissingFileFallsBackToEqualTemperament)
{
    TuningTable table;
    table.frequencies[10] = 1.0f;
    EXPECT_EQ(table.readTuningFile((folder + "/absent.tun").c_str()), 0);
    EXPECT_EQ(table.frequencies[10], TuningTable().frequencies[10]);
    EXPECT_EQ(table.readTuningFile(nullptr), 0);
}

TEST(MPE, DefaultZonesAndUpperZoneTakeover)
{
    MPE mpe;
    EXPECT_EQ(mpe.enabled, 0);
    EXPECT_EQ(mpe.zones[0].firstMember, 1);
    EXPECT_EQ(mpe.zones[0].memberCount, 15);
    EXPECT_EQ(mpe.zones[0].master, 0);
    EXPECT_EQ(mpe.zones[1].firstMember, 99);
    EXPECT_EQ(mpe.zones[1].master, 99);

    mpe.dZone(1, 3);
    EXPECT_EQ(mpe.zones[1].firstMember, 12);
    EXPECT_EQ(mpe.zones[1].memberCount, 3);
    EXPECT_EQ(mpe.zones[1].master, 15);
    EXPECT_EQ(mpe.zones[0].firstMember, 99); // the lower zone overlapped and is off
    EXPECT_EQ(mpe.zones[0].memberCount, 0);
    EXPECT_EQ(mpe.channels[15].pitchBendRange, 2);
    EXPECT_EQ(mpe.channels[13].pitchBendRange, 48);
    // 2 is a member with its zone's master, 1 a channel with itself, 0 no relation; channel 3 lost
    // its zone above.
    EXPECT_EQ(mpe.channelRelation(13, 15), 2);
    EXPECT_EQ(mpe.channelRelation(3, 15), 0);
    EXPECT_EQ(mpe.channelRelation(4, 4), 1);
    EXPECT_EQ(mpe.channelRelation(4, 0), 0);
}

TEST(MPE, LowerZoneAndFactors)
{
    MPE mpe;
    mpe.dZone(1, 3); // upper: 12..14, master 15; lower off
    mpe.dZone(0, 7);
    EXPECT_EQ(mpe.zones[0].firstMember, 1);
    EXPECT_EQ(mpe.zones[0].memberCount, 7);
    EXPECT_EQ(mpe.channels[0].pitchBendRange, 2);
    for (int c = 1; c <= 7; ++c)
        EXPECT_EQ(mpe.channels[c].pitchBendRange, 48);
    EXPECT_EQ(mpe.zones[1].master, 15); // no overlap with 12..14

    mpe.channels[0].factorA = 2.0f;
    mpe.channels[3].factorA = 1.5f;
    mpe.channels[3].factorB = 0.5f;
    // A member's factor is multiplied by its master's: 1.5 * 2.0 = 3.0. Factor B of master 0 is
    // still at its default, so 0.5 stays. Channel 9 is in neither zone and 42 is no channel, so
    // both give 1.
    EXPECT_FLOAT_EQ(mpe.effectiveFactorA(0), 2.0f);
    EXPECT_FLOAT_EQ(mpe.effectiveFactorA(3), 3.0f);
    EXPECT_FLOAT_EQ(mpe.effectiveFactorB(3), 0.5f);
    EXPECT_FLOAT_EQ(mpe.effectiveFactorA(9), 1.0f);
    EXPECT_FLOAT_EQ(mpe.effectiveFactorA(42), 1.0f);

    mpe.dZone(0, 12); // lower 1..12 overlaps the upper zone's 12: upper off
    EXPECT_EQ(mpe.zones[1].firstMember, 99);
    mpe.dZone(0, 0);
    EXPECT_EQ(mpe.zones[0].firstMember, 99);
    mpe.dZone(0, 99); // clamped to 15 members, never past channel 15
    EXPECT_EQ(mpe.zones[0].memberCount, 15);
}
