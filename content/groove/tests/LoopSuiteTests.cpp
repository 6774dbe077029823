/*
 * Exercises a loop suite against a real folder on disk, where a data.xml document lists the loops
 * and each clip has a subfolder holding its audio. A test builds that folder, reads it through an
 * archive into a suite object, edits or imports through the suite, and then checks both the
 * objects in memory and the files left behind. Reading the same document into a second suite shows
 * what was really saved, apart from what the first suite remembers. Audio is generated as a ramp
 * whose sample values follow from the frame number, so a single sample tells which source frame
 * and channel it came from. The sox and soxi command line tools must be installed, because they
 * make the AIFF input and measure the written audio independently.
 */
#include "content/groove/LoopSuite.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjStringList.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The helpers share the suite path. It must be set, by makeSuite or by the test itself, before
// load is called; the WAV and AIFF helpers write beside the suite in the temporary folder and do
// not need it.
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
        // A null sortAttribute leaves the attribute out altogether, so a test can tell a missing
        // value from an explicit "0" or "1".
        if (sortAttribute != nullptr) document += std::string("  NDSSRT=\"") + sortAttribute + "\"";
        document += " >\n";
        for (const std::string& name : names)
        {
            std::filesystem::create_directories(suite + "/" + name);
            // The placeholder text is enough for tests of names, folders and order. Tests that
            // look at frames write a real WAV instead.
            std::ofstream(suite + "/" + name + "/" + audioName) << "not audio";
            document += "<LOOP  NAME=\"" + name + "\"  AUDIOFILENAME=\"" + name + "\" >\n</LOOP>\n";
        }
        document += "</LOOPSUITE>\n";
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before load opens it.
        std::ofstream(suite + "/data.xml") << document;
        return load();
    }
    // Every call parses the file again and returns a separate suite, so it can be compared with
    // one still in memory. The result is null when the document cannot be opened or has no element
    // in it.
    std::unique_ptr<LoopSuite> load()
    {
        ObjectFileArchive archive((suite + "/data.xml").c_str());
        ArchiveElement root, element;
        // The archive's root is a container around the document; its first child is the LOOPSUITE
        // element that read expects.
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
    /** A 16-bit WAV of frames frames: left (or mono) frame i = i x scale, right = -(i x scale). */
    std::string writeWav(const std::string& name, int frames, int channels = 2, int scale = 64) const
    {
        const std::string path = folder + "/" + name;
        std::ofstream out(path, std::ios::binary);
        // Integers go out in the byte order of the machine. WAV fields are little-endian, so these
        // helpers need a little-endian host.
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        // The cast through int16_t keeps negative samples in two's complement. Values must stay
        // within 16 bits: at scale 64 the ramp fits up to frame 511 (32704), and frame 512 would
        // wrap.
        auto sample = [&](int v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); };
        const auto frameBytes = static_cast<uint16_t>(2 * channels);
        const uint32_t bytes = static_cast<uint32_t>(frames) * frameBytes;
        out.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk
        // and 8 for the data header make 36. For 100 stereo frames the data is 400 bytes and the
        // field holds 436.
        u32(36 + bytes);
        out.write("WAVEfmt ", 8);
        // The comma operator evaluates left to right, so the fields land in header order: chunk
        // size, PCM format, channels, sample rate, bytes per second, bytes per frame, bits per
        // sample. In stereo a frame is 4 bytes, giving 176400 bytes per second.
        u32(16), u16(1), u16(static_cast<uint16_t>(channels)), u32(44100), u32(44100u * frameBytes), u16(frameBytes), u16(16);
        out.write("data", 4);
        u32(bytes);
        for (int i = 0; i < frames; ++i)
        {
            sample(i * scale);
            if (channels == 2) sample(-i * scale);
        }
        return path;
    }
    /** What soxi says of a file (-s frames, -c channels). */
    static std::string soxi(const char* option, const std::string& path)
    {
        // The quotes let paths contain spaces, but a path with a single quote in it would break
        // the command.
        FILE* pipe = popen(("soxi " + std::string(option) + " '" + path + "' 2>/dev/null").c_str(), "r");
        EXPECT_NE(pipe, nullptr) << "soxi is needed";
        if (pipe == nullptr) return "";
        char line[64] = {};
        std::string out = std::fgets(line, sizeof(line), pipe) != nullptr ? line : "";
        // popen succeeds even when the shell finds no such program; only the exit status from
        // pclose shows that, so it is checked as well as the pipe.
        EXPECT_EQ(pclose(pipe), 0) << "soxi is needed";
        // The trailing line break is dropped so that callers can compare with plain text such as
        // "50".
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }
    /** Imports a WAV as a loop of sliceCount equal slices, played in order, one step each. */
    Loop* importLoop(LoopSuite& s, const char* name, int frames, int channels, int scale, int sliceCount)
    {
        const std::string wav = writeWav(std::string(name) + ".wav", frames, channels, scale);
        std::vector<LoopSlice> slices(static_cast<size_t>(sliceCount));
        std::vector<int> begins, ends, indexes;
        for (int i = 0; i < sliceCount; ++i)
        {
            // Multiplying before dividing makes neighbouring slices meet and the last one end
            // exactly at frames, even when the division is uneven: 100 frames in 3 slices give
            // 0..33, 33..66 and 66..100.
            slices[static_cast<size_t>(i)].begin = i * frames / sliceCount;
            slices[static_cast<size_t>(i)].end = (i + 1) * frames / sliceCount;
            // Classes start at 3, so a kept class differs both from 0 and from the replacement
            // values the tests pass.
            slices[static_cast<size_t>(i)].sliceClass = i + 3;
            begins.push_back(i * 480), ends.push_back((i + 1) * 480), indexes.push_back(i);
        }
        // There is one more begin than there are steps; the last entry is the tick where the
        // pattern ends. Two slices give begins 0, 480, 960 and ends 480, 960.
        begins.push_back(sliceCount * 480);
        // The import record only points into the local vectors, so they must outlive the
        // importAudio call below.
        LoopImportSlices import;
        import.slices = slices.data(), import.sliceCount = sliceCount;
        import.begins = begins.data(), import.ends = ends.data(), import.sliceIndexes = indexes.data();
        import.stepCount = sliceCount;
        import.tempo = 120.0f;
        // importAudio returns the clip, not the loop, so the loop is looked up by name once the
        // import has succeeded.
        return s.importAudio(wav.c_str(), name, false, false, &import) != nullptr ? s.findLoopByName(name) : nullptr;
    }
    /** An AIFF that sox makes of a WAV. */
    std::string soxAiff(const std::string& wav, const std::string& name) const
    {
        // The format is forced with -t, so the output is AIFF whatever extension the name has.
        const std::string path = folder + "/" + name;
        EXPECT_EQ(std::system(("sox '" + wav + "' -t aiff '" + path + "'").c_str()), 0) << "sox is needed";
        return path;
    }
    // A file that cannot be opened gives an empty string, not a failure.
    static std::string fileText(const std::string& path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Full path of the suite folder, without a trailing slash.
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
    // The mixed case matters: a plain byte comparison would put "Chords" and "Drum" before "bass".
    // A missing attribute must behave like "1".
    for (const Case& c : {Case{nullptr, {"bass", "Chords", "Drum"}}, Case{"1", {"bass", "Chords", "Drum"}},
                          Case{"0", order}})
    {
        auto s = makeSuite(order, c.sort);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(names(*s), c.expected) << (c.sort != nullptr ? c.sort : "absent");
        EXPECT_EQ(s->getClipCount(), 3);
        // The next case reuses the same path, so it has to start without the folders of this one.
        std::filesystem::remove_all(folder + "/Cat");
    }
}

