// Share packages: a project's patches and multis with each user soundsource they play, packed into
// "<staging>.nimbra" and read back through the packed-archive folders; installing a package into the data
// folder's sharing locations; both under the wait cursor; and a hostile package whose member names climb
// out ("../", absolute paths), which writes nothing outside the locations of its own.

#include "gui/panes/share/ShareArchiveBuilder.h"
#include "gui/panes/share/SharePackageInstaller.h"
#include "gui/panes/master/MasterShareCommands.h"

#include "content/groove/LibraryPacking.h"
#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PackedArchive.h"
#include "foundation/XjFileOps.h"
#include "gui/browser/ShareArchiveStaging.h"
#include "gui/panes/tests/PaneDataFolderTest.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives "", so comparing
// with a known non-empty original also checks that the file is there.
std::string bytesOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

/** Every regular file below folder, by path relative to it, with its bytes. */
std::map<std::string, std::string> filesBelow(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    // The directory iterator would throw on a missing folder; an absent folder simply holds no
    // files.
    if (!fs::exists(folder, error)) return files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        if (item.is_regular_file()) files[fs::relative(item.path(), folder).string()] = bytesOf(item.path());
    return files;
}

/** The member files below a folder of a packed archive (or of the disk), through the foundation's reader. */
void membersBelow(const std::string& folder, const std::string& prefix, std::map<std::string, std::string>& out)
{
    // Keys are paths relative to the first folder, as in "Soundsources/Kick/Kick.zmap", built up
    // through prefix on the way down. Entries are added to out, which the caller passes in empty.
    XjStringList all, folders;
    listFolderEntries(folder.c_str(), all, false);
    listFolderEntries(folder.c_str(), folders, true);
    for (int i = 0; i < all.count; ++i)
    {
        const std::string name = all.stringAt(i)->getText();
        if (folders.indexOfText(name.c_str(), false) >= 0)
        {
            membersBelow(folder + "/" + name, prefix + name + "/", out);
            continue;
        }
        // A std::ifstream cannot open a member inside an archive, so each one is first copied to a
        // disk file with copyFile and read there. One name serves all members because each copy is
        // removed before the next is made.
        const std::string copy = fs::temp_directory_path() / "nimbra-member-copy";
        // A failed ASSERT returns from this helper only, not from the calling test; the missing
        // entry then shows up in the caller's comparison.
        ASSERT_TRUE(copyFile((folder + "/" + name).c_str(), copy.c_str(), false)) << name;
        out[prefix + name] = bytesOf(copy);
        fs::remove(copy);
    }
}

