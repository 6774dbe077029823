/*
 * Checks that paths leading into a packed archive behave like paths to ordinary files and folders.
 * The fixture writes a small source tree to a temporary folder, packs it as X/Lib.db, and its
 * tests then ask for members as X/Lib/... through the stream, lookup and listing functions,
 * comparing the answers with the map the tree was written from. Other tests work without the
 * fixture: they drive the table cache directly, open an archive held in memory, and register a
 * second archive extension.
 */
#include "foundation/FSCache.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PackedArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjStringList.h"

#include "PackedArchiveBuilder.h"
#include "StringListNames.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

namespace
{
// Gives the whole content of a path, or the marker "<closed>" when opening or reading fails. The
// marker keeps a failure apart from an empty member such as empty.dat, which reads as "", so no
// test file may contain exactly that text.
std::string readMember(const std::string& path)
{
    XjIFStream in(path.c_str());
    std::string bytes;
    if (!in.isOpen() || !in.readAllBytes(bytes)) return "<closed>";
    return bytes;
}

/** X/Lib.db packed from a source tree; X/Lib itself does not exist on disk. */
class PackedArchive : public ::testing::Test
{
protected:
    // Runs before each fixture test, so every test packs its own archive in its own temporary
    // folder and may add files beside it.
    void SetUp() override
    {
        // The contents aim at weak spots of a reader. The explicit length 12 keeps the zero bytes
        // of a.wav, tricky.bin repeats the table's closing line inside the data area, and the name
        // "x & y.txt" is stored in escaped form and must be decoded before it can match.
        files = {
            {"a.wav", std::string("RIFF\0\0\0\0WAVE", 12)},
            {"b.txt", "first\r\nsecond\nlast line without feed"},
            {"Sub/a.wav", "sub member"},
            {"Sub/tricky.bin", "\n</FileSystem>\n<FileSystem>\n"},
            {"Sub/Deeper/x & y.txt", "quoted <name>"},
            {"empty.dat", ""},
        };
        for (const auto& [name, bytes] : files)
            writeTestFile(temp / ("src/" + name), bytes);
        // The returned table length is where member data begins, so a member with table offset n
        // lies at dataStart + n in the file.
        dataStart = PackedArchiveBuilder::pack(temp / "src", temp / "X/Lib.db");
    }

    std::string lib(const std::string& member) const { return temp / ("X/Lib/" + member); }

    TempFolder temp;
    std::map<std::string, std::string> files;
    size_t dataStart = 0;
};
} // namespace

TEST_F(PackedArchive, EveryMemberReadsBackByteForByte)
{
    for (const auto& [name, bytes] : files)
    {
        EXPECT_EQ(bytes, readMember(lib(name))) << name;
        EXPECT_TRUE(fileExists(lib(name).c_str())) << name;
        EXPECT_FALSE(isFolder(lib(name).c_str())) << name;
        EXPECT_EQ(bytes.size(), getFileSizeAny(lib(name).c_str())) << name;
    }
    // The packed name is Sub/a.wav: lookups ignore case in folder and file names alike.
    EXPECT_EQ("sub member", readMember(lib("sub/A.WAV")));
    EXPECT_EQ("<closed>", readMember(lib("Sub/none.wav")));
    EXPECT_EQ("<closed>", readMember(lib("Sub"))); // a folder is no stream
    EXPECT_EQ(kArchiveNotFound, isArchiveMember(lib("Sub/none.wav").c_str()));

    EXPECT_TRUE(isFolder((temp / "X/Lib").c_str()));
    EXPECT_TRUE(isFolder(lib("Sub").c_str()));
    EXPECT_TRUE(isFolder(lib("Sub/Deeper/").c_str()));
    EXPECT_TRUE(isArchivePath(lib("Sub/a.wav").c_str()));
    EXPECT_TRUE(isArchivePath((temp / "X/Lib.db").c_str()));

    // The archive file itself reads as a plain file.
    EXPECT_EQ(readTestFile(temp / "X/Lib.db"), readMember(temp / "X/Lib.db"));
}

