/*
 * Checks that the TESSEL folder, the converter program and at least one chosen path exist before
 * anything is started, then runs the converter as a child process and waits for it. The child
 * reports back through a status file in a temporary folder made for that run, which is read and
 * removed before an alert is shown. Text in that file is shown as a warning, and an empty status
 * leads to the success message. The file dialog and the main window are thin layers over the
 * overload that takes an alert sink.
 */
#include "standalone/ui/GrooveLibraryImport.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/ui/GrooveConverterStatus.h"

#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <string>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// POSIX leaves it to the program to declare environ; it is handed on so that the child gets our
// environment.
extern char** environ;

namespace
{
const char* const kErrorTitle = "TESSEL import error";
const char* const kFolderKey = "TesselConverterFolder";

/** The common application-data folder: $XDG_DATA_HOME, else ~/.local/share. */
juce::String commonApplicationDataPath()
{
    // An unset variable gives an empty string, which is not absolute, so it falls through to the
    // home folder just as a relative value does.
    const juce::String data = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
    if (juce::File::isAbsolutePath(data)) return data;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".local/share").getFullPathName();
}

/**
    Starts program with these arguments (argument 0 included) in the caller's
    environment and folder, with its output going where ours goes, and waits
    for it to end. False when it could not be started.
*/
bool runAndWait(const juce::StringArray& arguments)
{
    std::vector<std::string> texts;
    for (const auto& a : arguments)
        texts.push_back(a.toStdString());
    // argv holds pointers into the strings of texts, so texts must be complete before this loop
    // and stay unchanged until the spawn; growing it could move the strings and leave the pointers
    // dangling.
    std::vector<char*> argv;
    for (auto& t : texts)
        argv.push_back(t.data());
    // posix_spawn finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);

    pid_t pid = 0;
    // Argument 0 is used as a path and is not looked up in PATH, so the list must not be empty.
    // posix_spawn returns its error number directly instead of setting errno.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A signal can interrupt the wait before the child has ended, so EINTR waits again. The wait
    // also reaps the child, which would otherwise stay behind as a zombie.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return true;
}

/** A new folder in the temporary folder that only the user may enter; none when it cannot be made. */
juce::File makePrivateFolder()
{
    const juce::String base = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName();
    // mkdtemp overwrites the six X characters in place, so the pattern must be a writable string;
    // the folder it makes has mode 0700.
    std::string pattern = (base + "/nimbra-tessel-XXXXXX").toStdString();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return juce::File(juce::String(pattern));
}
} // namespace

juce::String GrooveLibraryImport::getTesselFolderPath()
{
    return commonApplicationDataPath() + "/Halcyra/TESSEL/";
}

juce::String GrooveLibraryImport::getTesselFolderInUse()
{
    const juce::String built = getTesselFolderPath();
    const juce::File folder(built);
    // juce::File drops the trailing slash of the built path, so this tests the link itself and not
    // the folder behind it.
    if (folder.isSymbolicLink())
    {
        const juce::String target = folder.getNativeLinkedTarget();
        // A relative target would need resolving against the link's own folder, so it is passed
        // over and the built path is used.
        if (juce::File::isAbsolutePath(target)) return target;
    }
    return built;
}

juce::String GrooveLibraryImport::getConverterPath()
{
    return commonApplicationDataPath() + "/Halcyra/TESSEL Converter/" + "TESSELConverter_v2.exe";
}

juce::StringArray GrooveLibraryImport::buildArguments(const juce::String& statusFile,
                                                      const juce::String& userLibrariesFolder,
                                                      const juce::StringArray& chosenPaths)
{
    // The converter takes its arguments by position, so the order is fixed; two chosen paths give
    // six arguments, the first four being these.
    juce::StringArray arguments{getConverterPath(), statusFile, userLibrariesFolder, "Miscellaneous"};
    arguments.addArray(chosenPaths);
    return arguments;
}

void GrooveLibraryImport::importGrooveLibraries(const juce::StringArray& chosenPaths, const AlertSink& alert)
{
    const juce::String tessel = getTesselFolderInUse();
    if (!juce::File(tessel).isDirectory())
    {
        alert(kErrorTitle, "Cannot find TESSEL folder. Expected at " + getTesselFolderPath(), true);
        return;
    }
    // The leading slash is needed when tessel is a link's target without a trailing one; after the
    // built path it makes a double slash, which POSIX reads as one.
    const juce::String userLibraries = tessel + "/TESSEL Libraries/User Libraries/";
    const juce::String converter = getConverterPath();
    if (!juce::File(converter).existsAsFile())
    {
        alert(kErrorTitle, "Cannot find TESSEL converter app. Expected at " + converter, true);
        return;
    }
    if (chosenPaths.isEmpty())
    {
        alert(kErrorTitle, "No files selected", true);
        return;
    }
    const juce::File statusFolder = makePrivateFolder();
    // An empty File is how makePrivateFolder reports failure.
    if (statusFolder == juce::File())
    {
        alert(kErrorTitle,
              "Cannot make a folder for the TESSEL converter's status in "
                  + juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName(),
              true);
        return;
    }
    const juce::File statusFile = statusFolder.getChildFile(kStatusFileName);
    const bool ran = runAndWait(buildArguments(statusFile.getFullPathName(), userLibraries, chosenPaths));
    // The status has to be taken before the folder that holds it is deleted. The folder goes in
    // either case, also when the converter did not start.
    const juce::String status = ran ? GrooveConverterStatus::take(statusFile, kMaxStatusBytes) : juce::String();
    statusFolder.deleteRecursively();
    if (!ran)
    {
        alert(kErrorTitle, "Cannot run the TESSEL converter app. Expected at " + converter, true);
        return;
    }
    if (status.isNotEmpty())
    {
        std::cout << status << "\n" << std::flush;
        alert("TESSEL import results: ", status, true);
        return;
    }
    alert("TESSEL import",
          "TESSEL import completed successfully. To access your new files, close this application and open it again. "
          "Your new grooves will be found in "
              + userLibraries,
          false);
}

void GrooveLibraryImport::importGrooveLibraries(MainHostWindow& owner, const juce::StringArray& chosenPaths)
{
    // The sink is called before the inner function returns, so holding owner by reference is
    // enough.
    importGrooveLibraries(chosenPaths, [&owner](const juce::String& title, const juce::String& message, bool warning) {
        owner.showAlert(title, message, warning);
    });
}

void GrooveLibraryImport::chooseAndImport(MainHostWindow& owner)
{
    auto* settings = owner.getAppProperties().getUserSettings();
    const juce::String last = settings->getValue(kFolderKey);
    juce::FileChooser chooser("Select a folder containing REX or Recycle files",
                              juce::File::isAbsolutePath(last) ? juce::File(last) : juce::File(), {}, true);
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                    | juce::FileBrowserComponent::canSelectDirectories
                    | juce::FileBrowserComponent::canSelectMultipleItems;
    // Cancelling leaves the remembered folder as it was.
    if (!chooser.showDialog(flags, nullptr)) return;
    juce::StringArray chosen;
    for (const auto& file : chooser.getResults())
        chosen.add(file.getFullPathName());
    if (chosen.isEmpty()) return;
    importGrooveLibraries(owner, chosen);
    // Stored after the import whatever its outcome was. The first choice may be a file or a
    // folder, and the next dialog starts from it.
    settings->setValue(kFolderKey, chosen[0]);
}
