/*
 * Runs the file operations against real files in temporary folders, then checks both the returned
 * values and what is left on disk. A packed archive stands beside ordinary folders in several
 * tests, because listing, searching, copying and deleting accept paths that lead into one.
 * Modification times are set by hand where the outcome depends on age. Links are planted inside
 * trees to show whether an operation acts on the link or on its target.
 */
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"
#include "foundation/XjSymlink.h"

#include "PackedArchiveBuilder.h"
#include "StringListNames.h"
#include "TempFolder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <memory>
#include <sys/time.h>

namespace
{
// Sets access and modification time together, in whole seconds. The file must already exist.
void setModificationTime(const std::string& path, time_t seconds)
{
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimes(path.c_str(), times);
}
} // namespace

TEST(XjFileOps, PackedFoldersListLikeFolders)
{
    TempFolder temp;
    writeTestFile(temp / "src/Sub/a.wav", "a");
    writeTestFile(temp / "src/b.wav", "b");
    // The source stays outside X, so its two files are not counted a second time by the searches
    // below.
    PackedArchiveBuilder::pack(temp / "src", temp / "X/Lib.db");
    writeTestFile(temp / "X/zeta.txt", "z");
    writeTestFile(temp / "X/Alpha/k.wav", "k");
    writeTestFile(temp / "X/.hidden", "h");
    writeTestFile(temp / "X/index.toc", "t");

    XjStringList names;
    // Lib.db appears under its name without the extension, as if it were a folder, while .hidden
    // and index.toc are left out. The last argument limits the list to folders, which drops
    // zeta.txt but keeps the archive.
    listFolderEntries((temp / "X").c_str(), names, false);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Lib", "zeta.txt"}), namesOf(names));
    XjStringList folders;
    listFolderEntries((temp / "X").c_str(), folders, true);
    EXPECT_EQ((std::vector<std::string>{"Alpha", "Lib"}), namesOf(folders));
    EXPECT_TRUE(fileExists((temp / "X/Lib").c_str()));
    EXPECT_TRUE(hasArchiveFile((temp / "X/Lib/").c_str()));
    // The caller owns the returned string, hence the unique_ptr.
    std::unique_ptr<XjString> archive(archiveFileOf((temp / "X/Lib").c_str()));
    ASSERT_NE(nullptr, archive);
    EXPECT_EQ(temp / "X/Lib.db", archive->getText());

    XjStringList inside;
    listFolderEntries((temp / "X/Lib").c_str(), inside, false);
    EXPECT_EQ((std::vector<std::string>{"Sub", "b.wav"}), namesOf(inside));

    XjStringList wavs;
    // The extension is matched without regard to case and given without its dot. Files of a folder
    // come before those of its subfolders, which puts Lib/b.wav ahead of Lib/Sub/a.wav.
    EXPECT_EQ(3, findFilesRecursive((temp / "X").c_str(), "WAV", wavs));
    EXPECT_EQ(
        (std::vector<std::string>{temp / "X/Alpha/k.wav", temp / "X/Lib/b.wav", temp / "X/Lib/Sub/a.wav"}),
        namesOf(wavs));
    EXPECT_EQ(3, countFilesWithExtension((temp / "X").c_str(), "wav"));
    // Counts direct children, so Sub inside the archive does not add to Alpha and Lib.
    EXPECT_EQ(2, countSubfolders((temp / "X").c_str()));
    EXPECT_EQ(3, countFolderEntries((temp / "X").c_str()));

    XjStringList everything;
    collectFilesRecursive((temp / "X").c_str(), everything, true, nullptr);
    EXPECT_EQ(7, everything.count); // Alpha, Lib, zeta.txt, k.wav, Sub, b.wav, a.wav

    XjStringList folderNames;
    collectFolderNames((temp / "X/Lib/Sub/a.wav").c_str(), folderNames);
    const std::vector<std::string> collected = namesOf(folderNames);
    // Stepping back three from the end of a shorter vector would be undefined, so the size is
    // asserted first. The leading names depend on where the temporary folder lies, which is why
    // just the last three are compared. The file name itself is not among them.
    ASSERT_GE(collected.size(), 3u);
    EXPECT_EQ((std::vector<std::string>{"X", "Lib", "Sub"}),
              std::vector<std::string>(collected.end() - 3, collected.end()));

    // Reading a member through copyFile, and the disk-only suffix search.
    EXPECT_TRUE(copyFile((temp / "X/Lib/Sub/a.wav").c_str(), (temp / "copy.wav").c_str(), false));
    EXPECT_EQ("a", readTestFile(temp / "copy.wav"));
    XjStringList suffixed;
    findFilesEndingWith((temp / "X").c_str(), ".wav", suffixed);
    // The second, identical search must not list the path twice. The two files inside the archive
    // are missing because this search looks at the disk alone.
    findFilesEndingWith((temp / "X").c_str(), ".wav", suffixed);
    EXPECT_EQ((std::vector<std::string>{temp / "X/Alpha/k.wav"}), namesOf(suffixed));

    // A member of an archive exists for reading but is not writable.
    EXPECT_FALSE(isPathWritable((temp / "X/Lib/b.wav").c_str()));
    EXPECT_TRUE(isPathWritable((temp / "X/zeta.txt").c_str()));
    EXPECT_TRUE(isPathWritable((temp / "X").c_str()));
    // Asking whether a folder is writable must leave no such file behind in it.
    EXPECT_FALSE(std::filesystem::exists(temp / "X/test62311.txt"));
    EXPECT_FALSE(isPathWritable((temp / "X/none").c_str()));
}

