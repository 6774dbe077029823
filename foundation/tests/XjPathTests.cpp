/*
 * Covers the path functions mainly through tables of inputs and expected strings, with Windows and
 * Unix forms side by side because both separators are accepted on any platform. Most checks work
 * on text alone; the last test creates a file, since its functions look at the disk. Several
 * functions signal failure by a null result, others by a flag while the output string may be
 * cleared, kept or filled with the input, and the tests fix which applies.
 */
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Turns a missing string into a visible marker, so that the tables can expect null like any other
// value.
std::string text(const XjString* s)
{
    return s != nullptr ? s->getText() : "<null>";
}
} // namespace

TEST(XjPath, AppendPathComponent)
{
    // A slash is added unless the path already ends in one. A trailing backslash does not count,
    // which gives C:\x\/a, and an empty path yields /a.
    const struct
    {
        const char* path;
        const char* name;
        const char* expected;
    } cases[] = {
        {"C:/x/", "a", "C:/x/a"},
        {"", "a", "/a"},
        {"C:\\x\\", "a", "C:\\x\\/a"},
        {"/home/u", "f.txt", "/home/u/f.txt"},
    };
    for (const auto& c : cases)
    {
        XjString path(c.path);
        appendPathComponent(path, c.name);
        EXPECT_STREQ(c.expected, path.getText()) << c.path;
    }
    std::unique_ptr<XjString> joined(newJoinedPath("/a", "b"));
    EXPECT_STREQ("/a/b", joined->getText());
    // A joined path has spare room beyond its few characters, so it can be extended in place.
    EXPECT_GE(joined->capacity, 1024u);
}

TEST(XjPath, SplittingTable)
{
    const struct
    {
        const char* path;
        const char* parent;
        const char* fileName;
        const char* extension;
    } cases[] = {
        {"C:/a/b.txt", "C:/a", "b.txt", "txt"},
        {"C:/a", "C:\\", "a", "<null>"},
        {"a", "<null>", "a", "<null>"},
        {"/a", "<null>", "a", "<null>"},
        {"/a/b", "/a", "b", "<null>"},
        {"C:/a/b/", "C:/a", "b", "<null>"},
        {"C:/a\\b", "C:/a", "a\\b", "<null>"},
        {"C:/a.b/c", "C:/a.b", "c", "<null>"},
        {"x.tar.gz", "<null>", "x.tar.gz", "gz"},
        {"C:\\dir\\file.wav", "C:\\dir", "file.wav", "wav"},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<XjString> parent(newParentFolder(c.path));
        std::unique_ptr<XjString> name(newFileName(c.path));
        const char* ext = getExtension(c.path);
        EXPECT_EQ(c.parent, text(parent.get())) << c.path;
        EXPECT_EQ(c.fileName, text(name.get())) << c.path;
        EXPECT_STREQ(c.extension, ext != nullptr ? ext : "<null>") << c.path;
    }
    std::unique_ptr<XjString> bare(newFileNameWithoutExtension("/p/q/song.take2.wav"));
    EXPECT_STREQ("song.take2", bare->getText());
    std::unique_ptr<XjString> noExt(newFileNameWithoutExtension("/p.d/q"));
    EXPECT_STREQ("q", noExt->getText());

    const char* path = "/a/b/";
    // The trailing slash is passed over in the search but remains in the result, which points at
    // b/ and not at an empty name.
    EXPECT_STREQ("b/", findFileNamePart(path, false));
    // The flag decides what a path without any separator gives: null, or the whole text.
    EXPECT_EQ(nullptr, findFileNamePart("abc", false));
    EXPECT_STREQ("abc", findFileNamePart("abc", true));
    // Here a backslash is an ordinary character of the name.
    EXPECT_STREQ("b\\c", findFileNamePartSlashOnly("/a/b\\c", false));
}

TEST(XjPath, AbsoluteAndComparisons)
{
    EXPECT_TRUE(isAbsolutePath("C:"));
    EXPECT_TRUE(isAbsolutePath("/x"));
    EXPECT_TRUE(isAbsolutePath("\\x"));
    EXPECT_FALSE(isAbsolutePath("a"));
    EXPECT_FALSE(isAbsolutePath(""));

    // Zero means equal. The two kinds of slash match each other, but a trailing slash makes a
    // difference.
    EXPECT_EQ(0, pathsDiffer("C:/a\\b", "C:\\a/b"));
    EXPECT_EQ(1, pathsDiffer("C:/a/b", "C:/a/c"));
    EXPECT_EQ(1, pathsDiffer("C:/a/b", "C:/a/b/"));
    EXPECT_TRUE(pathStartsWith("C:\\a\\b", "C:/a/"));
    // The comparison is case-sensitive, even with a drive letter in front.
    EXPECT_FALSE(pathStartsWith("C:/A/b", "C:/a"));

    XjString p("a\\b/c");
    toForwardSlashes(p);
    EXPECT_STREQ("a/b/c", p.getText());
    toBackslashes(p);
    EXPECT_STREQ("a\\b\\c", p.getText());
}

TEST(XjPath, NormalizeDotDot)
{
    // Each .. removes the nearest component before it. In a/../../b the first one removes a and
    // the second has nothing left to remove, so it stays as ../b.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:/a/./b/../c", "C:/a/c"}, {"/x/./y", "/x/y"},     {"a/../../b", "../b"},
        {"/a/b/c", "/a/b/c"},        {"/a/b/../../c", "/c"}, {"C:\\a\\..\\b", "C:/b"},
        {"x/../y/../../z", "../z"},  {"/a/b/..", "/a/b/.."}, // no "/../" inside: unchanged
    };
    for (const auto& c : cases)
    {
        XjString path(c.in);
        normalizeDotDot(path);
        EXPECT_STREQ(c.out, path.getText()) << c.in;
    }
    // The path contains a step that could be removed, so its length of 2106 characters is the
    // reason it comes back unchanged.
    std::string longPath = "/a/../" + std::string(2100, 'x');
    XjString tooLong(longPath.c_str());
    normalizeDotDot(tooLong);
    EXPECT_EQ(longPath, tooLong.getText());
}

