// The part editor's patch save: the quick save over the patch's own file, else the browser's Save As.

#include "gui/panes/part/SynthEnginePane.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjFileOps.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <mutex>
#include <strings.h>
#include <string>

namespace
{
/** Whether the part's patch may be overwritten in place: path names its file, a user file of the data folder. */
bool quickSavePath(SynthEngine& part, std::string& path, std::string& library)
{
    XjString name, folder, data;
    part.getPatchIdentity(name, &folder);
    part.getDataFolder(data);
    if (name.getLength() == 0 || folder.getLength() == 0 || data.getLength() == 0) return false;
    for (const char* reserved : {"user", "empty", "default"})
        if (strcasecmp(name.getText(), reserved) == 0) return false;
    if (!SynthEngine::isPlainFileName(name.getText())) return false;
    const std::string dataFolder = data.getText();
    std::string folderText = folder.getText();
    if (folderText.back() != '/') folderText += "/";
    if (folderText.compare(0, dataFolder.size(), dataFolder) != 0) return false;
    const std::string extension =
        part.getPatchExtension().getLength() > 0 ? part.getPatchExtension().getText() : "prt_nbr";
    path = folderText + name.getText() + "." + extension;
    if (!fileExists(path.c_str()) || isArchivePath(path.c_str())) return false;
    library = part.getEntryDescriptor().library.getText() != nullptr ? part.getEntryDescriptor().library.getText() : "";
    return true;
}
} // namespace

void SynthEnginePane::savePatch(bool quick)
{
    auto* part = dynamic_cast<SynthEngine*>(engine);
    auto* browser = dynamic_cast<SynthPartBrowserPane*>(getBuiltPage(kBrowserPage));
    std::string path, library;
    if (quick && part != nullptr && quickSavePath(*part, path, library))
    {
        if (!confirmCaution(kDialogKindOkCancel, "Overwrite current Patch?")) return;
        const std::string attributes =
            part->getEntryDescriptor().attributes.getText() != nullptr ? part->getEntryDescriptor().attributes.getText() : "";
        if (part->savePatchFile(path.c_str(), library.c_str(), attributes.c_str()) != 1)
        {
            NotificationAlert(nullptr).notice(("Cannot save the patch to " + path).c_str());
            return;
        }
        // The index learns of the saved patch, which the part's browser then shows.
        SimpleProjectObjectIndex* index = browser != nullptr ? browser->getIndex() : nullptr;
        if (index != nullptr)
        {
            SimpleEntryDescriptor entry;
            XjString name, folder;
            part->getPatchIdentity(name, &folder);
            entry.name = name;
            entry.library = library.c_str();
            entry.folderPath = folder;
            entry.attributes.fromText(attributes.c_str(), true);
            index->addEntry(entry);
        }
        return;
    }
    // The save pane opens over the Browser page, which is seen whole in the wide form only.
    askForWideForm();
    selectTab(kBrowserPage, false);
    if (browser != nullptr) browser->savePatchAs();
}

bool SynthEnginePane::renamePatch(const char* name)
{
    auto* part = dynamic_cast<SynthEngine*>(engine);
    if (part == nullptr || name == nullptr || name[0] == 0) return false;
    // The name becomes the patch's file name when it is saved: one plain file name, nothing else.
    if (!SaveWithAttributesPane::isSafePathComponent(name))
    {
        NotificationAlert(nullptr).notice(("\"" + std::string(name) + "\" is not a valid patch name").c_str());
        return false;
    }
    XjString current;
    part->getPatchIdentity(current, nullptr);
    XjString title;
    part->getPresetTitle(title, false);
    if (current.compare(name) == 0 && title.compare(name) == 0) return false;
    {
        std::lock_guard<std::recursive_mutex> guard(part->getStateLock());
        part->setProgramName(part->getCurrentProgram(), name);
    }
    // The identity's change (part-local 5) has the editor show the new name.
    part->setPatchIdentityText(name);
    return true;
}
