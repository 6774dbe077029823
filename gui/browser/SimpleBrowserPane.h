#pragma once

#include "gui/browser/BrowserLearnMenu.h"
#include "gui/browser/BrowserSortModes.h"
#include "gui/browser/ObjectIndexBrowser.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class BrowserDetailsPane;
class BrowserIndexRefresh;
class BrowserLoadLocks;
class BrowserSettingsPane;
class EditTagsPane;
class GOTextEdit;
class SimpleBrowserPane;
class GOKickButton;
class GOOnOffButton;
class GORadioButtonBar;
class GOProgressBarControlWithUpdateCircular;
class NotesVsTagsPane;
class GOCanvasWithBitmapFromDiskFile;
class GOTextListParagraph;
class GOTextDisplayOnOff;
class SimpleBrowserPane;

/** What a browser asks of the pane that owns the browsers (the main pane). */
class SiblingSimpleBrowserListener
{
public:
    virtual ~SiblingSimpleBrowserListener() = default;
    /** True while the owner rebuilds its browsers (no re-queries then). */
    virtual bool isRefreshing() { return false; }
    /** Whether the arrow keys step through a browser in the compact layout. */
    virtual bool allowsCompactKeys() { return false; }
    /** Sample thinning for the next load. */
    virtual void setThinningEnabled(bool) {}
    /** The part of a browser (-1: the multi browser) and its layer (-1 unless a soundsource browser). */
    virtual int getBrowserPart(SimpleBrowserPane*, int& layer)
    {
        layer = -1;
        return -1;
    }
    /** The learns of entry in the browser of part and layer, first first; true when there is one. */
    virtual bool findEntryLearn(int /*part*/, int /*layer*/, const SimpleEntryDescriptor& /*entry*/,
                                std::vector<BrowserEntryLearnInfo>& /*out*/)
    {
        return false;
    }
    /** Carries out a learn menu choice (a code of BrowserLearnMenu::kCodes) for entry in pane's browser. */
    virtual void requestEntryLearn(const SimpleEntryDescriptor& /*entry*/, int /*code*/, SimpleBrowserPane* /*pane*/,
                                   int /*part*/, int /*layer*/)
    {
    }
    /** Every browser-entry learn. */
    virtual void collectBrowserLearns(std::vector<BrowserEntryLearnInfo>& /*out*/) {}
    /** A number that changes whenever the learns change (any thread); browsers compare it on their idle. */
    virtual int getLearnGeneration() { return 0; }
    /**
        Gathers the entries of project into stagingFolder and packs it into the staging folder's
        path followed by "." and the archive suffix (publication 1 publishes a library, silent asks
        nothing, quickShare marks a quick share); the staging folder is gone afterwards. Non-zero on
        success; the builder shows its own messages.
    */
    virtual int buildShareArchive(const char* /*project*/, const char* /*stagingFolder*/, int /*publication*/,
                                  bool /*silent*/, bool /*quickShare*/)
    {
        return 0;
    }
    /**
        A project was renamed (newValue given) or deleted (null) in pane: the owner repeats the
        change in its other kinds of browsers (onSiblingProjectAction).
    */
    virtual void projectActionDone(SimpleBrowserPane* /*pane*/, const XjStringList& /*values*/,
                                   const char* /*newValue*/)
    {
    }
    /** A part editor's patch or soundsource browser came on screen (open) or went. */
    virtual void browserOpened(bool /*open*/) {}
    /**
        pane applied a new query: the owner hands its filters and rows to the other browsers of its kind
        that share them (all: every one of them).
    */
    virtual void queryChanged(SimpleBrowserPane* /*pane*/, bool /*all*/) {}
    /** Moves from pane to the next browser of its kind (the next layer's or the next part's). */
    virtual void nextBrowser(SimpleBrowserPane* /*pane*/) {}
    /** A flag that keeps the multi step arrows from stepping while it is not 0. */
    virtual void setStepLock(int /*lock*/) {}
    virtual int stepLock() { return 0; }
};

/** The browser settings every browser shares (set from the master parameters). */
struct BrowserSharedSettings
{
    /** The first master parameter of the browser settings; -1 until the main pane sets it. */
    int browserTagBase = -1;
    int previousEntryTag = -1;
    int nextEntryTag = -1;
    int auditionNote = 60;
    int auditionSeconds = 4;
    bool resetSubfiltersOnCategory = true;
    int layoutMode = 1;
    /** Content curation (featured marks and order); off in ordinary use. */
    bool curationMode = false;
};
/** The process's browser settings (editor thread). */
BrowserSharedSettings& browserShared();

