/*
 * Packs folders into single .db archives and checks the exact bytes, the reading back and the
 * unpacking. The tests build a source tree in a temporary folder, pack it, then remove or rename
 * the source and clear the archive cache, so that the old paths can only be answered from the
 * archive. Packing reports success as 0 and unpacking as 1, which is easy to mix up. Further tests
 * cover the question asked about broken samples, offsets beyond 32 bits, and the failure messages.
 */
#include "content/groove/LibraryPacking.h"

#include "foundation/PackedArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjStringList.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

/** Reads a whole file through the foundation's stream, which opens archive members. */
std::string readThroughArchive(const std::string& path)
{
    XjIFStream in(path.c_str(), 0);
    // A marker text rather than an empty string, so a member that cannot be opened is not mistaken
    // for an empty one.
    if (!in.isOpen()) return "<not open>";
    std::string out;
    char buffer[4096];
    for (int64_t n; (n = in.read(buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    return out;
}

class LibraryPacking : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class has to run first, because the paths below are built from its folder.
        // Cache and data then live under that folder instead of the user's own, and no archive
        // known from an earlier test is left in the cache.
        TempFolderTest::SetUp();
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
        clearArchiveCache();
    }
    void TearDown() override
    {
        clearArchiveCache();
        TempFolderTest::TearDown();
    }

    int pack(const std::string& source, XjString& error)
    {
        // Cleared on each call, so a message found afterwards belongs to this call and not to an
        // earlier one.
        error = "";
        return packFolder(source.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false, &error, true);
    }
};
} // namespace

TEST_F(LibraryPacking, TableOfContentsAndDataAreaAreLaidOutExactly)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // relative path, bytes ("" path part = folder)
        std::vector<std::string> emptyFolders;
        std::string table;
        std::string data;
    };
    // An archive is the table as text, followed at once by the files' bytes. Offsets count from
    // the start of that data area, not of the file: with a of 3 bytes, b starts at 3. Files inside
    // folders share the same area, so z starts at 2, after the two bytes of s/c.
    const Case cases[] = {
        {"empty folder", {}, {}, "<FileSystem>\n</FileSystem>\n", ""},
        {"two files",
         {{"a", "abc"}, {"b", "defgh"}},
         {},
         "<FileSystem>\n<FILE name=\"a\" offset=\"0\" size=\"3\"/>\n<FILE name=\"b\" offset=\"3\" size=\"5\"/>\n"
         "</FileSystem>\n",
         "abcdefgh"},
        {"escaped name", {{"x&y", "1"}}, {}, "<FileSystem>\n<FILE name=\"x&#38;y\" offset=\"0\" size=\"1\"/>\n</FileSystem>\n", "1"},
        {"sub-folders",
         {{"s/c", "xy"}, {"z", "q"}},
         {"e"},
         "<FileSystem>\n<DIR name=\"e\">\n</DIR>\n<DIR name=\"s\">\n<FILE name=\"c\" offset=\"0\" size=\"2\"/>\n"
         "</DIR>\n<FILE name=\"z\" offset=\"2\" size=\"1\"/>\n</FileSystem>\n",
         "xyq"},
        {"hidden and table files skipped", {{".hidden", "h"}, {"old.toc", "t"}, {"k", "k"}}, {},
         "<FileSystem>\n<FILE name=\"k\" offset=\"0\" size=\"1\"/>\n</FileSystem>\n", "k"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        // Each case gets its own parent folder, since the archive is written beside the source as
        // E.db and the cases would otherwise overwrite each other's.
        const std::string source = folder + "/lib" + std::to_string(n++) + "/E";
        std::filesystem::create_directories(source);
        for (const auto& [path, bytes] : c.files)
            writeFile(source + "/" + path, bytes);
        for (const std::string& empty : c.emptyFolders)
            std::filesystem::create_directories(source + "/" + empty);
        XjString error;
        ASSERT_EQ(pack(source, error), 0) << c.what << ": " << error.getText();
        EXPECT_EQ(readFile(source + ".db"), c.table + c.data) << c.what;
        EXPECT_FALSE(std::filesystem::exists(source + ".toc")) << c.what;
        EXPECT_FALSE(std::filesystem::exists(source + ".tdb")) << c.what;
    }
}

