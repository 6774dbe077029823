/*
 * Reads a share package as a folder named after its file, asks the user, and copies its contents
 * below the host's data folder. install() derives the base name that every later path is built
 * from, then branches: a quick-share package installs its soundsources and loads one multi, while
 * others are counted, confirmed and copied kind by kind through installFolder(). The counting and
 * copying walks both judge member names with isPlainMemberName() and stop at a depth limit.
 * Questions are asked before the sharing mutex is taken, and the host is told of each kind once
 * its files are in place.
 */
#include "gui/panes/share/SharePackageInstaller.h"

#include "content/groove/LibraryPacking.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/PackedArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/SystemHelpers.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjStringList.h"
#include "gui/panes/share/ShareArchiveBuilder.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kProductName = "Nimbra";
// Bounds the recursion of countBelow and copyTree, since the nesting comes from the package.
// Depths 0 to 16 are entered; deeper folders are left out of the counts, and make copyTree return
// false.
constexpr int kMaxPackageDepth = 16;

std::string plainText(const XjString& text)
{
    // Building a std::string from a null pointer is undefined, so a null text becomes "", which
    // isPlainMemberName then rejects.
    return text.getText() != nullptr ? text.getText() : "";
}

/** The names below folder: every entry, and the folders alone. */
void listBelow(const std::string& folder, XjStringList& all, XjStringList& folders)
{
    // Both lists are needed because an entry of the full list does not say what it is: callers
    // treat a name as a folder when it is also in the second list.
    listFolderEntries(folder.c_str(), all, false);
    listFolderEntries(folder.c_str(), folders, true);
}

std::string extensionOf(const std::string& name)
{
    // The last dot counts: "Beat.prt_nbr" gives "prt_nbr". A name without a dot, or with its only
    // dot in front such as ".hidden", has no extension.
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Adds to counts rather than resetting them, so one Counts gathers the whole tree. Members with
// unusable names are not counted, in step with copyTree, which does not copy them.
void countBelow(const std::string& folder, bool presetsFolder, SharePackageInstaller::Counts& counts, int depth)
{
    if (depth > kMaxPackageDepth) return;
    XjStringList all, folders;
    listBelow(folder, all, folders);
    for (int i = 0; i < all.count; ++i)
    {
        const std::string name = plainText(*all.stringAt(i));
        if (!isPlainMemberName(name)) continue;
        if (folders.indexOfText(name.c_str(), false) >= 0)
        {
            countBelow(folder + "/" + name, presetsFolder, counts, depth + 1);
            continue;
        }
        const std::string ext = extensionOf(name);
        if (ext.empty()) continue;
        // rfind with position 0 is a starts-with test, so whatever follows "prt_" is accepted. A
        // soundsource is counted by its .zmap alone: Kick.zmap with Kick/Kick.wav counts as one.
        if (ext.rfind("prt_", 0) == 0)
            ++counts.patches;
        else if (ext.rfind("mlt_", 0) == 0)
            ++counts.multis;
        else if (ext == "midiLrn")
            ++counts.learnTemplates;
        else if (ext == "zmap")
            ++counts.soundsources;
        else if (presetsFolder)
            ++counts.presets;
    }
}

// An absent or empty kind folder is no error; installFolder just has nothing to do for it.
bool holdsFiles(const std::string& folder)
{
    return isFolder(folder.c_str()) && countFolderEntries(folder.c_str()) > 0;
}

bool holdsFile(const std::string& folder, const char* name)
{
    XjStringList all, folders;
    listBelow(folder, all, folders);
    // A folder that bears the marker's name does not count as the marker file.
    return all.indexOfText(name, false) >= 0 && folders.indexOfText(name, false) < 0;
}

std::string plural(int count, const char* ending)
{
    return count >= 2 ? ending : "";
}
} // namespace

// The host is kept by reference and must outlive the installer.
SharePackageInstaller::SharePackageInstaller(SharePackageHost& hostIn) : host(hostIn) {}

SharePackageInstaller::Counts SharePackageInstaller::countFiles(const std::string& packageFolder)
{
    Counts counts;
    // The preset rule is decided once from the path of the package folder itself: "/a/Presets/Gig"
    // switches it on for the whole walk, a "Presets" folder further down does not.
    countBelow(packageFolder, packageFolder.find("/Presets/") != std::string::npos, counts, 0);
    return counts;
}

std::string SharePackageInstaller::describe(const std::string& baseName, const Counts& counts)
{
    std::string text = "This package (" + baseName + ") contains ";
    bool written = false;
    char part[128];
    // Kinds with a count of zero are left out, and written puts the comma before each part but the
    // first: 2 multis and 3 soundsources give "2 multis, 3 soundsources". install() handles a
    // total of zero beforehand, so the sentence has at least one part there.
    const auto add = [&](int count, const char* noun, const char* ending)
    {
        if (count == 0) return;
        std::snprintf(part, sizeof(part), "%s%d %s%s", written ? ", " : "", count, noun, plural(count, ending).c_str());
        text += part;
        written = true;
    };
    add(counts.multis, "multi", "s");
    add(counts.patches, "patch", "es");
    add(counts.soundsources, "soundsource", "s");
    add(counts.presets, "preset", "s");
    add(counts.learnTemplates, "MIDI learn template", "s");
    return text + ".  Do you wish to install these?";
}

