// Projects of the sound browser: the project menu creates, toggles, renames and
// deletes projects; the tags reach the object files and the index with their
// markup characters intact; a write that fails is reported and never counted.

#include "BrowserTestSupport.h"

#include "content/index/IndexFileRewrites.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/menus/tests/MenuClickPresenter.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <tinyxml.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace browsertest;

namespace
{
/** Records what the browser tells its owner. */
struct ProjectOwner : SiblingSimpleBrowserListener
{
    void projectActionDone(SimpleBrowserPane*, const XjStringList& values, const char* newValue) override
    {
        std::string text;
        for (int i = 0; i < values.count; ++i)
            text += std::string(values.at(i)->getText()) + "|";
        actions.push_back(text + "->" + (newValue != nullptr ? newValue : "(removed)"));
    }
    std::vector<std::string> actions;
};

/** Answers every question with answer and records it. */
class AnsweringDialogs : public NoticeRecorder
{
public:
    bool showMessageBox(GOFrame* owner, const char* title, const char* text, DialogButtons buttons) override
    {
        NoticeRecorder::showMessageBox(owner, title, text, buttons);
        return buttons == DialogButtons::ok || answer;
    }
    bool answer = true;
};

/** While it lives, the process writes as an unprivileged user (root writes into read-only folders). */
class UnprivilegedWrites
{
public:
    UnprivilegedWrites()
    {
        if (geteuid() == 0) dropped = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~UnprivilegedWrites()
    {
        if (dropped)
        {
            EXPECT_EQ(seteuid(0), 0);
            EXPECT_EQ(setegid(0), 0);
        }
    }

private:
    bool dropped = false;
};

VstKeyCode key(int32_t character, uint8_t virt = VKEY_NONE)
{
    VstKeyCode k;
    k.character = character;
    k.virt = virt;
    return k;
}

class BrowserProjects : public BrowserPaneInFrame<SimpleBrowserPane>
{
protected:
    SiblingSimpleBrowserListener* browserOwner() override { return &owner; }
    /** Opens the project menu with a click and answers it with clicks at positions (a submenu opens its own). */
    void chooseInProjectMenu(std::vector<int> positions)
    {
        widgettest::MenuClickPresenter presenter(std::move(positions));
        const CPoint at = browser->getProjectMenu()->getViewSize().getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
        browser->idle(); // the rows stay the same: a re-query need not be waited for
    }
    void typeIntoFocus(const std::string& text)
    {
        for (char c : text)
            frame->injectKeyDown(key(c));
        frame->injectKeyDown(key(0, VKEY_RETURN));
    }
    /** The "Project" values of an entry as a fresh index read from disk finds them. */
    Names projectsOnDisk(const char* name, const char* library)
    {
        auto reloaded = makeIndex();
        SimpleEntryDescriptor entry;
        entry.name = name;
        entry.library = library;
        XjStringList values;
        reloaded->getEntryAttributeValues(entry, "Project", values);
        Names out;
        for (int i = 0; i < values.count; ++i)
            out.emplace_back(values.at(i)->getText());
        return out;
    }
    /** The "Project" values in the object file's attribute text; the file must parse as XML. */
    Names projectsInFile(const fs::path& file)
    {
        TiXmlDocument document;
        EXPECT_TRUE(document.LoadFile(file.c_str())) << file << ": " << document.ErrorDesc();
        XjString text;
        int start = 0, end = 0;
        EXPECT_TRUE(readAttributeTextFromFile(file.c_str(), text, start, end));
        AttributeValueGroup pairs;
        pairs.fromText(text.getText(), true);
        XjStringList values;
        pairs.getValues("Project", values);
        Names out;
        for (int i = 0; i < values.count; ++i)
            out.emplace_back(values.at(i)->getText());
        return out;
    }
    Names projectNames()
    {
        XjStringList names;
        ProjectNameList::copyTo(names);
        Names out;
        for (int i = 0; i < names.count; ++i)
            out.emplace_back(names.at(i)->getText());
        return out;
    }