// Gives each test a small product folder with one patch library, one multi library and one user
// soundsource on disk, plus indexes over the two libraries. The tests build packages from it below
// "stage" and install them into a different data folder, so the originals stay available for byte
// comparisons.
class SharePackage : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        // With this extension set, a path such as "stage/Gig" can be listed as a folder although
        // only "stage/Gig.nimbra" exists.
        setArchiveExtension(ShareArchiveBuilder::kPackageExtension);
        product = folder + "/product";
        patchLibrary = product + "/Settings Library/Patches/My Sounds";
        multiLibrary = product + "/Settings Library/Multis/My Multis";
        // Two project patches and a multi play the user soundsource Kick; a third patch is not in the project.
        writeObject(patchLibrary + "/Drums/Beat.prt_nbr", "Project=Gig;Type=Drums;", "Kick");
        writeObject(patchLibrary + "/Drums/Fill.prt_nbr", "Project=Gig;Project=Other;", "Kick");
        // No soundsource folder is written for Pad. The published-library test packs this patch
        // too and still expects the build to succeed.
        writeObject(patchLibrary + "/Pads/Wash.prt_nbr", "Project=Other;", "Pad");
        writeObject(multiLibrary + "/Set.mlt_nbr", "Project=Gig;", "Kick");
        // Kick lies one folder below "User". The package drops that level and holds it as
        // "Soundsources/Kick".
        kickFolder = product + "/Soundsources/User/2026-12-16/Kick";
        // The inner folder has the soundsource's own name, which is the layout packSoundsources
        // looks for after an install.
        fs::create_directories(kickFolder + "/Kick");
        std::ofstream(kickFolder + "/Kick.zmap") << "<ZuzavUvivur/>";
        // The explicit length of 16 is needed because the text holds zero bytes; as a plain C
        // string it would end after "RIFF".
        std::ofstream(kickFolder + "/Kick/Kick.wav", std::ios::binary) << std::string("RIFF\0\0\0\0WAVEdata", 16);
        // The indexes are built from the files on disk, so this has to follow all the writeObject
        // calls.
        patches = makeIndex(product + "/Settings Library/Patches", "prt_nbr", "My Sounds");
        multis = makeIndex(product + "/Settings Library/Multis", "mlt_nbr", "My Multis");
    }
    void TearDown() override
    {
        // Archive contents read by this test are dropped here, as later tests use package names
        // such as "stage/Gig" again.
        clearArchiveCache();
        PaneDataFolderTest::TearDown();
    }

    /** An object document through the archive writer; its oscillator plays soundsource of the library "User". */
    static void writeObject(const std::string& path, const char* attributes, const char* soundsource)
    {
        // The parent folders are made first, so callers can name any path below the product
        // folder. Within the document, attributes are written between writeStart and endStartTag,
        // and the elements close in reverse order: OSC lies in LAYER, and LAYER in the root beside
        // ENTRYDESCR.
        fs::create_directories(fs::path(path).parent_path());
        ObjectFileArchive archive(path.c_str());
        ArchiveElement writer;
        ASSERT_TRUE(archive.openForWrite(writer));
        writer.writeStart("ZuzavUvivur");
        writer.endStartTag();
        writer.writeStart("ENTRYDESCR");
        writer.writeAttribute("name", fs::path(path).stem().c_str());
        // The attributes are "key=value;" pairs, and a key may repeat: Fill carries Project twice
        // and so belongs to both Gig and Other.
        writer.writeAttribute("ATTRIB_VALUE_DATA", attributes);
        writer.endStartTag();
        writer.writeEnd("ENTRYDESCR");
        writer.writeStart("LAYER");
        writer.endStartTag();
        writer.writeStart("OSC");
        // Library and name together identify the soundsource; with "User" here, the object refers
        // to a user soundsource that a package has to bring along.
        writer.writeAttribute("library", "User");
        writer.writeAttribute("name", soundsource);
        writer.endStartTag();
        writer.writeEnd("OSC");
        writer.writeEnd("LAYER");
        writer.writeEnd("ZuzavUvivur");
        // Closing is asserted as well, so an index is not built over a half-written object.
        ASSERT_TRUE(archive.close());
    }

    // Makes an index over a single library, whose folder is kindFolder joined with the library's
    // name. That name matters when publishing, where build() is given a library instead of a
    // project.
    static std::unique_ptr<SimpleProjectObjectIndex> makeIndex(const std::string& kindFolder, const char* extension,
                                                               const char* library)
    {
        SimpleProjectObjectIndex::LibraryList libraries;
        LibraryIndexOptions options;
        options.libraryName = library;
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>((kindFolder + "/" + library).c_str(),
                                                                       extension, options));
        auto index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
        // The disk indexes are built from the object files first, then loaded into memory; the
        // lookups of the tests need both steps.
        index->buildDiskIndexesFromLibraryData();
        index->getAllIndexesIntoMemory(-1);
        return index;
    }

    // The pointers are borrowed from the fixture, which keeps the indexes alive for the whole
    // test. The soundsources index stays null, so Kick is found through the folders below
    // "Soundsources/User".
    ShareSources sources() const
    {
        ShareSources out;
        out.multis = multis.get();
        out.patches = patches.get();
        out.productDataFolder = product;
        return out;
    }

    std::string product, patchLibrary, multiLibrary, kickFolder;
    std::unique_ptr<SimpleProjectObjectIndex> patches, multis;
    // Stands in for the user: it records each dialog as "title: text" in asked, replies with
    // answer, and calls onAsk, when set, as a dialog is shown.
    ScriptedDialogs dialogs;
};

