/*
 * Translates between folders and location tags when an object is saved. chooseFolderAndTag goes
 * from a chosen path to tags: it finds the library around the file, names each folder level as an
 * attribute and loads the editor with the result. save goes the other way: it gathers the edited
 * tags, has computeTargetFolder build the folder from them, writes through the browser and then
 * adds the entry to the index. The two call each other, since choosing without the editor saves at
 * once and a failed write opens the chooser again. chooserFrame and targetFolder carry state
 * between those steps.
 */
#include "gui/browser/SaveWithAttributesPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/frame/FileChooser.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Gives paths one form for comparing and splitting: "C:\Lib\" becomes "C:/Lib". A lone "/" is
// kept, and null becomes an empty string.
std::string slashed(const char* path)
{
    std::string text(path != nullptr ? path : "");
    for (char& c : text)
        if (c == '\\') c = '/';
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

/** The folder names of path below its root (the file name left out). */
std::vector<std::string> folderNames(const std::string& path)
{
    std::vector<std::string> names;
    size_t start = 0;
    while (start < path.size())
    {
        const size_t end = path.find('/', start);
        if (end == std::string::npos) break; // the file name
        // Empty parts from a leading or doubled "/" are skipped, so "/a//b/x.prt" gives "a" and
        // "b".
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

/** Whether path lies inside folder (both absolute, "/" separators), component by component. */
bool isInsideFolder(const std::string& path, const std::string& folder)
{
    const std::filesystem::path normal = std::filesystem::path(path).lexically_normal();
    const std::filesystem::path base = std::filesystem::path(folder).lexically_normal();
    const std::filesystem::path rest = normal.lexically_relative(base);
    // Works on the text of the paths alone and does not follow links. With folder "/lib",
    // "/libs/a" becomes "../libs/a" and is refused, where a plain prefix test would accept it. The
    // folder itself gives "." and is refused as well, as is a path with no relative form, which
    // gives an empty one.
    return !rest.empty() && rest.native().rfind("..", 0) != 0 && rest != ".";
}

void warning(const std::string& text)
{
    NotificationAlert(nullptr).alert("Warning", text.c_str());
}
} // namespace

SaveWithAttributesPane::SaveWithAttributesPane(SimpleBrowserPane* browserIn, const char* extensionIn,
                                               const char* kind, SimpleProjectObjectIndex* indexIn, int x, int y,
                                               GOControlListener* parent, bool showName,
                                               const char* factoryLibraryName)
    : EditTagsPane(indexIn, x, y, parent, showName, factoryLibraryName), browser(browserIn),
      extension(extensionIn != nullptr ? extensionIn : ""), kindLabel(kind != nullptr ? kind : "")
{
}

bool SaveWithAttributesPane::isSafePathComponent(const char* name)
{
    if (name == nullptr || name[0] == 0) return false;
    const std::string text(name);
    if (text == "." || text == "..") return false;
    // The bytes are read as unsigned, so those of UTF-8 letters, which are above 0x7f, do not
    // count as negative and fail the test against 0x20.
    for (unsigned char c : text)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

bool SaveWithAttributesPane::chooseFolderAndTag(const char* folder, const AttributeValueGroup& tags, const char* name,
                                                CFrame* frame, const char* label, bool showEditor)
{
    buildControls();
    // Remembered so that save can open the chooser in the same frame when writing fails.
    chooserFrame = frame;
    std::string initial = slashed(folder) + "/" + (name != nullptr ? name : "") + "." + extension.getText();
    const std::string title = label != nullptr && label[0] != 0
                                  ? std::string("Save ") + label + " - Select Category Folder"
                                  : std::string("Select Category Folder");
    NotificationAlert alerts(nullptr);
    for (;;)
    {
        XjString chosen;
        if (!FileChooser(nullptr).chooseSaveFile(chosen, extension.getText(), initial.c_str(), title.c_str(), false))
            return false;
        // Tested before shortcuts are resolved; after the notice the chooser opens again at the
        // same starting path.
        if (isArchivePath(chosen.getText()))
        {
            alerts.alert("Notice", "Cannot save into a Factory folder");
            continue;
        }
        resolveShortcutInPlace(chosen);
        const std::string path = slashed(chosen.getText());

        // The first library whose folder holds the chosen file gives the level the location tags start at.
        int startLevel = -1;
        for (int i = 0; index != nullptr && startLevel < 0; ++i)
        {
            XjString libraryName, libraryFolder;
            if (!index->getLibraryAt(i, libraryName, libraryFolder)) break;
            resolveShortcutInPlace(libraryFolder);
            const std::string base = slashed(libraryFolder.getText());
            // The added "/x" plays the file name that folderNames drops. For base "/u/Lib" the
            // names are "u" and "Lib", so the level is 2 - 1 = 1: the library folder itself, which
            // makes its name the first location tag.
            if (!base.empty() && isInsideFolder(path, base))
                startLevel = static_cast<int>(folderNames(base + "/x").size()) - 1;
        }
        const std::vector<std::string> levels = folderNames(path);
        std::vector<std::string> location;
        if (startLevel >= 0)
            for (size_t l = size_t(startLevel); l < levels.size(); ++l)
                location.push_back(levels[l]);
        // Needs the library and at least one folder below it. A file placed directly in the
        // library's folder gives one level and is turned down, as is a file outside every library.
        if (location.size() >= 2)
        {
            // The tags are copied by way of their text form, so the location can be changed
            // without touching the caller's group.
            AttributeValueGroup located;
            XjString text;
            tags.toText(text, true);
            located.fromText(text.getText(), true);
            std::string levelName = "Category";
            // For levels "Lib", "Keys" and "Soft" this sets Library to Lib, Category to Keys and
            // SubCategory to Soft, and leaves levelName at "SubSubCategory", the first level the
            // path does not have.
            for (size_t l = 0; l < location.size(); ++l)
            {
                const std::string attribute = l == 0 ? "Library" : levelName;
                // A deeper level than before drops the values of the level it replaces.
                located.add(attribute.c_str(), location[l].c_str(), false);
                if (l > 0) levelName = "Sub" + levelName;
            }
            // Removes levels the object had from a deeper folder, starting at the first unused
            // name and ending at the first one absent. Left in, they would make
            // computeTargetFolder add folders the user did not choose.
            for (std::string stale = levelName; ; stale = "Sub" + stale)
            {
                XjString value;
                if (located.getFirstValue(stale.c_str(), value) < 0) break;
                located.removeName(stale.c_str());
            }
            std::unique_ptr<XjString> fileName(newFileNameWithoutExtension(path.c_str()));
            clearRows(false);
            loadTags(located, fileName != nullptr ? fileName->getText() : "", true);
            setShown(true, frame);
            // The pane is shown before save even without the editor, then hidden again. The true
            // returned below says that a folder was chosen, not that the save succeeded.
            if (!showEditor)
            {
                setShown(false, nullptr);
                save();
            }
            return true;
        }
        alerts.alert("Notice", "Select a category folder from the User folder, or create a folder in the User folder "
                               "and select that new folder.");
        // The next round starts from the path just turned down, so the user continues from there.
        initial = path;
    }
}

bool SaveWithAttributesPane::computeTargetFolder(const XjString& directory, const XjString& category, XjString& out)
{
    XjString libraryFolder;
    if (index == nullptr || !index->findLibrary(directory.getText(), &libraryFolder))
    {
        warning(std::string("Cannot save: there is no library named ") + directory.getText());
        return false;
    }
    std::string folder = slashed(libraryFolder.getText());
    const std::string base = folder;
    std::vector<std::string> levels = {category.getText() != nullptr ? category.getText() : ""};
    // Collects deeper levels until the first one missing: Category Keys and SubCategory Soft give
    // the folders Keys/Soft below the library. A SubSubCategory without a SubCategory is not
    // reached.
    for (std::string level = "SubCategory"; ; level = "Sub" + level)
    {
        XjString value;
        if (getHiddenTags().getFirstValue(level.c_str(), value) < 0) break;
        levels.emplace_back(value.getText());
    }
    for (const std::string& level : levels)
    {
        // Tag values name folders: each must be one plain folder name, never a way out of the library.
        if (!isSafePathComponent(level.c_str()))
        {
            warning("Cannot save: \"" + level + "\" is not a valid folder name");
            return false;
        }
        folder += "/" + level;
    }
    // Checks the joined path once more, with "/x" in place of the file. out is assigned only after
    // this, so a failure leaves it unchanged.
    if (!isInsideFolder(folder + "/x", base)) return false;
    out = folder.c_str();
    return true;
}

bool SaveWithAttributesPane::save()
{
    AttributeValueGroup gathered;
    XjString name, category, directory;
    // False here means a required tag has no value; the pane stays open so that the user can fill
    // it in.
    if (!gatherTags(gathered, &name, &category, &directory))
    {
        warning("One or more required attributes do not have an assigned value");
        return false;
    }
    if (name.getLength() == 0)
    {
        warning("Cannot save: name is empty");
        return false;
    }
    if (!isSafePathComponent(name.getText()))
    {
        warning(std::string("Cannot save: \"") + name.getText() + "\" is not a valid file name");
        return false;
    }
    // The category as the tags hold it (the label shows it with line breaks made spaces).
    getHiddenTags().getFirstValue("Category", category);
    XjString folder;
    if (!computeTargetFolder(directory, category, folder)) return false;
    // Set before the write, so getTargetFolder names this folder even if writing fails.
    targetFolder = folder;
    const std::string path = std::string(targetFolder.getText()) + "/" + name.getText() + "." + extension.getText();
    SimpleEntryDescriptor entry;
    entry.name = name;
    entry.library = directory;
    entry.folderPath = targetFolder;
    XjString text;
    gathered.toText(text, true);
    entry.attributes.fromText(text.getText(), true);

    createParentFolders(path.c_str(), 20);
    // A missing browser counts as a failed write, so the code after the failure branch can use
    // browser without a test. index needs none either, because computeTargetFolder fails without
    // it.
    const bool written = browser != nullptr && browser->saveTaggedObject(entry, path.c_str());
    setShown(false, nullptr);
    if (!written)
    {
        std::unique_ptr<XjString> fileName(newFileNameWithoutExtension(path.c_str()));
        // Starts over with the gathered tags, so the values typed so far are kept. The editor is
        // asked for, so this call does not save by itself; false is returned whatever the user
        // picks, and the next press of Save tries again.
        chooseFolderAndTag(targetFolder.getText(), gathered, fileName != nullptr ? fileName->getText() : "",
                           chooserFrame, kindLabel.getText(), true);
        return false;
    }
    if (index->isReadOnly(&entry))
        NotificationAlert(nullptr).alert(
            "Notice", (std::string("Cannot save into ") + directory.getText() +
                       " library because it is protected.  Choose another library, or fix folder permissions and "
                       "restart the plugin.")
                          .c_str());
    // This is what save returns, so false can also mean that the object was written but not added
    // to the index.
    const bool indexed = index->addEntry(entry);
    // A library choice that hides the saved entry ("All Halcyra" for a user's entry, another library) gives way
    // to the entry's own library, so that the entry is listed; otherwise the query runs with the choices kept.
    XjString library;
    if (GOPopupMenu* libraries = browser->getValueWidget(0)) libraries->getCurrentText(library);
    if (library.getLength() > 0 && library.compare("All") != 0 && library.compare(directory.getText()) != 0)
        browser->showDirectory(directory.getText(), nullptr);
    else
        browser->runQuery(0, true);
    browser->showEntry(&entry, false);
    return indexed;
}

void SaveWithAttributesPane::valueChanged(CDrawContext* context, CControl* control)
{
    // The null test keeps a null control from matching an area that does not exist. Values of 0.5
    // or less, such as a button's release, end here too and do not reach the base class.
    if (control != nullptr && control == getSaveArea())
    {
        if (control->getValue() > 0.5f) save();
        return;
    }
    if (control != nullptr && control == getCancelArea())
    {
        if (control->getValue() > 0.5f) setShown(false, nullptr);
        return;
    }
    EditTagsPane::valueChanged(context, control);
}
