/*
 * Exercises link files, which are small text files naming a relative target, together with the
 * streams that read through them and write files. The tests create files in a TempFolder, make
 * links with createSymlink or writeSymlinkFile, and compare the stored bytes with what a stream
 * delivers. readTestFile shows the link text itself, while readThrough follows the link to its
 * target. The remaining tests cover path normalization, plain reading, replacing a file on close,
 * and date formatting.
 */
#include "foundation/XjDateTime.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjSymlink.h"

#include "PackedArchiveBuilder.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
// A stream that fails to open or read gives a marker text, so a failure cannot be mistaken for an
// empty file.
std::string readThrough(const std::string& path)
{
    XjIFStream in(path.c_str());
    std::string bytes;
    return in.isOpen() && in.readAllBytes(bytes) ? bytes : "<closed>";
}
} // namespace

TEST(XjSymlink, StoresPathsRelativeToTheLink)
{
    TempFolder temp;
    writeTestFile(temp / "A/C/file", "target bytes");
    std::filesystem::create_directories(temp / "A/B");

    ASSERT_TRUE(createSymlink((temp / "A/B/link").c_str(), (temp / "A/C/file").c_str(), false));
    // The link's own name counts as a step: from A/B/link the first ".." leads to A/B and the
    // second to A. A target beside the link therefore starts with one "..", as in "../file2"
    // below.
    EXPECT_EQ("<SYMLINK target=\"../../C/file\" />", readTestFile(temp / "A/B/link"));
    XjString target;
    XjString relative;
    ASSERT_TRUE(readSymlink((temp / "A/B/link").c_str(), &target, &relative));
    // The target is joined to the link's folder without being normalized, so a ".." remains in it.
    EXPECT_EQ(temp / "A/B/../C/file", target.getText());
    EXPECT_STREQ("../../C/file", relative.getText());
    EXPECT_EQ("target bytes", readThrough(temp / "A/B/link"));

    // The target file2 does not exist, as creating a link does not require it.
    ASSERT_TRUE(createSymlink((temp / "A/link").c_str(), (temp / "A/file2").c_str(), false));
    EXPECT_EQ("<SYMLINK target=\"../file2\" />", readTestFile(temp / "A/link"));
    ASSERT_TRUE(readSymlink((temp / "A/link").c_str(), &target, nullptr));
    EXPECT_EQ(temp / "A/file2", target.getText());

    // Names that share a prefix but not a folder.
    std::filesystem::create_directories(temp / "A/lib");
    // The two paths agree up to "A/lib", but that is only part of the name "library". The common
    // part must go back to the folder A.
    ASSERT_TRUE(createSymlink((temp / "A/lib/x").c_str(), (temp / "A/library/y").c_str(), false));
    EXPECT_EQ("<SYMLINK target=\"../../library/y\" />", readTestFile(temp / "A/lib/x"));
}

TEST(XjSymlink, ChainsCyclesAndGarbage)
{
    TempFolder temp;
    writeTestFile(temp / "data/final.txt", "the end");
    std::filesystem::create_directories(temp / "links");
    ASSERT_TRUE(createSymlink((temp / "links/second").c_str(), (temp / "data/final.txt").c_str(), false));
    ASSERT_TRUE(createSymlink((temp / "links/first").c_str(), (temp / "links/second").c_str(), false));
    XjString resolved;
    // Resolution goes on through both links until it reaches a file that is not a link.
    resolveSymlinks((temp / "links/first").c_str(), resolved);
    EXPECT_EQ("the end", readTestFile(resolved.getText()));
    EXPECT_EQ("the end", readThrough(temp / "links/first"));

    // With resolveTarget a link to a link stores the final target.
    ASSERT_TRUE(createSymlink((temp / "links/direct").c_str(), (temp / "links/first").c_str(), true));
    EXPECT_EQ("<SYMLINK target=\"../../data/final.txt\" />", readTestFile(temp / "links/direct"));

    // Two links pointing at each other: resolution stops, the link file reads as itself.
    writeSymlinkFile((temp / "links/ping").c_str(), "../pong");
    writeSymlinkFile((temp / "links/pong").c_str(), "../ping");
    resolveSymlinks((temp / "links/ping").c_str(), resolved);
    // On a cycle the result is the path that was asked for, not some link in the middle.
    EXPECT_EQ(temp / "links/ping", resolved.getText());
    EXPECT_EQ("<SYMLINK target=\"../pong\" />", readThrough(temp / "links/ping"));

    // Each text departs from the accepted form in some way, for example an empty or absolute
    // target, a lowercase tag or a missing "/>". Such files are treated as ordinary content and
    // read back byte for byte. The entry with a zero byte gives its length, 27, because the string
    // would otherwise end at that byte.
    const std::string garbage[] = {
        "<SYMLINK",
        "<SYMLINK target",
        "<SYMLINK target=\"\" />",
        "<SYMLINK target=\"/etc/passwd\" />",
        "<SYMLINK target=\"x\">",
        "<SYMLINK>",
        "<SYMLINKtarget=\"..\"",
        std::string("<SYMLINK target=\"../a\0b\" />", 27),
        "<symlink target=\"../x\" />",
        "plain text file",
    };
    int n = 0;
    for (const std::string& bytes : garbage)
    {
        const std::string path = temp / ("garbage" + std::to_string(n++));
        writeTestFile(path, bytes);
        EXPECT_FALSE(readSymlink(path.c_str(), &resolved, nullptr)) << bytes;
        EXPECT_EQ(bytes, readThrough(path)) << bytes;
    }
}