// Builds a project package without questions and reads every member back through the archive
// reader. The whole map is compared, so a surplus member fails the test just as a missing one
// does.
TEST_F(SharePackage, AProjectPackageHoldsItsObjectsAndEachUserSoundsourceOnce)
{
    // The folder does not exist yet, which the builder accepts as fresh.
    const std::string staging = folder + "/stage/Gig";
    ShareArchiveBuilder builder(sources());
    ASSERT_EQ(builder.build("Gig", staging.c_str(), ShareArchiveBuilder::kShareProject, true, false), 1);

    ASSERT_EQ(builder.getSoundsources().size(), 1u); // three objects play Kick: one copy
    EXPECT_FALSE(fs::exists(staging)) << "the staging folder goes once packed";
    ASSERT_TRUE(fs::is_regular_file(staging + ".nimbra"));
    // Packing beside the source gives a ".db" file elsewhere in these tests; here just the
    // ".nimbra" name may remain.
    EXPECT_FALSE(fs::exists(staging + ".db"));

    // The staging folder is gone by now, so this listing can come only from the packed file.
    std::map<std::string, std::string> members;
    membersBelow(staging, "", members);
    // A project package drops the library's own folders: "Drums/Beat.prt_nbr" becomes
    // "Patches/Beat.prt_nbr". Wash is missing here because its project is Other.
    std::map<std::string, std::string> expected{
        {"Patches/Beat.prt_nbr", bytesOf(patchLibrary + "/Drums/Beat.prt_nbr")},
        {"Patches/Fill.prt_nbr", bytesOf(patchLibrary + "/Drums/Fill.prt_nbr")},
        {"Multis/Set.mlt_nbr", bytesOf(multiLibrary + "/Set.mlt_nbr")},
        {"Soundsources/Kick/Kick.zmap", bytesOf(kickFolder + "/Kick.zmap")},
        {"Soundsources/Kick/Kick/Kick.wav", bytesOf(kickFolder + "/Kick/Kick.wav")}};
    EXPECT_EQ(members, expected);
    EXPECT_TRUE(dialogs.asked.empty()) << "a quiet build asks nothing";
}

// Three builds that must each return 0 for a different reason: the user declines, the target holds
// files, and the project has no content. As the result is the same, the dialogs and the files on
// disk tell the cases apart.
TEST_F(SharePackage, ABuildAsksWithTheCountsUnderTheWaitCursorAndRefusesAFolderThatIsNotFresh)
{
    const std::string staging = folder + "/stage/Gig";
    ShareArchiveBuilder builder(sources());
    // Declines the first question; the two later builds are quiet and do not depend on this
    // answer.
    dialogs.answer = false;
    // The editor's window shows the wait cursor while the package is built, and the arrow after.
    ContextualMenuCFrame window(CRect(0, 0, 200, 100), nullptr);
    std::vector<CCursorType> asking;
    // The cursor is sampled while the dialog is up, because it is back to the arrow by the time
    // build() returns.
    dialogs.onAsk = [&] { asking.push_back(window.getCursor()); };
    EXPECT_EQ(builder.build("Gig", staging.c_str(), ShareArchiveBuilder::kShareProject, false, false), 0);
    EXPECT_EQ(asking, std::vector<CCursorType>{kCursorBusy});
    EXPECT_EQ(window.getCursor(), kCursorDefault);
    // Later dialogs must not add to the samples already compared.
    dialogs.onAsk = nullptr;
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // Beat and Fill are the 2 patches, Set is the multi, and the Kick they share counts once.
    EXPECT_EQ(dialogs.asked[0], "Notice: The sound data contains 1 multi, 2 patches and 1 user soundsource.  Click "
                                "'Okay' to proceed with sharing.");
    EXPECT_FALSE(fs::exists(staging + ".nimbra"));

    // A folder that holds anything may be the user's: nothing in it is touched.
    const std::string users = folder + "/Music";
    fs::create_directories(users);
    std::ofstream(users + "/song.txt") << "mine";
    // The build is quiet, so no question stands between this folder and the builder; the refusal
    // has to come from the folder's contents.
    EXPECT_EQ(builder.build("Gig", users.c_str(), ShareArchiveBuilder::kShareProject, true, false), 0);
    EXPECT_EQ(bytesOf(users + "/song.txt"), "mine");

    // Nothing of the project: the notice, no package.
    dialogs.asked.clear();
    // A quiet build still reports why it failed: quiet leaves out the question and the final
    // notice, not the reason.
    EXPECT_EQ(builder.build("Nothing", staging.c_str(), ShareArchiveBuilder::kShareProject, true, false), 0);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    // The text is checked because a refused folder would return 0 as well.
    EXPECT_NE(dialogs.asked[0].find("There are no patches or sounds available for sharing."), std::string::npos);
}

