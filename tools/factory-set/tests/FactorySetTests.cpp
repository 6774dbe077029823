// The factory set as written by the generator program and installed into a data folder: a second
// installation changes nothing, a user's file in place of a factory file is left as it is, the
// patch files hold exactly what the parts of the factory default multi hold, and the blank
// arpeggiator preset makes a changed arpeggiator a fresh one, switched on; the installed default
// soundsource thumbnail decodes (with djpeg) to a dark panel with a bright waveform on it.

#include "tools/factory-set/FactoryImages.h"
#include "tools/factory-set/FactoryPatches.h"
#include "tools/factory-set/FactorySet.h"
#include "tools/factory-set/FactoryPresets.h"

#include "content/groove/Arpeggiator.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "foundation/LibraryProperties.h"
#include "foundation/XjArray.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{
namespace fs = std::filesystem;

/** A fresh folder below the temporary folder, removed with the object. */
struct ScratchFolder
{
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "nimbra-factory-set-test.XXXXXX").string();
        path = mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!path.empty()) fs::remove_all(path, ignored);
    }
    fs::path path;
};

/** Points this program's data and cache folders at a scratch folder, before any engine asks for them. */
class ScratchXdgEnvironment : public ::testing::Environment
{
public:
    ScratchXdgEnvironment()
    {
        setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home.path / "cache").c_str(), 1);
    }

private:
    ScratchFolder home;
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ScratchXdgEnvironment());

/** Runs command through the shell; its standard output and error, and its exit status. */
std::string run(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        output += buffer;
    status = pclose(pipe);
    return output;
}

/** The generator program with the data and cache folders below home. */
std::string generator(const fs::path& home, const std::string& arguments)
{
    return "XDG_DATA_HOME='" + (home / "data").string() + "' XDG_CACHE_HOME='" + (home / "cache").string() +
           "' '" + NIMBRA_FACTORY_SET_PROGRAM + "' " + arguments;
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/** Every entry below folder: its kind, and for a file its bytes and modification time. */
std::map<fs::path, std::string> snapshot(const fs::path& folder)
{
    std::map<fs::path, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        std::string state = entry.is_directory() ? "folder" : readFile(entry.path());
        if (!entry.is_directory())
            state += "@" + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
        entries[entry.path().lexically_relative(folder)] = state;
    }
    return entries;
}

/** The relative paths of the files below folder. */
std::set<fs::path> fileNames(const fs::path& folder)
{
    std::set<fs::path> names;
    for (const auto& [name, state] : snapshot(folder))
        if (state != "folder") names.insert(name);
    return names;
}

/** Counts the lines of output that begin with "installed ". */
int installedLines(const std::string& output)
{
    int count = 0;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        count += line.rfind("installed ", 0) == 0 ? 1 : 0;
    return count;
}

/** The patch file of factory patch i below a product data folder. */
fs::path patchFile(const fs::path& data, int i)
{
    return data / factoryPatchFolder() / (std::string(factoryPatches()[static_cast<size_t>(i)].name) + ".prt_nbr");
}
} // namespace

