// The tag editor and the save-with-attributes pane of the sound browser: tags edited
// on an entry reach its file and the index; a metadata file that cannot be read
// leaves the tags as they were; a save lands in the folder the location tags name,
// and tag values that are no plain folder names never reach the file system.

#include "BrowserTestSupport.h"

#include "content/index/IndexFileRewrites.h"
#include "foundation/ObjectArchive.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/browser/ProjectNameList.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <fstream>
#include <map>
#include <set>

using namespace browsertest;

namespace
{
/** Answers questions yes and the file chooser with the paths given, in turn. */
class SaveDialogs : public NoticeRecorder
{
public:
    // Logs the request, then hands out the next queued path. With the queue used up it returns an
    // empty list, so a test has to queue one path for each time the chooser is expected to open.
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        asked.push_back(request.title + "|" + request.initialFolder + "/" + request.proposedName);
        if (chosen.empty()) return {};
        // Copied before the erase, which destroys the element that front() refers to.
        const std::string next = chosen.front();
        chosen.erase(chosen.begin());
        return {next};
    }
    std::vector<std::string> chosen;
    // One "title|folder/name" line per request, in order. It is never cleared, so front() is the
    // first request of the test and back() the latest.
    std::vector<std::string> asked;
};

/** A patch browser whose objects are plain documents carrying their tags. */
class DocumentBrowser : public SimpleBrowserPane
{
public:
    using SimpleBrowserPane::SimpleBrowserPane;
    // Writes a minimal document, an ENTRYDESCR element with the name and tag text inside a
    // KestrinPart element. That root name differs from the one in the fixture's files, so a test
    // can tell from a file's text whether this writer produced it. A file that cannot be opened
    // returns false and leaves no trace in saved.
    bool saveTaggedObject(const SimpleEntryDescriptor& entry, const char* path) override
    {
        XjString text;
        entry.attributes.toText(text, false);
        ObjectFileArchive archive(path);
        ArchiveElement writer;
        if (!archive.openForWrite(writer)) return false;
        // Attributes belong between writeStart and endStartTag of their element, and the elements
        // are closed in reverse order.
        writer.writeStart("KestrinPart");
        writer.endStartTag();
        writer.writeStart("ENTRYDESCR");
        writer.writeAttribute("name", entry.name.getText());
        writer.writeAttribute("ATTRIB_VALUE_DATA", text.getText());
        writer.endStartTag();
        writer.writeEnd("ENTRYDESCR");
        writer.writeEnd("KestrinPart");
        saved.emplace_back(path);
        return archive.close();
    }
    // Paths this writer opened, in order. An empty list proves that a change of tags did not go
    // through the object writer.
    std::vector<std::string> saved;
};

/** Every file below folder with its size and time, to see what a save touched. */
std::map<std::string, std::uintmax_t> filesBelow(const fs::path& folder)
{
    // Keyed by full path with the size as value. Folders are entered with 0, so a newly created
    // empty folder changes the map just as a new or resized file does.
    std::map<std::string, std::uintmax_t> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
        files[item.path().string()] = item.is_regular_file() ? item.file_size() : 0;
    return files;
}

// Builds a tag group from "Type=Value;" text, so that tests can state tags in one readable string.
AttributeValueGroup pairsOf(const char* text)
{
    AttributeValueGroup group;
    group.fromText(text, true);
    return group;
}

std::string textOf(const AttributeValueGroup& group)
{
    XjString text;
    group.toText(text, true);
    // A std::string must not be built from a null pointer, so a null text becomes an empty string.
    return text.getText() != nullptr ? text.getText() : "";
}

