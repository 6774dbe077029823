#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinEngineParamBlock.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
/** Layer A's filter envelope "HoldTrim" and amplitude sustain-level trim: reset by every patch read. */
constexpr int kHoldTrimId = 7 + 295;
constexpr int kSustainTrimId = 7 + 193;
/** "qfade": a patch attribute of the part block, read under load-mask bit 0. */
constexpr int kFadeId = 2473 + 3;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string chunkOf(KestrinEngine& part)
{
    XjString text;
    const int n = part.getChunk(text);
    EXPECT_EQ(n, static_cast<int>(text.getLength()) + 1);
    return text.getText();
}

fs::path freshFolder(const char* name)
{
    const fs::path folder = fs::path(std::getenv("XDG_CACHE_HOME")) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

class KestrinEngineDocument : public ::testing::Test
{
protected:
    /** Marks the trims so that a read shows by resetting them. */
    void markTrims()
    {
        part.setParameter(kHoldTrimId, 0.7f);
        part.setParameter(kSustainTrimId, 0.2f);
    }
    bool trimsWereReset()
    {
        return part.getParameter(kHoldTrimId) == 0.0f && part.getParameter(kSustainTrimId) == 1.0f;
    }

    KestrinEngine part{nullptr, 0};
};
} // namespace

TEST_F(KestrinEngineDocument, ChunkIsOneSynthEngineElementAndRoundTrips)
{
    part.setParameter(kFadeId, 0.375f);
    const std::string first = chunkOf(part);

    XjString copy(first.c_str());
    ObjectArchive archive(&copy);
    ArchiveElement document, root, child;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    EXPECT_STREQ(root.name.getText(), "KestrinPart");
    ASSERT_TRUE(root.nextChild(child));
    EXPECT_STREQ(child.name.getText(), "SynthEngine");
    EXPECT_FALSE(root.nextChild(child));

    // Each part writes into its own text: a second part's chunk leaves the first alone.
    XjString kept;
    part.getChunk(kept);
    KestrinEngine other(nullptr, 1);
    other.readArchiveText(kept.getText(), 1);
    EXPECT_EQ(other.getParameter(kFadeId), 0.375f);
    other.setParameter(kFadeId, 0.5f);
    EXPECT_NE(chunkOf(other), first);
    EXPECT_EQ(std::string(kept.getText()), first);
}