    ProjectOwner owner;
    AnsweringDialogs dialogs;
};
} // namespace

TEST_F(BrowserProjects, ProjectNamesWithMarkupCharactersRoundTripThroughTheObjectFilesAndTheIndex)
{
    const std::string name = "Q&A <\"Live\"> 'Set'";
    const fs::path deepBass = userFolder / "Bass" / "Deep Bass.prt_nbr";

    // "Create Project" opens the name field; the typed name joins the project list.
    chooseInProjectMenu({0});
    GOTextEdit* edit = browser->getProjectNameEdit();
    ASSERT_TRUE(edit->isVisible() || edit->getViewSize().left > -1000) << "the name field opened";
    typeIntoFocus(name);
    EXPECT_EQ(projectNames(), (Names{name}));

    // Choosing the project's entry with a selected row makes the entry a member: in its file and the index.
    select("Deep Bass");
    chooseInProjectMenu({SimpleBrowserPane::kFirstProjectEntry});
    EXPECT_EQ(projectsInFile(deepBass), (Names{name}));
    EXPECT_EQ(projectsOnDisk("Deep Bass", "My Sounds"), (Names{name}));
    // The menu ticks the selected entry's projects.
    select("Deep Bass");
    browser->buildProjectMenus();
    EXPECT_TRUE(browser->getProjectMenu()->getItem(SimpleBrowserPane::kFirstProjectEntry)->isChecked());

    // A rename reaches every entry and the other kinds of browsers through the owner.
    const std::string renamed = "R&D \"2\" <b>";
    ASSERT_TRUE(browser->renameProject(name.c_str(), renamed.c_str()));
    EXPECT_EQ(projectsInFile(deepBass), (Names{renamed}));
    EXPECT_EQ(projectsOnDisk("Deep Bass", "My Sounds"), (Names{renamed}));
    EXPECT_EQ(projectNames(), (Names{renamed}));
    EXPECT_EQ(owner.actions, (Names{name + "|->" + renamed}));

    // Deleted through the Delete submenu: the tags go, the entries stay.
    chooseInProjectMenu({4, 0});
    EXPECT_TRUE(projectsInFile(deepBass).empty());
    EXPECT_TRUE(projectsOnDisk("Deep Bass", "My Sounds").empty());
    EXPECT_TRUE(projectNames().empty());
    EXPECT_GE(rowOf("Deep Bass"), 0);
    EXPECT_EQ(owner.actions.back(), renamed + "|->(removed)");
}

TEST_F(BrowserProjects, MarkedAndListedItemsAreAddedToAProjectAfterTheQuestion)
{
    ProjectNameList::add("Gig");
    // Toggling on an entry that has the project in another letter case removes that pair.
    select("Warm Pad 2");
    ASSERT_TRUE(browser->toggleProjectOfSelection("GIG"));
    select("Warm Pad 2");
    ASSERT_TRUE(browser->toggleProjectOfSelection("gig"));
    EXPECT_TRUE(projectsOnDisk("Warm Pad 2", "My Sounds").empty());

    XjStringList marked;
    marked.add("Deep Bass");
    marked.add("Warm Pad 2");
    list().setMarkedTexts(marked);
    chooseInProjectMenu({5, 0}); // "Add all marked items to project" > "Gig"
    EXPECT_EQ(dialogs.shown.back(),
              "Caution|There are 2 items marked.  Add them into Gig project?  ");
    EXPECT_EQ(projectsOnDisk("Deep Bass", "My Sounds"), (Names{"Gig"}));
    EXPECT_EQ(projectsOnDisk("Warm Pad 2", "My Sounds"), (Names{"Gig"}));
    EXPECT_TRUE(list().getMarkedTexts().empty()) << "the marks are cleared";

    // The question's fillers: one item, ten, eleven (the warning), thousands with separators. Cancelled.
    dialogs.answer = false;
    const std::pair<int, std::string> questions[] = {
        {1, "There is 1 items marked.  Add it into Gig project?  "},
        {10, "There are 10 items marked.  Add them into Gig project?  "},
        {11, "There are 11 items marked.  Add them into Gig project?  This action cannot be easily undone."},
        {1234, "There are 1,234 items marked.  Add them into Gig project?  This action cannot be easily undone."},
    };
    for (const auto& [count, question] : questions)
    {
        XjStringList names;
        for (int i = 0; i < count; ++i)
            names.add(("Item " + std::to_string(i)).c_str());
        list().setMarkedTexts(names);
        chooseInProjectMenu({5, 0});
        EXPECT_EQ(dialogs.shown.back(), "Caution|" + question);
    }

    // Nothing marked: how to mark. All listed in the whole factory set without filters: refused.
    list().setMarkedTexts(XjStringList());
    chooseInProjectMenu({5, 0});
    EXPECT_EQ(dialogs.shown.back(), "Notice|Shift-click on patches, soundsources, or multis to mark them.  After "
                                    "marking, then you can share marked items or add them into a project.");
    chooseInProjectMenu({6, 0});
    EXPECT_EQ(dialogs.shown.back().rfind("Notice|This exceeds the limit on the number of factory patches", 0), 0u);
}

TEST_F(BrowserProjects, AFailedWriteIsReportedAndNeverCountedAsAChange)
{
    if (geteuid() != 0 && access(userFolder.c_str(), W_OK) != 0) GTEST_SKIP();
    ProjectNameList::add("Gig");
    select("Deep Bass");
    ASSERT_TRUE(browser->toggleProjectOfSelection("Gig"));
    const fs::path deepBass = userFolder / "Bass" / "Deep Bass.prt_nbr";
    const fs::path warmPad = userFolder / "Pad" / "Warm Pad 2.prt_nbr";
    const std::string deepBassBefore = indextest::readText(deepBass);
    const std::string warmPadBefore = indextest::readText(warmPad);
    dialogs.shown.clear();

    // The user library's folders become read-only (everything else stays readable).
    for (fs::path p = userFolder; p != root.parent_path(); p = p.parent_path())
        fs::permissions(p, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec |
                               fs::perms::group_read | fs::perms::group_exec);
    for (const auto& item : fs::recursive_directory_iterator(userFolder))
        if (item.is_directory()) fs::permissions(item.path(), fs::perms::owner_read | fs::perms::owner_exec |
                                                                  fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(userFolder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const int changes = index->getChangeCount();
    int stored = -1;
    bool toggled = true;
    bool renamed = true;
    {
        UnprivilegedWrites unprivileged;
        XjStringList marked;
        marked.add("Deep Bass");
        marked.add("Warm Pad 2");
        list().setMarkedTexts(marked);
        stored = browser->setTagOnEntries("Project", "Tour", true, SimpleBrowserPane::kScopeMarked, true);
        select("Warm Pad 2");
        toggled = browser->toggleProjectOfSelection("Gig");
        XjStringList old;
        old.add("Gig");
        renamed = browser->applyProjectAction("Project", old, "Tour", false, true, false);
    }
    for (const auto& item : fs::recursive_directory_iterator(userFolder))
        if (item.is_directory()) fs::permissions(item.path(), fs::perms::owner_all);
    fs::permissions(userFolder, fs::perms::owner_all);

    EXPECT_EQ(stored, 0) << "entries that could not be written are no changes";
    EXPECT_FALSE(toggled);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(dialogs.shown,
              (Names{"Notice|Unable to change 2 items because the data file is write-protected",
                     "Notice|Unable to add to project because the data file is write-protected",
                     "Notice|Unable to change 1 item because the data file is write-protected"}));
    EXPECT_EQ(indextest::readText(deepBass), deepBassBefore);
    EXPECT_EQ(indextest::readText(warmPad), warmPadBefore);
    EXPECT_EQ(index->getChangeCount(), changes);
    SimpleEntryDescriptor entry;
    entry.name = "Deep Bass";
    entry.library = "My Sounds";
    XjStringList values;
    index->getEntryAttributeValues(entry, "Project", values);
    ASSERT_EQ(values.count, 1);
    EXPECT_STREQ(values.at(0)->getText(), "Gig") << "the index keeps what the file holds";
}

TEST_F(BrowserProjects, TheMarkedSortPutsTheMarkedRowsFirstAndLeavesNoTagBehind)
{
    const auto chooseMarkedSort = [this]
    {
        widgettest::MenuClickPresenter presenter({2}); // "Featured", "Ratings", "Marked"
        const CPoint at = browser->getSortMenu()->getViewSize().getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
    };
    chooseMarkedSort();
    EXPECT_EQ(dialogs.shown.back(), "Notice|Shift-click on patches, soundsources, or multis to mark them.  After "
                                    "marking, then you can sort to put the marked items at top.");

    XjStringList marked;
    marked.add("Warm Pad 2");
    marked.add("Tonewheel Organ");
    list().setMarkedTexts(marked);
    chooseMarkedSort();
    const Names rows = lineTexts(list());
    ASSERT_GE(rows.size(), 4u);
    // The marked rows join those already second-tier ("Noise Hit", "Pluck"), by name.
    EXPECT_EQ(Names(rows.begin(), rows.begin() + 4), (Names{"Noise Hit", "Pluck", "Tonewheel Organ", "Warm Pad 2"}));
    for (const char* name : {"Warm Pad 2", "Tonewheel Organ"})
    {
        SimpleEntryDescriptor entry;
        entry.name = name;
        XjStringList values;
        index->getEntryAttributeValues(entry, "2ndary", values);
        EXPECT_EQ(values.count, 0) << name;
    }
}
