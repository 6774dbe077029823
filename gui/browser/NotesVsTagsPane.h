#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

#include <functional>

class GOListControl;
class GOTextListParagraph;
class XjString;
struct SimpleEntryDescriptor;

/**
    Two tabs under a browser's result list: the entry's notes (its description) and
    its tags text. With a link manager the notes/tags choice of every browser follows one another.
*/
class NotesVsTagsPane : public TabbedPaneWithRadioBar
{
public:
    /** Fills a text list with an entry's tags text (the browser's choice). */
    using TagsTextSource = std::function<void(const SimpleEntryDescriptor&, GOTextListParagraph&)>;
    /** The link id under which every browser's notes pane joins the link manager. */
    static constexpr int kLinkId = 2997;

    NotesVsTagsPane(GOControlListener* parent, TabbedPaneSyncManager* linkManager, int x, int y, int width,
                    TagsTextSource tagsSource, int tagsAlignment);
    ~NotesVsTagsPane() override;

    /** The entry's "Description" in the notes tab, its tags text in the tags tab. */
    void showNotes(const SimpleEntryDescriptor& entry);
    /** Empties both tabs. */
    void clear();

    GOListControl* getNotesList() const { return notesList; }
    GOTextListParagraph* getTagsText() const { return tagsText; }

private:
    TagsTextSource tagsSource;
    GOPane* notesPage = nullptr;
    GOPane* tagsPage = nullptr;
    GOListControl* notesList = nullptr;
    GOTextListParagraph* tagsText = nullptr;
};