/**
    The filters a browser starts with: the library of the preference "General"/
    "StartupBrowserDirectory_v2" ("All Halcyra" when it is missing or shorter than two
    characters), then five times "All". "Auto Recall" answers false and takes the library
    the browser of recallSlot last showed ("General"/"BrDir%d") when there is one.
*/
bool startupFilterList(int recallSlot, XjStringList& out);

/** How a browser is built (its owner's choice). */
struct SimpleBrowserOptions
{
    const char* title = "Patch";
    int x0 = 0;
    int y0 = 0;
    SimpleProjectObjectIndex* index = nullptr;
    SiblingSimpleBrowserListener* owner = nullptr;
    SoundMatchAttributeWeighter* weighter = nullptr;
    /** The product's data folder (the legal information page of the details pane). */
    const char* dataFolder = "";
    /** The picture shown when an entry has none. */
    const char* defaultPicture = "";
    /** Bitmap of the search-text lock button; 0 for none. */
    int lockButtonBitmap = 0;
    /** The load locks menu (patch browsers of parts), shown on a button of this bitmap. */
    bool locksMenu = false;
    int lockMenuButtonBitmap = 0;
    /** A header bitmap (the multi browser); 0 for none. */
    int headerBitmap = 0;
    bool markedAndRecentSorts = true;
    bool withPicture = true;
    bool withDetailsPane = true;
    bool prevNextViaParameters = false;
    bool titleWithLibrary = false;
    bool requeryWhenShown = false;
    /** The part whose library choice "Auto Recall" restores (patch browsers); -1 for none. */
    int recallSlot = -1;
    /** Links the notes/tags choice of every browser (may be null). */
    TabbedPaneSyncManager* linkManager = nullptr;
    /** Fills a text list with an entry's tags text; empty: the standard tags text. */
    std::function<void(const SimpleEntryDescriptor&, GOTextListParagraph&)> tagsText;
};

/**
    The sound browser: the base browser's filter columns, search field and result
    list, with the Attr/Folder/SoundMatch tabs, the sort menu and shuffle, the
    previous/next and refresh buttons, auto play, the notes pane, the entry picture,
    the details and settings popups, and a compact layout in which the filter
    columns share one place. Subclasses load the chosen entry (loadSelection).
*/
class SimpleBrowserPane : public ObjectIndexBrowser
{
public:
    enum Tab
    {
        kTabAttr = 0,
        kTabFolder = 1,
        kTabSoundMatch = 2
    };

    explicit SimpleBrowserPane(GOControlListener* parent, const SimpleBrowserOptions& options);
    ~SimpleBrowserPane() override;

    //==============================================================================
    void valueChanged(CDrawContext* context, CControl* control) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    /** The browser settings from the master parameters (tag base + offset). */
    void setParameterValue(int tag, float value) override;
    void paneShown(bool shown) override;
    /** Codes 1 and 2 (the multi or the part was cleared): the search-text lock goes off. */
    void broadcast(int code) override;
    int idle() override;

    int getSortMode() override { return sortMode; }
    /** Sets the sort mode (the sort menu's entry of it, or shuffled) and re-queries sorted. */
    void setSortMode(int mode);
    void syncSiblings(int count, ObjectIndexBrowser** browsers) override;
    void setListLayout(int mode) override;
    void loadSelected(CDrawContext* context, int flag) override;

    //==============================================================================
    /** Shows an entry (null: the selected row's) in the name display, notes, picture and details. */
    virtual void showEntry(const SimpleEntryDescriptor* entry, bool withEngine);
    /** The size text and the notes pane of an entry. */
    virtual void showEntryInfo(const SimpleEntryDescriptor& entry);
    /** A change reported by the result list: a click on a row loads it, a click on a mark rates it. */
    void onListClicked(CDrawContext* context);
    /** Chooses the mark column and its bitmap for the sort mode, tab and layout. */
    void updateListMarkColumn();
    /** Switches between the Attr (0), Folder (1) and SoundMatch (2) tabs. */
    void setActiveTab(int tab);
    /** Hides the popups (not in the compact layout); clears an unlocked search. */
    virtual void closePopups(CDrawContext* context, int flag);
    /** Chooses the startup filters once per browser, re-queries and shows the current entry. */
    void restoreStartupFilters();
    /**
        Sets the rating (0 to 5) of the entry of row: stored as "Rtng" in its object file and the index
        (0 removes it), then shown as the row's stars. A write that fails changes nothing and shows a notice.
    */
    virtual void setRating(int row, int count);
    /**
        Writes a share archive of project: a caution about rights, the save chooser (starting in the
        folder of the last share, the file defaultFileName), then the builder of the owner gathers and packs
        the project in a fresh temporary staging folder and the archive is moved to the chosen path. On
        success the list's marks are cleared. True when the archive was stored.
    */
    bool shareProject(const char* project, const char* defaultFileName);

