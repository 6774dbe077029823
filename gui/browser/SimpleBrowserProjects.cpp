// The sound browser's projects: the project menu, the tags that make an entry a
// member of a project, and renames and deletions of projects in every browser.

#include "gui/browser/SimpleBrowserPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/XjStringList.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Keeps membership of a project as a value of the "Project" attribute on index entries, beside a
// separate list of project names that fills the menus. When the project menu opens, mouseClicked
// rebuilds it; handleProjectControl then notes what was picked, and the next mouseClicked with
// another phase has runProjectMenuChoice carry it out, while a deletion runs at once. Single rows
// are read through loadRowEntry, groups of rows are tagged by setTagOnEntries, and renames and
// deletions go through applyProjectAction over the index. The query is rerun after project tags
// change, so the list follows the index.
constexpr const char* kProjectAttribute = "Project";
constexpr const char* kProjectPrompt = "<project name>";
// The position of a text is its index in the menu. MainEntry, the submenu table in
// buildProjectMenus and that method's loop bound of 8 rely on it, so moving or inserting a text
// means changing them too.
constexpr const char* const kProjectMenuEntries[] = {
    "Create Project", "Show Projects", "Rename Project", "Delete All Projects", "Delete Project",
    "Add all marked items to project", "Add all listed items to project", "Share Project"};
// Entries that act when picked in the main menu. The indices left out, 2 and 4 to 7, open submenus
// instead and are handled by submenu.
enum MainEntry
{
    kCreateProject = 0,
    kShowProjects = 1,
    kDeleteAllProjects = 3
};