TEST(XjPath, RemainderBelowMatchesWholeComponents)
{
    EXPECT_STREQ("c/d.wav", pathRemainderBelow("/a/b/c/d.wav", "/a/b"));
    EXPECT_STREQ("c", pathRemainderBelow("C:\\a\\b\\c", "C:/a/b"));
    EXPECT_STREQ("c", pathRemainderBelow("/a/b/c", "/a/b/"));
    // /a/b is a textual prefix of /a/bcd but not a whole component, so the file is not below it.
    EXPECT_EQ(nullptr, pathRemainderBelow("/a/bcd", "/a/b"));
    // Nothing follows the folder, and that gives null rather than an empty string.
    EXPECT_EQ(nullptr, pathRemainderBelow("/a/b/", "/a/b"));
    EXPECT_EQ(nullptr, pathRemainderBelow("a/b/c", "a/b"));
}

TEST(XjPath, PathBelowAfterLevels)
{
    XjString out("unchanged");
    EXPECT_FALSE(pathBelowAfterLevels("", "/a/b", out, 0));
    // Below the root lies lib/sub/x.wav, and one level is dropped, leaving sub/x.wav.
    EXPECT_TRUE(pathBelowAfterLevels("/root", "/root/lib/sub/x.wav", out, 1));
    EXPECT_STREQ("sub/x.wav", out.getText());
    out = "kept";
    // With fewer levels than asked for, the output keeps its old value. A path outside the root,
    // as below, empties it instead, so it must not be used after a false result.
    EXPECT_FALSE(pathBelowAfterLevels("/root", "/root/lib", out, 3));
    EXPECT_STREQ("kept", out.getText());
    EXPECT_FALSE(pathBelowAfterLevels("/other", "/root/lib", out, 0));
    EXPECT_STREQ("", out.getText());
}

TEST(XjPath, ConvertRelativeAndAbsolute)
{
    // In the first row C:/a is shared; two steps up leave c and b, then x/y.wav follows.
    // Components are compared whole, so x and xy in the fifth row do not match. With noParentSteps
    // the path is cut after the folder it shares by name with the base, here Samples. A result of
    // 0 comes with an empty output for different drives, otherwise with the path itself.
    const struct
    {
        const char* path;
        bool toAbsolute;
        const char* base;
        bool noParentSteps;
        int result;
        const char* out;
    } cases[] = {
        {"C:/a/x/y.wav", false, "C:/a/b/c", false, 1, "../../x/y.wav"},
        {"C:/a/b/c", false, "C:/a/b/c", false, 1, "./"},
        {"C:/a/b/c/d/e.wav", false, "C:/a/b/c", false, 1, "d/e.wav"},
        {"D:/x/y.wav", false, "C:/a/b", false, 0, ""},
        {"/a/xy/q", false, "/a/x/b", false, 1, "../../xy/q"},
        {"/lib/Samples/k.wav", false, "/other/Samples", true, 1, "k.wav"},
        {"/lib/none/k.wav", false, "/other/Samples", true, 0, "/lib/none/k.wav"},
        {"rel/x.wav", false, "/a", false, 0, "rel/x.wav"},
        {"d/e.wav", true, "/a/b", false, 1, "/a/b/d/e.wav"},
        {"", true, "/a/b", false, 1, "/a/b"},
        {"/abs", true, "/a/b", false, 0, "/abs"},
    };
    for (const auto& c : cases)
    {
        XjString out;
        EXPECT_EQ(c.result, convertPathRelativeTo(c.path, c.toAbsolute, c.base, &out, c.noParentSteps))
            << c.path;
        EXPECT_STREQ(c.out, out.getText()) << c.path;
    }
    // A null base and a null output are accepted and give 0.
    EXPECT_EQ(0, convertPathRelativeTo("/a", false, nullptr, nullptr, false));
}

TEST(XjPath, ComponentsSeeFoldersOnDisk)
{
    TempFolder temp;
    writeTestFile(temp / "lib/file.wav", "x");
    const std::string file = temp / "lib/file.wav";
    const std::string folder = temp / "lib";

    XjString component;
    int filesCount = 0;
    int folderCount = 0;
    // The depth of the folder serves as the index of the component after it, the file. The result
    // tells whether that component is a folder on disk.
    EXPECT_FALSE(getPathComponent(file.c_str(), getPathDepth(folder.c_str()), &component, &filesCount));
    EXPECT_STREQ("file.wav", component.getText());
    EXPECT_TRUE(getPathComponent(folder.c_str(), 0, &component, &folderCount));
    // The count covers folders alone, so the path with the file and the path of its folder agree.
    EXPECT_EQ(folderCount, filesCount);
    EXPECT_FALSE(getPathComponent("C:", 0, &component, nullptr));

    XjPathList folders;
    folders.add("/nowhere");
    folders.add(folder.c_str());
    XjString resolved;
    // The folders are tried in order; the first does not hold the file, so the second supplies the
    // path.
    EXPECT_EQ(1, resolveAgainstFolders("file.wav", true, folders, resolved));
    EXPECT_EQ(file, resolved.getText());
    EXPECT_EQ(0, resolveAgainstFolders("missing.wav", true, folders, resolved));
}