    //==============================================================================
    // Marking and projects (SimpleBrowserProjects.cpp)
    /** Which listed rows setTagOnEntries changes. */
    enum TagScope
    {
        kScopeListed = 0,
        kScopeSelected = 1,
        kScopeMarked = 2
    };
    /** The project menu's entries before the project names. */
    static constexpr int kFirstProjectEntry = 9;
    /** The entry of row (name, library, folder) with its stored pairs; false when the index lacks it. */
    bool loadRowEntry(int row, SimpleEntryDescriptor& entry);
    /**
        Adds (or removes) the pair (name, value) on the rows of scope, compared ignoring case; stores
        each changed entry (persist: its object file and the index; otherwise the index in memory).
        Answers the entries stored; an entry whose file cannot be written is not counted, and a
        notice tells of them. 0 at once for an empty name or value.
    */
    virtual int setTagOnEntries(const char* name, const char* value, bool add, int scope, bool persist);
    /** Tags the marked (or all listed) rows with project, then re-queries; answers the entries stored. */
    int setProjectTag(const char* project, bool markedOnly, bool persist);
    /**
        Renames (newValue given) or removes (null) the values of attribute in every entry of the index,
        writes the index and, with requery, re-queries. A removal drops the values from the project
        list; notify tells the owner, notice shows "Project action completed.". False when an entry
        or the index could not be written (a notice says so).
    */
    bool applyProjectAction(const char* attribute, const XjStringList& values, const char* newValue, bool notify,
                            bool notice, bool requery);
    using ObjectIndexBrowser::onSiblingProjectAction;
    /** Another kind of browser renamed or deleted a project: the same change here, silently. */
    virtual void onSiblingProjectAction(const XjStringList& values, const char* newValue);
    /** Asks, then renames the project in the list and in every entry; false when not done. */
    bool renameProject(const char* oldName, const char* newName);
    /** Asks, then removes the project's tags from every entry; false when not done. */
    bool deleteProject(const char* name);
    /** Adds or removes the selected entry's membership of project (a notice when there is none). */
    bool toggleProjectOfSelection(const char* project);
    /** Rebuilds the project menu and its five submenus from the project list. */
    void buildProjectMenus();
    /** Ticks the project names the selected entry belongs to. */
    void updateProjectMenuChecks();
    /** The project menu: prepared before it opens (phase 0), its choice carried out after it closed (1). */
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;
    /** The project name field reported: creates (mode 0) or renames (mode 1) a project. */
    void projectNameEditFinished();
    /** The sort menu's "Marked": the marked rows first (a notice when none is marked), scrolled to the top. */
    void sortMarkedToTop();
    /**
        A shift-click on row: an unmarked row is marked, with every row between it and the row of the last
        shift-click that marked one (the anchor, while still marked); a marked row is unmarked.
    */
    void markRowsByShiftClick(int row);
    /**
        The marked-items button: shares the marked entries through a temporary project that is removed
        from them again whatever the share's outcome (a notice when nothing is marked). True when stored.
    */
    bool shareMarkedItems();
    GOKickButton* getMarkedItemsButton() const { return markedItemsButton; }
    /** The number of listed rows (content curation only; null otherwise). */
    GOTextDisplayOnOff* getEntryCountDisplay() const { return entryCountDisplay; }

    enum ProjectSubmenu
    {
        kRenameSubmenu = 0,
        kDeleteSubmenu,
        kAddMarkedSubmenu,
        kAddListedSubmenu,
        kShareSubmenu,
        kProjectSubmenuCount
    };
    GOPopupMenu* getProjectMenu() const { return projectMenu; }
    GOPopupMenu* getProjectSubmenu(int which) const { return projectSubmenus[size_t(which)]; }
    GOTextEdit* getProjectNameEdit() const { return projectNameEdit; }