TEST_F(LoopSuiteTest, CapitalAudioIsRenamedAndAMissingAudioStillGivesAClip)
{
    auto s = makeSuite({"Kick"}, nullptr, "Audio");
    ASSERT_NE(s, nullptr);
    // This pair of checks needs a case-sensitive file system; elsewhere both spellings would name
    // the same file.
    EXPECT_TRUE(std::filesystem::exists(suite + "/Kick/audio"));
    EXPECT_FALSE(std::filesystem::exists(suite + "/Kick/Audio"));
    std::filesystem::create_directories(suite + "/Empty");
    // The folder was added after the suite was read, so the scan is run again. The count of 2 also
    // shows that Kick, already known, is not added a second time.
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
    // With sorting off, copies go to the end of the list and not beside their source.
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
    // The test never calls save here, so the new order can only come from the move having written
    // the document itself.
    auto reread = load();
    ASSERT_NE(reread, nullptr);
    EXPECT_EQ(names(*reread), (std::vector<std::string>{"Clap", "Kick", "Kick_1", "Kick_2"}));
    std::ifstream in(suite + "/data.xml");
    std::stringstream text;
    text << in.rdbuf();
    // The attributes are matched with their order and double spaces. The original document had no
    // AUTHORINFO, so this also shows the file was written anew and that the unsorted setting
    // survived.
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
    // The odd pitch gives the comparison after reading back a value to lose, not just defaults.
    slices[1].begin = 40, slices[1].end = 100, slices[1].pitch = 0.25f;
    // The steps have unequal lengths, 240 and 720 ticks, and the third begin closes the pattern.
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
    // "9 Slow" reads as 9 and is raised to 20, "Beat" has no number and also ends at 20, and "999
    // Fast" is lowered to 300. "1234" stops after three characters at 123, a leading blank is
    // skipped, and a given tempo of 133 wins over the 100 in the name.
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
    // Samples are scaled to the range -1..1 by 32768, so frame 99 is 6336 / 32768, about 0.193.
    // The right channel is the negated ramp, which would expose swapped channels.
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
    // The loop above left the tempo at 133, hence the reset to 0: only then is 140 taken from the
    // file name.
    ASSERT_NE(s->importAudioFile(aiff.c_str(), true, false, &import), nullptr);
    // rfind from position 0 is a "starts with" test. A linked clip's audio file holds a text
    // reference in place of sample data.
    EXPECT_EQ(fileText(suite + "/140 Funk/audio").rfind("<SYMLINK", 0), 0u);
    // With no slice records a clip is still made, named "source" after the file without its
    // extension.
    ASSERT_NE(s->importAudioFile(wav.c_str(), false, false, nullptr), nullptr);
    EXPECT_EQ(s->findLoopByName("source"), nullptr);
    ASSERT_NE(s->findClipByName("source"), nullptr);

    // The document read back by a new suite gives the same loops.
    ASSERT_TRUE(s->save());
    auto reread = load();
    ASSERT_NE(reread, nullptr);
    ASSERT_EQ(reread->getLoopCount(), s->getLoopCount());
    // Loops are compared by index, so their order has to survive as well as their contents.
    for (int i = 0; i < s->getLoopCount(); ++i)
    {
        const Loop& a = *reread->getLoop(i);
        const Loop& b = *s->getLoop(i);
        EXPECT_EQ(a.name.compare(b.name), 0);
        EXPECT_TRUE(a.slices == b.slices && a.stop == b.stop) << b.name.getText();
        EXPECT_TRUE(a.sequence != nullptr && *a.sequence == *b.sequence) << b.name.getText();
        // This includes the linked clip, whose frames must be found through its reference.
        EXPECT_EQ(a.clip->getFrameCount(), 100);
    }
    EXPECT_FLOAT_EQ(reread->findLoopByName("140 Funk")->sequence->tempo, 140.0f);
}

