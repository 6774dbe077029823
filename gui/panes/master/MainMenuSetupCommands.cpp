// The main menu's learn commands (templates, the learn table's tools), the revert of a part's patch and
// the commands on the instance's defaults: saving the default multi, the factory reset and the guide.

#include "gui/panes/master/MainMenuCommands.h"

#include "control/MidiLearnManager.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/toolkit/frame/DialogService.h"

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace
{
/** The master engine's product data folder joined with parts (empty without a master engine). */
std::string dataFolderPath (XjEngine* master, std::initializer_list<const char*> parts)
{
    // The result is empty only without a master engine. If the engine hands out no folder, the
    // parts are joined onto an empty path and the result is relative.
    if (master == nullptr)
        return {};
    XjString folder;
    master->getDataFolder (folder);
    // A path must not be built from a null pointer, so a missing text becomes an empty one.
    std::filesystem::path path (folder.getText() != nullptr ? folder.getText() : "");
    for (const char* part : parts)
        path /= part;
    return path.string();
}

/** Whether path exists and is read-only: no write permission for anyone, or none for this process. */
bool isWriteProtected (const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status (path, error);
    // A file that is missing or cannot be examined counts as unprotected, so replaceFile still
    // tries the copy and its result decides. This is what lets a first copy create the
    // destination.
    if (error || ! std::filesystem::exists (status))
        return false;
    using std::filesystem::perms;
    const perms writable = perms::owner_write | perms::group_write | perms::others_write;
    // Two tests are needed. Mode 0444 has no write bit and is protected even for a superuser, for
    // whom access() would succeed; mode 0644 on someone else's file passes the first test and is
    // caught by access().
    return (status.permissions() & writable) == perms::none || ::access (path.c_str(), W_OK) != 0;
}

/** Copies source over destination; false when the destination is write-protected or the copy fails. */
bool replaceFile (const std::string& source, const std::string& destination)
{
    if (isWriteProtected (destination))
        return false;
    return copyFile (source.c_str(), destination.c_str(), true);
}
} // namespace

// Asked of the engine on each call and not stored, so the result follows a change of master
// engine. Null without a master engine, which is why the commands test it.
MidiLearnManager* MainMenuCommands::learnTable() const
{
    XjEngine* master = engine.getMasterEngine();
    return master != nullptr ? master->getMidiLearnManager() : nullptr;
}

// Returns true when the command is one of those listed here, even if the user declined or there
// was nothing to work on; false says that the command was not recognised. The part matters to
// kRevertPatch alone.
bool MainMenuCommands::runSetupCommand (int command, int part, int& refresh)
{
    // Set before the switch so that each path leaves a defined value; the revert is the one case
    // that raises it.
    refresh = kRefreshNone;
    MidiLearnManager* learns = learnTable();
    switch (command)
    {
    case kSaveTemplate:
        saveLearnTemplate();
        return true;
    case kLoadTemplate:
        loadLearnTemplate();
        return true;
    case kUnlearnNextDevice:
    case kUnlearnNextParameter:
        // The learn table forgets the next controller moved (2) or the next parameter touched (3).
        if (learns != nullptr)
            learns->setUnlearnMode (command == kUnlearnNextDevice ? 2 : 3);
        return true;
    case kMakeLearnsOmni:
        // The table is tested before the question is put, so no confirmation appears for a command
        // that could do nothing. The other learn commands that confirm keep the same order.
        if (learns != nullptr &&
            confirm ("This command will make all non-cloned MIDI learn settings omni, which means they will respond "
                     "to any MIDI channel. Are you sure you want to proceed?"))
            learns->setChannelsFree (true, true);
        return true;
    case kClearAllLearns:
        if (learnServices != nullptr && confirm ("Clear All MIDI Learns?"))
            learnServices->clearLearnsAndCustomControls();
        return true;
    case kClearBrowserLearns:
        if (learns != nullptr &&
            confirm ("Clear All Browser MIDI Learns?  This will only clear browser learns; this will not clear "
                     "parameter learns."))
            learns->clearLearns (false, true);
        return true;
    case kClonePart1Learns:
        if (learnServices != nullptr &&
            confirm ("This command will clone all non-omni part 1 MIDI learn settings on MIDI channel 1 to the "
                     "remaining parts and MIDI channels. Are you sure you want to proceed?"))
            learnServices->clonePart1Learns();
        return true;
    case kClonePart1LearnsOmni:
        if (learnServices != nullptr &&
            confirm ("This command will clone all part 1 MIDI learn settings on MIDI channel 1 to the remaining "
                     "parts and MIDI channels and then make all learn settings omni. Are you sure you want to "
                     "proceed?"))
        {
            // Cloning comes before the channels are freed, in the order the question announces, so
            // that the second step works on a table that already holds the copies.
            learnServices->clonePart1Learns();
            if (learns != nullptr)
                learns->setChannelsFree (false, true);
        }
        return true;
    case kRevertPatch:
        revertPatch (part);
        // Asked for whatever revertPatch returns, so a declined question also leads to a full
        // refresh.
        refresh = kRefreshAll;
        return true;
    case kSaveAsDefaultMulti:
        // The result covers a missing master engine, an empty path and a failed write, which all
        // end in this one notice.
        if (! saveAsDefaultMulti())
            notice ("Unable to save the default multi.");
        return true;
    case kResetToFactory:
        resetToFactory();
        return true;
    case kReferenceGuide:
        MasterLearnLinks::openDocument (kReferenceGuideUrl);
        return true;
    default:
        return false;
    }
}

