#pragma once

#include "content/index/ObjectIndex.h"
#include "content/index/ObjectLoader.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/XjStringList.h"
#include "gui/browser/BrowserQuery.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextEdit.h"

#include <array>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

class BrowserQueryRunner;
class CVerticalSwitch;
class GOAnimatedOnOffButton;
class GOCanvas;
class GOHierMenu;
class GOKickButtonInvisible;
class GOListControl;
class GOProgressBarControl;
class GOTextDisplay;
class SimpleProjectObjectIndex;
class TabbedPane;

/**
    The base pane of every sound browser: six filter columns (an attribute menu, a
    value list or menu, and an Or/And/Not mode for each), the search field with its
    clear button and indicator, a small information area of three pages and the
    result list, with one library name and one folder path kept per listed row.

    Queries run on a worker (BrowserQueryRunner) over the entries of the object
    index read once into memory; runQuery hands the controls' state over, and the
    pane's idle (run by its owner from the editor's tick) applies the newest answer
    to the columns and the result list. A subclass adds the sort settings
    (prepareQuery) and what follows an answer (queryApplied).
*/
class ObjectIndexBrowser : public GOPane,
                           public GOMouseClickCallback,
                           public GOTextEditFocusListener,
                           public ObjectIndexCallback,
                           public IndexDataChangeListener
{
public:
    static constexpr int kColumns = kBrowserColumnCount;
    /** The search field's placeholder. */
    static constexpr const char* kSearchPlaceholder = "Search";

    /** State of a column's attribute and values. */
    enum ColumnState
    {
        kColumnFree = 0,
        kColumnAttributeFixed = 1,
        kColumnValuesFixed = 2
    };

    /** Where a filter column lies, from the browser's left edge, and how wide it is. */
    struct ColumnPlace
    {
        int left;
        int width;
    };
    /**
        The place of filter column i (from 1): the first column keeps to the window's left column and is
        firstWidth wide; the others share the page area left of the result list, so that none crosses the gap
        between the window's two panels.
    */
    static ColumnPlace filterColumnPlace(int i, int firstWidth);

    ObjectIndexBrowser(GOControlListener* parent, int tag, int columnCount, int columnWidth);
    /** Deletes every control and page it built; stops the query worker. */
    ~ObjectIndexBrowser() override;

    /**
        Builds the controls relative to (x0, y0) over index (not owned; it must outlive the browser).
        hierarchicalColumns 1 gives column 0 a hierarchical menu (the libraries), 2 also column 2.
        Unless noInitialQuery, takes the sibling's state, or runs the first query without one.
    */
    void buildControls(const char* title, int x0, int y0, SimpleProjectObjectIndex* index, CBitmap* background,
                       int hierarchicalColumns, ObjectIndexBrowser* sibling, bool noInitialQuery);

    //==============================================================================
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Applies the newest query answer when one is ready; 1 when it did. Owners call it from their idle. */
    int idle() override;
    /** Remembers the buttons of a click for the value lists (Alt gives Not, right or Apple gives And). */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    /** Not handled: keys are not offered to the child views. */
    int32_t onKeyDown(VstKeyCode& keyCode) override;

    /** The search field's focus report: phase 0 opened, anything else closed. */
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;
    void textEditFocusChanged(GOTextEdit* edit, int state) override;
    /** Index entries are not walked one by one here: queries read the entries in one piece. */
    void entryFound(ArchiveElement&) override {}
    /** The index data changed (any thread): the next query reads the entries again. */
    void indexDataChanged(ObjectIndex* index) override;

    //==============================================================================
    /** Runs the first query of a fresh filter state (the base only re-queries). */
    virtual void resetFilters(bool reset);
    virtual int getSortMode() { return 1; }
    /** Copies this browser's columns, rows and search text into the others of the array. */
    virtual void syncSiblings(int count, ObjectIndexBrowser** browsers);
    virtual void onSiblingProjectAction() {}
    /** The selected row's entry with its stored attributes; false without a selected row. */
    virtual bool getSelectedEntry(SimpleEntryDescriptor& entry, XjString* extension);
    /** The text of row (-1: the selected one), cut to 255 bytes; empty for no such row. */
    virtual void getRowName(int row, XjString& out);
    SimpleProjectObjectIndex* getIndex() const { return index; }
    /** Fixes (name) or frees (null) the attribute of column (clamped to 0..5). */
    virtual void setColumnAttribute(int column, const char* name);
    /** Fixes the values offered by column. */
    virtual void setColumnValues(int column, const XjStringList& values);
    /** Hands the controls' state to the query worker; the answer is applied at the next idle. */
    virtual void runQuery(int column, bool sort);
    /**
        Sets up the sixth (extra) filter column: only column 0 is accepted. Its attribute becomes
        title with "All" and the values offered (all of them chosen) in mode; without a title the
        column is emptied.
    */
    virtual void setExtraFilter(int column, const char* title, const XjStringList& values, int mode);
    /** Chooses text in column's value list (added when missing) and re-queries when the choice changed. */
    virtual void selectColumnValue(int column, const char* text);
    /**
        Opens the browser on a library (null: the first entry of the library menu) with the other
        columns at their first value and no search text. A library the index holds but the menu does
        not list yet (just installed) is chosen once the query's answer lists it.
    */
    virtual void showDirectory(const char* library, const char* entryName);
    /**
        Opens the browser on a library as showDirectory does, with one of its folders chosen: column 1
        shows "Category" (a library's top folders; the column's attribute is fixed until the next filter
        reset) in Or mode, with folder as its one value. A folder the library does not hold leaves the
        column at "All"; a column 1 fixed to another attribute is left as it is.
    */
    virtual void showFolder(const char* library, const char* folder);
    /**
        Rebuilds the index files: of the library chosen in column 0 (oneLibrary), or of every library
        with all of them loaded again; then resetFilters (reset).
    */
    virtual void refreshIndex(bool oneLibrary, bool reset);
    /** Mode 0: the list fills the height; 1 and 2 leave the information or progress page above it. */
    virtual void setListLayout(int mode);

    //==============================================================================
    // Stepping and loading (the engine's side, through an ObjectLoaderSlot). Calls from the editor's
    // thread act at once; calls from any other thread (MIDI, remote control) act at the next idle.
    /**
        Registers this browser's loader in the engine's slot (null: leaves it). The destructor leaves
        the slot before anything of the browser goes, waiting for a call in progress.
    */
    void registerLoader(ObjectLoaderSlot* slot);
    /** Moves the selection one row (wrapping around) and loads it. */
    void stepAndLoad(bool forward);
    /** Selects and loads row n with dialogs switched off; nothing for a row that is not there. */
    void loadEntryAt(int n);
    /** Whether the file of row n's entry is on disk (false for a row that is not there). Editor thread. */
    bool rowFileExists(int n);
    /** The text of row n (getRowName of this class; any thread). */
    void getEntryName(int n, XjString& out);
    /** Steps column's value choice (a value of 1 jumps to the last entry) and re-queries. */
    void stepColumnChoice(bool forward, int column, float value);
    /** The one road to loading: what comes before a load, then loadSelection. */
    virtual void loadSelected(CDrawContext* context, int flag);

    //==============================================================================
    /** The search indicator is on while a search text other than the placeholder is typed. */
    void updateSearchIndicator();
    /** Back to the placeholder and a new query (nothing when the placeholder already shows). */
    void clearSearch();
    /** One of the first n title menus shows name (exact). */
    bool isAttributeUsed(int firstColumns, const char* name) const;
    /** Sets column's mode (0 Or, 1 And, 2 Not) on its mode menu and switch; only for a column with a list. */
    void setColumnMode(int column, int mode, bool force);
    /** Selects the current entry's row in the current list (by name, then library and folder). */
    void selectCurrentEntry(int scrollMode);
    /** Waits up to timeoutMs for the newest answer and applies it (tests, and loads that need the rows now). */
    bool waitForQuery(int timeoutMs);

    /**
        In the attribute tab: gives columns 2 to 4 the attributes the library chosen in column 0
        prefers for the category chosen in column 1 ("Type", "Genre", "Author" as mere titles where it
        prefers none), then re-queries.
    */
    virtual void setupExtraAttributeColumns();
    /** The preferred attribute names of a library for a scope (see SimpleProjectObjectIndex). */
    bool getLibraryAttributeNames(const char* library, const char* scope, XjStringList& out);
    void setLibraryAttributeNames(const char* library, const char* scope, const XjStringList& names);

    //==============================================================================
    GOPopupMenu* getTitleMenu(int column) const { return titleMenus[size_t(column)]; }
    GOPopupMenu* getValueWidget(int column) const { return valueWidgets[size_t(column)]; }
    GOListControl* getValueList(int column) const { return valueLists[size_t(column)]; }
    GOPopupMenu* getModeMenu(int column) const { return modeMenus[size_t(column)]; }
    CVerticalSwitch* getModeSwitch(int column) const { return modeSwitches[size_t(column)]; }
    GOTextEdit* getSearchField() const { return searchField; }
    GOCanvas* getSearchClearButton() const { return searchClearButton; }
    GOAnimatedOnOffButton* getSearchIndicator() const { return searchIndicator; }
    GOListControl* getCurrentList() const { return currentList; }
    TabbedPane* getInfoTabs() const { return infoTabs; }
    GOTextDisplay* getEntryNameDisplay() const { return entryNameDisplay; }
    int getColumnState(int column) const { return columnState[size_t(column)]; }
    const XjStringList& getRowLibraries() const { return rowLibraries; }
    const XjPathList& getRowPaths() const { return rowPaths; }
    SimpleEntryDescriptor& getCurrentEntry() { return currentEntry; }
    /** The last applied answer (its entries stay valid while it is kept). */
    const BrowserQueryResult& getLastResult() const { return lastResult; }

    /** The state of the search text, read by the query and the indicator. */
    std::string getSearchText() const;
    void setSearchText(const char* text);

protected:
    /** Whether the attribute tab is shown (the base has only that one). */
    virtual bool isAttributeTabShown() const { return true; }
    /** Completes a query's input (sort settings, sound-match reference): the base's sort mode and a new shuffle. */
    virtual void prepareQuery(BrowserQueryInput& input);
    /** After an answer was applied to the controls. */
    virtual void queryApplied(const BrowserQueryResult&) {}
    /** Loads the selected row's entry (the concrete browsers); flag re-applies settings instead. */
    virtual void loadSelection(CDrawContext*, int) {}
    /** The mark value (0..20) of a listed row: its rating, or in the SoundMatch tab its score against the best. */
    virtual int rowMark(const BrowserQueryResult& result, const BrowserResultRow& row);

    /** Takes the controls' state: attributes, chosen values, modes, the search text. */
    BrowserQueryInput collectQueryInput(bool sort) const;
    /** Fills the title menus, value lists, library menu and (when the answer is sorted) the rows. */
    void applyQueryResult(BrowserQueryResult& result);
    void fillResultRows(const BrowserQueryResult& result);

    SimpleProjectObjectIndex* index = nullptr;
    std::unique_ptr<BrowserQueryRunner> runner;
    XjString titleText;
    int columnCount;
    int columnWidth;
    bool infoTabsEnabled = false;
    std::array<int, kColumns> columnState{};
    std::array<XjStringList, kColumns> fixedValues;
    std::array<GOPopupMenu*, kColumns> titleMenus{};
    std::array<GOPopupMenu*, kColumns> valueWidgets{};
    std::array<GOListControl*, kColumns> valueLists{};
    std::array<CVerticalSwitch*, kColumns> modeSwitches{};
    std::array<GOPopupMenu*, kColumns> modeMenus{};
    std::array<bool, kColumns> lastQuerySorted{};
    GOHierMenu* libraryMenu = nullptr;
    GOTextEdit* searchField = nullptr;
    GOCanvas* searchClearButton = nullptr;
    GOAnimatedOnOffButton* searchIndicator = nullptr;
    GOAnimatedOnOffButton* compactSearchIndicator = nullptr;
    TabbedPane* infoTabs = nullptr;
    GOPane* emptyPage = nullptr;
    GOPane* infoPage = nullptr;
    GOPane* progressPage = nullptr;
    GOCanvas* infoCanvas = nullptr;
    GOCanvas* progressCanvas = nullptr;
    GOTextDisplay* entryNameDisplay = nullptr;
    GOTextDisplay* titleDisplay = nullptr;
    GOTextDisplay* sizeDisplay = nullptr;
    GOProgressBarControl* progressBar = nullptr;
    TabbedPane* resultTabs = nullptr;
    GOListControl* bigResultList = nullptr;
    GOListControl* currentList = nullptr;
    GOKickButtonInvisible* cornerButton = nullptr;
    XjStringList rowLibraries;
    XjPathList rowPaths;
    SimpleEntryDescriptor currentEntry;
    uint8_t syncedFlag = 0;
    BrowserQueryResult lastResult;
    /** The query of the newest submit sorts and refills the rows. */
    bool pendingSort = true;
    CButtonState lastClickButtons = 0;
    /** Seeds a fresh shuffle for every query. */
    std::mt19937 shuffleSeeds{std::random_device{}()};

private:
    /** A loader call from another thread, kept for the next idle. */
    struct LoaderRequest
    {
        int kind;
        bool forward;
        int n;
        int column;
        float value;
    };
    /**
        The ObjectLoader the engine holds: a member of its own, so that a call from another thread
        never dispatches on a browser whose subclass part is being destroyed.
    */
    class LoaderPort final : public ObjectLoader
    {
    public:
        explicit LoaderPort(ObjectIndexBrowser& owner) : browser(owner) {}
        void stepAndLoad(bool forward) override { browser.stepAndLoad(forward); }
        void loadEntryAt(int n) override { browser.loadEntryAt(n); }
        void getEntryName(int n, XjString& out) override { browser.getEntryName(n, out); }
        void stepColumnChoice(bool forward, int column, float value) override
        {
            browser.stepColumnChoice(forward, column, value);
        }

    private:
        ObjectIndexBrowser& browser;
    };

    /**
        What the index tells of its changes, on any thread: a member of its own, so that a change reported
        while the browser is being destroyed never dispatches on its parts already gone.
    */
    class IndexPort final : public IndexDataChangeListener
    {
    public:
        explicit IndexPort(ObjectIndexBrowser& owner) : browser(owner) {}
        void indexDataChanged(ObjectIndex* changed) override { browser.ObjectIndexBrowser::indexDataChanged(changed); }

    private:
        ObjectIndexBrowser& browser;
    };

    bool onEditorThread() const { return std::this_thread::get_id() == editorThread; }
    /** showDirectory and showFolder: opens library, with folder (or null) chosen in the category column. */
    void openLibrary(const char* library, const char* folder);
    /** Makes column 1 the "Category" column in Or mode; false when it is fixed to something else. */
    bool chooseCategoryColumn();
    void queueRequest(const LoaderRequest& request);
    void runRequest(const LoaderRequest& request);
    int runQueuedRequests();

    LoaderPort loaderPort{*this};
    IndexPort indexPort{*this};
    ObjectLoaderSlot* loaderSlot = nullptr;
    std::thread::id editorThread = std::this_thread::get_id();
    std::mutex requestLock;
    /** Held while the index is rebuilt from the pane. */
    std::recursive_mutex paneLock;
    std::vector<LoaderRequest> requests;
};
