/*
 * Shows one entry's notes and tags on two tabs, whose pages and texts this class builds, fills and
 * deletes itself. showNotes and clear write to both tabs whichever is selected, so a switch of
 * tabs needs no refill.
 */
#include "gui/browser/NotesVsTagsPane.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

namespace
{
constexpr int kNotesTabBar = 6018;
} // namespace

// Centres the tab bar over the width: with x 100, width 300 and a bitmap 120 wide it starts at 100
// + 150 - 60 = 190.
NotesVsTagsPane::NotesVsTagsPane(GOControlListener* parent, TabbedPaneSyncManager* linkManager, int x, int y,
                                 int width, TagsTextSource source, int tagsAlignment)
    : TabbedPaneWithRadioBar(2, getBitmap(kNotesTabBar),
                             x + width / 2 - static_cast<int>(getBitmap(kNotesTabBar)->getWidth()) / 2, y,
                             parent, -1, nullptr),
      tagsSource(std::move(source))
{
    // The notes' bottom stays at y + 103 for any bar height: a bar of 20 gives top y + 21 and
    // height 82, a bar of 24 gives y + 25 and 78.
    const int barHeight = static_cast<int>(getBitmap(kNotesTabBar)->getHeight());
    notesPage = new GOPane(this, -1);
    tagsPage = new GOPane(this, -1);
    // The notes start below the tab bar and end where they did.
    notesList = new GOListControl(x - 7, y + barHeight + 1, this, -1, nullptr, width + 9, 98 - (barHeight - 4), 14, 4,
                                  0, GOListControl::kParagraph, false, true);
    notesList->setHoriAlign(kLeftText);
    notesPage->addPane(notesList);
    tagsText = new GOTextListParagraph(x - 7, y + 11 + barHeight / 2, this, -1, nullptr, width - 20, 65, 11,
                                       x, y, false, tagsAlignment, CFontDesc("ArialMT", 11), 14, true, 4);
    tagsPage->addControlAndRegister(tagsText);
    addTab(notesPage, "Notes");
    addTab(tagsPage, "Tags");
    selectTab(0, true);
    if (linkManager != nullptr) linkManager->addPane(this, kLinkId, -1, 0);
}

// Leaves the link manager first, then takes the shown page out of the tabs and each text out of
// its page before deleting it, so that no container is left holding a deleted child.
NotesVsTagsPane::~NotesVsTagsPane()
{
    if (syncManager != nullptr) syncManager->removePane(this);
    if (GOPane* shown = getPage(getCurrentIndex())) removePane(shown, true);
    notesPage->removePane(notesList, true);
    delete notesList;
    tagsPage->removeControl(tagsText, true);
    delete tagsText;
    delete notesPage;
    delete tagsPage;
}

void NotesVsTagsPane::clear()
{
    notesList->removeAllEntry();
    tagsText->clearLines();
    tagsText->setDirty();
}

void NotesVsTagsPane::showNotes(const SimpleEntryDescriptor& entry)
{
    XjString notes;
    entry.attributes.formatValues("Description", nullptr, notes, false, 2, false);
    notesList->setParagraphText(notes.getText() != nullptr ? notes.getText() : "", nullptr, true);
    tagsText->clearLines();
    // Calling an empty std::function throws, so without a source the tags tab just stays empty.
    if (tagsSource) tagsSource(entry, *tagsText);
    tagsText->setDirty();
}