// False covers a cancelled dialog as well as a failed write, but only the failed write is reported
// to the user.
bool MainMenuCommands::saveLearnTemplate()
{
    XjEngine* master = engine.getMasterEngine();
    if (master == nullptr || learnServices == nullptr)
        return false;
    const std::string folder = dataFolderPath (master, {"Settings Library", "Presets", "MIDI Learn"});
    std::error_code error;
    // The folder is made before the dialog opens so that the dialog can start in it. A failure is
    // ignored, since the user may still pick another place.
    std::filesystem::create_directories (folder, error);
    FileSelectorRequest request;
    request.kind = FileSelectorRequest::Kind::saveFile;
    request.title = "Save Template";
    request.initialFolder = folder;
    request.defaultExtension = kTemplateExtension;
    request.extensions = {kTemplateExtension};
    request.proposedName = std::string ("Untitled.") + kTemplateExtension;
    const std::vector<std::string> chosen = DialogService::getCurrent().runFileSelector (frame, request);
    if (chosen.empty() || chosen.front().empty())
        return false;
    std::string path = chosen.front();
    // The extension is added, not swapped: a name such as "My.Set" keeps its ".Set" and gets the
    // template extension behind it. The comparison is case-sensitive, so a differently cased
    // extension gets a second one.
    if (std::filesystem::path (path).extension() != std::string (".") + kTemplateExtension)
        path += std::string (".") + kTemplateExtension;
    // A template is the whole multi document; loading one takes only its learns.
    if (learnServices->writeMultiDocument (path.c_str()))
        return true;
    notice ("Unable to save the MIDI learn template.");
    return false;
}

// Mirrors saveLearnTemplate with the same folder and extension, but does not create the folder. It
// returns whether the chosen file was read.
bool MainMenuCommands::loadLearnTemplate()
{
    XjEngine* master = engine.getMasterEngine();
    if (master == nullptr || learnServices == nullptr)
        return false;
    FileSelectorRequest request;
    request.kind = FileSelectorRequest::Kind::openFile;
    request.title = "Load Template";
    request.initialFolder = dataFolderPath (master, {"Settings Library", "Presets", "MIDI Learn"});
    request.defaultExtension = kTemplateExtension;
    request.extensions = {kTemplateExtension};
    const std::vector<std::string> chosen = DialogService::getCurrent().runFileSelector (frame, request);
    if (chosen.empty() || chosen.front().empty())
        return false;
    // The learns are cleared once a file has been chosen and before it is read, so the template
    // replaces the old learns and does not mix with them. A cancelled dialog has returned by now
    // and leaves them untouched.
    learnServices->clearLearnsAndCustomControls();
    const bool loaded = learnServices->loadMultiFile (chosen.front().c_str(), true);
    // Done whether or not the file could be read, because the learns have been cleared in both
    // cases.
    learnServices->leaveHardwareProfile();
    if (! loaded)
        notice ("Unable to read the MIDI learn template.");
    return loaded;
}

