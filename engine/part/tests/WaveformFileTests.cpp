/*
 * Checks how waveform files get from the Wavetables folder into a part's tables, and which
 * parameter choice each load makes. The files are generated with the sox command, which must be
 * installed, then loaded singly, by name or as a bundle. Results are read back through entry
 * names, parameter choices and samples. The tests share one folder on disk, so those that load a
 * file write it first. The rest covers phase rotation and the conversion of whole folders.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/tests/PartTestSupport.h"
#include "engine/part/tests/PresetTestSupport.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjStringList.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
// Floats in a whole waveform file: 64 tables of 4096 samples make the 262144 samples sox is asked
// for.
constexpr int kTableFloats = UserWaveformTable::kTableCount * UserWaveformTable::kTableSize;
// These paths are relative to the Wavetables folder, and a loaded entry reports the same text as
// its name.
const char* const kSine = "Bank/Sines/sine.stmwf";
const char* const kSaw = "Bank/Sines/saw.stmwf";

// The part is built just to learn where its data folder is.
std::string wavetablesFolder()
{
    auto part = makePresetPart();
    return dataFolderOf(*part) + "Wavetables/";
}

// The bundle folder exists before any test runs, because the part lists its wavetable folders once per
// process.
const bool kBundleFolderReady = (fs::create_directories(wavetablesFolder() + "Bank/Sines"), true);

/** One cycle per 4096 samples, 64 tables, written by sox as raw little-endian floats. */
void makeWaveform(const char* relative, const char* shape)
{
    const std::string path = wavetablesFolder() + relative;
    fs::create_directories(fs::path(path).parent_path());
    // The frequency is 44100 / 4096 = 10.7666015625 Hz, so one cycle fills one table exactly; any
    // other value would make the tables differ from each other. The s after 262144 makes sox count
    // samples, not seconds.
    const std::string command = std::string("sox -r 44100 -n -c 1 -b 32 -e floating-point -t raw -L '") +
                                path + "' synth 262144s " + shape + " 10.7666015625 2>/dev/null";
    // A failed ASSERT leaves this helper but not the test that called it, which then runs on with
    // a missing or wrong file.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_EQ(fs::file_size(path), static_cast<uintmax_t>(UserWaveformTable::kTotalBytes));
}

// The number after wf is the entry a file goes to, and the names are relative to the folder of the
// metadata file.
void makeBundle()
{
    makeWaveform(kSine, "sine");
    makeWaveform(kSaw, "sawtooth");
    writeFile(wavetablesFolder() + "Bank/Sines/archiveMetadata.wfbarmd",
              "<WaveformBundle wf0=\"sine.stmwf\" wf1=\"saw.stmwf\" />\n");
}

// A missing entry gives the text of a fresh string, so callers need no null check of their own.
std::string entryName(SynthEngine& part, int layer, int table, int i)
{
    UserWaveformTable* entry = part.getWaveformTable(layer, table)->getEntry(i);
    XjString name;
    if (entry != nullptr) entry->getName(name);
    return name.getText();
}

// Undoes intToParam: choices are stored as floats and compared here as whole numbers.
int choice(SynthEngine& part, int id)
{
    return paramToInt(part.getParameter(id));
}

// The bytes are copied as they are, so the host must be little-endian like the files. Bytes after
// the last whole float are dropped: 10 bytes give 2 floats.
std::vector<float> fileFloats(const char* relative)
{
    const std::string bytes = readFile(wavetablesFolder() + relative);
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), values.size() * 4);
    return values;
}
} // namespace