    //==============================================================================
    // Tag editing (SimpleBrowserTags.cpp)
    /**
        Stores the tag editor's tags on the selected entry: the attribute text of its object file
        (unless its library is read-only) and the index. True when the tags were taken (or the
        editor is not shown); false, with a notice, when a required tag lacks a value or nothing is
        selected.
    */
    virtual bool commitTagEdits();
    /** Writes the object of entry with its pairs to path; the base writes nothing and answers true. */
    virtual bool saveTaggedObject(const SimpleEntryDescriptor& entry, const char* path);
    /**
        Stores the tag editor's pairs of entry before the index takes them: the base rewrites the
        attribute text of the entry's own file (unless its library is read-only); false, with
        nothing changed, when that file cannot be written.
    */
    virtual bool saveEntryAttributes(const SimpleEntryDescriptor& entry);
    /** Opens the tag editor over the selected entry (a notice when there is none). */
    void openTagEditor();
    /** Shows or hides the tag editor, the browser in front of its neighbours while it shows. */
    void showTagEditor(bool show);
    GOKickButton* getEditTagsButton() const { return editTagsButton; }
    EditTagsPane* getEditTagsPane() const { return editTagsPane; }
    // Load locks and the index refresh
    /** The part's load mask the locks menu edits (not owned; null: none). */
    void setLockMask(uint32_t* mask);
    BrowserLoadLocks* getLoadLocks() const { return locks.get(); }
    /** Sets the search-text lock (master parameter) and ticks "Search Text" when value is 1. */
    void setSearchTextLock(float value);

    //==============================================================================
    // MIDI learn of entries
    SiblingSimpleBrowserListener* getOwner() const { return owner; }
    /** The browser's title text ("Patch", "Multi", "Soundsource A" ...). */
    void getTitle(XjString& out) const { out = titleText; }
    BrowserLearnMenu* getLearnMenu() const { return learnMenu.get(); }
    /** A choice of the result list's learn menu. */
    void controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice) override;
    /** The learns changed: the marks follow, and a list sorted by "MIDI Learned" is sorted again. */
    void onLearnsChanged();
    /** Lights the lock indicators when anything is locked (or there is no mask). */
    void updateLockIndicators();
    /**
        The refresh button: rebuilds the index on a worker (the library of column 0 with oneLibrary);
        the frame is modal meanwhile and the filters are reset on the editor's idle after it ends.
    */
    void startIndexRefresh(bool oneLibrary);
    /** Whether this browser's index refresh has been started and not yet taken up by the idle. */
    bool isRefreshPending() const;
    GOAnimatedOnOffButton* getRefreshButton() const { return refreshButton; }

    //==============================================================================
    // Featured order (content curation)
    /** A click in row's mark while curating the "Featured" sort: features the entry, or unfeatures it. */
    void toggleFeatured(int row);
    /** The list moved a row by drag from one place to another: the entry gets a value between its neighbours. */
    void moveFeaturedEntry(int from, int to);
    /** Numbers the listed entries' "Featured Order" from 999999 down (mode 0) and rebuilds the index; the count. */
    virtual int recalculateListedAttribute(int mode);
    /** "Interleave Featured Order": numbers every entry so that the "Featured" sort alternates the categories. */
    void renumberFeaturedOrder();
    /** The curation switch "Interleave Featured Order"; null outside curation. */
    GOTextDisplayOnOff* getInterleaveSwitch() const { return interleaveSwitch; }

    //==============================================================================
    // Compact layout
    /** Enters (true) or leaves the compact layout; leaving restores every moved control exactly. */
    virtual void setCompactLayout(bool on, CDrawContext* context);
    /** Browse mode (the filter columns) or sound-match mode in the compact layout. */
    virtual void setBrowseMode(bool browse);
    /** Shows one of the columns 1 to 4 (index 0 to 3) in the compact layout and colours the titles. */
    void highlightColumn(int index, bool show);
    /** A right click on the column selector: highlights the column and opens its attribute menu. */
    void onColumnButtonClick(int button, const CPoint& where, CButtonState buttons);
    bool isCompact() const { return compactMode != 0; }

    //==============================================================================
    int getActiveTab() const { return activeTab; }
    GOPopupMenu* getSortMenu() const { return sortMenu; }
    GOCanvas* getSortIndicator() const { return sortIndicator; }
    /** The sort menu's name below it. */
    CControl* getSortCaption() const { return sortCaption; }
    GOOnOffButton* getShuffleButton() const { return shuffleButton; }
    GOKickButton* getNextButton() const { return nextButton; }
    GOKickButton* getPreviousButton() const { return previousButton; }
    GOKickButton* getAutoPlayButton() const { return autoPlayButton; }
    GOPopupMenu* getAutoPlayMenu() const { return autoPlayMenu; }
    GOKickButton* getSettingsButton() const { return settingsButton; }
    GOKickButton* getDetailsButton() const { return detailsButton; }
    GOOnOffButton* getListLayoutButton() const { return listLayoutButton; }
    GOOnOffButton* getSoundMatchButton() const { return soundMatchButton; }
    GOTextDisplay* getReferenceDisplay() const { return referenceDisplay; }
    GOTextDisplay* getSizeDisplay() const { return sizeDisplay; }
    GOTextDisplay* getTitleDisplay() const { return titleDisplay; }
    TabbedPaneWithRadioBar* getTabs() const { return tabs; }
    NotesVsTagsPane* getNotesPane() const { return notesPane; }
    BrowserDetailsPane* getDetailsPane() const { return detailsPane; }
    BrowserSettingsPane* getSettingsPane() const { return settingsPane; }
    GOCanvasWithBitmapFromDiskFile* getPicture() const { return picture; }
    GORadioButtonBar* getBrowseModeSwitch() const { return browseModeSwitch; }
    GORadioButtonBar* getColumnSelector() const { return columnSelector; }
    GOCanvas* getCompactTitleArea() const { return compactTitleArea; }
    GOOnOffButton* getSearchTextLockButton() const { return searchTextLockButton; }
    GOProgressBarControlWithUpdateCircular* getActivityIndicator() const { return activityIndicator; }
    const SimpleEntryDescriptor& getSoundMatchReference() const { return soundMatchReference; }
    SoundMatchAttributeWeighter* getWeighter() const { return weighter; }
    bool isShownFlag() const { return shownFlag; }
    /** The rows' list of the result list. */
    GOListControl* getList() const { return currentList; }
    /**
        With reset, frees columns 1 to 4 (column 0 stays the library) and applies the shown tab's columns: the Folder tab fixes
        columns 2 to 4 to the folder levels below the category, the Attr tab takes the library's preferred
        attribute columns. Title menus of columns 2 to 4 show only in the Attr tab. Then queries.
    */
    void resetFilters(bool reset) override;