bool MainMenuCommands::revertPatch (int part)
{
    // The range is checked before the engine is asked for the part. An index outside it, or a part
    // whose engine is not a SynthEngine, gives null and ends the command before any question is
    // put.
    auto* synth = dynamic_cast<SynthEngine*> (part >= 0 && part < engine.getPartCount() ? engine.getPartEngine (part) : nullptr);
    if (synth == nullptr || ! confirm ("Revert the part?"))
        return false;
    return synth->reloadCurrentPatch (kPasteMask);
}

// Path kind 0 is the user's default multi, the same file that resetToFactory overwrites and
// checkDefaultMultiUpgrade compares with the factory's kind 2.
bool MainMenuCommands::saveAsDefaultMulti()
{
    XjEngine* master = engine.getMasterEngine();
    if (master == nullptr)
        return false;
    XjString path;
    master->getDefaultMultiPath (path, 0);
    if (path.getLength() == 0)
        return false;
    std::error_code error;
    // On a first save the folder may not exist yet. The error is not looked at here, since without
    // the folder the save itself fails and reports it.
    std::filesystem::create_directories (std::filesystem::path (path.getText()).parent_path(), error);
    return engine.saveMultiToFile (path.getText());
}

// Replaces two files, the default multi and the user preferences, and removes the default MIDI
// learn file. It works on files and does not touch the running instance, hence the closing notice
// about the next instantiation.
void MainMenuCommands::resetToFactory()
{
    XjEngine* master = engine.getMasterEngine();
    if (master == nullptr ||
        ! confirm ("This will restore the factory settings. This will overwrite your default data and your user "
                   "preferences. Proceed?"))
        return;
    // The steps are independent: a failure in one is noticed and remembered here, the next is
    // still tried, and the flag merely holds back the success message at the end.
    bool failed = false;
    XjString factoryMulti, userMulti;
    master->getDefaultMultiPath (factoryMulti, 2);
    master->getDefaultMultiPath (userMulti, 0);
    if (! std::filesystem::exists (factoryMulti.getText()))
    {
        notice (("Cannot find factory default data at " + std::string (factoryMulti.getText())).c_str());
        failed = true;
    }
    else if (! replaceFile (factoryMulti.getText(), userMulti.getText()))
    {
        notice ("Your default data is write-protected.  Cannot reset.");
        failed = true;
    }
    const std::string factorySettings = dataFolderPath (master, {"Defaults", "Factory", "User Settings Factory.xml"});
    const std::string userSettings = dataFolderPath (master, {"Defaults", "User Settings.xml"});
    if (! std::filesystem::exists (factorySettings))
    {
        notice (("Cannot find factory user preference file at " + factorySettings).c_str());
        failed = true;
    }
    else if (! replaceFile (factorySettings, userSettings))
    {
        notice ("Your user preference file is write-protected.  Cannot reset.");
        failed = true;
    }
    XjString learnDefault;
    master->getDefaultMidiLearnPath (learnDefault, true);
    std::error_code error;
    // The error code form does not throw, and a default learn file that does not exist is no
    // failure of the reset.
    std::filesystem::remove (learnDefault.getText(), error);
    if (! failed)
        notice ("Your preferences and default data have been reset to factory defaults.  This will take effect the "
                "next time you instantiate this plugin");
}

// True for yes. checkDefaultMultiUpgrade turns each yes into one bit of its keep mask.
bool MainMenuCommands::askYesNo (const char* question)
{
    return DialogService::getCurrent().showMessageBox (frame, "Notice", question, DialogButtons::yesNo);
}