TEST(FactorySetInstall, SecondRunChangesNothingAndUserFilesAreLeftAsTheyAre)
{
    ScratchFolder home;
    const fs::path set = home.path / "set";
    int status = -1;
    std::string output = run(generator(home.path, "write '" + set.string() + "'"), status);
    ASSERT_EQ(status, 0) << output;
    ASSERT_TRUE(fs::is_regular_file(set / factoryMultiPath())) << output;
    for (int i = 0; i < kFactoryPatchCount; ++i)
        ASSERT_TRUE(fs::is_regular_file(patchFile(set, i))) << patchFile(set, i);

    // The data folder the plug-in uses below $XDG_DATA_HOME.
    const fs::path data = home.path / "data" / "Halcyra" / "HOARD" / "Nimbra";
    output = run(generator(home.path, "install '" + set.string() + "'"), status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(installedLines(output), int(fileNames(set).size())) << output;
    EXPECT_NE(output.find("installed " + (data / factoryMultiPath()).string()), std::string::npos) << output;
    for (const fs::path& file : fileNames(set))
    {
        EXPECT_EQ(readFile(data / file), readFile(set / file)) << file;
        // Files of the set name each other relative to the set, so the installed copies find theirs.
        EXPECT_EQ(readFile(set / file).find(set.string()), std::string::npos) << file;
    }

    // A second run finds every file and changes nothing at all.
    const auto before = snapshot(home.path / "data");
    output = run(generator(home.path, "install '" + set.string() + "'"), status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(installedLines(output), 0) << output;
    EXPECT_EQ(snapshot(home.path / "data"), before);

    // A user's own file where a factory file would go, and a factory file the user deleted: the
    // user's file is kept byte for byte, the deleted one comes back as the original.
    const fs::path userFile = patchFile(data, 3);
    { std::ofstream(userFile, std::ios::trunc) << "my own patch"; }
    const fs::path deleted = data / factoryMultiPath();
    fs::remove(deleted);
    output = run(generator(home.path, "install '" + set.string() + "'"), status);
    ASSERT_EQ(status, 0) << output;
    EXPECT_EQ(installedLines(output), 1) << output;
    EXPECT_NE(output.find("installed " + deleted.string()), std::string::npos) << output;
    EXPECT_EQ(readFile(userFile), "my own patch");
    EXPECT_EQ(readFile(deleted), readFile(set / factoryMultiPath()));
    // Nothing but the set's files is left behind (no partial or staging files).
    EXPECT_EQ(fileNames(data), fileNames(set));
}

TEST(FactorySetInstall, DefaultSoundsourceThumbnailIsInstalledWhereTheEditorLooksAndDecodes)
{
    ScratchFolder home;
    const fs::path set = home.path / "set";
    int status = -1;
    std::string output = run(generator(home.path, "write '" + set.string() + "'"), status);
    ASSERT_EQ(status, 0) << output;
    output = run(generator(home.path, "install '" + set.string() + "'"), status);
    ASSERT_EQ(status, 0) << output;

    // The editor's default picture: "<data folder>/Defaults/images/default sound source image_thumb.jpg".
    const fs::path thumb = home.path / "data" / "Halcyra" / "HOARD" / "Nimbra" / "Defaults" / "images" /
                           "default sound source image_thumb.jpg";
    ASSERT_TRUE(fs::is_regular_file(thumb)) << output;
    EXPECT_NE(output.find("installed " + thumb.string()), std::string::npos) << output;

    // Decoded by libjpeg-turbo's own djpeg into a binary PPM.
    const fs::path ppm = home.path / "thumb.ppm";
    run("djpeg -pnm -outfile '" + ppm.string() + "' '" + thumb.string() + "'", status);
    ASSERT_EQ(status, 0) << "djpeg is needed (libjpeg-turbo-progs) and must decode the thumbnail";
    const std::string bytes = readFile(ppm);
    std::istringstream header(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    header >> magic >> width >> height >> maximum;
    ASSERT_EQ(magic, "P6");
    // Twice the zoom page's 125 x 50 picture; the row's 90 x 36 picture has the same shape.
    EXPECT_EQ(width, 250);
    EXPECT_EQ(height, 100);
    ASSERT_EQ(maximum, 255);
    const size_t start = size_t(header.tellg()) + 1;
    ASSERT_EQ(bytes.size(), start + size_t(width * height * 3));

    // Mostly a dark panel, with a bright waveform crossing it from left to right.
    int dark = 0, bright = 0;
    std::set<int> brightColumns;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + start + size_t((y * width + x) * 3));
            const int level = (p[0] + p[1] + p[2]) / 3;
            dark += level < 60 ? 1 : 0;
            if (level > 120)
            {
                ++bright;
                brightColumns.insert(x / 10);
            }
        }
    EXPECT_GT(dark, width * height / 2);
    EXPECT_GT(bright, width);
    EXPECT_GE(int(brightColumns.size()), width / 10 - 2);
}

TEST(FactorySetInstall, MissingSetIsAnErrorAndInstallsNothing)
{
    ScratchFolder home;
    int status = 0;
    const std::string output = run(generator(home.path, "install '" + (home.path / "none").string() + "'"), status);
    EXPECT_NE(status, 0) << output;
    EXPECT_NE(output.find("cannot read the factory set"), std::string::npos) << output;
    EXPECT_EQ(installedLines(output), 0) << output;
}

TEST(FactorySetDocuments, PatchFilesHoldWhatTheDefaultMultiPartsHold)
{
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(writeFactorySet(folder.path, error)) << error;

    // One master reads the default multi, a second one loads each patch file into its part.
    KestrinMasterEngine fromMulti(nullptr), fromPatches(nullptr);
    fromMulti.initialize(nullptr);
    fromPatches.initialize(nullptr);
    ASSERT_EQ(fromMulti.loadMultiFromFile((folder.path / factoryMultiPath()).c_str(), "", 0), 1);
    for (int i = 0; i < 8; ++i)
    {
        auto* part = static_cast<KestrinEngine*>(fromPatches.getPart(i));
        ASSERT_EQ(part->loadPatchFromFile(patchFile(folder.path, kFactoryMultiPatches[i]).c_str(), "Nimbra Library",
                                          0xdfffffff),
                  1);
    }
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(factoryPatches()[static_cast<size_t>(kFactoryMultiPatches[i])].name);
        // Part i listens on MIDI channel i + 1.
        EXPECT_EQ(paramToInt(fromMulti.getParameterValue(237 + i)), i);
        XjEngine* a = fromMulti.getPart(i);
        XjEngine* b = fromPatches.getPart(i);
        int differing = 0;
        for (int id = 0; id < kPartParameterCount; ++id)
            differing += a->getParameter(id) != b->getParameter(id) ? 1 : 0;
        EXPECT_EQ(differing, 0);
        // Each patch is a sound of its own: its layer A differs from every other patch's.
        for (int j = 0; j < i; ++j)
        {
            int changed = 0;
            for (int id = kLayerBase; id < kLayerBase + 2 * kLayerStride; ++id)
                changed += a->getParameter(id) != fromMulti.getPart(j)->getParameter(id) ? 1 : 0;
            EXPECT_GT(changed, 0) << "same as " << factoryPatches()[static_cast<size_t>(kFactoryMultiPatches[j])].name;
        }
    }
    fromMulti.cleanup();
    fromPatches.cleanup();
}