// Runs the tag editor and the save pane inside a real frame with DocumentBrowser as the browser.
// Dialog answers and notices go through dialogs. What was stored is checked on disk and not in the
// index the browser itself uses.
class BrowserTagEditing : public BrowserPaneInFrame<DocumentBrowser>
{
protected:
    SiblingSimpleBrowserListener* browserOwner() override { return &owner; }
    /** A press of a kick button (the test has no image archive: bitmap buttons have no size to click). */
    void press(CControl* button)
    {
        button->setValue(1.0f);
        // The browser is called directly as the button's listener, without any mouse event. The
        // value then goes back to 0 so that the next press starts from a released button.
        browser->valueChanged(nullptr, button);
        button->setValue(0.0f);
    }
    // Unlike press, this sends a real mouse down and up through the frame, so the view must be
    // shown and have a size. The centre of its view size is used as the frame position without
    // conversion.
    void click(CView* view)
    {
        const CPoint at = view->getViewSize().getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
    }
    /** The pairs of an entry as a fresh index read from disk finds them. */
    AttributeValueGroup pairsOnDisk(const char* name, const char* library)
    {
        // A new index has seen none of the edits made in memory, so whatever it reports must have
        // come from the files.
        auto reloaded = makeIndex();
        SimpleEntryDescriptor entry;
        entry.name = name;
        entry.library = library;
        XjStringList unused;
        // Called for its effect on entry, whose attributes are read afterwards. The list of Type
        // values it also returns is of no interest here.
        reloaded->getEntryAttributeValues(entry, "Type", unused);
        return pairsOf(textOf(entry.attributes).c_str());
    }
    // Finds the visible button with exactly this text, or returns null if the selected type offers
    // no such value. The buttons shown depend on the selected type, so selectType has to come
    // first.
    GOTextDisplayOnOff* valueButton(EditTagsPane& pane, const char* text)
    {
        for (GOTextDisplayOnOff* button : pane.getValueButtons())
            if (std::string(button->getTextPointer()) == text && button->isVisible()) return button;
        return nullptr;
    }

    SiblingSimpleBrowserListener owner;
    SaveDialogs dialogs;
};
} // namespace

TEST_F(BrowserTagEditing, TagsChosenInTheEditorReachTheObjectFileAndTheIndex)
{
    // Without a selection the editor does not open.
    press(browser->getEditTagsButton());
    EXPECT_EQ(dialogs.shown, (Names{"Notice|Select an item before Editing Tags."}));

    select("Deep Bass");
    press(browser->getEditTagsButton());
    EditTagsPane& tags = *browser->getEditTagsPane();
    ASSERT_TRUE(tags.isShown());
    EXPECT_STREQ(tags.getCategoryLabel()->getTextPointer(), "Bass");
    EXPECT_STREQ(tags.getDirectoryLabel()->getTextPointer(), "My Sounds");

    // The Mood row's values are offered by the index; "Warm" joins "Dark" with a click on its button.
    tags.selectType("Mood");
    GOTextDisplayOnOff* warm = valueButton(tags, "Warm");
    ASSERT_NE(warm, nullptr);
    EXPECT_FALSE(warm->isOn());
    // Deep Bass already carries Mood=Dark, so its button starts switched on while "Warm" starts
    // off.
    EXPECT_TRUE(valueButton(tags, "Dark")->isOn());
    click(warm);
    EXPECT_TRUE(tags.getUserTags().contains("Mood", "Warm"));
    // Until a value is chosen, the new type holds the placeholder kEmptyValue. The save below has
    // to leave such a pair out.
    tags.addType("Era");
    EXPECT_TRUE(tags.getUserTags().contains("Era", EditTagsPane::kEmptyValue)) << "a new type without a value";

    click(tags.getSaveArea());
    EXPECT_FALSE(tags.isShown());
    // Both moods must be found: clicking a second value adds to the type and does not replace the
    // first.
    const AttributeValueGroup stored = pairsOnDisk("Deep Bass", "My Sounds");
    EXPECT_TRUE(stored.contains("Mood", "Warm")) << textOf(stored);
    EXPECT_TRUE(stored.contains("Mood", "Dark"));
    EXPECT_TRUE(stored.contains("Featured Order", "50")) << "hidden pairs stay";
    // A null value asks whether the type is there with any value at all.
    EXPECT_FALSE(stored.contains("Era", nullptr)) << "a type without a value is not stored";
    XjString fileText;
    int start = 0, end = 0;
    // Reads the tag text straight from the file, so this check does not depend on the index. The
    // two offsets are filled in by the call but not used here.
    ASSERT_TRUE(readAttributeTextFromFile((userFolder / "Bass" / "Deep Bass.prt_nbr").c_str(), fileText, start, end));
    EXPECT_TRUE(pairsOf(fileText.getText()).contains("Mood", "Warm")) << fileText.getText();
    // Only the tags change: the object in the file is not replaced by the browser's object writer.
    EXPECT_TRUE(browser->saved.empty());
    // The raw text must keep the root element it had before. A KestrinPart element would mean that
    // DocumentBrowser had rewritten the whole object.
    const std::string object = indextest::readText(userFolder / "Bass" / "Deep Bass.prt_nbr");
    EXPECT_NE(object.find("<ZuzavUvivur"), std::string::npos);
    EXPECT_EQ(object.find("<KestrinPart"), std::string::npos);
}

