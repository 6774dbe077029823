#include "content/groove/LoopSuite.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjStringList.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
class LoopSuiteTest : public TempFolderTest
{
protected:
    /** A suite folder with a loop folder (and its audio) per name and a document listing the loops in order. */
    std::unique_ptr<LoopSuite> makeSuite(const std::vector<std::string>& names, const char* sortAttribute,
                                         const char* audioName = "audio")
    {
        suite = folder + "/Cat/Suite";
        std::filesystem::create_directories(suite);
        std::string document = "<?xml version=\"1.0\" standalone=\"no\"?>\n<LOOPSUITE  NAME=\"Suite\"";
        if (sortAttribute != nullptr) document += std::string("  NDSSRT=\"") + sortAttribute + "\"";
        document += " >\n";
        for (const std::string& name : names)
        {
            std::filesystem::create_directories(suite + "/" + name);
            std::ofstream(suite + "/" + name + "/" + audioName) << "not audio";
            document += "<LOOP  NAME=\"" + name + "\"  AUDIOFILENAME=\"" + name + "\" >\n</LOOP>\n";
        }
        document += "</LOOPSUITE>\n";
        std::ofstream(suite + "/data.xml") << document;
        return load();
    }
    std::unique_ptr<LoopSuite> load()
    {
        ObjectFileArchive archive((suite + "/data.xml").c_str());
        ArchiveElement root, element;
        if (!archive.openForRead(root) || !root.nextChild(element)) return nullptr;
        return LoopSuite::read(element, suite.c_str());
    }
    static std::vector<std::string> names(const LoopSuite& s)
    {
        std::vector<std::string> out;
        for (int i = 0; i < s.getLoopCount(); ++i)
            out.push_back(s.getLoop(i)->name.getText());
        return out;
    }
    /** A 16-bit stereo WAV of frames frames: left frame i = i x 64, right = -(i x 64). */
    std::string writeWav(const std::string& name, int frames) const
    {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        const uint32_t bytes = static_cast<uint32_t>(frames) * 4;
        out.write("RIFF", 4);
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
        out.write("data", 4);
        u32(bytes);
        for (int i = 0; i < frames; ++i)
            u16(static_cast<uint16_t>(static_cast<int16_t>(i * 64))), u16(static_cast<uint16_t>(static_cast<int16_t>(-i * 64)));
        return path;
    }
    /** An AIFF that sox makes of a WAV. */
    std::string soxAiff(const std::string& wav, const std::string& name) const
    {
        const std::string path = folder + "/" + name;
        EXPECT_EQ(std::system(("sox '" + wav + "' -t aiff '" + path + "'").c_str()), 0) << "sox is needed";
        return path;
    }
    static std::string fileText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string suite;
};
} // namespace

TEST_F(LoopSuiteTest, LoopsAreSortedByNameIgnoringCaseUnlessTheDocumentSaysNot)
{
    const std::vector<std::string> order = {"Drum", "bass", "Chords"};
    struct Case
    {
        const char* sort;
        std::vector<std::string> expected;
    };
    for (const Case& c : {Case{nullptr, {"bass", "Chords", "Drum"}}, Case{"1", {"bass", "Chords", "Drum"}},
                          Case{"0", order}})
    {
        auto s = makeSuite(order, c.sort);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(names(*s), c.expected) << (c.sort != nullptr ? c.sort : "absent");
        EXPECT_EQ(s->getClipCount(), 3);
        std::filesystem::remove_all(folder + "/Cat");
    }
}

TEST_F(LoopSuiteTest, CapitalAudioIsRenamedAndAMissingAudioStillGivesAClip)
{
    auto s = makeSuite({"Kick"}, nullptr, "Audio");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(std::filesystem::exists(suite + "/Kick/audio"));
    EXPECT_FALSE(std::filesystem::exists(suite + "/Kick/Audio"));
    std::filesystem::create_directories(suite + "/Empty");
    s->loadSuiteClips(suite.c_str());
    EXPECT_EQ(s->getClipCount(), 2);
    ASSERT_NE(s->findClipByName("Empty"), nullptr);
}