TEST_F(LibraryPacking, PackedTreeReadsBackThroughTheArchiveReaderByteForByte)
{
    const std::string source = folder + "/Lib/Pack";
    std::string binary;
    // The product alone would repeat every 256 bytes. The i / 251 term breaks that period, so a
    // block read from the wrong place shows up, and 70000 bytes take many rounds of the reader's
    // 4096-byte buffer.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 37 + i / 251) & 0xFF);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Kit/blob.bin", binary}, {"Kit/data.xml", "<LOOPSUITE NAME=\"Kit\"/>\n"}, {"notes.txt", "line\n"},
        {"Deep/er/still/zero", std::string(5000, '\0')}, {"Deep/one", "1"}};
    for (const auto& [path, bytes] : files)
        writeFile(source + "/" + path, bytes);

    XjString error;
    ASSERT_EQ(pack(source, error), 0) << error.getText();
    // The archive stands in for the folder once the folder is gone.
    std::filesystem::remove_all(source);
    clearArchiveCache();
    // Comparing inside EXPECT_TRUE makes a failure print the path instead of up to 70000 raw
    // bytes.
    for (const auto& [path, bytes] : files)
        EXPECT_TRUE(readThroughArchive(source + "/" + path) == bytes) << path;
    XjStringList names;
    listFolderEntries(source.c_str(), names, false);
    EXPECT_EQ(names.count, 3); // Deep, Kit, notes.txt

    // Unpacking recreates the tree as plain files.
    ASSERT_EQ(unpackArchive((source + ".db").c_str(), (folder + "/Out").c_str(), true), 1);
    for (const auto& [path, bytes] : files)
        EXPECT_TRUE(readFile(folder + "/Out/" + path) == bytes) << path;
}

namespace
{
// State shared between the test and the callback, which is a plain function and can capture
// nothing. The test clears the list and sets the answer before each run.
std::vector<std::string> questions;
bool answer = true;
bool recordQuestion(const char* title, const char* text)
{
    questions.push_back(std::string(title) + ": " + text);
    return answer;
}
} // namespace

TEST_F(LibraryPacking, UnpackingAsksOnceAboutMembersThatAreNoSamples)
{
    // Files named as audio whose bytes are no sample file.
    const std::string source = folder + "/X";
    writeFile(source + "/K/audio", "not a sample");
    writeFile(source + "/K/b.wav", "nor this");
    writeFile(source + "/K/c.txt", "plain");
    XjString error;
    ASSERT_EQ(pack(source, error), 0) << error.getText();
    std::filesystem::remove_all(source);
    clearArchiveCache();

    // With yes, unpacking goes on past the bad members, still writes c.txt and returns 1. With no,
    // it stops, returns 0 and c.txt never appears. The bad member is not written in either case.
    for (bool goOn : {true, false})
    {
        questions.clear();
        answer = goOn;
        const std::string out = folder + (goOn ? "/D1" : "/D2");
        EXPECT_EQ(unpackArchive((source + ".db").c_str(), out.c_str(), true, recordQuestion), goOn ? 1 : 0);
        // When the answer is yes, b.wav is a bad member too, yet no second question follows.
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "Caution: ERROR: Unable to unpack file " + source +
                                    "/K/audio.   Continue with unpacking process?");
        EXPECT_FALSE(std::filesystem::exists(out + "/K/audio"));
        EXPECT_EQ(std::filesystem::exists(out + "/K/c.txt"), goOn);
    }
    // Nothing exists at this path, so there is no archive to unpack and the result is 0.
    EXPECT_EQ(unpackArchive((folder + "/plain").c_str(), (folder + "/D3").c_str(), true), 0);
}