TEST(WaveformFiles, LoadingFillsTheEntryAndSelectsItsTable)
{
    makeWaveform(kSine, "sine");
    const int b = kLayerBase + kLayerStride; // layer 1
    // Each row names a table, the parameter that chooses its waveform and the choice a load must
    // set. Voice tables count from b + 142, so table 2 belongs to b + 144.
    const struct
    {
        int table, id, value;
    } cases[] = {{-1, b, 8000}, {-2, b + 81, 4}, {-3, b + 93, 4}, {2, b + 144, 5}};
    for (const auto& c : cases)
    {
        // A new part for each row keeps the list counts below free of what an earlier row loaded.
        auto part = makePresetPart();
        ASSERT_EQ(part->loadWaveformFile(1, 0, kSine, c.table), 1) << c.table;
        EXPECT_EQ(entryName(*part, 1, c.table, 0), kSine);
        EXPECT_EQ(choice(*part, c.id), c.value) << c.table;
        // Table 5 stands for all 64, which hold the same cycle. A sine over 4096 samples peaks at
        // 1024 and has its trough at 3072.
        const float* cycle = part->getWaveformTable(1, c.table)->getEntry(0)->table(5);
        EXPECT_NEAR(cycle[1024], 1.0f, 1e-6f);
        EXPECT_NEAR(cycle[3072], -1.0f, 1e-6f);

        LayerWaveformTables& tables = *part->getWaveformTables(1);
        // The tables differ in what they add to the layer's list: -1 takes one place, a voice
        // table fills the list up to four, and -2 and -3 leave it empty.
        if (c.table == -1)
        {
            ASSERT_EQ(tables.getListCount(), 1);
            EXPECT_EQ(tables.getListEntry(0), part->getWaveformTable(1, -1));
        }
        else if (c.table == 2)
        {
            // The list holds entries 0 to 3; those it had to add name voice 2's table.
            ASSERT_EQ(tables.getListCount(), 4);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(tables.getListEntry(i), part->getWaveformTable(1, 2)) << i;
        }
        else
            EXPECT_EQ(tables.getListCount(), 0);
    }
}