// Needs no data folder, since both texts come from static functions that take only counts.
TEST(SharePackageTexts, CountsAreDescribedAsTheUserReadsThem)
{
    struct Case
    {
        int mode, multis, patches, soundsources;
        const char* text;
    };
    // Mode 1 speaks of a library and publication, mode 0 of sound data and sharing. In the first
    // case the zero multis are left out while the zero soundsources are still named, in the
    // plural.
    const Case cases[] = {
        {1, 0, 1, 0, "The library contains 1 patch and 0 user soundsources.  Click 'Okay' to proceed with publication."},
        {0, 2, 3, 1,
         "The sound data contains 2 multis, 3 patches and 1 user soundsource.  Click 'Okay' to proceed with sharing."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareArchiveBuilder::describeCounts(c.mode, c.multis, c.patches, c.soundsources), c.text);

    // Patches are zero here, so the text goes straight from multis to soundsources with one comma
    // between them.
    SharePackageInstaller::Counts counts;
    counts.multis = 2;
    counts.soundsources = 3;
    EXPECT_EQ(SharePackageInstaller::describe("Gig", counts),
              "This package (Gig) contains 2 multis, 3 soundsources.  Do you wish to install these?");
    // Resets all five counts, so the 2 multis and 3 soundsources do not show up in the next text.
    counts = {};
    counts.patches = 1;
    counts.learnTemplates = 2;
    EXPECT_EQ(SharePackageInstaller::describe("Gig", counts),
              "This package (Gig) contains 1 patch, 2 MIDI learn templates.  Do you wish to install these?");
}

/** The data folder of an installing instance; it records what the installer registers. */
class RecordingHost : public SharePackageHost
{
public:
    explicit RecordingHost(std::string data) : data(std::move(data)) {}
    std::string getProductDataFolder() override { return data; }
    void libraryInstalled(const char* kind, const char* library, const char* folder) override
    {
        // Joined with "|" so that one string comparison covers all arguments of a call.
        installed.push_back(std::string(kind) + "|" + library + "|" + folder);
        // Noted during the call, as install() has already ended the wait cursor when the test gets
        // control back.
        if (window != nullptr) cursors.push_back(window->getCursor());
    }
    void patchesInstalled(const char* library, const char* packageName) override
    {
        shown.push_back(std::string(library) + "|" + packageName);
    }
    bool loadMultiFile(const char* path) override
    {
        // The path alone is recorded and success reported; nothing is read from it.
        loaded.emplace_back(path);
        return true;
    }
    std::string data;
    std::vector<std::string> installed;
    /** The libraries the host was asked to show, with the package's name. */
    std::vector<std::string> shown;
    std::vector<std::string> loaded;
    /** An editor window whose cursor is noted as each library is installed; may be null. */
    const CFrame* window = nullptr;
    // Gets one entry for each libraryInstalled call, and stays empty while window is null.
    std::vector<CCursorType> cursors;
};

// Sends a project through a build and an install and compares the installed files with the
// originals. Along the way it samples the cursor at two points, in each dialog and in each
// libraryInstalled call, which together show where the wait cursor begins and ends.
TEST_F(SharePackage, AnInstalledPackageLandsInTheSharingLocationsWithTheSameBytesUnderTheWaitCursor)
{
    const std::string staging = folder + "/stage/Gig";
    ASSERT_EQ(ShareArchiveBuilder(sources()).build("Gig", staging.c_str(), 0, true, false), 1);
    // Makes the installer read the package from disk rather than from what the build left in the
    // cache.
    clearArchiveCache();

    // A data folder of its own, so that the product's originals cannot pass for installed files.
    const std::string other = folder + "/other";
    RecordingHost host(other);
    // The editor's window shows the wait cursor while the files are copied, not while the user is asked.
    ContextualMenuCFrame window(CRect(0, 0, 200, 100), nullptr);
    host.window = &window;
    std::vector<CCursorType> asking;
    dialogs.onAsk = [&] { asking.push_back(window.getCursor()); };
    SharePackageInstaller installer(host);
    ASSERT_TRUE(installer.install((staging + ".nimbra").c_str()));
    // The question and the success alert are the two expected; the checks below use the first and
    // the last, so a notice between them would not disturb them.
    ASSERT_GE(dialogs.asked.size(), 2u);
    EXPECT_EQ(dialogs.asked[0], "Install?: This package (Gig) contains 1 multi, 2 patches, 1 soundsource.  Do you "
                                "wish to install these?");
    EXPECT_EQ(dialogs.asked.back().rfind("Success: The data has been installed and is ready to use.", 0), 0u);
    // One busy sample for each kind: multis, patches and soundsources.
    EXPECT_EQ(host.cursors, std::vector<CCursorType>(3, kCursorBusy));
    // The question comes before the wait cursor starts and the success alert after its scope has
    // ended, so all dialogs see the arrow.
    EXPECT_EQ(asking, std::vector<CCursorType>(dialogs.asked.size(), kCursorDefault));
    EXPECT_EQ(window.getCursor(), kCursorDefault);

    EXPECT_EQ(bytesOf(other + "/Settings Library/Patches/Sharing/Gig/Beat.prt_nbr"),
              bytesOf(patchLibrary + "/Drums/Beat.prt_nbr"));
    EXPECT_EQ(bytesOf(other + "/Settings Library/Multis/Sharing/Gig/Set.mlt_nbr"), bytesOf(multiLibrary + "/Set.mlt_nbr"));
    // The soundsource's sample folder is packed again beside its description, as an import leaves it.
    const std::string kick = other + "/Soundsources/User/Gig/Kick";
    EXPECT_TRUE(fs::is_regular_file(kick + "/Kick.zmap"));
    EXPECT_TRUE(fs::is_regular_file(kick + "/Kick.db"));
    EXPECT_FALSE(fs::exists(kick + "/Kick/Kick.wav"));
    std::map<std::string, std::string> sample;
    // Kick/Kick is no folder on disk any more, so its members are read from Kick.db.
    membersBelow(kick + "/Kick", "", sample);
    // For a missing key, operator[] gives an empty string, which fails against the 16 bytes of the
    // original.
    EXPECT_EQ(sample["Kick.wav"], bytesOf(kickFolder + "/Kick/Kick.wav"));
    EXPECT_EQ(host.installed.size(), 3u);
}

// Covers both ways a member name can leave its folder, climbing with ".." and an absolute path,
// for patches and for soundsources. One ordinary patch stays in the package to show that the rest
// is still installed.
TEST_F(SharePackage, AHostilePackageWritesNothingOutsideItsOwnLocations)
{
    // A genuine package whose table of contents is then given climbing and absolute member names.
    const std::string staging = folder + "/stage/Evil";
    fs::create_directories(staging + "/Patches");
    fs::create_directories(staging + "/Soundsources/Snare");
    // The repeated letters make each name easy to find in the packed bytes. The payload repeats
    // the path, but without a quote right before the file name, so the search in rename finds the
    // table entry and not the content.
    for (const char* name : {"Patches/Good.prt_nbr", "Patches/AAAAAAAA.prt_nbr", "Patches/BBBBBBBB.prt_nbr",
                             "Soundsources/Snare/CCCCCCCC.zmap"})
        std::ofstream(staging + "/" + name) << "payload " << name;
    XjString error;
    ASSERT_EQ(packFolder(staging.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false, &error, true), 0)
        << error.getText();
    // With the folder gone, the installer has only the packed file to read from.
    deleteFolderTree(staging.c_str(), false);
    std::string bytes = bytesOf(staging + ".db");
    const std::string escapeTarget = folder + "/escaped.prt_nbr";
    // Replaces a quoted name in the archive's bytes and leaves the quotes, hence at + 1. The new
    // name may have another length: "AAAAAAAA.prt_nbr" has 16 characters, its replacement 27.
    const auto rename = [&](const std::string& from, const std::string& to)
    {
        const size_t at = bytes.find("\"" + from + "\"");
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at + 1, from.size(), to);
    };
    // Four levels up from "other/Settings Library/Patches/Sharing/Evil" is "other" itself, so this
    // file would land inside the data folder but outside the package's locations; the loop over
    // new files below would catch it.
    rename("AAAAAAAA.prt_nbr", "../../../../escaped.prt_nbr");
    // An absolute name, aimed at the test folder itself.
    rename("BBBBBBBB.prt_nbr", escapeTarget);
    // Five levels up from "other/Soundsources/User/Evil/Snare" is the test folder, which is where
    // the escaped.zmap check looks.
    rename("CCCCCCCC.zmap", "../../../../../escaped.zmap");
    // Only the altered package may remain under this name; the untouched archive would otherwise
    // still be there to read.
    fs::remove(staging + ".db");
    std::ofstream(staging + ".nimbra", std::ios::binary) << bytes;
    clearArchiveCache();

    const std::string other = folder + "/other";
    fs::create_directories(other);
    // Taken after the package and the data folder are in place, so that whatever appears later
    // comes from the install.
    const auto before = filesBelow(folder);
    RecordingHost host(other);
    SharePackageInstaller installer(host);
    // The result is not checked here; what counts is which files exist afterwards.
    installer.install((staging + ".nimbra").c_str());

    // Exactly the three renamed members. Counting the files for the question passes over the same
    // names but does not raise this number; copyTree alone does.
    EXPECT_EQ(installer.getSkippedMembers(), 3);
    EXPECT_FALSE(fs::exists(escapeTarget));
    EXPECT_FALSE(fs::exists(folder + "/escaped.zmap"));
    // Every file that appeared lies in the package's installed locations.
    for (const auto& [path, content] : filesBelow(folder))
    {
        if (before.count(path) != 0) continue;
        // Besides the two locations named after the package, prefs.xml is the one new file
        // allowed.
        EXPECT_TRUE(path.rfind("other/Settings Library/Patches/Sharing/Evil/", 0) == 0
                        || path.rfind("other/Soundsources/User/Evil/", 0) == 0
                    || path == "prefs.xml")
            << path;
    }
    // Skipping a member does not end the copying of its folder, so the ordinary patch beside the
    // bad names arrives whole.
    EXPECT_EQ(bytesOf(other + "/Settings Library/Patches/Sharing/Evil/Good.prt_nbr"), "payload Patches/Good.prt_nbr");
}

