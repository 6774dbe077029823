// The multi document as host chunk and multi file: round trips, damaged texts,
// the descriptor, the default multi and atomic saves.

#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjPath.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>

namespace
{
namespace fs = std::filesystem;

/** A part that keeps one value and a sequence number in its element. */
class ChunkPart : public TonePart
{
public:
    // Serves both directions. Writing puts the value into the start tag as an attribute, so it
    // must come before endStartTag. Reading takes it back, queues a parameter change and counts
    // the call.
    void archiveContents(ArchiveElement& archive, int, bool writing, void*) override
    {
        if (writing)
        {
            archive.writeFloat("value", value);
            archive.endStartTag();
            return;
        }
        // The fallback of -1 lies outside the 0 to 0.75 that the tests store, so a lost attribute
        // cannot pass for a real value.
        archive.getFloat("value", value, -1.0f);
        // A parameter change while reading is deferred like any other.
        setParameter(5, value);
        ++reads;
    }
    // Keeps only the id. The change made while reading shows up here as one 5 once it is applied,
    // which is how the last test counts it.
    void applyParameter(int id, float) override { applied.push_back(id); }
    float value = 0.25f;
    int reads = 0;
    std::vector<int> applied;
};

/** A master with ChunkParts, the product's texts and its own data folder. */
class ChunkMaster : public ZuzavUvivurEngine
{
public:
    // initialize runs in this body, after the base is constructed and dataFolder is set, so
    // virtual calls it makes reach the overrides below. From the base constructor they would not.
    explicit ChunkMaster(const fs::path& folder) : ZuzavUvivurEngine(nullptr, 8), dataFolder(folder)
    {
        initialize(nullptr);
    }
    // cleanup runs while this class's overrides and dataFolder still exist; by the time the base
    // destructor runs, both are gone.
    ~ChunkMaster() override { cleanup(); }
    // The unchecked cast holds because newPart makes nothing but ChunkParts. i runs from 0 to 7.
    ChunkPart& part(int i) { return *static_cast<ChunkPart*>(getPart(i)); }
    // Points the default and initial multis at the test's own folder, so a test meets only the
    // files it wrote itself.
    void getDataFolder(XjString& path) override { path = dataFolder.c_str(); }
    // A caller may pass null for a text it does not want. The parameters without a name are left
    // untouched. The extension is the ending of the tests' file names, as in "default
    // multi.mlt_nbr".
    int getProductInfo(XjString*, XjString* version, XjString* extension, XjString*, int*,
                       XjString* multiWord, XjString*) override
    {
        if (version != nullptr) version->append("2.8.7c");
        if (extension != nullptr) extension->append("nbr");
        if (multiWord != nullptr) *multiWord = " multi";
        return 1;
    }
    // Each call also checks that getChunk reports the text's length plus one, which counts the
    // terminating zero.
    std::string chunk()
    {
        XjString text;
        const int length = getChunk(text);
        EXPECT_EQ(length, static_cast<int>(text.getLength()) + 1);
        return text.getText();
    }
    // Empty when the slot holds no message. Errors are read from slot 1, the notice of a
    // successful save from slot 0.
    std::string message(int slot)
    {
        XjString text;
        return takeMessage(slot, text) ? text.getText() : "";
    }

protected:
    XjEngine* newPart(int) override { return new ChunkPart(); }

private:
    fs::path dataFolder;
};

// Binary, so that files can be compared byte for byte with a chunk. A file that cannot be opened
// reads as an empty string.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of its statement, so the text is written out before a
// master looks for the file.
void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a folder of its own. Masters are locals of the test body, so they are destroyed
// before TearDown removes the folder under them.
class MultiChunk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Seeded once per process and then advanced by each test, so that tests, and test
        // processes running side by side, get different folder names.
        static std::mt19937 random(std::random_device{}());
        folder = fs::temp_directory_path() / ("nimbra-multi-" + std::to_string(random()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    /** A multi with changed mixer values, a rack slot, a name and part values. */
    std::string changedMulti(ChunkMaster& master)
    {
        // A fresh instance has a gain of 0.75, so 0.3 shows whether a load took effect.
        master.setParameter(115, 0.3f); // master gain
        master.setParameter(ZuzavUvivurEngine::kLevelId + 2, 0.6f);
        master.setParameter(ZuzavUvivurEngine::kChannelId + 1, intToParam(5));
        master.setParameter(121, 432.0f);                             // tuning in Hz
        master.setParameter(ZuzavUvivurEngine::kAuxRackId + 1, 1.0f); // aux rack 0, slot 0 active
        master.getMultiDescriptor().name = "Pads";
        for (int i = 0; i < 8; ++i)
            master.part(i).value = 0.1f * static_cast<float>(i);
        // Part i now holds 0.1 * i, a different value for each part, so parts restored in the
        // wrong order would be noticed.
        return master.chunk();
    }

    fs::path folder;
};

/** The names of the root's children in document order, read by a second path. */
std::vector<std::string> childNames(const std::string& text)
{
    XjString source(text.c_str());
    ObjectArchive archive(&source);
    ArchiveElement document, root, child;
    std::vector<std::string> names;
    // Unreadable text gives an empty list. Otherwise the root's own name comes first and its
    // children follow.
    if (!archive.openForRead(document) || !document.nextChild(root)) return names;
    names.push_back(root.name.getText());
    while (root.nextChild(child))
        names.push_back(child.name.getText());
    return names;
}
} // namespace

TEST_F(MultiChunk, RestoredMultiSavesTheSameBytes)
{
    ChunkMaster a(folder);
    const std::string saved = changedMulti(a);
    // Thirteen names: the root, three elements of the master, one per part for eight parts, and
    // the controller assignments last. Part elements carry no index, so their order decides which
    // part reads which.
    const std::vector<std::string> expected = {
        "ZuzavUvivur",    "ENTRYDESCR",     "ZuzavUvivurEngineParamBlock",
        "InputMapper",    "SynthSubEngine", "SynthSubEngine",
        "SynthSubEngine", "SynthSubEngine", "SynthSubEngine",
        "SynthSubEngine", "SynthSubEngine", "SynthSubEngine",
        "MIDIlearn"};
    EXPECT_EQ(childNames(saved), expected);
    EXPECT_NE(saved.find("vers=\"2.8.7c\""), std::string::npos);

    ChunkMaster b(folder);
    ASSERT_EQ(b.setChunk(saved.c_str(), static_cast<int>(saved.size())), 1);
    // The state is 2 after a host chunk, 1 after the default multi and 0 while nothing has been
    // loaded.
    EXPECT_EQ(b.getMultiState(), 2);
    // Floats are compared exactly, without a tolerance, because the round trip must keep each
    // value bit for bit.
    EXPECT_EQ(b.getParameterValue(115), 0.3f);
    EXPECT_EQ(b.getParameterValue(ZuzavUvivurEngine::kLevelId + 2), 0.6f);
    EXPECT_EQ(paramToInt(b.getParameterValue(ZuzavUvivurEngine::kChannelId + 1)), 5);
    EXPECT_EQ(b.getParameterValue(121), 432.0f);
    EXPECT_EQ(b.getParameterValue(ZuzavUvivurEngine::kAuxRackId + 1), 1.0f);
    EXPECT_STREQ(b.getMultiDescriptor().name.getText(), "Pads");
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(b.part(i).value, 0.1f * static_cast<float>(i));
    EXPECT_EQ(b.chunk(), saved);
}

TEST_F(MultiChunk, DamagedTextsChangeNothing)
{
    ChunkMaster source(folder);
    const std::string saved = changedMulti(source);
    ChunkMaster master(folder);
    ASSERT_EQ(master.setChunk(saved.c_str(), static_cast<int>(saved.size())), 1);
    // Moves the master away from both its fresh state and the multi just loaded. A failed load
    // that fell back to either would then change the chunk.
    master.setParameter(115, 0.9f);
    master.part(0).value = 0.7f;
    // Set to zero so that the loop can show that no part was even asked to read: the damage has to
    // be found before the first part is touched, also in the half document, whose beginning is
    // well formed.
    master.part(0).reads = 0;
    const std::string before = master.chunk();
    for (const std::string& text :
         {std::string(), std::string("not xml at all"), saved.substr(0, saved.size() / 2),
          std::string("<Other vers=\"1\"/>"), std::string("<ZuzavUvivur")})
    {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(master.setChunk(text.c_str(), static_cast<int>(text.size())), 0);
        EXPECT_NE(master.message(1).find("Cannot load Multi data because it is corrupted"),
                  std::string::npos);
        EXPECT_EQ(master.chunk(), before);
        EXPECT_EQ(master.part(0).reads, 0);
    }
}

TEST_F(MultiChunk, ShortMultiLeavesLaterPartsAndReadsOlderDescriptors)
{
    ChunkMaster master(folder);
    // Differs from the 0.25 a new part starts with, so a reset of the parts without an element
    // would be seen too.
    master.part(5).value = 0.5f;
    // Two elements go to parts 0 and 1 in document order; the rest are not read. There is no
    // ENTRYDESCR, so the name comes from the root's partName. Values in plain decimal are accepted
    // here.
    const std::string text = "<ZuzavUvivur vers=\"2.8.7c\" partName=\"Old Multi\">"
                             "<SynthSubEngine value=\"0.75\"/><SynthSubEngine value=\"0.5\"/></ZuzavUvivur>";
    ASSERT_EQ(master.setChunk(text.c_str(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(master.part(0).value, 0.75f);
    EXPECT_EQ(master.part(1).value, 0.5f);
    EXPECT_EQ(master.part(5).reads, 0);
    EXPECT_EQ(master.part(5).value, 0.5f);
    EXPECT_STREQ(master.getMultiDescriptor().name.getText(), "Old Multi");
    EXPECT_STREQ(master.getMultiVersionText().getText(), "2.8.7c");
}

TEST_F(MultiChunk, DescriptorNamesThatLeaveTheFolderAreRefused)
{
    // Either slash is refused on any platform, and so are two dots in a row anywhere, even in
    // "up..there", which is no step to a parent folder.
    for (const char* name : {"../../evil", "a/b", "a\\b", "..", "up..there"})
    {
        SCOPED_TRACE(name);
        ChunkMaster master(folder);
        const std::string text =
            std::string("<ZuzavUvivur><ENTRYDESCR name=\"") + name + "\" library=\"L\"/></ZuzavUvivur>";
        // The load itself succeeds; only the name is dropped. Without a name a save that is given
        // no path has no file to go to, hence the message below.
        ASSERT_EQ(master.setChunk(text.c_str(), static_cast<int>(text.size())), 1);
        EXPECT_STREQ(master.getMultiDescriptor().name.getText(), "");
        EXPECT_EQ(master.saveMultiToFile(nullptr, nullptr, false), 0);
        EXPECT_EQ(master.message(1), "Must load a multi before trying to save it");
    }
}

TEST_F(MultiChunk, DefaultMulti)
{
    const fs::path user = folder / "Defaults" / "default multi.mlt_nbr";
    const fs::path factory = folder / "Defaults" / "Factory" / "default factory.mlt_nbr";
    {
        // No default multi at all: the error, and the chunk describes the instance itself.
        ChunkMaster master(folder);
        // Asking an instance that has loaded nothing for its chunk makes it look for the default
        // multi, which leaves the error in slot 1.
        const std::string chunk = master.chunk();
        EXPECT_EQ(master.message(1), "Cannot find default multi " + user.string());
        EXPECT_EQ(childNames(chunk).front(), "ZuzavUvivur");
        EXPECT_EQ(master.loadDefaultMulti(0), 0);
        EXPECT_EQ(master.getMultiState(), 0);
    }
    ChunkMaster author(folder);
    const std::string text = changedMulti(author);
    writeFile(factory, text);
    {
        // The factory default is installed as the user's, and a fresh instance hands it out as it is.
        ChunkMaster master(folder);
        // The same bytes as the factory file, though nothing has been loaded into the parts yet.
        // This call also copies the factory file to the user's path.
        EXPECT_EQ(master.chunk(), text);
        EXPECT_EQ(readFile(user), text);
        EXPECT_EQ(master.loadDefaultMulti(0), 1);
        EXPECT_EQ(master.getMultiState(), 1);
        EXPECT_EQ(master.getParameterValue(115), 0.3f);
        // With 0 the default is loaded once, and a second call returns 0. With 1 it is loaded
        // again regardless.
        EXPECT_EQ(master.loadDefaultMulti(0), 0);
        EXPECT_EQ(master.loadDefaultMulti(1), 1);
    }
    // The intact factory file is still there, yet the load below fails: it stands in for a missing
    // user file, not for a broken one.
    writeFile(user, "<broken");
    {
        ChunkMaster master(folder);
        EXPECT_EQ(master.loadDefaultMulti(0), 0);
        EXPECT_NE(master.message(1).find("corrupted"), std::string::npos);
        EXPECT_EQ(master.getParameterValue(115), 0.75f);
    }
}

TEST_F(MultiChunk, SaveAndLoadMultiFiles)
{
    ChunkMaster master(folder);
    // Neither Multis nor User exists yet, so the save has to create both.
    const fs::path file = folder / "Multis" / "User" / "Strings.mlt_nbr";
    changedMulti(master);
    ASSERT_EQ(master.saveMultiToFile(file.c_str(), "genre=Pad;", false), 1);
    EXPECT_EQ(master.message(0), "Multi Strings.mlt_nbr has been saved to disk");
    // The chunk taken after the save equals the file, so the master has taken over the new
    // attributes and name as well as written them.
    EXPECT_EQ(readFile(file), master.chunk());
    EXPECT_NE(readFile(file).find("ATTRIB_VALUE_DATA=\"genre=Pad;\""), std::string::npos);
    XjString version;
    ZuzavUvivurEngine::readMultiVersion(file.c_str(), version);
    // rfind with position 0 succeeds only when the text begins with the pattern.
    EXPECT_EQ(std::string(version.getText()).rfind("vers=\"2.8.7c\"", 0), 0u);

    ChunkMaster other(folder);
    ASSERT_EQ(other.loadMultiFromFile(file.c_str(), "", 0), 1);
    EXPECT_EQ(other.getParameterValue(115), 0.3f);
    EXPECT_STREQ(other.getMultiDescriptor().name.getText(), "Strings");
    // Appending an empty path adds the trailing separator that the descriptor's folder carries;
    // without it the two paths compare unequal.
    EXPECT_EQ(fs::path(other.getMultiDescriptor().folder.getText()), file.parent_path() / "");
    // Part 3 was given 0.1f * 3, which rounds to the same float as 0.3f.
    EXPECT_EQ(other.part(3).value, 0.3f);

    const fs::path missing = folder / "missing.mlt_nbr";
    EXPECT_EQ(other.loadMultiFromFile(missing.c_str(), "", 0), 0);
    EXPECT_EQ(other.message(1), "Cannot open Multi " + missing.string());
}

TEST_F(MultiChunk, FailedSaveLeavesTheOldFile)
{
    ChunkMaster master(folder);
    const fs::path file = folder / "Multis" / "Keep.mlt_nbr";
    // This save also gives the multi its name and folder, so the later one with null arguments
    // aims at the same file.
    ASSERT_EQ(master.saveMultiToFile(file.c_str(), nullptr, false), 1);
    const std::string old = readFile(file);

    // Writes fail beyond a small file size (works for any user, unlike a read-only folder).
    master.getMultiDescriptor().attributes = std::string(4096, 'x').c_str();
    struct rlimit saved;
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write fail with an error that the save can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered, because an unprivileged process may raise that again up to
    // the hard one. The 4096 characters of attributes cannot fit into 1024 bytes.
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const int result = master.saveMultiToFile(nullptr, nullptr, false);
    // The limit holds for the whole process, including a test log sent to a file, so it is lifted
    // before any check can print, and before the signal's old handling returns.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(master.message(1), "Error: Cannot write to Multi file " + file.string());
    EXPECT_EQ(readFile(file), old);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path(), file) << "a temporary file was left behind";
}

TEST_F(MultiChunk, AFailedSaveKeepsTheMultisNameFolderAndAttributes)
{
    ChunkMaster master(folder);
    const fs::path file = folder / "Multis" / "Keep.mlt_nbr";
    ASSERT_EQ(master.saveMultiToFile(file.c_str(), "genre=Pad;", false), 1);
    // A folder that cannot be made: a file stands where it would be.
    std::ofstream(folder / "blocked") << "x";
    const fs::path failing = folder / "blocked" / "Elsewhere.mlt_nbr";
    EXPECT_EQ(master.saveMultiToFile(failing.c_str(), "genre=Lead;", false), 0);
    EXPECT_EQ(master.message(1), "Error: Cannot write to Multi file " + failing.string());
    // The descriptor keeps the values of the last save that succeeded: "Keep" and "genre=Pad;",
    // not "Elsewhere" and "genre=Lead;".
    EXPECT_STREQ(master.getMultiDescriptor().name.getText(), "Keep");
    EXPECT_EQ(fs::path(master.getMultiDescriptor().folder.getText()), file.parent_path() / "");
    EXPECT_STREQ(master.getMultiDescriptor().attributes.getText(), "genre=Pad;");
    // The next plain save goes where the multi came from.
    ASSERT_EQ(master.saveMultiToFile(nullptr, nullptr, false), 1);
    EXPECT_EQ(readFile(file), master.chunk());
}

TEST_F(MultiChunk, ClearMultiEmptiesEveryPart)
{
    // Two elements for eight parts, yet each part must end up empty. The value 0.0 differs from a
    // part's initial 0.25, so a part that was skipped would show.
    writeFile(folder / "Defaults" / "initial multi.mlt_nbr",
              "<ZuzavUvivur><SynthSubEngine value=\"0.0\" tag=\"default\"/>"
              "<SynthSubEngine value=\"0.0\" tag=\"empty\"/></ZuzavUvivur>");
    ChunkMaster master(folder);
    master.getMultiDescriptor().name = "Pads";
    master.clearMulti();
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(master.part(i).value, 0.0f);
        XjString name;
        master.part(i).getArchivedName(name);
        EXPECT_STREQ(name.getText(), "Empty");
    }
    EXPECT_STREQ(master.getMultiDescriptor().name.getText(), "Empty");
    EXPECT_EQ(master.getMultiDescriptor().folder.getLength(), 0u);
}

TEST_F(MultiChunk, RestoreBeforeAudioAppliesDeferredChangesAtOnce)
{
    const std::string text = "<ZuzavUvivur><SynthSubEngine value=\"0.5\"/></ZuzavUvivur>";
    ChunkMaster before(folder);
    ASSERT_EQ(before.setChunk(text.c_str(), static_cast<int>(text.size())), 1);
    // A vector with the single element 5: the change was applied exactly once, neither left
    // waiting nor repeated.
    EXPECT_EQ(before.part(0).applied, std::vector<int>{5});

    // Once audio runs a part's are still applied at once, under its render lock: the next note plays
    // the restored patch whole.
    ChunkMaster running(folder);
    OutputPairs out(256);
    running.processReplacing(nullptr, out.pointers(), 256);
    // Forgets whatever was applied up to and during the first block, so that only the restore is
    // counted.
    running.part(0).applied.clear();
    ASSERT_EQ(running.setChunk(text.c_str(), static_cast<int>(text.size())), 1);
    EXPECT_EQ(running.part(0).applied, std::vector<int>{5});
}