TEST(XjFileOps, NumberedBackupsReuseTheOldest)
{
    TempFolder temp;
    const std::string file = temp / "patch.xml";
    writeTestFile(file, "version 0");
    for (int i = 0; i < kNumberedBackups; ++i)
    {
        ASSERT_TRUE(makeNumberedBackup(file.c_str(), nullptr));
        const std::string backup = temp / ("backup/patch.xml." + std::to_string(i));
        EXPECT_EQ("version 0", readTestFile(backup));
        // Without explicit times the backups could share a timestamp and leave no clear oldest.
        // Number 17 gets 999500 while the others run upward from 1000000, so it is the oldest
        // although it is neither first nor last.
        setModificationTime(backup, 1000000 + (i == 17 ? -500 : i));
    }
    EXPECT_FALSE(std::filesystem::exists(temp / "backup/patch.xml.30"));

    writeTestFile(file, "version 1");
    // Every number is taken, so the oldest backup is overwritten instead of a further number being
    // added.
    ASSERT_TRUE(makeNumberedBackup(file.c_str(), nullptr));
    EXPECT_EQ("version 1", readTestFile(temp / "backup/patch.xml.17"));
    EXPECT_FALSE(std::filesystem::exists(temp / "backup/patch.xml.30"));

    // With a replacement the file takes the replacement's content and the replacement goes.
    writeTestFile(temp / "incoming.xml", "version 2");
    // The current content is to be backed up before the incoming file takes its place, so the
    // order of these two steps inside the call matters.
    ASSERT_TRUE(makeNumberedBackup(file.c_str(), (temp / "incoming.xml").c_str()));
    EXPECT_EQ("version 2", readTestFile(file));
    EXPECT_FALSE(std::filesystem::exists(temp / "incoming.xml"));

    // A missing replacement leaves the file as it was.
    EXPECT_FALSE(makeNumberedBackup(file.c_str(), (temp / "missing.xml").c_str()));
    EXPECT_EQ("version 2", readTestFile(file));

    EXPECT_TRUE(makeNumberedBackup(temp.path().c_str(), nullptr));
    EXPECT_FALSE(makeNumberedBackup("name", nullptr));

    // The file is renamed with Backup added straight to its full name, without a dot, and stays in
    // the same folder.
    EXPECT_TRUE(moveToBackup(file.c_str()));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ("version 2", readTestFile(file + "Backup"));
}