// Copies as much as it can: a failed member makes the result false but the rest is still copied.
// Skipped names only raise the counter, which install() resets, so it sums over all kinds of one
// install.
bool SharePackageInstaller::copyTree(const std::string& source, const std::string& destination, int depth)
{
    if (depth > kMaxPackageDepth) return false;
    std::error_code error;
    fs::create_directories(destination, error);
    // create_directories also returns false for a folder that was there already, so the outcome is
    // judged by whether the folder exists now.
    if (!isFolder(destination.c_str())) return false;
    XjStringList all, folders;
    listBelow(source, all, folders);
    bool copied = true;
    for (int i = 0; i < all.count; ++i)
    {
        const std::string name = plainText(*all.stringAt(i));
        // A member name is a path component only when it is a plain name: "../x" or "/x" never leaves here.
        if (!isPlainMemberName(name))
        {
            ++skipped;
            logMessage("Install: skipped package member with an unusable name %s", name.c_str());
            continue;
        }
        const std::string from = source + "/" + name;
        const std::string to = destination + "/" + name;
        // The copy stands left of && so that it runs even after an earlier failure; the other way
        // round, the first failure would stop all later copies.
        if (folders.indexOfText(name.c_str(), false) >= 0)
            copied = copyTree(from, to, depth + 1) && copied;
        else
            copied = copyFile(from.c_str(), to.c_str(), false) && copied;
    }
    return copied;
}

// Packs the sample folder that lies inside a soundsource folder under the same name:
// ".../Gig/Kick/Kick" becomes ".../Gig/Kick/Kick.db", beside Kick.zmap. Failures are gathered and
// shown in one notice after the loop.
void SharePackageInstaller::packSoundsources(const std::string& installed)
{
    std::string messages;
    XjStringList all, folders;
    listBelow(installed, all, folders);
    for (int i = 0; i < folders.count; ++i)
    {
        const std::string name = plainText(*folders.stringAt(i));
        if (!isPlainMemberName(name)) continue;
        const std::string inner = installed + "/" + name + "/" + name;
        std::error_code error;
        // A soundsource without such an inner folder stays as it was copied.
        if (!fs::is_directory(inner, error)) continue;
        XjString packError;
        const int failed =
            packFolder(inner.c_str(), kPackAudioAsIs, kPackBesideSource, nullptr, false, &packError, true);
        if (failed != 0 && packError.getLength() > 0)
        {
            // The length is tested before appending, so the text can pass 800 by one message;
            // later ones are dropped to keep the notice readable.
            if (messages.size() < 800) messages += plainText(packError) + ".  ";
            continue;
        }
        // The unpacked copy goes once its packed archive is in place; it lies in our own installed folder.
        if (fs::exists(inner + ".db", error)) deleteFolderTree(inner.c_str(), false);
    }
    if (!messages.empty()) NotificationAlert(nullptr).notice(messages.c_str());
}

// kind names both the folder read in the package and the one written below the data folder. False
// means there was nothing to install or the base name is "Factory", and the host is then not
// called.
bool SharePackageInstaller::installFolder(const std::string& packageFolder, const char* kind,
                                          const std::string& baseName, bool publishedLibrary)
{
    const std::string source = packageFolder + "/" + kind;
    if (!holdsFiles(source) || baseName == "Factory") return false;
    const std::string data = host.getProductDataFolder();
    std::string destination;
    std::string library;
    // Soundsources go below "User" whether or not the package is a published library; only multis
    // and patches differ. Patches of "Gig" land in "Patches/Sharing/Gig" when shared, in
    // "Patches/Gig" when published.
    if (std::string(kind) == "Soundsources")
    {
        destination = data + "/Soundsources/User/" + baseName;
        library = "User";
    }
    else if (publishedLibrary)
    {
        destination = data + "/Settings Library/" + kind + "/" + baseName;
        library = baseName;
    }
    else
    {
        destination = data + "/Settings Library/" + kind + "/Sharing/" + baseName;
        library = "Sharing";
    }
    copyTree(source, destination, 0);
    if (std::string(kind) == "Soundsources") packSoundsources(destination);
    // Told last, after copying and packing, so that a host rebuilding its index finds the files in
    // their final form.
    host.libraryInstalled(kind, library.c_str(), destination.c_str());
    return true;
}