TEST_F(LoopSuiteTest, EditsOfLoops)
{
    auto s = makeSuite({"Kick", "Snare"}, "0");
    ASSERT_NE(s, nullptr);
    Loop* kick = s->findLoopByName("Kick");
    ASSERT_NE(kick, nullptr);

    // Duplicates with the unique flag take the next free number, with their own audio.
    ASSERT_NE(s->duplicateLoop(*kick, nullptr, false, true), nullptr);
    ASSERT_NE(s->duplicateLoop(*kick, nullptr, false, true), nullptr);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"Kick", "Snare", "Kick_1", "Kick_2"}));
    EXPECT_TRUE(std::filesystem::exists(suite + "/Kick_2/audio"));

    // Renaming to a taken name changes nothing; a free name renames the loop and its folder.
    Loop* snare = s->findLoopByName("Snare");
    EXPECT_EQ(s->renameLoop(snare, "Kick", true), 0);
    EXPECT_EQ(snare->name.compare("Snare"), 0);
    EXPECT_EQ(s->renameLoop(snare, "Clap", true), 1);
    EXPECT_TRUE(std::filesystem::exists(suite + "/Clap/audio"));
    EXPECT_FALSE(std::filesystem::exists(suite + "/Snare"));

    // Moves swap neighbours and save at once; the first loop does not move up.
    EXPECT_EQ(s->moveLoopUp(s->getLoop(0)), 0);
    EXPECT_EQ(s->moveLoopDown(s->getLoop(0)), 1);
    auto reread = load();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(names(*reread), (std::vector<std::string>{"Clap", "Kick", "Kick_1", "Kick_2"}));
    std::ifstream in(suite + "/data.xml");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("NAME=\"Suite\"  AUTHORINFO=\"\"  NDSSRT=\"0\""), std::string::npos) << text.str();

    // Removing the last loop of a clip with the flag deletes its folder.
    s->removeLoop(s->findLoopByName("Kick_2"), true);
    EXPECT_EQ(s->getLoopCount(), 3);
    EXPECT_FALSE(std::filesystem::exists(suite + "/Kick_2"));
}