TEST_F(PackedArchive, OffsetsCountFromTheEndOfTheTable)
{
    XjString archive;
    uint64_t offset = 0;
    // Starts at a value no member has, so the 12 expected below can only come from the call.
    uint64_t size = 77;
    ASSERT_EQ(kArchiveFound, findArchiveMember(lib("a.wav").c_str(), &archive, &offset, &size));
    EXPECT_EQ(temp / "X/Lib.db", archive.getText());
    EXPECT_EQ(12u, size);
    // The offset handed out already includes the table's length, so it indexes the whole file
    // directly.
    const std::string whole = readTestFile(temp / "X/Lib.db");
    EXPECT_EQ(files["a.wav"], whole.substr(offset, size));
    // The closing line is 13 characters plus a line feed, hence 14 bytes right before the data.
    EXPECT_EQ("</FileSystem>\n", whole.substr(dataStart - 14, 14));
    // The first member in table order has offset 0: it starts right behind the table.
    ASSERT_EQ(kArchiveFound,
              findArchiveMember(lib("Sub/Deeper/x & y.txt").c_str(), &archive, &offset, &size));
    // The packer sorts by name with capitals first, so Sub comes before a.wav and Deeper before
    // Sub/a.wav, which makes this deeply nested file the first one stored.
    EXPECT_EQ(dataStart, offset);

    // Neither valid answer is -1, so the first check proves that the flag was written.
    int folder = -1;
    EXPECT_EQ(kArchiveFound, isArchiveFolder((temp / "X/Lib").c_str(), &folder));
    EXPECT_EQ(1, folder);
    EXPECT_EQ(kArchiveFound, isArchiveFolder(lib("b.txt").c_str(), &folder));
    EXPECT_EQ(0, folder);
}

TEST_F(PackedArchive, DotDotInsideAndOutOfTheArchive)
{
    EXPECT_EQ(files["a.wav"], readMember(lib("Sub/../a.wav")));
    EXPECT_EQ(files["a.wav"], readMember(lib("Sub/Deeper/../../a.wav")));

    XjString redirect;
    const std::string leaving = temp / "X/Lib/../Other/b.wav";
    // The ".." climbs above the archive's root, so the call reports that the path leaves and puts
    // the plain path into redirect. X/Other/b.wav is written only further down, so the target need
    // not exist for this.
    EXPECT_EQ(kArchiveLeaves, resolveArchivePath(leaving.c_str(), &redirect, nullptr, nullptr, false, nullptr,
                                                 nullptr, nullptr));
    EXPECT_EQ(temp / "X/Other/b.wav", redirect.getText());
    EXPECT_EQ(kArchiveNotFound, isArchiveMember(leaving.c_str()));

    writeTestFile(temp / "X/Other/b.wav", "outside");
    XjString path(leaving.c_str());
    resolveArchiveDotDot(path);
    EXPECT_EQ(temp / "X/Other/b.wav", path.getText());
    EXPECT_EQ("outside", readMember(leaving));
}

TEST_F(PackedArchive, ListingsAndTheOverlay)
{
    XjStringList names;
    EXPECT_EQ(kArchiveFound, listArchiveFolder((temp / "X/Lib").c_str(), names, false));
    EXPECT_EQ((std::vector<std::string>{"Sub", "a.wav", "b.txt", "empty.dat"}), namesOf(names));
    XjStringList folders;
    listArchiveFolder((temp / "X/Lib").c_str(), folders, true);
    EXPECT_EQ((std::vector<std::string>{"Sub"}), namesOf(folders));

    // The overlay answers for its own members and adds its names to listings.
    writeTestFile(temp / "overlay/a.wav", "newer a");
    writeTestFile(temp / "overlay/C.txt", "only in overlay");
    writeTestFile(temp / "overlay/Sub/a.wav", "newer sub");
    // Lib.db has already been listed at this point, so the new Lib.db2 has to be noticed without
    // clearing the cache by hand.
    PackedArchiveBuilder::pack(temp / "overlay", temp / "X/Lib.db2");

    EXPECT_EQ("newer a", readMember(lib("a.wav")));
    EXPECT_EQ("newer sub", readMember(lib("SUB/a.wav")));
    EXPECT_EQ(files["b.txt"], readMember(lib("b.txt")));
    EXPECT_EQ("only in overlay", readMember(lib("c.TXT")));
    XjString archive;
    findArchiveMember(lib("a.wav").c_str(), &archive, nullptr, nullptr);
    EXPECT_EQ(temp / "X/Lib.db2", archive.getText());

    XjStringList merged;
    listArchiveFolder((temp / "X/Lib").c_str(), merged, false);
    // A merged listing is ordered without regard to case, which puts C.txt after b.txt and Sub
    // last. The names a.wav and Sub exist in both archives but appear once.
    EXPECT_EQ((std::vector<std::string>{"a.wav", "b.txt", "C.txt", "empty.dat", "Sub"}), namesOf(merged));
}