TEST(XjFileOps, DeletingNeverFollowsLinks)
{
    TempFolder temp;
    writeTestFile(temp / "precious/keep.txt", "keep");
    writeTestFile(temp / "tree/a.txt", "a");
    writeTestFile(temp / "tree/sub/b.txt", "b");
    writeTestFile(temp / "tree/AudioFiles/c.wav", "c");
    // Deleting through this link would empty a folder outside the tree. The link itself has to go,
    // its target has to stay.
    std::filesystem::create_directory_symlink(temp / "precious", temp / "tree/sub/link");

    // With these flags the AudioFiles folder and its content survive while everything else below
    // the tree is removed.
    EXPECT_TRUE(emptyFolder((temp / "tree").c_str(), true, false));
    EXPECT_FALSE(std::filesystem::exists(temp / "tree/a.txt"));
    EXPECT_FALSE(std::filesystem::exists(temp / "tree/sub"));
    EXPECT_TRUE(std::filesystem::exists(temp / "tree/AudioFiles/c.wav"));
    EXPECT_EQ("keep", readTestFile(temp / "precious/keep.txt"));

    // The first link went with its parent folder, so a new one directly below the root tests the
    // full deletion.
    std::filesystem::create_directory_symlink(temp / "precious", temp / "tree/link2");
    EXPECT_TRUE(deleteFolderTree((temp / "tree").c_str(), false));
    EXPECT_FALSE(std::filesystem::exists(temp / "tree"));
    EXPECT_EQ("keep", readTestFile(temp / "precious/keep.txt"));
    // The tree is already gone, and deleting a missing folder reports false.
    EXPECT_FALSE(deleteFolderTree((temp / "tree").c_str(), false));

    // With deleteArchive only the archive file goes.
    writeTestFile(temp / "src/m.wav", "m");
    PackedArchiveBuilder::pack(temp / "src", temp / "Packed.db");
    // The result is false although the archive file is removed, so callers cannot take it to mean
    // that nothing was deleted.
    EXPECT_FALSE(deleteFolderTree((temp / "Packed").c_str(), true));
    EXPECT_FALSE(std::filesystem::exists(temp / "Packed.db"));
}

TEST(XjFileOps, CopyTreesWithLinks)
{
    TempFolder temp;
    writeTestFile(temp / "src/big.wav", "large sample");
    writeTestFile(temp / "src/sub/doc.xml", "<a >\n</a>\n ");
    // The last argument names a file that is to be linked instead of copied, while the rest is
    // duplicated. That makes dst depend on src: the linked file is readable only as long as the
    // original stays.
    ASSERT_TRUE(copyFolderTree((temp / "src").c_str(), (temp / "dst").c_str(), "big.wav"));
    // The odd spacing checks that the content is copied byte for byte and not parsed and written
    // again.
    EXPECT_EQ("<a >\n</a>\n ", readTestFile(temp / "dst/sub/doc.xml"));
    XjString target;
    ASSERT_TRUE(readSymlink((temp / "dst/big.wav").c_str(), &target, nullptr));
    // Reading the link gives the content of its target.
    std::unique_ptr<XjString> text(newStringFromFile((temp / "dst/big.wav").c_str()));
    ASSERT_NE(nullptr, text);
    EXPECT_STREQ("large sample", text->getText());
    EXPECT_FALSE(copyFolderTree((temp / "none").c_str(), (temp / "dst2").c_str(), nullptr));

    // Copying a file onto itself is refused; opening the target for writing would otherwise empty
    // the source.
    EXPECT_FALSE(copyFile((temp / "src/big.wav").c_str(), (temp / "src/big.wav").c_str(), false));
    EXPECT_FALSE(copyFile((temp / "none").c_str(), (temp / "x").c_str(), false));
    // A failed copy must not leave an empty target, which a later existence check would take for a
    // real file.
    EXPECT_FALSE(std::filesystem::exists(temp / "x"));
    EXPECT_EQ(nullptr, newStringFromFile((temp / "none").c_str()));
}