TEST(XjSymlink, LinksIntoPackedArchives)
{
    TempFolder temp;
    writeTestFile(temp / "src/Sub/s.wav", "member");
    PackedArchiveBuilder::pack(temp / "src", temp / "X/Lib.db");
    std::filesystem::create_directories(temp / "Y");
    // The archive X/Lib.db is addressed as if it were a folder X/Lib, so a link can name a member
    // inside it and a stream reads that member.
    ASSERT_TRUE(createSymlink((temp / "Y/link.wav").c_str(), (temp / "X/Lib/Sub/s.wav").c_str(), false));
    EXPECT_EQ("member", readThrough(temp / "Y/link.wav"));
}

TEST(XjSymlink, NormalizePath)
{
    // A ".." removes the name before it, but stays when there is none, as in "../x". Single dots
    // are kept, while leading, doubled and trailing slashes go, so "/a//b/" loses its absolute
    // form and "a/.." becomes empty.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:/a/./b/../c", "C:/a/./c"}, {"../x", "../x"}, {"/a//b/", "a/b"},
        {"a/b/../../c", "c"},          {"a/..", ""},
    };
    for (const auto& c : cases)
    {
        XjString out;
        normalizePath(c.in, out);
        EXPECT_STREQ(c.out, out.getText()) << c.in;
    }
}

TEST(XjIFStreamTest, PlainFilesAndMissingOnes)
{
    TempFolder temp;
    writeTestFile(temp / "f.txt", "one\ntwo\r\nthree");
    XjIFStream in((temp / "f.txt").c_str());
    ASSERT_TRUE(in.isOpen());
    EXPECT_EQ(0, in.inArchive);
    XjString all;
    ASSERT_TRUE(in.readAll(all));
    EXPECT_STREQ("one\ntwo\r\nthree", all.getText()); // line feeds kept
    // Origin 2 counts from the end: the file has 14 bytes, so -5 leads to position 9. Success is 0
    // and a closed stream gives -1.
    EXPECT_EQ(0, in.seek(-5, 2));
    EXPECT_EQ(9u, in.tell());

    // Three bytes hold two characters and the terminator. The second call returns 2 because it
    // counts the line feed, although the text it delivers is just "e".
    char line[3];
    in.seek(0, 0);
    EXPECT_EQ(2, in.readLine(line, sizeof line)); // a long line arrives in pieces
    EXPECT_STREQ("on", line);
    EXPECT_EQ(2, in.readLine(line, sizeof line));
    EXPECT_STREQ("e", line);

    XjIFStream missing((temp / "none.txt").c_str());
    EXPECT_FALSE(missing.isOpen());
    char buffer[4];
    EXPECT_EQ(0, missing.read(buffer, 4));
    EXPECT_EQ(-1, missing.seek(0, 0));
    // A failed readAll leaves the caller's string as it was.
    XjString text("kept");
    EXPECT_FALSE(missing.readAll(text));
    EXPECT_STREQ("kept", text.getText());

    XjIFStream folder(temp.path().c_str());
    EXPECT_FALSE(folder.isOpen());
    XjIFStream empty("");
    EXPECT_FALSE(empty.isOpen());
}

TEST(XjOFStreamTest, ReplacesTheFileOnlyOnClose)
{
    TempFolder temp;
    const std::string path = temp / "out.txt";
    writeTestFile(path, "old");
    XjOFStream out(path.c_str());
    // Writing does not touch the existing file before close, so a reader still sees "old" until
    // then.
    FILE* f = out.open("wb");
    ASSERT_NE(nullptr, f);
    std::fputs("new", f);
    EXPECT_EQ("old", readTestFile(path));
    EXPECT_TRUE(out.close());
    EXPECT_EQ("new", readTestFile(path));

    // The same object can be opened again after close. In append mode the earlier content must be
    // carried over, giving "new" plus "er".
    ASSERT_NE(nullptr, out.open("ab"));
    std::fputs("er", out.file);
    out.close();
    EXPECT_EQ("newer", readTestFile(path));

    XjOFStream nowhere((temp / "no/such/folder/x").c_str());
    EXPECT_EQ(nullptr, nowhere.open("wb"));
}

TEST(XjDateTimeTest, Formats)
{
    // The formatted time is appended, so the text already in the string stays in front.
    XjString text("at ");
    formatDateTime(text, true, false, '-');
    EXPECT_TRUE(std::regex_match(text.getText(), std::regex("at \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}")))
        << text.getText();
    XjString withMs;
    // The separator applies to the time alone: the date keeps its hyphens even with ':'. The third
    // argument adds the milliseconds.
    formatDateTime(withMs, true, true, ':');
    EXPECT_TRUE(
        std::regex_match(withMs.getText(), std::regex("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\.\\d{3}")));
    XjString dateOnly;
    formatDateTime(dateOnly, false, false, '-');
    EXPECT_TRUE(std::regex_match(dateOnly.getText(), std::regex("\\d{4}-\\d{2}-\\d{2}")));
}