TEST_F(PackedArchive, StreamsStayInsideTheirMember)
{
    XjIFStream in(lib("b.txt").c_str());
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(1, in.inArchive);
    EXPECT_EQ(0u, in.tell());
    char line[64];
    // The count includes the line feed while the text drops it: "first", the carriage return and
    // the feed make 7, and the carriage return stays in the text. The last line has no feed, so
    // its count of 22 equals its length, and 0 marks the end.
    EXPECT_EQ(7, in.readLine(line, sizeof line));
    EXPECT_STREQ("first\r", line);
    EXPECT_EQ(7, in.readLine(line, sizeof line));
    EXPECT_STREQ("second", line);
    EXPECT_EQ(22, in.readLine(line, sizeof line));
    EXPECT_STREQ("last line without feed", line);
    EXPECT_EQ(0, in.readLine(line, sizeof line));
    EXPECT_STREQ("", line);

    EXPECT_EQ(0, in.seek(0, 2));
    // The position is relative to the member: 7 + 7 + 22 = 36, not an offset in the archive file.
    EXPECT_EQ(files["b.txt"].size(), in.tell());
    char byte;
    EXPECT_EQ(0, in.read(&byte, 1));
    // Positions past the end or before the start of the member are refused with -1; the end itself
    // is allowed.
    EXPECT_EQ(-1, in.seek(1, 2));
    EXPECT_EQ(-1, in.seek(-1, 0));
    EXPECT_EQ(0, in.seek(-4, 2));
    char tail[8] = {};
    // From position 32 only four bytes remain, so the request for 100 is cut to 4. The zero-filled
    // buffer then ends the text for the string comparison.
    EXPECT_EQ(4, in.read(tail, 100));
    EXPECT_STREQ("feed", tail);
    EXPECT_EQ(4, in.gcount());

    XjString archive;
    uint64_t offset = 0;
    in.getArchivePath(archive, offset);
    EXPECT_EQ(temp / "X/Lib.db", archive.getText());
    in.close();
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(0, in.gcount());
    // Takes no path, so the stream has to remember its member across close; reading starts again
    // at position 0.
    EXPECT_TRUE(in.reopen());
    EXPECT_EQ(0u, in.tell());
    EXPECT_EQ(5, in.read(tail, 5));
}

TEST_F(PackedArchive, CorruptTablesAreNotFound)
{
    const std::string member = "<FILE name=\"m.wav\" offset=\"%O\" size=\"%S\"/>\n";
    // Builds a table with one member m.wav from raw attribute text, so that values which are no
    // valid numbers can be written too.
    auto table = [&](const std::string& offset, const std::string& size)
    {
        std::string line = member;
        line.replace(line.find("%O"), 2, offset);
        line.replace(line.find("%S"), 2, size);
        return "<FileSystem>\n" + line + "</FileSystem>\n";
    };
    // Opens 100000 nested folders without closing one. A parser that calls itself for each level
    // could run out of stack here.
    std::string deep = "<FileSystem>\n";
    for (int i = 0; i < 100000; ++i)
        deep += "<DIR name=\"m.wav\">\n";
    // The overflow case matters because 18446744073709551615 + 2 wraps to 1 in 64 bits, so
    // comparing the plain sum with the data size would accept it. The truncated table stops inside
    // the name attribute, before its closing quote.
    const std::string cases[] = {
        table("0", "11") + "0123456789",                                   // size one past the end
        table("11", "0") + "0123456789",                                   // offset past the end
        table("18446744073709551615", "2") + "0123",                       // offset + size overflows
        table("99999999999999999999999", "1") + "x",                       // not a 64-bit number
        table("12abc", "1") + "0123456789abcdef",                          // not a number
        table("-1", "1") + "x",                                            // negative
        table("0", "4").substr(0, 30),                                     // truncated table
        "<FileSystem>\n<FILE name=\"m.wav\" offset=\"0\" size=\"1\"/>\nx", // no closing line
        "",                                                                // empty file
        std::string("\x89PNG\r\n\x1a\n\0\0garbage", 17),
        deep + "</FileSystem>\n",
    };
    int n = 0;
    for (const std::string& bytes : cases)
    {
        // Each case gets its own archive name, so no result carries over from the previous one.
        // The counter moves on here, so a failure message shows one more than the folder number:
        // bad0 reports 1.
        const std::string folder = temp / ("bad" + std::to_string(n++));
        writeTestFile(folder + ".db", bytes);
        const std::string path = folder + "/m.wav";
        EXPECT_EQ(kArchiveNotFound, isArchiveMember(path.c_str())) << n;
        EXPECT_EQ("<closed>", readMember(path)) << n;
        EXPECT_FALSE(fileExists(path.c_str())) << n;
    }

    // A member that ends exactly at the end of the file is fine.
    writeTestFile(temp / "good.db", table("6", "4") + "0123456789");
    // Offset 6 plus size 4 equals the 10 data bytes, the largest sum that is still valid.
    EXPECT_EQ("6789", readMember(temp / "good/M.WAV"));
}