TEST(XjFileOps, RenamesAndQueries)
{
    TempFolder temp;
    writeTestFile(temp / "wavs/a.wav", "1");
    writeTestFile(temp / "wavs/deep/b.wav", "2");
    writeTestFile(temp / "wavs/c.txt", "3");
    // Both extensions are given without a dot, subfolders are included, and files with another
    // extension keep their names.
    renameExtensionInTree((temp / "wavs").c_str(), "wav", "aif");
    EXPECT_TRUE(std::filesystem::exists(temp / "wavs/a.aif"));
    EXPECT_TRUE(std::filesystem::exists(temp / "wavs/deep/b.aif"));
    EXPECT_TRUE(std::filesystem::exists(temp / "wavs/c.txt"));

    XjString path((temp / "wavs/c.txt").c_str());
    // Renames the file on disk and rewrites the path string with it, so the caller can go on using
    // the same variable.
    EXPECT_TRUE(renameReplacing(path, "c.txt", "d.txt"));
    EXPECT_EQ(temp / "wavs/d.txt", path.getText());
    EXPECT_FALSE(renameFile((temp / "none").c_str(), (temp / "x").c_str()));

    XjString message("start\n");
    // The warning is appended, so several names can be checked into one message. A valid name adds
    // nothing, and the message may be null.
    EXPECT_FALSE(isValidFileName("a:b", &message));
    EXPECT_STREQ("start\nWarning: file or folder name contains invalid characters: a:b\n", message.getText());
    EXPECT_TRUE(isValidFileName("Warm Pad (2).xml", &message));
    for (const char* bad : {"a>b", "a<b", "a|b", "a*b", "a?b", "a\"b", "a/b", "a\\b"})
        EXPECT_FALSE(isValidFileName(bad, nullptr)) << bad;

    // A volume that cannot be queried reports a huge amount of space instead of 0, so a caller
    // comparing it with a needed size goes ahead rather than stopping.
    EXPECT_EQ(999999999999ull, getFreeDiskSpace((temp / "no/such/volume").c_str()));
    EXPECT_GT(getFreeDiskSpace(temp.path().c_str()), 0u);
    XjStringList files;
    files.add((temp / "wavs").c_str());
    EXPECT_TRUE(enoughDiskSpaceFor(temp.path().c_str(), files));

    EXPECT_EQ(1u, getFileSize((temp / "wavs/a.aif").c_str()));
    // A folder has size 0, the same answer as for an empty file.
    EXPECT_EQ(0u, getFileSize((temp / "wavs").c_str()));
    setModificationTime(temp / "wavs/a.aif", 1700000000);
    setModificationTime(temp / "wavs/deep/b.aif", 1700000500);
    setModificationTime(temp / "wavs/d.txt", 1800000000);
    EXPECT_EQ(1700000000, getModificationTime((temp / "wavs/a.aif").c_str(), false, nullptr, nullptr));
    EXPECT_EQ(0, getModificationTime((temp / "wavs").c_str(), false, nullptr, nullptr));
    // With the flag set, a folder reports the newest time found below it; without it, as above, 0.
    EXPECT_EQ(1800000000, getModificationTime((temp / "wavs").c_str(), true, nullptr, nullptr));
    // The suffix filter leaves out d.txt, so the newest is deep/b.aif. Naming deep as the folder
    // to skip in the next call leaves a.aif, 500 seconds older.
    EXPECT_EQ(1700000500, getModificationTime((temp / "wavs").c_str(), true, nullptr, ".aif"));
    EXPECT_EQ(1700000000, getModificationTime((temp / "wavs").c_str(), true, "deep", ".aif"));
    EXPECT_EQ(0, getModificationTime((temp / "none").c_str(), true, nullptr, nullptr));

    // Three levels above the last component are created: p, q and r.
    createParentFolders((temp / "p/q/r/file").c_str(), 3);
    EXPECT_TRUE(std::filesystem::is_directory(temp / "p/q/r"));
    XjString base((temp / "new").c_str());
    // The base folder does not exist yet either, so both levels are created. The returned string
    // belongs to the caller.
    std::unique_ptr<XjString> created(joinPathAndCreateFolder(base, "inner"));
    EXPECT_EQ(temp / "new/inner", created->getText());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "new/inner"));
}

TEST(XjFileOps, FolderMenus)
{
    TempFolder temp;
    // b is written before a, so the expected order shows that the menu is sorted rather than
    // listed as found.
    writeTestFile(temp / "Presets/b.fxp", "");
    writeTestFile(temp / "Presets/a.fxp", "");
    writeTestFile(temp / "Presets/skip.txt", "");
    writeTestFile(temp / "Presets/Bass/deep.fxp", "");
    writeTestFile(temp / "Presets/_Hidden/x.fxp", "");
    XjString text;
    // The given first item takes a0 and the files follow from a1, without their extensions. The
    // submenu starts again at a0 and gets no such item. Folders beginning with the last argument
    // are skipped, as are files of another type.
    writeFolderMenuXml((temp / "Presets").c_str(), "fxp", text, "Default", false, "_");
    EXPECT_EQ("<menu  name=\"Presets\"  a0=\"Default\"  a1=\"a\"  a2=\"b\" >\n"
              "<menu  name=\"Bass\"  a0=\"deep\" >\n</menu>\n </menu>\n ",
              std::string(text.getText()));
    TiXmlDocument direct;
    // The text was assembled as a string, so it is parsed once to prove that it is well-formed
    // XML.
    direct.Parse(text.getText(), nullptr, TIXML_ENCODING_LEGACY);
    EXPECT_FALSE(direct.Error());
}