// Follows the quick-share branch of install(): one question, soundsources installed, the multi
// handed to the host, and no patches or multis copied into the library.
TEST_F(SharePackage, AQuickSharePackageInstallsItsSoundsourcesLoadsItsMultiAndFreesTheMutex)
{
    const std::string staging = folder + "/stage/Take";
    // The project is Gig but the staging folder is called Take, and the package goes by the
    // folder: Take shows up in the question and in the installed path.
    ASSERT_EQ(ShareArchiveBuilder(sources()).build("Gig", staging.c_str(), 0, true, true), 1);
    clearArchiveCache();
    const std::string other = folder + "/other";
    RecordingHost host(other);
    SharePackageInstaller installer(host);
    ASSERT_TRUE(installer.install((staging + ".nimbra").c_str()));
    // The "Load?" question is the only dialog, as this branch shows no success alert.
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].rfind("Load?: Take\n\nThis package contains sound data saved", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(other + "/Soundsources/User/Take/Kick/Kick.zmap"));
    ASSERT_EQ(host.loaded.size(), 1u);
    // The host gets the path inside the package, not that of an installed copy, so the package has
    // to be readable while the multi loads.
    EXPECT_EQ(host.loaded[0], staging + "/Multis/Set.mlt_nbr");
    EXPECT_TRUE(host.shown.empty()) << "no patch library to show";
    // The mutex was released: another thread can take it.
    std::thread other_thread([] {
        // A recursive mutex can be locked again by the thread that holds it, so only a second
        // thread can show that it is free. try_to_lock makes a held mutex fail the check instead
        // of hanging the test.
        std::unique_lock<std::recursive_mutex> lock(ShareArchiveBuilder::sharingMutex(), std::try_to_lock);
        EXPECT_TRUE(lock.owns_lock());
    });
    other_thread.join();
}
} // namespace