TEST_F(LoopSuiteTest, ResidencyAndSliceClassesOfEveryLoop)
{
    writeWav("a.wav", 300);
    // The folder is laid out by hand because makeSuite gives each loop a clip of its own, and here
    // two loops must share one.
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
    // The number picks the nth loop that plays the clip, counted from 0 in suite order: 0 is A1, 1
    // is A2, and 2 runs past the end.
    EXPECT_EQ(s->findLoopUsingClip(a, 1), s->findLoopByName("A2"));
    EXPECT_EQ(s->findLoopUsingClip(a, 2), nullptr);
    std::vector<Loop*> users{s->findLoopByName("B1")};
    // Matches are appended to what the list already holds, and the result counts only the
    // additions: B1 stays in front and 2 is returned.
    EXPECT_EQ(s->collectLoopsUsingClip(a, users), 2);
    EXPECT_EQ(users, (std::vector<Loop*>{s->findLoopByName("B1"), s->findLoopByName("A1"), s->findLoopByName("A2")}));

    // Reading the document loads no samples, so the memory count starts at zero.
    EXPECT_EQ(s->memorySize(), 0);
    s->preloadLoop(0);
    EXPECT_TRUE(a->isLoaded());
    EXPECT_FALSE(b->isLoaded());
    s->preloadAllLoops();
    EXPECT_TRUE(b->isLoaded());
    // The bound is 2 clips x 2 channels x 300 frames x 4 bytes = 4800. It is a minimum, leaving
    // room for other memory the clips count.
    EXPECT_GE(s->memorySize(), 2 * 2 * 300 * static_cast<int>(sizeof(float)));
    s->lockAllClips();
    EXPECT_TRUE(a->isMemoryLocked() && b->isMemoryLocked());
    s->unlockAllClips();
    EXPECT_FALSE(a->isMemoryLocked() || b->isMemoryLocked());
    // The 1 is not a number of clips, since two were loaded.
    EXPECT_EQ(s->unloadAllClips(), 1);
    EXPECT_FALSE(a->isLoaded() || b->isLoaded());
    EXPECT_EQ(s->memorySize(), 0);

    // The classes 4, -2 and 7 from the document must all become 0, the negative one included.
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
    // The message quotes the path as it was passed in, not one joined with a search folder.
    EXPECT_EQ(s->attachLoopAudio(*loop, "sub/missing.wav", &search, error), 9);
    EXPECT_EQ(error.compare("Unable to open audio file sub/missing.wav"), 0) << error.getText();
    const std::string text = folder + "/one/text.wav";
    error = "";
    // Only a nonzero code is expected, in contrast to the fixed 9 for a missing file. This path is
    // absolute, so it does not depend on the search list.
    EXPECT_NE(s->attachLoopAudio(*loop, text.c_str(), &search, error), 0);
    EXPECT_EQ(error.compare(("Unable to open audio file " + text).c_str()), 0) << error.getText();
    EXPECT_EQ(loop->clip, before);

    // A relative path found in the second folder; the audio is read at once.
    error = "";
    ASSERT_EQ(s->attachLoopAudio(*loop, "sub/hit.wav", &search, error), 0);
    EXPECT_EQ(error.getLength(), 0);
    ASSERT_NE(loop->clip, before);
    EXPECT_TRUE(loop->clip->isLoaded());
    // The 64 frames identify the file as two/sub/hit.wav, found by joining the relative path to
    // the second search folder.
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
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. While it is ignored,
    // the write fails with an error that the suite can handle.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered; an unprivileged process could not raise the hard limit again
    // afterwards.
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // Results are stored and checked later, because the limit holds for the whole process and
    // could also cut off test output sent to a file.
    const bool saved = s->save();
    const int moved = s->moveLoopDown(s->getLoop(0));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);

    EXPECT_FALSE(saved);
    // A move that cannot be saved reports 0 and is undone in memory, so the list and the document
    // still agree.
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"Kick", "Snare", "Hat"}));
    EXPECT_EQ(fileText(suite + "/data.xml"), before);
    // Anything else in the folder would be a leftover from the failed write, such as a partial new
    // document.
    for (const auto& entry : std::filesystem::directory_iterator(suite))
        EXPECT_TRUE(entry.is_directory() || entry.path().filename() == "data.xml") << entry.path();

    // Without the limit the same move is saved.
    EXPECT_EQ(s->moveLoopDown(s->getLoop(0)), 1);
    EXPECT_EQ(names(*load()), (std::vector<std::string>{"Snare", "Kick", "Hat"}));
}