TEST_F(LibraryPacking, SizesAndOffsetsPastFourGigabytesAreKept)
{
    // A sparse member of 4 GiB + 16 bytes puts the next member's offset and its own size past 32 bits.
    const std::string source = folder + "/Big";
    const uint64_t big = (uint64_t{1} << 32) + 16;
    std::filesystem::create_directories(source);
    {
        // The file is created empty, stretched to 4 bytes short of the full size without writing
        // data, and then appended to. The block closes the stream, so the last bytes are on disk
        // before packing starts.
        std::ofstream(source + "/a") << "";
        ASSERT_EQ(truncate((source + "/a").c_str(), static_cast<off_t>(big - 4)), 0);
        std::ofstream tail(source + "/a", std::ios::binary | std::ios::app);
        tail << "TAIL";
    }
    writeFile(source + "/b", "after");

    XjString error;
    ASSERT_EQ(pack(source, error), 0) << error.getText();
    // The table sits at the front of the archive, so 200 bytes are enough to find both entries
    // without loading more than 4 GiB.
    std::string db(200, '\0');
    std::ifstream(source + ".db", std::ios::binary).read(db.data(), 200);
    EXPECT_NE(db.find("<FILE name=\"a\" offset=\"0\" size=\"4294967312\"/>"), std::string::npos) << db;
    EXPECT_NE(db.find("<FILE name=\"b\" offset=\"4294967312\" size=\"5\"/>"), std::string::npos) << db;

    std::filesystem::rename(source, folder + "/BigSource");
    clearArchiveCache();
    EXPECT_EQ(readThroughArchive(source + "/b"), "after");
    EXPECT_EQ(getFileSizeAny((source + "/a").c_str()), big);
    XjIFStream in((source + "/a").c_str(), 0);
    ASSERT_TRUE(in.isOpen());
    // Starts 6 bytes before the end, so the read covers the last two zeros of the hole and then
    // TAIL. A position cut to 32 bits would land near the start of the member instead.
    ASSERT_EQ(in.seek(static_cast<int64_t>(big - 6), SEEK_SET), 0);
    char tail[6] = {};
    ASSERT_EQ(in.read(tail, 6), 6);
    EXPECT_EQ(std::string(tail, 6), std::string("\0\0TAIL", 6));
}

TEST_F(LibraryPacking, FailuresAreReported)
{
    XjString error;
    EXPECT_EQ(pack(folder + "/missing", error), 1);
    EXPECT_EQ(std::string(error.getText()), "Packing source is not a folder: " + folder + "/missing");

    // A folder inside an archive is never packed again.
    const std::string source = folder + "/A";
    writeFile(source + "/B/f", "x");
    ASSERT_EQ(pack(source, error), 0);
    std::filesystem::remove_all(source);
    clearArchiveCache();
    const std::string inner = source + "/B";
    EXPECT_EQ(pack(inner, error), 1);
    EXPECT_EQ(std::string(error.getText()), "Folder is already packed. Delete DB file before re-packing. " + inner);
    // packFolder is called directly here, not through pack, so the old message has to be cleared
    // by hand.
    error = "";
    // With the last argument false the call still fails with 1 but leaves the message empty.
    EXPECT_EQ(packFolder(inner.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false, &error, false), 1);
    EXPECT_STREQ(error.getText(), "");

    // A selection whose packing fails says so; one that packs answers 0 and leaves D/N.db.
    XjStringList folders;
    folders.add((folder + "/sel").c_str());
    writeFile(folder + "/sel/one", "1");
    writeFile(folder + "/sel/two", "22");
    // The folder out does not exist beforehand. The chosen folder's files go in at the top level,
    // without a DIR entry for sel, and the data area is "1" followed by "22".
    EXPECT_EQ(packFileSelection(folders, nullptr, (folder + "/out/N").c_str(), kPackAudioAsIs, false, false), 0);
    EXPECT_EQ(readFile(folder + "/out/N.db"),
              "<FileSystem>\n<FILE name=\"one\" offset=\"0\" size=\"1\"/>\n<FILE name=\"two\" offset=\"1\" "
              "size=\"2\"/>\n</FileSystem>\n122");
    // A plain file stands where a folder is needed, so the archive cannot be created below it.
    writeFile(folder + "/blocked", "a file where the destination folder should be");
    EXPECT_EQ(packFileSelection(folders, nullptr, (folder + "/blocked/N").c_str(), kPackAudioAsIs, false, false), 1);
}
