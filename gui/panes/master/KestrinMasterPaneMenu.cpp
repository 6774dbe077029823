/*
 * Carries out main menu commands for the pane. A command that needs a page or browser in view is
 * handled here, switching tabs first; the others go to the shared command object, whose answer
 * decides what gets refreshed. The code also positions the logo button for a tab and writes a
 * diagnostics file, reporting the outcome in a notice.
 */
#include "gui/panes/master/KestrinMasterPane.h"

#include "foundation/WellKnownFolders.h"
#include "foundation/XjString.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/master/HardwareProfileMenu.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MasterBrowserOwner.h"
#include "gui/panes/master/MasterEngineAccess.h"
#include "gui/panes/master/MasterLearnLinks.h"
#include "gui/panes/master/MasterLearnServices.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterPublishCommands.h"
#include "gui/panes/master/MasterShareCommands.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/master/MultiBrowserServices.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/part/PartEditorMenuServices.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/SignalControl.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <random>

void KestrinMasterPane::runMenuCommand (int command)
{
    if (commands == nullptr || command < 0)
        return;
    // The learn links get first refusal; a command they accept goes no further.
    if (learnLinks != nullptr && learnLinks->runCommand (command))
        return;
    // Read before any tab switch below. A part under zero means that no part is shown, and each
    // branch picks its own fallback.
    int part = -1, layer = -1;
    getCurrentPartAndLayer (part, layer);
    if (command == MainMenuCommands::kUserAudio)
    {
        // Into the shown part's current layer; from the Multi and System pages into part 1's layer A.
        if (part < 0)
            selectTab (part = 0);
        // The cast gives null for a part without a built pane and for a plain placeholder pane, so
        // the command then ends without an import.
        if (auto* editor = dynamic_cast<SynthEnginePane*> (getPartPane (part)))
        {
            // The layer number is an offset from layer A's page: layer 2 opens kLayerAPage + 2,
            // and the import gets the same 2.
            const int target = editor->getCurrentLayer();
            editor->selectTab (SynthEnginePane::kLayerAPage + target, false);
            editor->getCommands().importUserAudio (1, target);
        }
        return;
    }
    if (command == MainMenuCommands::kShareSounds || command == MainMenuCommands::kInstallPackage)
    {
        // Null when the engine access does not also offer the multi browser services; an install
        // then does nothing but still counts as handled.
        auto* services = dynamic_cast<MultiBrowserServices*> (access);
        if (command == MainMenuCommands::kInstallPackage)
        {
            if (services != nullptr)
            {
                MasterShareHost host (*services, this);
                SharePackageInstaller (host).addSounds();
            }
        }
        else if (part < 0)
        {
            // The marked entries of the multi browser, or of the shown part's patch browser.
            selectTab (MasterPaneTab::kMultiBrowser);
            if (KestrinMultiBrowserPane* browser = getMultiBrowser())
                browser->shareMarkedItems();
        }
        else if (auto* editor = dynamic_cast<SynthEnginePane*> (getPartPane (part)))
        {
            // The page is selected before getBuiltPage asks for it, and the cast covers a page of
            // another type.
            editor->selectTab (SynthEnginePane::kBrowserPage, false);
            if (auto* browser = dynamic_cast<SimpleBrowserPane*> (editor->getBuiltPage (SynthEnginePane::kBrowserPage)))
                browser->shareMarkedItems();
        }
        return;
    }
    // Without these services, a browser or its index, the command is not finished here: it falls
    // through to the shared command object at the end.
    if (command == MainMenuCommands::kSaveMulti && dynamic_cast<MultiBrowserServices*> (access) != nullptr)
    {
        // The save shows over the page, the multi browser beside it then lists the saved multi.
        if (getCurrentTab() != MasterPaneTab::kMulti && getCurrentTab() != MasterPaneTab::kMultiBrowser)
            selectTab (MasterPaneTab::kMulti);
        if (KestrinMultiBrowserPane* browser = getMultiBrowser(); browser != nullptr && browser->getIndex() != nullptr)
        {
            browser->saveMultiAs();
            return;
        }
    }
    if (command == MainMenuCommands::kPublishLibrary)
    {
        // Which entry to publish comes from the menu's selected index, not from the command
        // number.
        if (auto* services = dynamic_cast<MultiBrowserServices*> (access))
            MasterPublishCommands::publishEntry (MasterPublishCommands::chosenEntry (*mainMenu, mainMenu->getSelectedIndex()),
                                                 *services);
        return;
    }
    if (command == MainMenuCommands::kSavePatchQuick)
    {
        // Part -1 becomes 0 while part 3 stays 3; the tab in view does not change.
        if (auto* editor = dynamic_cast<SynthEnginePane*> (getPartPane (part < 0 ? 0 : part)))
            editor->savePatch (true);
        return;
    }
    if (command == MainMenuCommands::kSavePatchAs)
    {
        // The save shows over the part's browser, which then lists the saved patch.
        if (auto* editor = dynamic_cast<SynthEnginePane*> (getPartPane (part < 0 ? 0 : part)))
        {
            if (part < 0)
                selectTab (0);
            editor->selectTab (SynthEnginePane::kBrowserPage, false);
            if (auto* browser = dynamic_cast<SynthPartBrowserPane*> (editor->getBuiltPage (SynthEnginePane::kBrowserPage)))
                browser->savePatchAs();
        }
        return;
    }
    // Part may still be -1 here. Any refresh code not tested below sends no signal.
    const int refresh = commands->runCommand (command, part, layer);
    MainMenuCommands::updateLoadLearnsCheck (*mainMenu);
    if (refresh == MainMenuCommands::kRefreshAll)
    {
        // The name is read again before the signal goes out, so listeners find it current.
        refreshMultiName();
        sendSignal (kSignalTagRefreshAll);
    }
    else if (refresh == MainMenuCommands::kRefreshPart || refresh == MainMenuCommands::kRefreshLayer)
        sendSignal (kSignalTagRefreshPart);
}

void KestrinMasterPane::placeLogoButton (int tab)
{
    const MasterPaneRules::Area area = MasterPaneRules::logoButtonArea (tab);
    const CRect rect (area.left, area.top, area.right, area.bottom);
    // The drawn and the clickable area are set together, or clicks would stay at the previous
    // tab's place.
    logoButton->setViewSize (rect, false);
    logoButton->setMouseableArea (rect);
}

void KestrinMasterPane::writeDataFile()
{
    if (access == nullptr)
        return;
    XjString folder;
    getSharedDataPath (folder, kMakerFolderName, true);
    // Null text must not reach std::string, whose behaviour is undefined for it.
    const std::string folderPath = folder.getText() != nullptr ? folder.getText() : "";
    // With an error code the call reports a failed creation without throwing; a folder that is
    // still absent shows up as a failed write below.
    std::error_code missing;
    std::filesystem::create_directories (folderPath, missing);
    // A random first number, as the file names of several sessions should not follow one another; the first
    // free name from there on is taken.
    std::random_device seed;
    const int start = std::uniform_int_distribution<int> (0, 32767) (seed);
    const std::string path = MasterPaneRules::freeDataFilePath (folderPath, start);
    // snprintf keeps at most 1199 characters and the terminator, so a very long path shortens the
    // notice instead of overrunning the buffer.
    char text[1200];
    // An empty path skips the write and leads to the failure text.
    if (! path.empty() && access->writeDiagnostics (path.c_str()))
        std::snprintf (text, sizeof (text), "Data file created at %s", path.c_str());
    else
        std::snprintf (text, sizeof (text), "The data file could not be written in %s", folderPath.c_str());
    alert ("Notice", text);
}