TEST_F(LoopSuiteTest, ImportedAudioWithSliceRecordsBecomesALoopThatSavesAndReadsBack)
{
    auto s = makeSuite({}, "0");
    ASSERT_NE(s, nullptr);
    const std::string wav = writeWav("source.wav", 100);
    LoopSlice slices[2];
    slices[0].begin = 0, slices[0].end = 40, slices[0].sliceClass = 3;
    slices[1].begin = 40, slices[1].end = 100, slices[1].pitch = 0.25f;
    const int begins[] = {0, 240, 960};
    const int ends[] = {240, 960};
    const int indexes[] = {0, 1};
    LoopImportSlices import;
    import.slices = slices, import.sliceCount = 2;
    import.begins = begins, import.ends = ends, import.sliceIndexes = indexes, import.stepCount = 2;
    import.ticksPerQuarter = 240;

    // A tempo below 1 comes from the first three characters of the name, within 20..300.
    struct Case
    {
        const char* name;
        float tempo;
        float expected;
    };
    for (const Case& c : {Case{"120 Soul Beat", 0.0f, 120.0f}, Case{"9 Slow", 0.0f, 20.0f}, Case{"Beat", 0.0f, 20.0f},
                          Case{"999 Fast", 0.0f, 300.0f}, Case{" 95 Blank", 0.5f, 95.0f}, Case{"1234", 0.0f, 123.0f},
                          Case{"100 Given", 133.0f, 133.0f}})
    {
        import.tempo = c.tempo;
        AudioClip* clip = s->importAudio(wav.c_str(), c.name, false, false, &import);
        ASSERT_NE(clip, nullptr) << c.name;
        const Loop* loop = s->findLoopByName(c.name);
        ASSERT_NE(loop, nullptr) << c.name;
        EXPECT_EQ(loop->clip, clip);
        ASSERT_NE(loop->sequence, nullptr);
        EXPECT_FLOAT_EQ(loop->sequence->tempo, c.expected) << c.name;
    }

    // The loop plays the copied audio: its frames are the ones written.
    Loop* loop = s->findLoopByName("120 Soul Beat");
    EXPECT_EQ(loop->stop, 100);
    ASSERT_EQ(loop->getSliceCount(), 2);
    EXPECT_TRUE(loop->slices[0] == slices[0] && loop->slices[1] == slices[1]);
    float* left = nullptr;
    float* right = nullptr;
    ASSERT_EQ(loop->clip->getChannelFrames(0, &left), 100);
    ASSERT_EQ(loop->clip->getChannelFrames(1, &right), 100);
    EXPECT_FLOAT_EQ(left[99], 99 * 64 / 32768.0f);
    EXPECT_FLOAT_EQ(right[50], -50 * 64 / 32768.0f);

    // The same loop folder again: the clip comes back with reuse, none without; no loop is added.
    const int loops = s->getLoopCount();
    EXPECT_EQ(s->importAudio(wav.c_str(), "Beat", false, true, &import), s->findLoopByName("Beat")->clip);
    EXPECT_EQ(s->importAudio(wav.c_str(), "Beat", false, false, &import), nullptr);
    EXPECT_EQ(s->getLoopCount(), loops);

    // Named after the file (an AIFF made by sox, linked rather than copied); without slices no loop comes.
    const std::string aiff = soxAiff(wav, "140 Funk.aif");
    import.tempo = 0.0f;
    ASSERT_NE(s->importAudioFile(aiff.c_str(), true, false, &import), nullptr);
    EXPECT_EQ(fileText(suite + "/140 Funk/audio").rfind("<SYMLINK", 0), 0u);
    ASSERT_NE(s->importAudioFile(wav.c_str(), false, false, nullptr), nullptr);
    EXPECT_EQ(s->findLoopByName("source"), nullptr);
    ASSERT_NE(s->findClipByName("source"), nullptr);

    // The document read back by a new suite gives the same loops.
    ASSERT_TRUE(s->save());
    auto reread = load();
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->getLoopCount(), s->getLoopCount());
    for (int i = 0; i < s->getLoopCount(); ++i)
    {
        const Loop& a = *reread->getLoop(i);
        const Loop& b = *s->getLoop(i);
        EXPECT_EQ(a.name.compare(b.name), 0);
        EXPECT_TRUE(a.slices == b.slices && a.stop == b.stop) << b.name.getText();
        EXPECT_TRUE(a.sequence != nullptr && *a.sequence == *b.sequence) << b.name.getText();
        EXPECT_EQ(a.clip->getFrameCount(), 100);
    }
    EXPECT_FLOAT_EQ(reread->findLoopByName("140 Funk")->sequence->tempo, 140.0f);
}

TEST_F(LoopSuiteTest, ResidencyAndSliceClassesOfEveryLoop)
{
    writeWav("a.wav", 300);
    suite = folder + "/Cat/Suite";
    for (const char* name : {"A", "B"})
    {
        std::filesystem::create_directories(suite + "/" + name);
        std::filesystem::copy_file(folder + "/a.wav", suite + "/" + name + "/audio");
    }
    // Two loops share clip A.
    std::ofstream(suite + "/data.xml")
        << "<LOOPSUITE  NDSSRT=\"0\" >\n"
           "<LOOP  NAME=\"A1\"  AUDIOFILENAME=\"A\" >\n<SLICE  BEGIN=\"0\"  END=\"10\"  CLASS=\"4\" />\n</LOOP>\n"
           "<LOOP  NAME=\"B1\"  AUDIOFILENAME=\"B\" >\n<SLICE  BEGIN=\"0\"  END=\"10\"  CLASS=\"-2\" />\n</LOOP>\n"
           "<LOOP  NAME=\"A2\"  AUDIOFILENAME=\"A\" >\n<SLICE  BEGIN=\"0\"  END=\"10\"  CLASS=\"7\" />\n</LOOP>\n"
           "</LOOPSUITE>\n";
    auto s = load();
    ASSERT_NE(s, nullptr);
    AudioClip* a = s->findClipByName("A");
    AudioClip* b = s->findClipByName("B");
    EXPECT_EQ(s->findLoopUsingClip(a, 1), s->findLoopByName("A2"));
    EXPECT_EQ(s->findLoopUsingClip(a, 2), nullptr);
    std::vector<Loop*> users{s->findLoopByName("B1")};
    EXPECT_EQ(s->collectLoopsUsingClip(a, users), 2);
    EXPECT_EQ(users, (std::vector<Loop*>{s->findLoopByName("B1"), s->findLoopByName("A1"), s->findLoopByName("A2")}));

    EXPECT_EQ(s->memorySize(), 0);
    s->preloadLoop(0);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_FALSE(b->isLoaded());
    s->preloadAllLoops();
    EXPECT_TRUE(b->isLoaded());
    EXPECT_GE(s->memorySize(), 2 * 2 * 300 * static_cast<int>(sizeof(float)));
    s->lockAllClips();
    EXPECT_TRUE(a->isMemoryLocked() && b->isMemoryLocked());
    s->unlockAllClips();
    EXPECT_FALSE(a->isMemoryLocked() || b->isMemoryLocked());
    EXPECT_EQ(s->unloadAllClips(), 1);
    EXPECT_FALSE(a->isLoaded() || b->isLoaded());
    EXPECT_EQ(s->memorySize(), 0);

    s->clearSliceClasses();
    for (int i = 0; i < s->getLoopCount(); ++i)
        EXPECT_EQ(s->getLoop(i)->getSliceClass(0), 0);
}