//==============================================================================
std::string MainMenuCommands::locateHoardFolder (const char* productFolder, bool& retry)
{
    // An empty result has two meanings, and retry tells them apart: false after a cancelled
    // dialog, true after a folder that did not qualify and has been reported.
    retry = false;
    FileSelectorRequest request;
    request.kind = FileSelectorRequest::Kind::selectFolder;
    request.title = "Locate the HOARD folder";
    const std::vector<std::string> chosen = DialogService::getCurrent().runFileSelector (frame, request);
    if (chosen.empty() || chosen.front().empty())
        return {};
    namespace fs = std::filesystem;
    std::error_code error;
    // Makes the path absolute in form, with links and ".." steps resolved where they exist, so the
    // stored link does not depend on how the folder was picked.
    const fs::path folder = fs::weakly_canonical (fs::path (chosen.front()), error);
    // The chosen folder is the HOARD folder, or holds it.
    for (const fs::path& candidate : {folder, folder / "HOARD"})
    {
        // Each candidate gets its own error code, so a failed look at the first does not rule out
        // the second. With "/music" chosen and the product's "Soundsources" under "/music/HOARD",
        // the first candidate fails and "/music/HOARD" is returned.
        std::error_code missing;
        if (! error && fs::is_directory (candidate / productFolder / "Soundsources", missing))
            return candidate.string();
    }
    DialogService::getCurrent().showMessageBox (frame, "Error", (chosen.front() + " is not a valid HOARD folder").c_str(),
                                                DialogButtons::ok);
    retry = true;
    return {};
}

// Calls itself after each unsuitable choice with depth one higher. Only the call at depth 0 asks
// the question; the later ones open the folder dialog at once.
void MainMenuCommands::checkHoardFolder (const char* productFolder, int depth, const char* message)
{
    // Depths 0 to 3 each open the dialog, so the user gets at most four tries. After the fourth
    // wrong one, located is empty and the code goes on to the write check.
    constexpr int kMaxRetries = 3;
    namespace fs = std::filesystem;
    const fs::path folder (productFolder != nullptr ? productFolder : "");
    // Only the last component names the product: "/lib/HOARD/Product" gives "Product", while a
    // path ending in a slash gives an empty name and counts as unnamed.
    const std::string product = folder.filename().string();
    std::error_code error;
    // The product's folder must be named: an empty name would let the check find any folder. The engine
    // makes that folder and its user folders where it can: one that stands without "Soundsources" says that
    // the content lies elsewhere. A folder the engine could not make is reported by the write check below.
    const bool named = ! product.empty() && product != "." && product != "..";
    // Search for the content starts only when all three tests fail: the product is named, its
    // folder stands, and "Soundsources" is not in it.
    const bool found = ! named || ! fs::is_directory (folder, error) || fs::is_directory (folder / "Soundsources", error);
    if (! found &&
        (depth > 0 || confirm (message != nullptr ? message : "HOARD Folder not found. Would you like to locate it?")))
    {
        bool retry = false;
        const std::string located = locateHoardFolder (product.c_str(), retry);
        if (retry && depth < kMaxRetries)
        {
            // The retry makes its own write check.
            checkHoardFolder (productFolder, depth + 1, message);
            return;
        }
        // Empty after a cancelled dialog or when the tries are used up; no link is made then.
        if (! located.empty())
        {
            // The shortcut sits where the HOARD folder is looked for, and is followed from then on.
            XjString place;
            getSharedDataPath (place, kMakerFolderName, true);
            appendPathComponent (place, "HOARD");
            if (createShortcut (located.c_str(), place.getText()))
                notice ("Link successfully created. Restart your host application to begin using this HOARD folder.");
            else
                DialogService::getCurrent().showMessageBox (frame, "Error", "Sorry, link creation failed.", DialogButtons::ok);
        }
    }
    // Reached once per chain of retries, because a call that hands over to a retry returns before
    // it.
    if (! engine.isHoardWritable())
        notice ("The HOARD folder does not have write permission.  Try running as administrator.");
}