namespace
{
// Drops are given as a list of paths. The first list holds no package file and the second mixes
// one with an audio file.
TEST_F(SharePackage, ADroppedPackageIsInstalledAndAnythingElseGetsTheDropNotice)
{
    const std::string staging = folder + "/stage/Gig";
    ASSERT_EQ(ShareArchiveBuilder(sources()).build("Gig", staging.c_str(), 0, true, false), 1);
    clearArchiveCache();
    const std::string wav = folder + "/Kick.wav";
    std::ofstream(wav) << "RIFF";
    RecordingHost host(folder + "/other");

    // An audio file and a plain folder get one notice between them. The result is true although
    // nothing was installed, so it does not tell whether an install took place.
    EXPECT_TRUE(installDroppedPackages({wav, folder + "/stage"}, host));
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0], "Notice: This location only supports dropping Nimbra files.   Audio files (WAF, AIF) "
                                "may be dropped in the User Audio region of the Soundsource Browser.");
    EXPECT_TRUE(host.installed.empty());

    dialogs.asked.clear();
    // The audio file comes first in the list and does not keep the package from being installed;
    // the first dialog is already the install question, not the drop notice.
    EXPECT_TRUE(installDroppedPackages({wav, staging + ".nimbra"}, host));
    EXPECT_EQ(dialogs.asked.front().rfind("Install?: This package (Gig)", 0), 0u);
    EXPECT_TRUE(fs::is_regular_file(folder + "/other/Settings Library/Patches/Sharing/Gig/Beat.prt_nbr"));
}
} // namespace