TEST_F(LoopSuiteTest, AttachingAudioFindsRelativePathsAndReportsWhatFails)
{
    auto s = makeSuite({"Kick"}, "0");
    ASSERT_NE(s, nullptr);
    Loop* loop = s->findLoopByName("Kick");
    AudioClip* before = loop->clip;
    std::filesystem::create_directories(folder + "/one");
    std::filesystem::create_directories(folder + "/two/sub");
    writeWav("two/sub/hit.wav", 64);
    std::ofstream(folder + "/one/text.wav") << "not audio";
    XjStringList search;
    search.add((folder + "/one").c_str());
    search.add((folder + "/two").c_str());

    // Failures: a missing file is 9, a file that is no audio its open code; the loop keeps its audio.
    XjString error;
    EXPECT_EQ(s->attachLoopAudio(*loop, "sub/missing.wav", &search, error), 9);
    EXPECT_EQ(error.compare("Unable to open audio file sub/missing.wav"), 0) << error.getText();
    const std::string text = folder + "/one/text.wav";
    error = "";
    EXPECT_NE(s->attachLoopAudio(*loop, text.c_str(), &search, error), 0);
    EXPECT_EQ(error.compare(("Unable to open audio file " + text).c_str()), 0) << error.getText();
    EXPECT_EQ(loop->clip, before);

    // A relative path found in the second folder; the audio is read at once.
    error = "";
    ASSERT_EQ(s->attachLoopAudio(*loop, "sub/hit.wav", &search, error), 0);
    EXPECT_EQ(error.getLength(), 0);
    ASSERT_NE(loop->clip, before);
    EXPECT_TRUE(loop->clip->isLoaded());
    EXPECT_EQ(loop->clip->getFrameCount(), 64);
    float* right = nullptr;
    ASSERT_EQ(loop->clip->getChannelFrames(1, &right), 64);
    EXPECT_FLOAT_EQ(right[63], -63 * 64 / 32768.0f);
}

TEST_F(LoopSuiteTest, AFailedRewriteLeavesTheOldDocumentAndTheOrder)
{
    auto s = makeSuite({"Kick", "Snare", "Hat"}, "0");
    ASSERT_NE(s, nullptr);
    const std::string before = fileText(suite + "/data.xml");

    // A file-size limit below the document's size makes every write of it fail.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = s->save();
    const int moved = s->moveLoopDown(s->getLoop(0));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"Kick", "Snare", "Hat"}));
    EXPECT_EQ(fileText(suite + "/data.xml"), before);
    for (const auto& entry : std::filesystem::directory_iterator(suite))
        EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "data.xml") << entry.path();

    // Without the limit the same move is saved.
    EXPECT_EQ(s->moveLoopDown(s->getLoop(0)), 1);
    EXPECT_EQ(names(*load()), (std::vector<std::string>{"Snare", "Kick", "Hat"}));
}