TEST_F(BrowserTagEditing, AMetadataFileThatCannotBeReadLeavesTheTagsAsTheyWere)
{
    select("Warm Pad 2");
    press(browser->getEditTagsButton());
    EditTagsPane& tags = *browser->getEditTagsPane();
    ASSERT_TRUE(tags.isShown());
    const std::string before = textOf(tags.getUserTags());
    // Makes sure Genre=Ambient is there at the start. Without it, the later check that a readable
    // file removes it would pass for no reason.
    ASSERT_NE(before.find("Genre=Ambient"), std::string::npos);

    const fs::path folder = root / "metadata";
    fs::create_directories(folder);
    // The two byte strings are built with explicit lengths, 16 and 13, because they contain zero
    // bytes. Built from the pointer alone, each would end at its first zero, and "nul first" would
    // be the same as "empty".
    const std::pair<const char*, std::string> damaged[] = {
        {"missing", ""},
        {"empty", ""},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
        {"nul first", std::string("\0Genre: Jazz\r", 13)},
    };
    for (const auto& [name, bytes] : damaged)
    {
        SCOPED_TRACE(name);
        const fs::path file = folder / (std::string(name) + ".txt");
        // "missing" is never created, while "empty" becomes a file of no bytes, so the two cases
        // differ only in whether the file exists.
        if (std::string(name) != "missing") std::ofstream(file, std::ios::binary) << bytes;
        // Cleared for each case, so the comparison below sees exactly one notice, naming this
        // file.
        dialogs.shown.clear();
        EXPECT_FALSE(tags.pasteTagsFromFile(file.c_str(), false, false));
        EXPECT_EQ(textOf(tags.getUserTags()), before);
        EXPECT_EQ(dialogs.shown, (Names{"Notice|Unable to read tags from " + file.string()}));
    }

    // A readable file replaces the tags; where the object lies stays whatever the file says.
    const fs::path good = folder / "good.txt";
    // Lines are "Type: Value" and end in a carriage return, which binary mode writes unchanged.
    // Category and Library are given on purpose: the labels checked below must still show Pad and
    // My Sounds.
    std::ofstream(good, std::ios::binary) << "Genre: Jazz\rMood: Calm\rCategory: ../../Elsewhere\rLibrary: Other\r";
    ASSERT_TRUE(tags.pasteTagsFromFile(good.c_str(), false, false));
    EXPECT_TRUE(tags.getUserTags().contains("Genre", "Jazz"));
    EXPECT_FALSE(tags.getUserTags().contains("Genre", "Ambient"));
    EXPECT_STREQ(tags.getCategoryLabel()->getTextPointer(), "Pad");
    EXPECT_STREQ(tags.getDirectoryLabel()->getTextPointer(), "My Sounds");

    // Copy and paste through the clipboard file round-trip the tags.
    const std::string pasted = textOf(tags.getUserTags());
    ASSERT_TRUE(tags.writeTagsToFile(EditTagsPane::clipboardPath().getText()));
    // An edit between copy and paste, so that the old text can only come back through the paste.
    tags.setValueOfSelectedType("Ambient", true);
    ASSERT_TRUE(tags.pasteTagsFromFile(EditTagsPane::clipboardPath().getText(), false, true));
    EXPECT_EQ(textOf(tags.getUserTags()), pasted);
}

