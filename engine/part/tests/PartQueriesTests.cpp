/*
 * Checks the helper queries of PartQueries: scaled tempo, noise and waveform previews, multisample
 * layer names and the wavetable lookup. Most tests set parameters on a fresh RecordingEngine and
 * compare what a query derives from them. The wavetable test works on real folders below the
 * part's data folder, and its order matters because the folder list is read once per process.
 */
#include "engine/part/PartQueries.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace
{
std::unique_ptr<RecordingEngine> makePart()
{
    return std::make_unique<RecordingEngine>(2936);
}
} // namespace

TEST(PartQueries, TempoFollowsTheTimeScaleStep)
{
    auto part = makePart();
    // The steps scale the tempo by 1/4, 0.3333, 1/2, 1, 2, 3 and 4, and step 7 leaves it unscaled.
    // Step 1 gives 39.996 and not 40, as the factor is the rounded 0.3333.
    const std::pair<int, float> table[] = {{0, 30.0f},  {1, 39.996f}, {2, 60.0f},  {3, 120.0f},
                                           {4, 240.0f}, {5, 360.0f},  {6, 480.0f}, {7, 120.0f}};
    for (const auto& [step, tempo] : table)
    {
        part->setParameter(PartQueries::kTimeScaleId, intToParam(step));
        EXPECT_FLOAT_EQ(PartQueries::getScaledTempo(*part, 120.0f), tempo) << step;
    }
}

TEST(PartQueries, NoisePreviewFillsAtMostItsHundredValues)
{
    float first[150], second[150];
    std::fill(std::begin(first), std::end(first), 7.0f);
    // More values are asked for than exist, so the marker 7 must survive from index 100 on.
    EXPECT_EQ(PartQueries::fillNoisePreview(150, first), 100);
    EXPECT_EQ(first[100], 7.0f);
    EXPECT_EQ(first[149], 7.0f);
    EXPECT_EQ(PartQueries::fillNoisePreview(100, second), 100);
    for (int i = 0; i < 100; ++i)
    {
        // Two calls must give the same values, so the preview cannot carry on from where the
        // previous call ended.
        EXPECT_EQ(first[i], second[i]);
        EXPECT_GE(first[i], -1.0f);
        EXPECT_LT(first[i], 1.0f);
    }
    EXPECT_NE(first[0], first[1]);
    EXPECT_EQ(PartQueries::fillNoisePreview(-5, second), 0);
}

TEST(PartQueries, PreviewKindsAndTheirParameters)
{
    const std::pair<int, int> oscTypes[] = {{0, 0}, {1, 3}, {2, 0},    {3, 2},
                                            {4, 2}, {5, 1}, {8000, 4}, {10000, 9998}};
    for (const auto& [type, kind] : oscTypes)
        EXPECT_EQ(PartQueries::previewKindForOscType(type), kind) << type;
    const std::pair<int, int> waves[] = {{1, 3}, {2, 2}, {3, 1}, {4, 0}, {5, 4}, {6, 3}};
    for (const auto& [wave, kind] : waves)
        EXPECT_EQ(PartQueries::previewKindForModulatorWave(wave), kind) << wave;

    auto part = makePart();
    // Layer 2 starts at 851, matching the layer number passed to describeWaveformPreview.
    const int base = 7 + 422 * 2;
    part->setParameter(base + 0, intToParam(5));
    part->setParameter(base + 14, 0.1f);
    part->setParameter(base + 15, 0.2f);
    part->setParameter(base + 18, 0.3f);
    // Modulator waves are stored from 0 while the kind table counts from 1: stored 3 is wave 4,
    // kind 0, and the stored 1 at offset 93 is wave 2, kind 2. The oscillator type is used without
    // this shift.
    part->setParameter(base + 81, intToParam(3));
    part->setParameter(base + 83, 0.4f);
    part->setParameter(base + 85, 0.6f);
    part->setParameter(base + 93, intToParam(1));
    part->setParameter(base + 88, 0.8f);

    PartQueries::WaveformPreview osc = PartQueries::describeWaveformPreview(*part, 2, 0);
    EXPECT_EQ(osc.oscType, 5);
    EXPECT_EQ(osc.kind, 1);
    EXPECT_FALSE(osc.noise);
    EXPECT_EQ(osc.shape, 0.1f);
    EXPECT_EQ(osc.symmetry, 0.2f);
    EXPECT_EQ(osc.sync, 0.3f);

    // The last argument picks the source: 0 the oscillator, -2 and -3 the two modulators, which
    // read their own offsets. The oscillator type is still reported as 5.
    PartQueries::WaveformPreview fm = PartQueries::describeWaveformPreview(*part, 2, -2);
    EXPECT_EQ(fm.oscType, 5);
    EXPECT_EQ(fm.kind, 0);
    EXPECT_TRUE(fm.noise);
    EXPECT_EQ(fm.shape, 0.4f);
    EXPECT_EQ(fm.sync, 0.6f);

    PartQueries::WaveformPreview ring = PartQueries::describeWaveformPreview(*part, 2, -3);
    EXPECT_EQ(ring.kind, 2);
    EXPECT_FALSE(ring.noise);
    EXPECT_EQ(ring.symmetry, 0.8f);

    part->setParameter(base + 0, intToParam(2));
    // Types 0 and 2 share kind 0, so the kind alone does not identify noise and the flag is
    // needed.
    EXPECT_TRUE(PartQueries::describeWaveformPreview(*part, 2, 0).noise);
}

TEST(PartQueries, LayerNamesWithoutAMultisample)
{
    XjStringList names;
    names.add("before");
    PartQueries::getMultisampleLayerNames(names);
    // The four names 0 to 3 are appended; the entry already in the list stays at index 0.
    ASSERT_EQ(names.count, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(names.at(i + 1)->compare(std::to_string(i).c_str()), 0);
}

TEST(PartQueries, WavetablesAreLeafFoldersListedOncePerProcess)
{
    auto part = makePart();
    XjString root;
    PartQueries::getWavetablesFolder(*part, root);
    XjString data;
    part->getDataFolder(data);
    EXPECT_EQ(std::string(root.getText()), std::string(data.getText()) + "Wavetables");

    namespace fs = std::filesystem;
    const fs::path tables(root.getText());
    // The folders must exist before the first findWavetable call, which fixes the list. Saw.wt is
    // found as Saw, so the ending is not part of the name.
    fs::create_directories(tables / "Basic" / "Saw.wt");
    fs::create_directories(tables / "Basic" / "Deep" / "Square");
    fs::create_directories(tables / "Pad");

    XjString path("unchanged");
    ASSERT_TRUE(PartQueries::findWavetable(*part, "Saw", path));
    EXPECT_EQ(fs::path(path.getText()), tables / "Basic" / "Saw.wt");
    ASSERT_TRUE(PartQueries::findWavetable(*part, "Square", path));
    EXPECT_EQ(fs::path(path.getText()), tables / "Basic" / "Deep" / "Square");
    ASSERT_TRUE(PartQueries::findWavetable(*part, "Pad", path));

    path = "unchanged";
    // Basic contains other folders and is therefore no wavetable itself, and names are matched
    // with their case. A failed lookup leaves path as it was.
    EXPECT_FALSE(PartQueries::findWavetable(*part, "Basic", path));
    EXPECT_FALSE(PartQueries::findWavetable(*part, "saw", path));
    EXPECT_STREQ(path.getText(), "unchanged");

    // A folder added after the first lookup is not seen in this process.
    fs::create_directories(tables / "Late");
    EXPECT_FALSE(PartQueries::findWavetable(*part, "Late", path));
}