// An entry counts its users: add and find each take one use, release gives one back, and only
// entries without users may be evicted or cleared. The flag passed to add marks a large table, and
// small ones do not count towards the three idle large ones kept.
TEST(FSCacheTest, KeepsThreeIdleLargeTables)
{
    FSCache cache;
    auto entry = [](const char* path)
    {
        auto* e = new FSCacheEntry();
        e->path = new XjString(path);
        return e;
    };
    cache.add(entry("small"), false);
    cache.release("small");
    for (const char* path : {"L1", "L2", "L3"})
    {
        cache.add(entry(path), true);
        cache.release(path);
    }
    EXPECT_EQ(4, cache.size());

    cache.add(entry("L4"), true); // evicts L1, the oldest idle large one
    cache.release("L4");
    EXPECT_EQ(4, cache.size());
    EXPECT_EQ(nullptr, cache.find("L1"));
    ASSERT_NE(nullptr, cache.find("L2")); // now in use
    cache.add(entry("L5"), true);         // L3, L4 and ... only two idle: appended
    cache.release("L5");
    // Left are small, L2, L3, L4 and L5. L2 was in use when L5 came, so it did not count as idle.
    EXPECT_EQ(5, cache.size());
    cache.add(entry("L6"), true); // idle L3, L4, L5: L3 goes, L2 (in use) stays
    EXPECT_EQ(nullptr, cache.find("L3"));
    EXPECT_NE(nullptr, cache.find("L2"));
    cache.release("L2");

    // A duplicate path keeps the old entry.
    FSCacheEntry* first = cache.find("small");
    // Gives back the use taken by find; the entry stays cached, so the add below meets it as a
    // duplicate.
    cache.release("small");
    EXPECT_EQ(first, cache.add(entry("small"), false));
    cache.release("small");

    // Clearing frees idle entries only.
    ASSERT_NE(nullptr, cache.find("L2"));
    cache.clear();
    EXPECT_EQ(2, cache.size()); // L2 (users 2) and L6 (never released)
    cache.release("L2");
    cache.release("L2");
    cache.release("L6");
    cache.clear();
    EXPECT_EQ(0, cache.size());
}

TEST_F(PackedArchive, ConcurrentReadsSurviveCacheClears)
{
    std::atomic<bool> stop{false};
    // Readers only count differences, and the main thread checks the total after joining them.
    // They share the fixture's map without a lock, so nothing may change it while they run.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back(
            [&]
            {
                for (int i = 0; i < 200 && !stop; ++i)
                    for (const auto& [name, bytes] : files)
                        if (readMember(lib(name)) != bytes) ++mismatches;
            });
    std::thread clearer(
        [&]
        {
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!stop && std::chrono::steady_clock::now() < end)
                clearArchiveCache();
        });
    for (auto& r : readers)
        r.join();
    // Set after the readers are done, so the clearer ends early instead of using up its 500
    // milliseconds. Both kinds of thread must be joined before the locals they refer to go away.
    stop = true;
    clearer.join();
    EXPECT_EQ(0, mismatches.load());
}

TEST(MemoryArchiveTest, OpensFromText)
{
    EXPECT_EQ(nullptr, openArchiveFromText("<FileSystem>\n</Nope>\n", 21, "x"));
    // The data area is ABCDEF. Offset 2 with size 3 selects CDE, while 4 + 9 = 13 runs past its 6
    // bytes; that hides only past.png and leaves the archive usable.
    const std::string bytes = "<FileSystem>\n<FILE name=\"bmp00001.png\" offset=\"2\" size=\"3\"/>\n"
                              "<FILE name=\"past.png\" offset=\"4\" size=\"9\"/>\n</FileSystem>\nABCDEF";
    std::unique_ptr<MemoryArchive> archive(openArchiveFromText(bytes.data(), bytes.size(), "Utility.db"));
    ASSERT_NE(nullptr, archive);
    EXPECT_STREQ("Utility.db", archive->name->getText());
    uint64_t offset = 0;
    uint64_t size = 0;
    ASSERT_EQ(kArchiveFound, archive->findMember("BMP00001.png", &offset, &size));
    EXPECT_EQ("CDE", bytes.substr(offset, size));
    EXPECT_EQ(kArchiveNotFound, archive->findMember("past.png", &offset, &size));
    EXPECT_EQ(kArchiveNotFound, archive->findMember("none.png", &offset, &size));
}

TEST(ArchiveExtension, SecondExtensionIsSearchedToo)
{
    TempFolder temp;
    writeTestFile(temp / "src/k.wav", "kick");
    PackedArchiveBuilder::pack(temp / "src", temp / "Lib.nimbra");
    // Has to come before the read below, because the folder holds only Lib.nimbra and no Lib.db.
    setArchiveExtension("nimbra");
    EXPECT_STREQ("nimbra", getArchiveExtension().getText());
    EXPECT_TRUE(isArchiveExtension("NIMBRA"));
    EXPECT_EQ("kick", readMember(temp / "Lib/k.wav"));
}