TEST(FactorySetDocuments, OwnLibraryRecordAsksForThisVersionOfTheProduct)
{
    // The set installed as the product's data folder ("<content>/Nimbra") reads back as the product's
    // own library, asking for no newer product than this one, so an editor's version check is quiet.
    ScratchFolder content;
    std::string error;
    ASSERT_TRUE(writeFactorySet(content.path / KestrinEngine::kProductName, error)) << error;
    XjDynArray records(sizeof(LibraryProperties));
    ASSERT_EQ(readLibraryProperties(records, content.path.c_str(), kLibraryPatchesSubfolder, nullptr,
                                    KestrinEngine::kProductName, true, false),
              1);
    ASSERT_EQ(records.count, 1);
    const auto& own = *static_cast<const LibraryProperties*>(records.at(0));
    int major = -1, minor = -1, patch = -1;
    ASSERT_EQ(std::sscanf(KestrinEngine::kVersionText, "%d.%d.%d", &major, &minor, &patch), 3);
    EXPECT_EQ(own.minMajor, major);
    EXPECT_EQ(own.minMinor, minor);
    EXPECT_EQ(own.minSubminor, patch);
    EXPECT_STREQ(own.version, KestrinEngine::kVersionText);
}

TEST(FactorySetDocuments, BlankArpPresetMakesAChangedArpeggiatorAFreshOneSwitchedOn)
{
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(writeFactorySet(folder.path, error)) << error;
    const fs::path blank = folder.path / factoryBlankArpPresetPath();
    ASSERT_TRUE(fs::is_regular_file(blank));

    // The reference: a part as a fresh master makes it, its arpeggiator switched on.
    KestrinMasterEngine freshMaster(nullptr), changedMaster(nullptr);
    freshMaster.initialize(nullptr);
    changedMaster.initialize(nullptr);
    auto* fresh = static_cast<KestrinEngine*>(freshMaster.getPart(0));
    auto* part = static_cast<KestrinEngine*>(changedMaster.getPart(0));
    fresh->setParameter(Arpeggiator::kOnOffId, 1.0f);

    // Every setting a preset holds changed, and a pattern of its own.
    const std::pair<int, float> changes[] = {
        {Arpeggiator::kModeId, intToParam(3)},      {Arpeggiator::kClockId, intToParam(2)},
        {Arpeggiator::kSpanId, intToParam(5)},      {Arpeggiator::kLengthId, 0.4f},
        {Arpeggiator::kSwingId, 0.3f},              {Arpeggiator::kVelocityMixId, 0.6f},
        {Arpeggiator::kHumanizeId, 0.2f},           {Arpeggiator::kHumanizeVelocityId, 0.7f},
        {Arpeggiator::kHumanizeTightId, 0.0f},      {Arpeggiator::kOctaveId, intToParam(2)},
        {Arpeggiator::kSnapToGridId, 0.0f},         {Arpeggiator::kSnapStrengthId, 0.25f},
        {Arpeggiator::kFeelGrooveId, 0.0f},         {Arpeggiator::kPhaseId, intToParam(1)},
        {Arpeggiator::kSpeedId, 0.8f},              {Arpeggiator::kPlayId, intToParam(2)},
    };
    for (const auto& [id, value] : changes)
    {
        part->setParameter(id, value);
        ASSERT_NE(part->getParameter(id), fresh->getParameter(id)) << "parameter " << id << " did not change";
    }
    part->setArpPattern(ArpPattern::plain(5, 240, 40));

    ASSERT_EQ(part->loadArpPreset(blank.c_str()), 1);
    for (int id = Arpeggiator::kFirstId; id <= Arpeggiator::kLastId; ++id)
    {
        if (id == Arpeggiator::kTriggerId || id == Arpeggiator::kResetId) continue;
        EXPECT_EQ(part->getParameter(id), fresh->getParameter(id)) << "parameter " << id;
    }
    EXPECT_GT(part->getParameter(Arpeggiator::kOnOffId), 0.5f);
    // The steps it plays are a fresh arpeggiator's, not the pattern it had.
    for (int i = 0; i < Arpeggiator::kMaxPatternLength; ++i)
    {
        ArpPattern::Step loaded, expected;
        const bool played = part->getArpeggiator().getPatternStep(i, loaded);
        ASSERT_EQ(played, fresh->getArpeggiator().getPatternStep(i, expected)) << "step " << i;
        if (!played) continue;
        EXPECT_EQ(loaded.begin, expected.begin) << "step " << i;
        EXPECT_EQ(loaded.end, expected.end) << "step " << i;
        EXPECT_EQ(loaded.velocity, expected.velocity) << "step " << i;
        EXPECT_EQ(loaded.code, expected.code) << "step " << i;
    }
    freshMaster.cleanup();
    changedMaster.cleanup();
}