/** n with "," between groups of three digits. */
std::string withThousands(int n)
{
    const std::string digits = std::to_string(std::abs(n));
    std::string out = n < 0 ? "-" : "";
    for (size_t i = 0; i < digits.size(); ++i)
    {
        // A comma goes in where the number of digits still to come is a multiple of three: 1234567
        // gets one at i = 1 (6 left) and i = 4 (3 left), giving 1,234,567. The test for i > 0
        // keeps 123456 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Puts the fillers in place of the %s marks, in order. A mark without a filler left yields
// nothing, and any other character, a lone % included, is copied as it is. The fillers are built
// as std::string, so a char pointer passed here must not be null.
std::string format(const char* pattern, std::initializer_list<std::string> fillers)
{
    std::string out;
    auto next = fillers.begin();
    for (const char* c = pattern; *c != 0; ++c)
    {
        if (c[0] == '%' && c[1] == 's')
        {
            if (next != fillers.end()) out += *next++;
            ++c;
        }
        else
            out += *c;
    }
    return out;
}

void notice(const std::string& text)
{
    NotificationAlert(nullptr).alert("Notice", text.c_str());
}

/** Asks whether n items go into project (pattern: verb, count, pronoun, project, warning). */
bool confirmAdding(const char* pattern, int n, const char* project)
{
    // The fillers must stay in the order of the marks in both callers' patterns. With n = 1200 the
    // question reads "There are 1,200 items marked.  Add them into ... project?" followed by the
    // warning, which appears from 11 items on.
    const std::string question = format(pattern, {n == 1 ? "is" : "are", withThousands(n), n == 1 ? "it" : "them",
                                                  project, n > 10 ? "This action cannot be easily undone." : ""});
    return confirmCaution(kDialogKindOkCancel, question.c_str());
}

// Fits between "patches" and " or multis", so it brings its own leading comma and ends without a
// space.
const char* soundsourcesFiller()
{
    return ", soundsources,";
}
} // namespace

//==============================================================================
void SimpleBrowserPane::buildProjectControls()
{
    // The canvas is added before the menu at the same position, so the menu is drawn over it.
    projectCanvas = new GOCanvas(x0 + 587, y0 + 56, getBitmap(6301), this, -1);
    addControlAndRegister(projectCanvas);
    const auto makeMenu = [this](int x, int y)
    {
        // As wide as the strip behind it, which ends before the Share button.
        auto* menu = new GOPopupMenu(x, y, this, -1, false, false, GOPopupMenu::kStyleNoText, 100);
        menu->applyStandardStyle(kToolkitBlue, false);
        menu->setStyle(menu->getStyle() | COptionMenu::kCheckStyle | GOPopupMenu::kStyleNoText);
        menu->setFontColor(kToolkitBlue);
        return menu;
    };
    projectMenu = makeMenu(x0 + 587, y0 + 56);
    // This entry lasts only until the menu is first opened, when buildProjectMenus clears the menu
    // and fills it anew.
    projectMenu->appendEntry("dummy");
    projectMenu->setOpenListener(this);
    addControlAndRegister(projectMenu);
    // The loop variable is a reference to the pointer, so the new menus land in projectSubmenus
    // itself. They are not registered as controls here; buildProjectMenus hangs them into the main
    // menu.
    for (GOPopupMenu*& submenu : projectSubmenus)
        submenu = makeMenu(0, 0);
    // The field waits far outside the visible area until runProjectMenuChoice opens it at the
    // menu's place, for a new name or for a rename.
    projectNameEdit = new GOTextEdit(CRect(-2000, -2000, -1880, -1980), this, -1, "", nullptr, 0, 1, kProjectPrompt);
    addControlAndRegister(projectNameEdit);

    editTagsButton = new GOKickButton(x0 + 21, y0 + 627, this, -1, getBitmap(6023), false);
    addControlAndRegister(editTagsButton);
    editTagsPane = new EditTagsPane(index, 0, 0, this, false, "Nimbra Library");
    addPane(editTagsPane);

    if (index != nullptr) ProjectNameList::collectFrom(*index);
}

//==============================================================================
bool SimpleBrowserPane::loadRowEntry(int row, SimpleEntryDescriptor& entry)
{
    // The row has to exist in both row lists and in the visible list before it is used as an
    // index. A row of -1, which callers pass when there is no list, fails here too, so a true
    // result also proves that index and currentList are set.
    if (index == nullptr || currentList == nullptr || row < 0 || row >= rowLibraries.count ||
        row >= rowPaths.count || row >= currentList->getList()->getLineCount())
        return false;
    XjString name;
    getRowName(row, name);
    entry.clear();
    entry.name = name;
    entry.library = *rowLibraries.at(row);
    entry.folderPath = *rowPaths.at(row);
    XjStringList unused;
    // Callers read entry.attributes after a true result, so this call is made for what it fills
    // into entry; the separate list of values is dropped.
    return index->getEntryAttributeValues(entry, kProjectAttribute, unused);
}

// Gives one flag per line of the current list, in row order, and an empty vector when there is no
// list. Callers can therefore loop over the result without checking the list themselves.
std::vector<bool> SimpleBrowserPane::rowsInScope(int scope)
{
    GOTextList* rows = currentList != nullptr ? currentList->getList() : nullptr;
    const int count = rows != nullptr ? rows->getLineCount() : 0;
    // The starting value settles kScopeListed by itself, with every flag true. The other scopes
    // start from false and set their rows below.
    std::vector<bool> inScope(size_t(count), scope == kScopeListed);
    if (rows == nullptr) return inScope;
    if (scope == kScopeSelected && rows->getSelectedIndex() >= 0 && rows->getSelectedIndex() < count)
        inScope[size_t(rows->getSelectedIndex())] = true;
    if (scope == kScopeMarked)
    {
        // Marks are known by their text only. If two rows have the same name and one of them is
        // marked, both come into scope.
        const std::vector<std::string> marked = rows->getMarkedTexts();
        for (int i = 0; i < count; ++i)
        {
            XjString name;
            getRowName(i, name);
            inScope[size_t(i)] =
                std::find(marked.begin(), marked.end(), name.getText() != nullptr ? name.getText() : "") !=
                marked.end();
        }
    }
    return inScope;
}

// Adds or removes one attribute value on the rows in scope and returns how many entries were
// stored. With persist the change goes through updateEntryAttributes; without it the entry is only
// handed to the index by addEntry, which sortMarkedToTop uses for a passing tag.
int SimpleBrowserPane::setTagOnEntries(const char* name, const char* value, bool add, int scope, bool persist)
{
    if (name == nullptr || value == nullptr || name[0] == 0 || value[0] == 0 || index == nullptr) return 0;
    const std::vector<bool> inScope = rowsInScope(scope);
    int stored = 0;
    int failed = 0;
    for (size_t row = 0; row < inScope.size(); ++row)
    {
        SimpleEntryDescriptor entry;
        if (!inScope[row] || !loadRowEntry(static_cast<int>(row), entry)) continue;
        const bool present = entry.attributes.contains(name, value);
        // Skips entries already in the wanted state: adding a value that is there, or removing one
        // that is not. They count neither as stored nor as failed.
        if (add == present) continue;
        if (add)
            entry.attributes.add(name, value, true);
        else
        {
            const XjString removed(value);
            entry.attributes.remove(XjString(name), &removed);
        }
        // A write that fails changes nothing on disk: the entry is not counted as changed.
        const bool done = persist ? index->updateEntryAttributes(entry, true) : index->addEntry(entry);
        if (done)
            ++stored;
        else
            ++failed;
    }
    // Failures are gathered over the loop, so the user gets a single notice with the total instead
    // of one for each row.
    if (failed > 0)
        notice(format("Unable to change %s item%s because the data file is write-protected",
                      {withThousands(failed), failed == 1 ? "" : "s"}));
    return stored;
}

// Tags the marked or the listed rows and reruns the query to show the result. The return value
// counts newly tagged entries only: of 10 rows in scope with 3 already in the project, it is 7 if
// all writes succeed.
int SimpleBrowserPane::setProjectTag(const char* project, bool markedOnly, bool persist)
{
    const int stored = setTagOnEntries(kProjectAttribute, project, true, markedOnly ? kScopeMarked : kScopeListed,
                                       persist);
    if (stored >= 0) runQuery(0, true);
    return stored;
}

// Takes the given values off the entries that carry them and, when newValue is not empty, puts
// newValue in their place; a null or empty newValue makes it a deletion. It works on entries
// collected from the index, not on the rows listed. A false result can follow a partly done
// action, since entries stored before a failure keep their change.
bool SimpleBrowserPane::applyProjectAction(const char* attribute, const XjStringList& values, const char* newValue,
                                           bool notify, bool withNotice, bool requery)
{
    if (index == nullptr || attribute == nullptr) return false;
    const bool rename = newValue != nullptr && newValue[0] != 0;
    std::vector<std::unique_ptr<SimpleEntryDescriptor>> entries;
    index->collectEntries(entries, nullptr, nullptr);
    int failed = 0;
    for (auto& entry : entries)
    {
        bool changed = false;
        for (int v = 0; v < values.count; ++v)
        {
            const XjString* old = values.at(v);
            // Removal repeats until the value is gone, so an entry holding the same value twice
            // does not keep one. The changed flag is set only here, which keeps the new name off
            // entries that never had an old one.
            while (entry->attributes.contains(attribute, old->getText()))
            {
                entry->attributes.remove(XjString(attribute), old);
                changed = true;
            }
            if (changed && rename) entry->attributes.add(attribute, newValue, true);
        }
        // Read-only libraries keep the change in the supplemental index: updateEntryAttributes sees to it.
        if (changed && !index->updateEntryAttributes(*entry, true)) ++failed;
    }
    // The index is written once after the loop, whatever the number of entries, and a failure here
    // makes the action fail even if no single entry did.
    const bool written = index->writeMemoryIndexToDisk();
    if (requery) runQuery(0, true);
    // Only a deletion drops the names here. For a rename, renameProject has already exchanged the
    // old name for the new one.
    if (!rename)
        for (int v = 0; v < values.count; ++v)
            ProjectNameList::remove(values.at(v)->getText());
    // Passes the finished action to the owner, naming this browser as its source. The owner gets
    // null for a deletion, in the same form in which onSiblingProjectAction takes it.
    if (notify && owner != nullptr) owner->projectActionDone(this, values, rename ? newValue : nullptr);
    if (failed > 0 || !written)
    {
        notice(failed > 0 ? format("Unable to change %s item%s because the data file is write-protected",
                                   {withThousands(failed), failed == 1 ? "" : "s"})
                          : std::string("Unable to write the index after the project action"));
        return false;
    }
    if (withNotice) notice("Project action completed.");
    return true;
}

// Repeats an action reported from elsewhere. It passes notify as false, so the action is not
// reported to the owner again, and asks for no completion notice; failures are still shown.
void SimpleBrowserPane::onSiblingProjectAction(const XjStringList& values, const char* newValue)
{
    applyProjectAction(kProjectAttribute, values, newValue, false, false, true);
}

bool SimpleBrowserPane::renameProject(const char* oldName, const char* newName)
{
    if (oldName == nullptr || newName == nullptr || newName[0] == 0) return false;
    if (!confirmCaution(kDialogKindOkCancel, format("Change project name %s to %s?", {oldName, newName}).c_str()))
        return false;
    // The names are exchanged before the tags because applyProjectAction leaves the name list
    // alone when renaming. It happens after the confirmation, so cancelling changes nothing.
    ProjectNameList::remove(oldName);
    ProjectNameList::add(newName);
    XjStringList values;
    values.add(oldName);
    return applyProjectAction(kProjectAttribute, values, newName, true, true, true);
}

bool SimpleBrowserPane::deleteProject(const char* name)
{
    if (name == nullptr || name[0] == 0) return false;
    if (!confirmCaution(kDialogKindOkCancel,
                        format("Delete the %s project?  This will not delete any patches, multis, or soundsources - "
                               "but will remove all %s project tags.  This cannot be undone.",
                               {name, name})
                            .c_str()))
        return false;
    // A null newValue below turns the action into a deletion, which also takes the name out of the
    // list.
    XjStringList values;
    values.add(name);
    return applyProjectAction(kProjectAttribute, values, nullptr, true, true, true);
}

// Puts the selected entry into the project or, if it is already a member, takes it out. This is
// what picking a project name in the main menu does, and the check marks set by
// updateProjectMenuChecks show which of the two will happen.
bool SimpleBrowserPane::toggleProjectOfSelection(const char* project)
{
    SimpleEntryDescriptor entry;
    const int selected = currentList != nullptr ? currentList->getList()->getSelectedIndex() : -1;
    // A missing list, selection or index all end here, so index can be used below without a check
    // of its own.
    if (!loadRowEntry(selected, entry))
    {
        notice("Select an item in browser list before assigning to a project");
        return false;
    }
    if (entry.attributes.contains(kProjectAttribute, project))
    {
        const XjString removed(project);
        entry.attributes.remove(XjString(kProjectAttribute), &removed);
    }
    else
        entry.attributes.add(kProjectAttribute, project, true);
    if (!index->updateEntryAttributes(entry, true))
    {
        notice("Unable to add to project because the data file is write-protected");
        return false;
    }
    runQuery(0, true);
    return true;
}

//==============================================================================
void SimpleBrowserPane::buildProjectMenus()
{
    projectMenu->removeAllEntry();
    for (GOPopupMenu* submenu : projectSubmenus)
        submenu->removeAllEntry();
    // Pairs an index in kProjectMenuEntries with the submenu that opens there; indices not in the
    // table become plain entries.
    const std::pair<int, GOPopupMenu*> opening[] = {{2, projectSubmenus[kRenameSubmenu]},
                                                    {4, projectSubmenus[kDeleteSubmenu]},
                                                    {5, projectSubmenus[kAddMarkedSubmenu]},
                                                    {6, projectSubmenus[kAddListedSubmenu]},
                                                    {7, projectSubmenus[kShareSubmenu]}};
    for (int i = 0; i < 8; ++i)
    {
        GOPopupMenu* submenu = nullptr;
        for (const auto& [entry, menu] : opening)
            if (entry == i) submenu = menu;
        if (submenu != nullptr)
            projectMenu->COptionMenu::addEntry(submenu, kProjectMenuEntries[i]);
        else
            projectMenu->appendEntry(kProjectMenuEntries[i]);
    }
    // The separator takes index 8, after the fixed entries 0 to 7, so the first project name has
    // index 9. kFirstProjectEntry has to agree with that.
    projectMenu->appendEntry("-");
    XjStringList names;
    ProjectNameList::copyTo(names);
    for (int i = 0; i < names.count; ++i)
    {
        projectMenu->appendEntry(names.at(i)->getText());
        for (GOPopupMenu* submenu : projectSubmenus)
            submenu->appendEntry(names.at(i)->getText());
    }
    // Uses the same test as the kShowProjects branch of runProjectMenuChoice, so the check mark
    // tells whether picking the entry will show or hide the project column.
    if (CMenuItem* show = projectMenu->getItem(kShowProjects))
    {
        XjString shown;
        if (titleMenus[1] != nullptr) titleMenus[1]->getCurrentText(shown);
        show->setChecked(shown.compare(kProjectAttribute) == 0);
    }
    updateProjectMenuChecks();
}

void SimpleBrowserPane::updateProjectMenuChecks()
{
    SimpleEntryDescriptor entry;
    const int selected = currentList != nullptr ? currentList->getList()->getSelectedIndex() : -1;
    XjStringList projects;
    if (loadRowEntry(selected, entry)) entry.attributes.getValues(kProjectAttribute, projects);
    // Starts behind the fixed entries, which leaves the check mark of "Show Projects" untouched.
    // If no entry could be loaded, projects is empty and the names all lose their marks.
    for (int i = kFirstProjectEntry; i < projectMenu->getNbEntries(); ++i)
    {
        CMenuItem* item = projectMenu->getItem(i);
        if (item == nullptr || item->getSubmenu() != nullptr) continue;
        item->setChecked(projects.indexOfText(item->getTitle().c_str(), false) >= 0);
    }
    projectMenu->setDirty();
}

// Phase 0 prepares the menu for opening; any other phase runs what was picked meanwhile.
void SimpleBrowserPane::mouseClicked(CControl* control, int detail, int phase, const CPoint& where)
{
    ObjectIndexBrowser::mouseClicked(control, detail, phase, where);
    if (control == nullptr || control != projectMenu) return;
    if (phase == 0)
    {
        // Clears the picks of the previous opening. Without this, closing the menu with no new
        // pick would run the old one again, because the pending texts are not emptied after use.
        pendingMainChoice = -1;
        for (XjString* pending : {&pendingRename, &pendingAddMarked, &pendingAddListed, &pendingShare})
            *pending = "";
        buildProjectMenus();
        return;
    }
    runProjectMenuChoice();
}

void SimpleBrowserPane::runProjectMenuChoice()
{
    const CRect at = projectMenu->getViewSize();
    // Picks from submenus come first, and each returns, so at most one action runs per opening.
    if (pendingRename.getLength() > 0)
    {
        // The name is copied because editing ends later, in projectNameEditFinished, and the next
        // opening of the menu empties pendingRename. Mode 1 tells that method to rename, mode 0 to
        // create.
        renameOldName = pendingRename;
        nameEditMode = 1;
        projectNameEdit->openAt(at.left, at.top, 160, 1, renameOldName.getText(), 1, true);
        return;
    }
    if (pendingAddMarked.getLength() > 0)
    {
        addMarkedToProject(pendingAddMarked.getText());
        return;
    }
    if (pendingAddListed.getLength() > 0)
    {
        addListedToProject(pendingAddListed.getText());
        return;
    }
    if (pendingShare.getLength() > 0)
    {
        shareProject(pendingShare.getText(), pendingShare.getText());
        return;
    }
    // The choice is taken and reset before it is acted on, so a further call without a new pick
    // does nothing.
    const int choice = pendingMainChoice;
    pendingMainChoice = -1;
    if (choice == kCreateProject)
    {
        nameEditMode = 0;
        projectNameEdit->openAt(at.left, at.top, 160, 0, kProjectPrompt, 1, true);
    }
    else if (choice == kShowProjects)
    {
        XjString shown;
        if (titleMenus[1] != nullptr) titleMenus[1]->getCurrentText(shown);
        setActiveTab(kTabAttr);
        // Switches the column between the two attributes: "Project" goes back to "Category",
        // anything else becomes "Project".
        setColumnAttribute(1, shown.compare(kProjectAttribute) == 0 ? "Category" : kProjectAttribute);
        runQuery(0, true);
    }
    else if (choice == kDeleteAllProjects)
    {
        if (!confirmCaution(kDialogKindOkCancel,
                            "Delete all projects?  This will not delete any patches, multis, or soundsources - but "
                            "will remove all project tags. This may take several minutes.  This cannot be undone."))
            return;
        // Works on a copy, since applyProjectAction removes names from the shared list while it
        // goes through these. Its own completion notice is turned off in favour of the one here.
        XjStringList names;
        ProjectNameList::copyTo(names);
        if (applyProjectAction(kProjectAttribute, names, nullptr, true, false, true)) notice("All project tags removed");
    }
    else if (choice >= kFirstProjectEntry)
    {
        char title[256];
        if (projectMenu->getEntry(choice, title, sizeof(title))) toggleProjectOfSelection(title);
    }
}

void SimpleBrowserPane::addMarkedToProject(const char* project)
{
    const int n = currentList != nullptr ? static_cast<int>(currentList->getList()->getMarkedTexts().size()) : 0;
    if (n <= 0)
    {
        notice(format("Shift-click on patches%s or multis to mark them.  After marking, then you can share marked "
                      "items or add them into a project.",
                      {soundsourcesFiller()}));
        return;
    }
    if (!confirmAdding("There %s %s items marked.  Add %s into %s project?  %s", n, project)) return;
    setProjectTag(project, true, true);
    // The marks are cleared once the items have been handled; after a refused confirmation they
    // stay for another try.
    currentList->getList()->setMarkedTexts(XjStringList());
    currentList->getList()->setDirty();
}

void SimpleBrowserPane::addListedToProject(const char* project)
{
    const int n = currentList != nullptr ? currentList->getList()->getLineCount() : 0;
    if (n <= 0)
    {
        notice("No items listed.  Change browser filters then try again.");
        return;
    }
    XjString library;
    if (valueWidgets[0] != nullptr) valueWidgets[0]->getCurrentText(library);
    // An empty library choice and the "All" choices count as factory, like a library of one of the
    // two kinds asked for here. Only then does the limit below apply.
    const bool factory = library.getLength() == 0 || library.compare("All") == 0 ||
                         library.compare("All Halcyra") == 0 ||
                         (index != nullptr && (index->getLibraryKind(library.getText()) ==
                                                   SimpleProjectObjectIndex::kFactoryLibrary ||
                                               index->getLibraryKind(library.getText()) ==
                                                   SimpleProjectObjectIndex::kOstrandLibrary));
    const BrowserQueryInput input = collectQueryInput(false);
    // Stays true only if there is no search text beyond the "Search" placeholder and columns from
    // 2 on have nothing selected except "All".
    bool unfiltered = input.searchText.empty() || input.searchText == "Search";
    for (int c = 2; c < columnCount && c < kBrowserColumnCount; ++c)
        unfiltered = unfiltered && (input.selected[size_t(c)].empty() ||
                                    (input.selected[size_t(c)].size() == 1 && input.selected[size_t(c)][0] == "All"));
    // Within factory content, 40 items pass if a filter narrows the list but not without one, and
    // 101 items are refused either way. Other libraries have no limit here.
    if (factory && (unfiltered || n > 100))
    {
        notice(format("This exceeds the limit on the number of factory patches or multis which may be added to a "
                      "project at one time.    Reduce the quantity by using browser filters, or add patches and "
                      "multis into the %s project one at a time.",
                      {project}));
        return;
    }
    if (!confirmAdding("There %s %s items listed.  Add %s into %s project? %s", n, project)) return;
    setProjectTag(project, false, true);
}

void SimpleBrowserPane::projectNameEditFinished()
{
    XjString text;
    projectNameEdit->getText(text);
    projectNameEdit->setVisible(false);
    SignalControl redraw(kSignalTagRedrawNow);
    ObjectIndexBrowser::valueChanged(nullptr, &redraw);
    // An emptied field counts as giving up, as does the unchanged prompt or the unchanged old name
    // below.
    if (text.getLength() == 0) return;
    if (nameEditMode == 0)
    {
        // A new project is only a name in the list at this point; no entry carries its tag until
        // one is added.
        if (text.compare(kProjectPrompt) != 0) ProjectNameList::add(text.getText());
    }
    else if (text.compare(renameOldName) != 0)
    {
        renameProject(renameOldName.getText(), text.getText());
    }
}

void SimpleBrowserPane::sortMarkedToTop()
{
    if (currentList == nullptr || currentList->getList()->getMarkedTexts().empty())
    {
        notice(format("Shift-click on patches%s or multis to mark them.  After marking, then you can sort to put "
                      "the marked items at top.",
                      {soundsourcesFiller()}));
        return;
    }
    // The "Marked" order puts entries with a "2ndary" value first: the marked rows carry one in memory
    // for as long as the sort takes.
    setTagOnEntries("2ndary", "Yes", true, kScopeMarked, false);
    setSortMode(kSortMarkedFirst);
    // The sort has to finish while the rows still carry the value, so the removal waits for the
    // query. The removal then finds the marked rows again by name, which works although their
    // positions have changed.
    waitForQuery(10000);
    setTagOnEntries("2ndary", "Yes", false, kScopeMarked, false);
    currentList->getList()->scrollToLine(0);
}

//==============================================================================
bool SimpleBrowserPane::handleProjectControl(CControl* control)
{
    // Returns true when the control was dealt with here. Sort modes other than marked first return
    // false, which leaves them to the caller.
    if (control == sortMenu)
    {
        const int chosen = sortMenu->getSelectedIndex();
        if (chosen < 0 || chosen >= static_cast<int>(sortMenuModes.size()) ||
            sortMenuModes[size_t(chosen)] != kSortMarkedFirst)
            return false;
        sortMarkedToTop();
        return true;
    }
    if (control == projectMenu)
    {
        // Only the index is noted; mouseClicked starts the action through runProjectMenuChoice.
        pendingMainChoice = projectMenu->getCurrentIndex();
        return true;
    }
    for (int which = 0; which < kProjectSubmenuCount; ++which)
    {
        GOPopupMenu* submenu = projectSubmenus[size_t(which)];
        if (control != submenu) continue;
        XjString title;
        submenu->getCurrentText(title);
        // Four of the submenus just store the chosen name for runProjectMenuChoice. Deletion asks
        // and acts straight away, leaving nothing pending behind it.
        switch (which)
        {
        case kRenameSubmenu: pendingRename = title; break;
        case kAddMarkedSubmenu: pendingAddMarked = title; break;
        case kAddListedSubmenu: pendingAddListed = title; break;
        case kShareSubmenu: pendingShare = title; break;
        case kDeleteSubmenu: deleteProject(title.getText()); break;
        default: break;
        }
        return true;
    }
    if (control == projectNameEdit)
    {
        projectNameEditFinished();
        return true;
    }
    if (control == editTagsButton)
    {
        // Acts only while the button's value is on; the change back to off is taken as handled
        // without opening the editor again.
        if (control->getValue() > 0.5f) openTagEditor();
        return true;
    }
    return handleTagEditorControl(control);
}