TEST_F(BrowserTagEditing, ASaveLandsInTheCategoryFolderItWasGivenAndIsFoundByItsCategory)
{
    SaveWithAttributesPane* save = new SaveWithAttributesPane(browser, "prt_nbr", "Patch", index.get(), 0, 0,
                                                              browser, true, "Nimbra Library");
    // The pane needs a frame to receive the mouse click on its save area.
    frame->addView(save);
    const fs::path chosen = userFolder / "Pad" / "Airy" / "Glass Choir.prt_nbr";
    fs::create_directories(chosen.parent_path());

    // First a folder of no library, then the library's top folder: both refused, the chooser asks again.
    dialogs.chosen = {(root / "Elsewhere" / "Glass Choir.prt_nbr").string(),
                      (userFolder / "Glass Choir.prt_nbr").string(), chosen.string()};
    // The tags passed in name another place than the folder chosen in the end. The folder wins:
    // Pad/Airy below the user folder gives Category=Pad and SubCategory=Airy, replacing Bass, and
    // SubSubCategory=Old goes because there is no third level.
    ASSERT_TRUE(save->chooseFolderAndTag(userFolder.c_str(), pairsOf("Type=Synth;Category=Bass;SubSubCategory=Old;"),
                                         "Untitled", frame.get(), "Patch", true));
    const std::string categoryNotice = "Notice|Select a category folder from the User folder, or create a folder "
                                       "in the User folder and select that new folder.";
    // One notice for each refused path. The third path is accepted, so the call still returns
    // true.
    EXPECT_EQ(dialogs.shown, (Names{categoryNotice, categoryNotice}));
    EXPECT_EQ(dialogs.asked.front(),
              "Save Patch - Select Category Folder|" + userFolder.string() + "/Untitled.prt_nbr");
    ASSERT_TRUE(save->isShown());
    // The name comes from the file picked in the chooser, not from the proposed "Untitled".
    EXPECT_STREQ(save->getNameField()->getTextPointer(), "Glass Choir");
    EXPECT_STREQ(save->getCategoryLabel()->getTextPointer(), "Pad");

    click(save->getSaveArea());
    EXPECT_FALSE(save->isShown());
    EXPECT_EQ(browser->saved, (std::vector<std::string>{chosen.string()}));
    const AttributeValueGroup stored = pairsOnDisk("Glass Choir", "My Sounds");
    EXPECT_TRUE(stored.contains("Category", "Pad")) << textOf(stored);
    EXPECT_TRUE(stored.contains("SubCategory", "Airy"));
    EXPECT_FALSE(stored.contains("SubSubCategory", nullptr)) << "a level the folder does not have is dropped";
    EXPECT_FALSE(stored.contains("Category", "Bass"));

    // The browser finds it by its category.
    browser->selectColumnValue(1, "Pad");
    // The query finishes on its own time, so the list may only be read after this wait.
    ASSERT_TRUE(browser->waitForQuery(10000));
    const Names rows = lineTexts(*browser->getList()->getList());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Glass Choir"), rows.end());

    // With false the frame lets go of the pane without destroying it, so the delete below is the
    // only one.
    frame->removeView(save, false);
    delete save;
}