TEST(WaveformFiles, EntriesGrowOnDemandUpToSeventeen)
{
    makeWaveform(kSine, "sine");
    auto part = makePresetPart();
    // Loading into entry 5 of an empty table has to create entries 0 to 4 as well, which stay
    // without a name.
    ASSERT_EQ(part->loadWaveformFile(0, 5, kSine, -1), 1);
    MorphableTableOfWaveforms& table = *part->getWaveformTable(0, -1);
    ASSERT_EQ(table.getCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(entryName(*part, 0, -1, i), "") << i;
    // An index past the end is not refused: 40 becomes 16, the last of the 17 entries, and the
    // call still answers 1.
    EXPECT_EQ(part->loadWaveformFile(0, 40, kSine, -1), 1);
    EXPECT_EQ(table.getCount(), 17);
    EXPECT_EQ(entryName(*part, 0, -1, 16), kSine);
}

TEST(WaveformFiles, TheSameFileIsNotReadAgain)
{
    makeWaveform(kSine, "sine");
    auto part = makePresetPart();
    ASSERT_EQ(part->loadWaveformFile(0, 0, kSine, -1), 1);
    // From here on a sawtooth lies on disk under the sine's name, which is why other tests write
    // this file again before they load it.
    makeWaveform(kSine, "sawtooth"); // the file changes on disk
    // The entry is compared by name, not by content, so the call answers 1 and the old samples
    // stay.
    EXPECT_EQ(part->loadWaveformFile(0, 0, kSine, -1), 1);
    EXPECT_NEAR(part->getWaveformTable(0, -1)->getEntry(0)->table(0)[1024], 1.0f, 1e-6f) << "still the sine";
    EXPECT_EQ(part->loadWaveformFile(0, 1, kSine, -1), 1);
    // The sine would give 1.0 at this sample, so a value below 0.9 shows that entry 1 was filled
    // from the changed file.
    EXPECT_LT(part->getWaveformTable(0, -1)->getEntry(1)->table(0)[1024], 0.9f)
        << "a new entry reads the file";
}

TEST(WaveformFiles, RefusalsAnswerZeroAndClearAFailedEntry)
{
    makeWaveform(kSine, "sine");
    writeFile(wavetablesFolder() + "Bank/Short/short.stmwf", std::string(1000, 'x'));
    // This copy is a complete waveform, so its refusal below can only come from its path leaving
    // the Wavetables folder.
    writeFile(wavetablesFolder() + "../outside.stmwf", readFile(wavetablesFolder() + kSine));
    auto part = makePresetPart();
    ASSERT_EQ(part->loadWaveformFile(0, 0, kSine, -1), 1);
    const float oscType = part->getParameter(kLayerBase);
    // In turn: a layer past 3, a table above and one below the range -3 to 3, a file that does not
    // exist, a path out of the folder, and no path.
    const struct
    {
        int layer, table;
        const char* path;
    } cases[] = {{4, -1, kSine},
                 {0, 7, kSine},
                 {0, -4, kSine},
                 {0, -1, "Bank/Sines/none.stmwf"},
                 {0, -1, "../outside.stmwf"},
                 {0, -1, nullptr}};
    for (const auto& c : cases)
        EXPECT_EQ(part->loadWaveformFile(c.layer, 0, c.path, c.table), 0)
            << (c.path != nullptr ? c.path : "null");
    EXPECT_EQ(entryName(*part, 0, -1, 0), kSine) << "refused before the entry was touched";

    // A known choice is set first, so that a selection made by the failing load would show.
    part->setParameter(kLayerBase, 0.0f);
    // Unlike the refusals above, this file exists but is too short, and the failure costs the
    // entry its earlier waveform and name.
    EXPECT_EQ(part->loadWaveformFile(0, 0, "Bank/Short/short.stmwf", -1), 0);
    EXPECT_EQ(entryName(*part, 0, -1, 0), "");
    EXPECT_EQ(part->getParameter(kLayerBase), 0.0f) << "a failed load selects nothing";
    (void)oscType;
}

TEST(WaveformFiles, BuiltInNamesSelectTheirChoices)
{
    const int b = kLayerBase;
    // Expected choices for the same name: main belongs to table -1, voice to the voice tables, and
    // modulator to both -2 and -3. The numbers differ because each kind of parameter has its own
    // list of choices.
    const struct
    {
        const char* name;
        int main, voice, modulator;
    } cases[] = {
        {"Saw", 5, 1, 2},
        {"SawSquare Fat", 5, 1, 2},
        {"SawSquare Thick", 5, 1, 2},
        {"SawSquare Bright", 0, 2, 2},
        {"SawSquare Thin", 0, 2, 2},
        {"Sine", 1, 4, 0},
        {"Triangle", 3, 3, 1},
        {"Noise", 2, 3, 3},
        {"OSC", 0, 0, 0},
    };
    auto part = makePresetPart();
    for (const auto& c : cases)
    {
        EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b, c.name, 0, -1), 1);
        EXPECT_EQ(choice(*part, b), c.main) << c.name;
        EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b + 142 + 2, c.name, 0, 2), 1);
        EXPECT_EQ(choice(*part, b + 144), c.voice) << c.name;
        EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b + 81, c.name, 0, -2), 1);
        EXPECT_EQ(choice(*part, b + 81), c.modulator) << c.name;
        EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b + 93, c.name, 0, -3), 1);
        EXPECT_EQ(choice(*part, b + 93), c.modulator) << c.name;
    }
    // These are all seven tables of the layer.
    for (int table : {-1, -2, -3, 0, 1, 2, 3})
        EXPECT_EQ(part->getWaveformTable(0, table)->getCount(), 0) << "built-in names load nothing";

    // 0.5 is a marker: the three refused calls below must leave it as it is.
    part->setParameter(b, 0.5f);
    // A name counts when the value passed is -1; with 0.2 the call answers 0 even for a known
    // name.
    EXPECT_EQ(SynthEngine::selectWaveformByName(*part, 0.2f, b, "Sine", 0, -1), 0);
    EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b, "", 0, -1), 0);
    EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b, nullptr, 0, -1), 0);
    EXPECT_EQ(part->getParameter(b), 0.5f);
}