TEST_F(LoopSuiteTest, ASliceCutOutBecomesALoopOnItsOwnAudio)
{
    // Sorting is on here, which decides where the new loops are placed further down.
    auto s = makeSuite({}, "1");
    Loop* brk = importLoop(*s, "Break", 100, 2, 64, 2);
    ASSERT_NE(brk, nullptr);

    // Slice 1 (frames 50..100) moves to the start of a stereo file of its own; the class is replaced.
    Loop* hit = s->makeLoopFromSlice(*brk, 1, "Hit", false, 9, 2);
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->name.compare("Hit"), 0);
    ASSERT_EQ(hit->getSliceCount(), 1);
    EXPECT_EQ(hit->slices[0].begin, 0);
    EXPECT_EQ(hit->slices[0].end, 50);
    EXPECT_EQ(hit->slices[0].sliceClass, 9);
    EXPECT_EQ(hit->drumKitLoop, 2);
    EXPECT_EQ(soxi("-s", suite + "/Hit/audio"), "50");
    EXPECT_EQ(soxi("-c", suite + "/Hit/audio"), "2");
    float* left = nullptr;
    ASSERT_EQ(hit->clip->getChannelFrames(0, &left), 50);
    // Frame 0 of the new file is frame 50 of the source, 3200 / 32768. The tolerance is one 16-bit
    // step, for rounding when the audio is written and read back.
    EXPECT_NEAR(left[0], 50 * 64 / 32768.0f, 1.0f / 32768); // through a 16-bit file
    EXPECT_EQ(std::vector<std::string>(names(*s)), (std::vector<std::string>{"Break", "Hit"}));

    Loop* kept = s->makeLoopFromSlice(*brk, 0, "A Kick", true, 9, 0);
    ASSERT_NE(kept, nullptr);
    // With the flag true the slice keeps its own class 3 and the 9 is ignored.
    EXPECT_EQ(kept->slices[0].sliceClass, 3);
    EXPECT_EQ(names(*s), (std::vector<std::string>{"A Kick", "Break", "Hit"}));

    // A bad index, or a folder whose audio a loop already plays, gives nothing and writes nothing.
    EXPECT_EQ(s->makeLoopFromSlice(*brk, 2, "Nothing", false, 0, 0), nullptr);
    EXPECT_FALSE(std::filesystem::exists(suite + "/Nothing"));
    EXPECT_EQ(s->makeLoopFromSlice(*brk, 0, "Break", false, 0, 0), nullptr);
    // Still 100 frames: writing the 50 frames of slice 0 here would have destroyed the audio that
    // Break plays.
    EXPECT_EQ(soxi("-s", suite + "/Break/audio"), "100");
    EXPECT_EQ(s->getLoopCount(), 3);
}