bool SharePackageInstaller::install(const char* packagePath)
{
    skipped = 0;
    NotificationAlert alerts(nullptr);
    const std::string path = packagePath != nullptr ? packagePath : "";
    const size_t separator = path.find_last_of("/\\");
    // "/tmp/Gig.nimbra" gives the file name "Gig.nimbra", the base name "Gig" and the package
    // folder "/tmp/Gig". The last dot ends the base name, so "My.Set.nimbra" gives "My.Set".
    const std::string fileName = separator == std::string::npos ? path : path.substr(separator + 1);
    const size_t dot = fileName.find_last_of('.');
    const std::string baseName = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    char text[512];
    // The base name becomes a folder name below the data folder, so it must pass the same test as
    // members: "...nimbra" would give "..". A null path arrives here as "" and fails for want of a
    // separator.
    if (separator == std::string::npos || separator == 0 || baseName.empty() || !isPlainMemberName(baseName))
    {
        std::snprintf(text, sizeof(text), "Unable to read %s package (3a).", kProductName);
        alerts.notice(text);
        return false;
    }
    const std::string packageFolder = path.substr(0, separator) + "/" + baseName;
    // The package is read as a folder: its extension must be the second packed-archive extension.
    if (getArchiveExtension().getLength() == 0) setArchiveExtension(ShareArchiveBuilder::kPackageExtension);

    // Tested before counting, so a quick-share package gets its own question and skips the counts
    // and the success alert.
    if (holdsFile(packageFolder, "containsQuickShareData.dat"))
    {
        std::snprintf(text, sizeof(text),
                      "This package contains sound data saved from a Tide Snare recording session, which will load "
                      "the sound into %s. OK to proceed?",
                      kProductName);
        if (!showConfirmation(kDialogKindOkCancel, "Load?", (baseName + "\n\n" + text).c_str())) return false;
        // Taken after the question, so no lock is held while the user decides. It stays held
        // through loadMultiFile until the return.
        std::lock_guard<std::recursive_mutex> hold(ShareArchiveBuilder::sharingMutex());
        const WaitCursorScope busy;
        installFolder(packageFolder, "Soundsources", baseName, false);
        XjStringList multis, folders;
        listBelow(packageFolder + "/Multis", multis, folders);
        for (int i = 0; i < multis.count; ++i)
        {
            const std::string name = plainText(*multis.stringAt(i));
            if (!isPlainMemberName(name) || folders.indexOfText(name.c_str(), false) >= 0) continue;
            // The multi is loaded straight from inside the package and not copied into the
            // library; the first usable file is taken and the rest ignored.
            host.loadMultiFile((packageFolder + "/Multis/" + name).c_str());
            break;
        }
        return true;
    }

    const Counts counts = countFiles(packageFolder);
    if (counts.total() == 0)
    {
        alerts.notice("This package does not contain any files");
        return false;
    }
    if (!showConfirmation(kDialogKindOkCancel, "Install?", describe(baseName, counts).c_str())) return false;

    bool multis = false, patches = false, soundsources = false;
    {
        std::lock_guard<std::recursive_mutex> hold(ShareArchiveBuilder::sharingMutex());
        // The marker is read once and decides the destination of multis and patches and the
        // wording of the success text.
        const bool published = holdsFile(packageFolder, "library.dat");
        {
            // This inner scope ends the wait cursor before the success alert; the mutex is held
            // on.
            const WaitCursorScope busy;
            multis = installFolder(packageFolder, "Multis", baseName, published);
            patches = installFolder(packageFolder, "Patches", baseName, published);
            soundsources = installFolder(packageFolder, "Soundsources", baseName, published);
        }
        std::string done = "The data has been installed and is ready to use.  ";
        if (multis)
            done += published ? "'" + baseName + "' Multi Library was created.  "
                              : std::string("Multis are in the 'Sharing' Directory.  ");
        if (patches)
            done += published ? "'" + baseName + "' Patch Library was created.  "
                              : std::string("Patches are in the 'Sharing' Directory.  ");
        if (soundsources)
            done += "Soundsources are in the 'User' Directory, within the " + baseName + " Category.";
        alerts.alert("Success", done.c_str());
        // The first argument must match the library installFolder chose: "Sharing" and "Gig" for a
        // shared package, "My Sounds" twice for a published one.
        if (patches) host.patchesInstalled(published ? baseName.c_str() : "Sharing", baseName.c_str());
    }
    return multis || patches || soundsources;
}

bool SharePackageInstaller::addSounds()
{
    if (!confirmCaution(kDialogKindOkCancel, "Installs sounds from other users and third-party companies. Please "
                                             "respect all copyrights and add only material that you are licensed to "
                                             "use. "))
        return false;
    XjString start;
    getPreference("XjEngine", "AddSounds", start);
    // The chooser opens where the last package was picked, or on the desktop when nothing is
    // stored yet.
    if (start.getLength() == 0) getDesktopFolder(start);
    char title[64];
    std::snprintf(title, sizeof(title), "Select .%s file", ShareArchiveBuilder::kPackageExtension);
    XjString chosen;
    if (!FileChooser(nullptr).chooseFileOrFolder(chosen, ShareArchiveBuilder::kPackageExtension, false,
                                                 start.getText(), title, nullptr, nullptr))
        return false;
    const std::string path = plainText(chosen);
    const size_t separator = path.find_last_of("/\\");
    // Stored before installing, so the folder is remembered even when the user then declines. A
    // separator at position 0 would store an empty folder and is left out.
    if (separator != std::string::npos && separator > 0)
        setPreference("XjEngine", "AddSounds", path.substr(0, separator).c_str(), true);
    return install(path.c_str());
}