//==============================================================================
int MainMenuCommands::versionNumber (const char* text)
{
    // Turns a version text into one number that can be compared: "1.2.3" gives 10203 and "v2.5"
    // gives 20500. Null or a text without digits gives 0, which the caller takes as no version.
    // The order holds as long as the second and third numbers stay below 100.
    if (text == nullptr)
        return 0;
    const char* p = text;
    // Skips any prefix up to the first digit.
    while (*p != 0 && (*p < '0' || *p > '9'))
        ++p;
    if (*p == 0)
        return 0;
    int numbers[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        int value = 0;
        // Each number is held below 100000 so that a long run of digits cannot overflow.
        for (; *p >= '0' && *p <= '9'; ++p)
            value = std::min (value * 10 + (*p - '0'), 99999);
        numbers[i] = value;
        // A dot counts only with a digit behind it, so "2.5.x" stops after 5 and the third number
        // stays 0. Reading p[1] stays within the text, since a dot at p means that at least the
        // terminator follows.
        if (*p != '.' || p[1] < '0' || p[1] > '9')
            break;
        ++p;
    }
    // With each number at most 99999 the sum is at most 1010089899, which fits a 32-bit int.
    return numbers[0] * 10000 + numbers[1] * 100 + numbers[2];
}

// Offers a newer factory default multi while the instance plays the default multi. True says that
// a newer one was found and the questions were put, not that the installation succeeded.
bool MainMenuCommands::checkDefaultMultiUpgrade (bool askAll)
{
    XjEngine* master = engine.getMasterEngine();
    if (master == nullptr || ! engine.isPlayingDefaultMulti())
        return false;
    XjString userPath, factoryPath;
    master->getDefaultMultiPath (userPath, 0);
    master->getDefaultMultiPath (factoryPath, 2);
    std::error_code error;
    // Both files must exist, as their versions are compared next; without a user file there is
    // nothing to upgrade.
    if (! std::filesystem::is_regular_file (userPath.getText(), error) ||
        ! std::filesystem::is_regular_file (factoryPath.getText(), error))
        return false;
    const std::string userVersion = engine.readMultiVersion (userPath.getText());
    const std::string factoryVersion = engine.readMultiVersion (factoryPath.getText());
    const int user = versionNumber (userVersion.c_str());
    const int factory = versionNumber (factoryVersion.c_str());
    // Goes on only for a readable user version that is strictly older: 1.2.0 against 1.3.0 is
    // 10200 against 10300 and continues, while equal versions or a user version of 0 stop here.
    if (userVersion.empty() || factoryVersion.empty() || user <= 0 || user >= factory)
        return false;

    // Pairs a question with the position of its bit in the mask handed to installDefaultMulti.
    struct Question
    {
        const char* text;
        int bit;
    };
    // The order matters: without askAll only the first three are put, so moving an entry changes
    // which questions the short form asks.
    const Question questions[] = {
        {"New version of default multi detected.  Installing it.  Keep your original Automation enablings and MIDI "
         "learnings?", 29},
        {"Keep your original Tuning Scales?", 2},
        {"Keep your original Velocity Curves?", 4},
        {"Keep your original Mod Matrix?", 9},
        {"Keep your original Arpeggiator?", 1},
        {"Keep your original Envelopes?", 12}};
    // Bit 0 is set from the start and belongs to no question, so a value still equal to 1 means
    // that every answer was no. Yes to the first and third questions gives 1 + 16 + 536870912 =
    // 536870929.
    int keep = 1;
    const int asked = askAll ? 6 : 3;
    for (int i = 0; i < asked; ++i)
        if (askYesNo (questions[i].text))
            keep |= 1 << questions[i].bit;

    // With nothing to keep, the factory file simply replaces the user's; otherwise the engine has
    // to combine the two by the mask.
    const bool installed = keep != 1 ? engine.installDefaultMulti (keep)
                                     : replaceFile (factoryPath.getText(), userPath.getText());
    if (! installed)
        notice ("The new default multi could not be installed.  Your default multi is unchanged.");
    engine.setDefaultMultiVersion (factoryVersion.c_str());
    return true;
}