TEST(WaveformFiles, AFolderNameLoadsItsBundleOnlyWhenTheTableLacksIt)
{
    makeBundle();
    auto part = makePresetPart();
    const int b = kLayerBase + 2 * kLayerStride;
    // The name is that of the folder inside Bank, not of a file, and it brings in both files its
    // metadata lists.
    ASSERT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b, "Sines", 2, -1), 1);
    EXPECT_EQ(choice(*part, b), 8000);
    ASSERT_EQ(part->getWaveformTable(2, -1)->getCount(), 2);
    EXPECT_EQ(entryName(*part, 2, -1, 0), kSine);
    EXPECT_EQ(entryName(*part, 2, -1, 1), kSaw);

    // The table already comes from that folder: nothing is loaded (the files may even be gone).
    fs::rename(wavetablesFolder() + kSine, wavetablesFolder() + "Bank/away.stmwf");
    // Moving the choice away from 8000 first proves that the next call selects the table again
    // although it loads nothing.
    part->setParameter(b, intToParam(9000)); // a choice that keeps the table
    EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b, "Sines", 2, -1), 1);
    EXPECT_EQ(choice(*part, b), 8000);
    EXPECT_EQ(entryName(*part, 2, -1, 0), kSine);
    EXPECT_EQ(entryName(*part, 2, -1, 1), kSaw);
    // The file must be back before the calls below, because tables -2 and 1 do not have the bundle
    // yet and read it from disk.
    fs::rename(wavetablesFolder() + "Bank/away.stmwf", wavetablesFolder() + kSine);

    EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b + 81, "Sines", 2, -2), 1);
    EXPECT_EQ(choice(*part, b + 81), 4);
    EXPECT_EQ(entryName(*part, 2, -2, 1), kSaw);
    EXPECT_EQ(SynthEngine::selectWaveformByName(*part, -1.0f, b + 143, "Sines", 2, 1), 1);
    EXPECT_EQ(choice(*part, b + 143), 5);
    EXPECT_EQ(entryName(*part, 2, 1, 0), kSine);
}

TEST(WaveformFiles, BundleMetadataAndBundleLoads)
{
    makeBundle();
    const std::string folder = makeTempFolder("bundles");
    // wf2 is left out on purpose: reading stops at the first gap, so wf3 is ignored and the list
    // holds two names.
    writeFile(folder + "/gap.wfbarmd",
              "<WaveformBundle wf0=\"a.stmwf\" wf1=\"b.stmwf\" wf3=\"d.stmwf\" />\n");
    writeFile(folder + "/other.wfbarmd", "<Bundle wf0=\"a.stmwf\" />\n");
    XjStringList list;
    // An old item shows that the list is emptied before reading; otherwise the count below would
    // be 3.
    list.add("stale");
    ASSERT_TRUE(SynthEngine::readWaveformBundle((folder + "/gap.wfbarmd").c_str(), list));
    ASSERT_EQ(list.count, 2);
    EXPECT_STREQ(list.at(1)->getText(), "b.stmwf");
    // A readable file with another root element counts as a success with an empty list; a file
    // that cannot be opened answers false.
    EXPECT_TRUE(SynthEngine::readWaveformBundle((folder + "/other.wfbarmd").c_str(), list));
    EXPECT_EQ(list.count, 0);
    EXPECT_FALSE(SynthEngine::readWaveformBundle((folder + "/missing.wfbarmd").c_str(), list));

    auto part = makePresetPart();
    EXPECT_EQ(part->loadWavetableBundle(folder.c_str(), 0, -1), 0) << "no metadata file";
    const std::string partial = wavetablesFolder() + "Bank/Partial";
    writeFile(partial + "/archiveMetadata.wfbarmd",
              "<WaveformBundle wf0=\"none.stmwf\" wf1=\"one.stmwf\" />\n");
    fs::copy_file(wavetablesFolder() + kSine, partial + "/one.stmwf", fs::copy_options::overwrite_existing);
    // One file that fails makes the whole call answer 0, yet the others are loaded into their own
    // entries and the table is still selected.
    EXPECT_EQ(part->loadWavetableBundle(partial.c_str(), 3, -3), 0);
    EXPECT_EQ(entryName(*part, 3, -3, 0), "");
    // The folder was given as a full path, but the stored name is relative to the Wavetables
    // folder, as with single files.
    EXPECT_EQ(entryName(*part, 3, -3, 1), "Bank/Partial/one.stmwf") << "the other files still load";
    EXPECT_EQ(choice(*part, kLayerBase + 3 * kLayerStride + 93), 4);
}