protected:
    bool isAttributeTabShown() const override { return activeTab == kTabAttr; }
    void prepareQuery(BrowserQueryInput& input) override;
    void queryApplied(const BrowserQueryResult& result) override;
    /** Shows the library menu's name while the menu is shown with entries. */
    void updateLibraryCaption();
    int rowMark(const BrowserQueryResult& result, const BrowserResultRow& row) override;
    /** The sort menu shows "Featured" (its first entry). */
    bool sortMenuAtFeatured() const;

    SiblingSimpleBrowserListener* owner = nullptr;
    SoundMatchAttributeWeighter* weighter = nullptr;
    int sortMode = kSortFeatured;
    SimpleEntryDescriptor soundMatchReference;
    int activeTab = kTabAttr;
    int compactMode = 0;
    int savedTab = 0;
    CBitmap* savedBackground = nullptr;
    int savedBackgroundX = 0;
    int savedBackgroundY = 0;
    std::map<int, CRect> savedPlaces;
    int savedLibraryChoice = -1;
    bool prevNextViaParameters;
    bool withPicture;
    bool withDetailsPane;
    bool titleWithLibrary;
    bool requeryWhenShown;
    int recallSlot;
    /** The index's change count at the last re-query on showing (-1: never). */
    int knownIndexChanges = -1;
    bool shownFlag = false;
    /** Entries featured by a click since the pane was built. */
    int featuredCounter = 0;

    /** The project and tag controls' dispatch; true when control was one of them. */
    bool handleProjectControl(CControl* control);
    /** The pane's own values of the tag editor's Save and Cancel areas. */
    bool handleTagEditorControl(CControl* control);

