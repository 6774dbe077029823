#pragma once

#include "gui/browser/BrowserSortModes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

class BrowserEntrySet;

/** Filter columns of a browser: five shown ones and the extra one an owner may set up. */
constexpr int kBrowserColumnCount = 6;
/** The columns whose menus a query rebuilds. */
constexpr int kBrowserShownColumns = 5;

/** How a column combines its chosen values. */
enum ColumnMode
{
    kColumnOr = 0,
    kColumnAnd = 1,
    kColumnNot = 2
};

/** What a query reads from the browser's controls (taken on the editor thread, run elsewhere). */
struct BrowserQueryInput
{
    /** The attribute each column shows (empty: none). */
    std::array<std::string, kBrowserColumnCount> columnName;
    /** The chosen values of each column; a column without a choice is {"All"} after normalising. */
    std::array<std::vector<std::string>, kBrowserColumnCount> selected;
    std::array<int, kBrowserColumnCount> mode{};
    /** The column's attribute was fixed by the program: its title menu is not rebuilt. */
    std::array<bool, kBrowserColumnCount> attributeFixed{};
    /** The search field's text ("Search" is the placeholder). */
    std::string searchText;
    /** The SoundMatch tab is shown: columns 1 to 4 do not filter, and matches are scored. */
    bool soundMatchTab = false;
    SoundMatchReference reference;
    /** Sort and fill the result (false: only the filters and the column menus). */
    bool sort = true;
    BrowserSortSettings sortSettings;
};

/** The library menu of column 0: top entries (with "-" separators) and the two submenus. */
struct BrowserLibraryMenu
{
    std::vector<std::string> top;
    std::vector<std::string> ostrand;
    std::vector<std::string> user;
    /** The number of top entries before the user section. */
    int userSectionStart = 0;
};

/** The answer of one query, applied to the browser's controls on the editor thread. */
struct BrowserQueryResult
{
    /** The query's generation (BrowserQueryRunner). */
    uint64_t generation = 0;
    /** The entries the rows point into, kept alive with the result. */
    std::shared_ptr<const BrowserEntrySet> entries;
    /** The rows in list order (after sorting when asked). */
    std::vector<BrowserResultRow> rows;
    int soundMatchMax = 0;
    /** The query ran for the SoundMatch tab (rows carry their scores). */
    bool soundMatchTab = false;
    std::array<int, kBrowserColumnCount> passCount{};
    /** The chosen values after relaxing, to be re-selected in the value lists. */
    std::array<std::vector<std::string>, kBrowserColumnCount> selected;
    /** Rebuilt title menus of the free columns (greyed names carry the "-G" markup), with the text to show. */
    std::array<std::vector<std::string>, kBrowserShownColumns> titleEntries;
    std::array<std::string, kBrowserShownColumns> titleDisplay;
    std::array<bool, kBrowserShownColumns> titleRebuilt{};
    /** The value lists of columns 1 to 4 ("All" first). */
    std::array<std::vector<std::string>, kBrowserShownColumns> valueEntries;
    BrowserLibraryMenu libraryMenu;
    /** Empty, or "Cannot parse search string: " and the parser's text. */
    std::string searchNotice;
};

/**
    The query of a browser over its in-memory entries: the filter columns as a
    cascade from left to right (an entry stops at the first column it fails), a
    column left without entries relaxed to "All", the search text, the sound-match
    scores, the sort, and the contents of the column menus from what reached each
    column. Pure: it reads only its input and the (immutable) entries, so it runs
    on any thread.
*/
class BrowserQuery
{
public:
    /** Runs the query; the result shares the entries. */
    static BrowserQueryResult run(const std::shared_ptr<const BrowserEntrySet>& entries, BrowserQueryInput input);

    /** Normalises a column's choice: empty, or "All" after the first place, gives {"All"}. */
    static void normaliseSelection(std::vector<std::string>& selected);
};

/** Whether a search text filters at all (not empty and not the placeholder "Search" in any case). */
bool isActiveSearchText(const std::string& text);