// Each case opens the pane on a valid choice, swaps in bad tags and saves. The save must fail with
// a single warning that quotes the offending part, and leave the whole test folder as it was.
TEST_F(BrowserTagEditing, TagValuesThatAreNoPlainFolderNamesNeverReachTheFileSystem)
{
    SaveWithAttributesPane* save = new SaveWithAttributesPane(browser, "prt_nbr", "Patch", index.get(), 0, 0,
                                                              browser, true, "Nimbra Library");
    frame->addView(save);
    // Pad exists beforehand, so cases with that category can only be refused for their subcategory
    // or name.
    fs::create_directories(userFolder / "Pad");
    struct Hostile
    {
        const char* category;
        // Null means that the case sets no SubCategory tag at all.
        const char* subCategory;
        const char* name;
        // The complete expected notice, title and text joined by a bar. It also tells whether the
        // folder name or the file name was to blame.
        const char* warning;
    };
    // The first nine cases fail on a folder level, the last three on the file name. A value is
    // judged as a whole: "Pad/../../.." is refused although it starts with an existing folder, and
    // backslashes are refused as well as slashes.
    const Hostile cases[] = {
        {"../../../Escape", nullptr, "Evil", "Warning|Cannot save: \"../../../Escape\" is not a valid folder name"},
        {"..", nullptr, "Evil", "Warning|Cannot save: \"..\" is not a valid folder name"},
        {"Pad", "../../..", "Evil", "Warning|Cannot save: \"../../..\" is not a valid folder name"},
        {"Pad/../../..", nullptr, "Evil", "Warning|Cannot save: \"Pad/../../..\" is not a valid folder name"},
        {"..\\..\\Up", nullptr, "Evil", "Warning|Cannot save: \"..\\..\\Up\" is not a valid folder name"},
        {"/etc", nullptr, "Evil", "Warning|Cannot save: \"/etc\" is not a valid folder name"},
        {".", nullptr, "Evil", "Warning|Cannot save: \".\" is not a valid folder name"},
        {"Pad", ".", "Evil", "Warning|Cannot save: \".\" is not a valid folder name"},
        {"Line\nBreak", nullptr, "Evil", "Warning|Cannot save: \"Line\nBreak\" is not a valid folder name"},
        {"Pad", nullptr, "../../Evil", "Warning|Cannot save: \"../../Evil\" is not a valid file name"},
        {"Pad", nullptr, "..", "Warning|Cannot save: \"..\" is not a valid file name"},
        {"Pad", nullptr, "a/b", "Warning|Cannot save: \"a/b\" is not a valid file name"},
    };
    dialogs.chosen.clear();
    for (const Hostile& hostile : cases)
    {
        SCOPED_TRACE(std::string(hostile.category) + " / " + (hostile.subCategory ? hostile.subCategory : "") +
                     " / " + hostile.name);
        // Taken anew in every round, before the pane is opened, so that opening it is covered by
        // the comparison too.
        const auto before = filesBelow(root);
        dialogs.chosen = {(userFolder / "Pad" / "Any.prt_nbr").string()};
        ASSERT_TRUE(save->chooseFolderAndTag(userFolder.c_str(), pairsOf("Type=Synth;"), "Any", frame.get(),
                                             "Patch", true));
        AttributeValueGroup tags;
        tags.add("Type", "Synth", true);
        tags.add("Library", "My Sounds", true);
        tags.add("Category", hostile.category, true);
        if (hostile.subCategory != nullptr) tags.add("SubCategory", hostile.subCategory, true);
        // Replaces the tags and name that came from the chooser. This is how the bad values get
        // into the pane, since the chosen path itself is valid.
        save->loadTags(tags, hostile.name, true);
        dialogs.shown.clear();
        EXPECT_FALSE(save->save());
        EXPECT_EQ(dialogs.shown, (Names{hostile.warning}));
        // The list is not cleared between cases, so a write in any earlier round would show up
        // here too.
        EXPECT_TRUE(browser->saved.empty());
        EXPECT_EQ(filesBelow(root), before) << "nothing was written";
        // The comparison above covers only what lies below root. Paths that climb out of it need
        // checks of their own.
        EXPECT_FALSE(fs::exists(root.parent_path() / "Escape"));
        EXPECT_FALSE(fs::exists(root.parent_path() / "Evil.prt_nbr"));
    }
    frame->removeView(save, false);
    delete save;
}