TEST_F(KestrinEngineDocument, AcceptedRootsAreReadOthersChangeNothing)
{
    struct Case
    {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        {"<KestrinPart><SynthEngine/></KestrinPart>", true},
        {"<TolmerePart><SynthEngine/></TolmerePart>", true},
        {"<PellamPart></PellamPart>", true},
        {"<CorrinPart/>", true},
        {"<KestrinPartX><SynthEngine/></KestrinPartX>", false},
        {"<ZuzavUvivur/>", false},
        {"<KestrinPart><SynthEngine", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        markTrims();
        EXPECT_EQ(part.readArchiveText(c.text, -1), 1) << c.text;
        EXPECT_EQ(trimsWereReset(), c.read) << c.text;
    }
}

TEST_F(KestrinEngineDocument, TruncatedDocumentsChangeNothing)
{
    KestrinEngine source(nullptr, 1);
    source.setParameter(kFadeId, 0.25f);
    const std::string chunk = chunkOf(source);
    part.setParameter(kFadeId, 0.75f);
    markTrims();
    for (size_t cut = 0; cut + 16 < chunk.size(); cut += chunk.size() / 23)
    {
        const std::string truncated = chunk.substr(0, cut);
        EXPECT_EQ(part.setChunk(truncated.c_str(), static_cast<int>(truncated.size())), 1);
        ASSERT_EQ(part.getParameter(kFadeId), 0.75f) << "cut at " << cut;
        ASSERT_FALSE(trimsWereReset()) << "cut at " << cut;
    }
}

TEST_F(KestrinEngineDocument, EveryPatchElementIsReadInDocumentOrder)
{
    const char* text = "<KestrinPart>"
                       "<SynthEngine qfade=\"0.25\"/><Other qfade=\"0.75\"/><SynthEngin2 qfade=\"0.5\"/>"
                       "</KestrinPart>";
    part.readArchiveText(text, 1);
    EXPECT_EQ(part.getParameter(kFadeId), 0.5f);

    part.readArchiveText("<KestrinPart><SynthEngine2 qfade=\"0.125\"/><SynthEngine/></KestrinPart>", 1);
    EXPECT_EQ(part.getParameter(kFadeId),
              0.0f); // the second element, without the attribute, gives the default
    part.readArchiveText("<KestrinPart><SynthEngine/><SynthEngine2 qfade=\"0.125\"/></KestrinPart>", 1);
    EXPECT_EQ(part.getParameter(kFadeId), 0.125f);
    EXPECT_EQ(part.isReadingPatch(), 0);
}

TEST_F(KestrinEngineDocument, PatchFileLoadAnswersAndKeepsStateOnFailure)
{
    const fs::path folder = freshFolder("patch-load");
    part.setParameter(kFadeId, 0.75f);
    markTrims();

    // Missing or empty files: failure, the error is shown, the part is not reset.
    writeFile(folder / "empty.prt_nbr", "");
    for (const fs::path& path : {folder / "missing.prt_nbr", folder / "empty.prt_nbr"})
    {
        EXPECT_EQ(part.loadPatchFromFile(path.c_str(), "Nimbra", 1), 0);
        XjString message;
        ASSERT_TRUE(part.takeMessage(1, message));
        EXPECT_EQ(std::string(message.getText()), "Cannot open Patch " + path.string());
        EXPECT_EQ(part.getPendingNoteStop(), 0);
        EXPECT_FALSE(trimsWereReset());
    }

    // A foreign root: nothing read, but a whole-patch load has already reset the part.
    writeFile(folder / "foreign.prt_nbr", "<ZuzavUvivur/>");
    EXPECT_EQ(part.loadPatchFromFile((folder / "foreign.prt_nbr").c_str(), "Nimbra", 1), 0);
    EXPECT_EQ(part.getPendingNoteStop(), 2);
    EXPECT_FALSE(trimsWereReset());
    EXPECT_EQ(part.getParameter(kFadeId), 0.75f);

    KestrinEngine source(nullptr, 1);
    source.setParameter(kFadeId, 0.25f);
    ASSERT_EQ(source.savePatchFile((folder / "Bright Keys.prt_nbr").c_str(), "Nimbra"), 1);
    EXPECT_EQ(part.loadPatchFromFile((folder / "Bright Keys.prt_nbr").c_str(), "Nimbra", 1), 1);
    EXPECT_EQ(part.getParameter(kFadeId), 0.25f);
    EXPECT_TRUE(trimsWereReset());
    EXPECT_EQ(part.getKnownSourcePath().getLength(), 0u); // known only while the file is read
    EXPECT_EQ(part.getKnownSourceLibrary().getLength(), 0u);
}

TEST_F(KestrinEngineDocument, SavedPatchBecomesTheIdentityAndReloads)
{
    const fs::path folder = freshFolder("patch-identity");
    const fs::path file = folder / "Glass.prt_nbr";
    part.setParameter(kFadeId, 0.25f);
    ASSERT_EQ(part.savePatchFile(file.c_str(), "Nimbra"), 1);
    // The file holds the part under the identity it was saved as.
    EXPECT_EQ(readFile(file), chunkOf(part));

    XjString name, path;
    part.getPatchIdentity(name, &path);
    EXPECT_STREQ(name.getText(), "Glass");
    EXPECT_EQ(std::string(path.getText()), folder.string() + "/");
    EXPECT_STREQ(part.getPatchExtension().getText(), "prt_nbr");

    // A part that loads the file knows which patch it plays, and writes the file's text again.
    KestrinEngine other(nullptr, 1);
    ASSERT_EQ(other.loadPatchFromFile(file.c_str(), "Nimbra", static_cast<int>(0xdfffffff)), 1);
    EXPECT_STREQ(other.getEntryDescriptor().name.getText(), "Glass");
    EXPECT_STREQ(other.getEntryDescriptor().library.getText(), "Nimbra");
    EXPECT_EQ(chunkOf(other), readFile(file));

    part.setParameter(kFadeId, 0.5f);
    EXPECT_TRUE(part.reloadCurrentPatch(1));
    EXPECT_EQ(part.getParameter(kFadeId), 0.25f);
}

namespace
{
std::string text(const XjString& s) { return s.getText() != nullptr ? s.getText() : ""; }

/** The names the part keeps for its patch: title, source patch, source library. */
struct PartNames
{
    std::string title, patch, library;
    bool operator==(const PartNames&) const = default;
};
PartNames namesOf(KestrinEngine& part)
{
    XjString title, patch, library;
    part.getPresetTitle(title, false);
    part.getSourcePatchName(patch);
    part.getPatchLibraryName(library);
    return {text(title), text(patch), text(library)};
}
std::ostream& operator<<(std::ostream& out, const PartNames& n)
{
    return out << '"' << n.title << "\" / \"" << n.patch << "\" / \"" << n.library << '"';
}
} // namespace

TEST_F(KestrinEngineDocument, ALoadedPatchNamesTheProgramAndTheSourceItCameFrom)
{
    const fs::path folder = freshFolder("patch-names");
    // A patch stored for the first time records that library and name as its origin, and the part that
    // stored it is named after the file.
    KestrinEngine source(nullptr, 1);
    ASSERT_EQ(source.savePatchFile((folder / "Glass Keys.prt_nbr").c_str(), "Core Library"), 1);
    EXPECT_EQ(namesOf(source), (PartNames{"Glass Keys", "Glass Keys", "Core Library"}));
    const std::string stored = readFile(folder / "Glass Keys.prt_nbr");
    ASSERT_NE(stored.find("origLibName=\"Core Library\""), std::string::npos) << stored.substr(0, 400);
    // The same document copied under another name, and one that records no origin.
    writeFile(folder / "My Keys.prt_nbr", stored);
    writeFile(folder / "Plain Pad.prt_nbr",
              std::regex_replace(stored, std::regex("orig(Lib|Patch)Name=\"[^\"]*\""), "orig$1Name=\"\""));

    const struct
    {
        const char* file;
        const char* library;
        PartNames names;
    } loads[] = {
        {"Glass Keys.prt_nbr", "Core Library", {"Glass Keys", "Glass Keys", "Core Library"}},
        {"My Keys.prt_nbr", "User", {"My Keys", "Glass Keys", "Core Library"}}, // the origin the file records
        {"Plain Pad.prt_nbr", "Pad Library", {"Plain Pad", "Plain Pad", "Pad Library"}}, // none: the file's own
    };
    for (const auto& l : loads)
    {
        ASSERT_EQ(part.loadPatchFromFile((folder / l.file).c_str(), l.library, 1), 1) << l.file;
        EXPECT_EQ(namesOf(part), l.names) << l.file;
    }
    // The origin the load completed is stored with the part.
    EXPECT_NE(chunkOf(part).find("origPatchName=\"Plain Pad\""), std::string::npos);

    // A file that cannot be read changes no name.
    EXPECT_EQ(part.loadPatchFromFile((folder / "missing.prt_nbr").c_str(), "Other", 1), 0);
    EXPECT_EQ(namesOf(part), (PartNames{"Plain Pad", "Plain Pad", "Pad Library"}));

    // A state read without a file: the names are the document's entry's, none of the last file's stay.
    KestrinEngine restored(nullptr, 2);
    restored.getEntryDescriptor().name = "Restored";
    restored.getEntryDescriptor().library = "Lib Two";
    ASSERT_EQ(part.readArchiveText(chunkOf(restored).c_str(), 1), 1);
    EXPECT_EQ(namesOf(part), (PartNames{"Restored", "Restored", "Lib Two"}));
    // The names a document records survive a save and a state read.
    ASSERT_EQ(restored.readArchiveText(chunkOf(source).c_str(), 1), 1);
    EXPECT_EQ(namesOf(restored), (PartNames{"Glass Keys", "Glass Keys", "Core Library"}));
}

TEST_F(KestrinEngineDocument, FailedSaveKeepsTheOldFile)
{
    const fs::path folder = freshFolder("patch-save");
    const fs::path file = folder / "Keep.prt_nbr";
    writeFile(file, "old patch");
    ASSERT_EQ(part.savePatchFile((folder / "Before.prt_nbr").c_str(), "Nimbra"), 1);
    fs::remove(folder / "Before.prt_nbr");

    // An injected write failure: the file-size limit cuts the temporary file short.
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const int saved = part.savePatchFile(file.c_str(), "Nimbra");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(readFile(file), "old patch");
    // The part is still the patch it was last saved as.
    XjString name;
    part.getPatchIdentity(name, nullptr);
    EXPECT_STREQ(name.getText(), "Before");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    // A read-only folder (meaningful only where permissions bind).
    if (geteuid() != 0)
    {
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(part.savePatchFile(file.c_str(), "Nimbra"), 0);
        fs::permissions(folder, fs::perms::owner_all);
        EXPECT_EQ(readFile(file), "old patch");
    }
}

TEST_F(KestrinEngineDocument, ProductBlockDefinesNothingAndTouchesNoParameter)
{
    KestrinEngineParamBlock block;
    part.setParameter(100, 0.3f);
    block.applyDefaults(part);
    EXPECT_EQ(part.getParameter(100), 0.3f);
    EXPECT_EQ(block.definitionTable().count, 2936);
    XjString text;
    EXPECT_STREQ(block.getParameterName(100, text, 1, nullptr), "");
    EXPECT_EQ(block.keyList(), nullptr);

    XjString written;
    ArchiveElement element;
    element.outputText = &written;
    block.archive(element, true, part, "KestrinEngineParamBlock");
    EXPECT_EQ(written.getLength(), 0u);
}