private:
    void buildPaneControls(const SimpleBrowserOptions& options);
    void buildProjectControls();
    void buildMarkingControls();
    void buildNameCaptions();
    /** The marked-items button; true when control was it. */
    bool handleMarkingControl(CControl* control);
    void updateEntryCount();
    void runProjectMenuChoice();
    void addMarkedToProject(const char* project);
    void addListedToProject(const char* project);
    /** The rows in scope (one flag per listed row). */
    std::vector<bool> rowsInScope(int scope);
    /** Sends a control with tag and value up the listener chain. */
    void sendUp(int tag, float value);
    void finishIndexRefresh();
    /** A plain click on a category of column 1 (its title "Category") sets up the other columns again. */
    bool categoryClickResetsColumns() const;
    void showSoundMatchReference();
    void placeCompactControl(int place, CView* view, const CRect& rect, bool ownSize, int mouseLeft);
    void placeCompactList(int place, GOListControl* list, const CRect& rect);
    void restoreNormalPlace(int place, CView* view);
    void restoreNormalList(int place, GOListControl* list);
    void chooseLibraryAll();
    void restoreLibraryChoice();
    void setAutoPlayShown(bool on);

    /** Sort menu entry i gives sortMenuModes[i]. */
    std::vector<int> sortMenuModes;
    int x0;
    int y0;

    GOAnimatedOnOffButton* refreshButton = nullptr;
    GOCanvas* compactTitleArea = nullptr;
    GOOnOffButton* compactLockIndicator = nullptr;
    GOOnOffButton* switchButton = nullptr;
    GOPopupMenu* switchMenu = nullptr;
    GORadioButtonBar* browseModeSwitch = nullptr;
    GORadioButtonBar* columnSelector = nullptr;
    GOOnOffButton* searchTextLockButton = nullptr;
    GOOnOffButton* compactSearchLockButton = nullptr;
    GOCanvas* headerCanvas = nullptr;
    TabbedPaneWithRadioBar* tabs = nullptr;
    std::array<GOPane*, 3> tabPages{};
    GOOnOffButton* soundMatchButton = nullptr;
    GOTextDisplay* referenceDisplay = nullptr;
    GOProgressBarControlWithUpdateCircular* activityIndicator = nullptr;
    float activity = 0.0f;
    GOCanvas* sortIndicator = nullptr;
    GOPopupMenu* sortMenu = nullptr;
    GOOnOffButton* shuffleButton = nullptr;
    GOKickButton* nextButton = nullptr;
    GOKickButton* previousButton = nullptr;
    GOKickButton* autoPlayButton = nullptr;
    GOPopupMenu* autoPlayMenu = nullptr;
    GOKickButton* settingsButton = nullptr;
    GOOnOffButton* listLayoutButton = nullptr;
    /** The names of the sort menu, the project menu and the bottom row's unlabelled buttons, shown in the normal
        layout; the sort menu's name goes with the menu. The compact layout shows those of its bottom row. */
    std::vector<CControl*> nameCaptions;
    CControl* sortCaption = nullptr;
    CControl* shuffleCaption = nullptr;
    CControl* refreshCaption = nullptr;
    CControl* autoPlayCaption = nullptr;
    /** The library menu's name, shown beside it in the normal layout while the menu lists libraries. */
    GOTextDisplay* libraryCaption = nullptr;
    NotesVsTagsPane* notesPane = nullptr;
    GOCanvasWithBitmapFromDiskFile* picture = nullptr;
    GOKickButton* detailsButton = nullptr;
    BrowserSettingsPane* settingsPane = nullptr;
    BrowserDetailsPane* detailsPane = nullptr;

    GOCanvas* projectCanvas = nullptr;
    GOPopupMenu* projectMenu = nullptr;
    std::array<GOPopupMenu*, kProjectSubmenuCount> projectSubmenus{};
    GOTextEdit* projectNameEdit = nullptr;
    /** 0 the name field creates a project, 1 it renames renameOldName. */
    int nameEditMode = 0;
    XjString renameOldName;
    /** The choices made while the project menu was open (-1 / empty: none). */
    int pendingMainChoice = -1;
    XjString pendingRename;
    XjString pendingAddMarked;
    XjString pendingAddListed;
    XjString pendingShare;
    GOKickButton* editTagsButton = nullptr;
    EditTagsPane* editTagsPane = nullptr;
    /** The view the browser lay behind before the tag editor brought it to the front. */
    CView* tagEditorNeighbour = nullptr;
    GOTextDisplayOnOff* interleaveSwitch = nullptr;
    GOKickButton* markedItemsButton = nullptr;
    GOTextDisplayOnOff* entryCountDisplay = nullptr;
    /** The row name of the last shift-click that marked a row (empty: none). */
    std::string markAnchor;
    std::unique_ptr<BrowserLoadLocks> locks;
    std::unique_ptr<BrowserLearnMenu> learnMenu;
    int knownLearnGeneration = 0;
    std::unique_ptr<BrowserIndexRefresh> refresher;
};