TEST_F(LoopSuiteTest, ChainedAndLayeredLoopsStartFromTheFirstStereoLoop)
{
    auto s = makeSuite({}, "0");
    // The ramps differ, 100 per frame here and 64 in the stereo loop, so a sample shows which loop
    // it came from.
    Loop* mono = importLoop(*s, "Mono", 60, 1, 100, 1);
    Loop* stereo = importLoop(*s, "Stereo", 100, 2, 64, 2);
    ASSERT_NE(mono, nullptr);
    ASSERT_NE(stereo, nullptr);
    // The mono loop comes first on purpose: the result must start from the stereo one, not from
    // the first in the list.
    Loop* const given[] = {mono, stereo};

    // The stereo loop is copied, then the mono one appended: its audio, slices and steps follow.
    Loop* chained = s->chainLoops("Chained", given, 2);
    ASSERT_NE(chained, nullptr);
    EXPECT_EQ(soxi("-s", suite + "/Chained/audio"), "160");
    EXPECT_EQ(soxi("-c", suite + "/Chained/audio"), "2");
    // The source file keeps its length, so the appending was done on a copy.
    EXPECT_EQ(soxi("-s", suite + "/Stereo/audio"), "100");
    ASSERT_EQ(chained->getSliceCount(), 3);
    // The appended slice was 0..60 and is shifted by the 100 frames before it.
    EXPECT_EQ(chained->slices[2].begin, 100);
    EXPECT_EQ(chained->slices[2].end, 160);
    ASSERT_NE(chained->sequence, nullptr);
    // Three steps are played, 2 + 1, and the sequence counts one more than that.
    EXPECT_EQ(chained->sequence->getStepCount(), 4);
    // The mono step played slice 0 of its own loop; after the two stereo slices that is slice 2.
    EXPECT_EQ(chained->sequence->steps[2].sliceIndex, 2);
    float* left = nullptr;
    float* right = nullptr;
    ASSERT_EQ(chained->clip->getChannelFrames(0, &left), 160);
    ASSERT_EQ(chained->clip->getChannelFrames(1, &right), 160);
    EXPECT_FLOAT_EQ(left[99], 99 * 64 / 32768.0f);
    // Frame 110 is frame 10 of the mono loop, 1000 / 32768.
    EXPECT_FLOAT_EQ(left[110], 10 * 100 / 32768.0f);
    EXPECT_FLOAT_EQ(right[110], 10 * 100 / 32768.0f); // the mono loop fills both channels

    // Layering lays the mono loop's step over both of the copy's: the pattern keeps its length.
    Loop* layered = s->layerLoops("Layered", given, 2);
    ASSERT_NE(layered, nullptr);
    EXPECT_EQ(layered->getSliceCount(), 3);
    EXPECT_EQ(layered->sequence->getLengthInTicks(), stereo->sequence->getLengthInTicks());
    // The two stereo steps and the mono step laid over each make four, again with one more in the
    // count.
    EXPECT_EQ(layered->sequence->getStepCount(), 5);

    // A loop without audio cannot be appended: no loop and no folder are left behind.
    ASSERT_TRUE(s->save());
    std::filesystem::create_directories(suite + "/Silent");
    auto t = load();
    Loop silent;
    silent.clip = t->findClipByName("Silent");
    ASSERT_NE(t, nullptr);
    // Stereo leads the list, so the failure comes when the second loop is appended, after a copy
    // has been started that must then be removed.
    Loop* const broken[] = {t->findLoopByName("Stereo"), &silent};
    const int before = t->getLoopCount();
    EXPECT_EQ(t->chainLoops("Broken", broken, 2), nullptr);
    EXPECT_EQ(t->getLoopCount(), before);
    EXPECT_FALSE(std::filesystem::exists(suite + "/Broken"));
}