TEST_F(BrowserTagEditing, RequiredTagsNeedAValueBeforeTheTagsAreStored)
{
    // The library asks for a mood and an era in its "Bass" category; "Osc Type" is set by the program.
    XjStringList required;
    for (const char* name : {"Mood", "Era", "Osc Type"})
        required.add(name);
    // Has to be set before the editor opens, since the editor builds its required rows from these
    // names.
    index->setLibraryAttributeNames("My Sounds", "Bass", required);
    const fs::path deepBass = userFolder / "Bass" / "Deep Bass.prt_nbr";
    // Kept so that the refused save can be shown to have left the file unchanged byte for byte.
    const std::string fileBefore = indextest::readText(deepBass);

    select("Deep Bass");
    press(browser->getEditTagsButton());
    EditTagsPane& tags = *browser->getEditTagsPane();
    ASSERT_TRUE(tags.isShown());
    EXPECT_EQ(tags.getRequiredCount(), 3);
    const Names labels = {tags.getTypeLabel(0)->getTextPointer(), tags.getTypeLabel(1)->getTextPointer(),
                          tags.getTypeLabel(2)->getTextPointer()};
    EXPECT_EQ(labels, (Names{"Mood", "Era", "Osc Type"})) << "the required types lead, in their order";
    // Row 2 is Osc Type. It shows this text instead of asking the user for a value.
    EXPECT_STREQ(tags.getValueRow(2)->getTextPointer(), "[Automatic]");

    dialogs.shown.clear();
    click(tags.getSaveArea());
    // Era is what is missing: Deep Bass already has a mood, and Osc Type does not count because
    // the program fills it in. Accordingly, setting Era alone lets the next save through.
    EXPECT_EQ(dialogs.shown, (Names{"Notice|One or more required attributes do not have an assigned value"}));
    EXPECT_TRUE(tags.isShown()) << "the editor stays open";
    EXPECT_EQ(indextest::readText(deepBass), fileBefore);

    tags.selectType("Era");
    tags.setValueOfSelectedType("1980s", true);
    click(tags.getSaveArea());
    EXPECT_FALSE(tags.isShown());
    EXPECT_TRUE(pairsOnDisk("Deep Bass", "My Sounds").contains("Era", "1980s"));

    // The reset leaves the required types without values.
    press(browser->getEditTagsButton());
    tags.resetToRequired();
    // Mood loses its value as well, so the reset does not keep earlier values of required types.
    // The types stay in the order in which the library lists them.
    EXPECT_EQ(textOf(tags.getUserTags()), "Mood=(empty);Era=(empty);Osc Type=(empty);");

    // A save without the editor shown ends with the warning, nothing written and the pane hidden.
    auto* save = new SaveWithAttributesPane(browser, "prt_nbr", "Patch", index.get(), 0, 0, browser, true,
                                            "Nimbra Library");
    frame->addView(save);
    dialogs.chosen = {(userFolder / "Bass" / "New Bass.prt_nbr").string()};
    dialogs.shown.clear();
    const size_t savedBefore = browser->saved.size();
    // Only Mood is supplied, while the chosen Bass folder also requires Era. The call still
    // returns true, as a folder was chosen, so the refusal shows only in the warning and in the
    // file that was not written.
    ASSERT_TRUE(save->chooseFolderAndTag(userFolder.c_str(), pairsOf("Mood=Dark;"), "New Bass", frame.get(), nullptr,
                                         false));
    EXPECT_EQ(dialogs.shown, (Names{"Warning|One or more required attributes do not have an assigned value"}));
    // With a null object name the title loses its "Save Patch - " part.
    EXPECT_EQ(dialogs.asked.back(), "Select Category Folder|" + userFolder.string() + "/New Bass.prt_nbr");
    EXPECT_FALSE(save->isShown());
    // Compared with the count taken before the call, so the check does not depend on what the
    // editor did earlier in this test.
    EXPECT_EQ(browser->saved.size(), savedBefore);
    EXPECT_FALSE(fs::exists(userFolder / "Bass" / "New Bass.prt_nbr"));
    frame->removeView(save, false);
    delete save;
}