TEST(WaveformFiles, PhaseRotatesTheCycleAndComesBack)
{
    makeWaveform(kSine, "sine");
    auto part = makePresetPart();
    ASSERT_EQ(part->loadWaveformFile(0, 0, kSine, -1), 1);
    UserWaveformTable& entry = *part->getWaveformTable(0, -1)->getEntry(0);
    // Rotating by 1024 moves old sample 1024, the peak, to 0 and old sample 2048, a zero crossing,
    // to 1024.
    part->setWaveformPhase(0, 0, 1024);
    EXPECT_NEAR(entry.table(7)[0], 1.0f, 1e-6f);
    EXPECT_NEAR(entry.table(7)[1024], 0.0f, 1e-6f);
    // The offset is absolute. If it were added to the last one, the cycle would start at 2048 and
    // sample 0 would read 0.
    part->setWaveformPhase(0, 0, 1024);
    EXPECT_NEAR(entry.table(7)[0], 1.0f, 1e-6f) << "the current offset changes nothing";

    // Going through another offset and back to 0 must restore the file bit for bit, so a rotation
    // may move samples but not recompute them.
    part->setWaveformPhase(0, 0, 100);
    part->setWaveformPhase(0, 0, 0);
    const std::vector<float> original = fileFloats(kSine);
    ASSERT_EQ(original.size(), static_cast<size_t>(kTableFloats));
    EXPECT_EQ(std::memcmp(entry.tables, original.data(), UserWaveformTable::kTotalBytes), 0);

    part->setWaveformPhase(0, 3, 100); // no such entry
    part->setWaveformPhase(4, 0, 100); // no such layer
    // Both calls were ignored: the one loaded entry still equals the file.
    EXPECT_EQ(std::memcmp(entry.tables, original.data(), UserWaveformTable::kTotalBytes), 0);
}

TEST(WaveformFiles, ConvertRewritesEveryWaveformFileBelowAFolder)
{
    makeWaveform(kSine, "sine");
    const std::string folder = makeTempFolder("convert");
    fs::create_directories(folder + "/deep/er");
    // The upper-case ending checks that files are recognised whatever the case of their extension.
    const std::string nested = folder + "/deep/er/one.STMWF", plain = folder + "/two.stmwf";
    fs::copy_file(wavetablesFolder() + kSine, nested, fs::copy_options::overwrite_existing);
    fs::copy_file(wavetablesFolder() + kSine, plain, fs::copy_options::overwrite_existing);
    writeFile(folder + "/short.stmwf", "too short");
    writeFile(folder + "/notes.txt", "keep");

    auto part = makePresetPart();
    // The conversion reports each rewritten file as a line on standard output, so the output is
    // captured around the call.
    testing::internal::CaptureStdout();
    part->convertWaveformFolder(folder.c_str());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find(nested + "\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find(plain + "\n"), std::string::npos) << printed;
    EXPECT_LT(printed.find(nested), printed.find(plain)) << "subfolders first";
    // The search covers the full printed paths, so the temporary folder's own path must not
    // contain this word.
    EXPECT_EQ(printed.find("short"), std::string::npos);
    EXPECT_EQ(readFile(folder + "/short.stmwf"), "too short");
    EXPECT_EQ(readFile(folder + "/notes.txt"), "keep");

    // A sine that starts at its rising zero crossing is already aligned.
    EXPECT_EQ(fs::file_size(plain), static_cast<uintmax_t>(UserWaveformTable::kTotalBytes));
    EXPECT_EQ(readFile(plain), readFile(wavetablesFolder() + kSine));
}