namespace
{
// Publishing selects by library where sharing selects by project, and keeps the library's folders
// where sharing flattens them.
TEST_F(SharePackage, APublishedLibraryHoldsItsFoldersAndTheLibraryMarker)
{
    const std::string staging = folder + "/stage/My Sounds";
    ASSERT_EQ(ShareArchiveBuilder(sources()).build("My Sounds", staging.c_str(), ShareArchiveBuilder::kPublishLibrary,
                                                   true, false),
              1);
    std::map<std::string, std::string> members;
    membersBelow(staging, "", members);
    // This marker is what makes install() create a library named after the package instead of
    // using "Sharing".
    EXPECT_EQ(members.count("library.dat"), 1u);
    EXPECT_EQ(members["Patches/Drums/Beat.prt_nbr"], bytesOf(patchLibrary + "/Drums/Beat.prt_nbr"));
    // Wash belongs to project Other only, but it lies in the library, and that is what decides
    // here.
    EXPECT_EQ(members["Patches/Pads/Wash.prt_nbr"], bytesOf(patchLibrary + "/Pads/Wash.prt_nbr"));
    EXPECT_EQ(members.count("Multis/Set.mlt_nbr"), 0u) << "the multis of another library stay out";
    EXPECT_EQ(members.count("Soundsources/Kick/Kick.zmap"), 1u);
    // A library name is a folder name: one that climbs out builds nothing.
    EXPECT_EQ(ShareArchiveBuilder(sources()).build("..", (folder + "/stage/x").c_str(),
                                                   ShareArchiveBuilder::kPublishLibrary, true, false),
              0);
}
} // namespace

namespace
{
// Installs a shared and a published package in turn and checks that the library named to
// patchesInstalled is the one the patch file really lies in.
TEST_F(SharePackage, InstalledPatchesAreShownInTheLibraryTheyWentTo)
{
    struct Case
    {
        const char* name;
        int mode;
        const char* shown;
        const char* patch;
    };
    // The shared package puts Beat straight below "Sharing/Gig"; the published one keeps its
    // "Drums" folder below the library's own name, which is therefore reported twice.
    const Case cases[] = {
        {"Gig", ShareArchiveBuilder::kShareProject, "Sharing|Gig",
         "Settings Library/Patches/Sharing/Gig/Beat.prt_nbr"},
        {"My Sounds", ShareArchiveBuilder::kPublishLibrary, "My Sounds|My Sounds",
         "Settings Library/Patches/My Sounds/Drums/Beat.prt_nbr"},
    };
    for (const Case& c : cases)
    {
        // The installer takes the package's name from this folder name, so it has to equal c.name
        // for the expected paths to hold.
        const std::string staging = folder + "/stage/" + c.name;
        ASSERT_EQ(ShareArchiveBuilder(sources()).build(c.name, staging.c_str(), c.mode, true, false), 1)
            << c.name;
        clearArchiveCache();
        // Each mode gets a data folder of its own, "other-0" and "other-1", so one install cannot
        // satisfy the checks of the other.
        const std::string other = folder + "/other-" + std::to_string(c.mode);
        RecordingHost host(other);
        ASSERT_TRUE(SharePackageInstaller(host).install((staging + ".nimbra").c_str())) << c.name;
        EXPECT_TRUE(fs::is_regular_file(other + "/" + c.patch)) << c.name;
        EXPECT_EQ(host.shown, std::vector<std::string>{c.shown});
    }

    // Declined: nothing installed, nothing shown.
    dialogs.answer = false;
    RecordingHost declined(folder + "/declined");
    // Uses the Gig package left by the first round of the loop. It was installed there without
    // trouble, so the false comes from the declined question and not from the package.
    EXPECT_FALSE(SharePackageInstaller(declined).install((folder + "/stage/Gig.nimbra").c_str()));
    EXPECT_TRUE(declined.shown.empty());
}
} // namespace
