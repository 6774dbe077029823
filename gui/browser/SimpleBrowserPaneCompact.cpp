// The compact layout of the sound browser: a narrow column in which the filter
// columns 1 to 4 share one place, with browse and sound-match modes.

#include "gui/browser/BrowserDetailsPane.h"
#include "gui/browser/BrowserLoadLocks.h"
#include "gui/browser/NotesVsTagsPane.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/core/GuiFonts.h"
#include "platform/gui/CSwitch.h"

#include <algorithm>

namespace
{
constexpr CColor kCompactWhite{255, 255, 255, 255};
constexpr CColor kCompactBlack{0, 0, 0, 255};
constexpr int kCompactBackgroundBitmap = 6314;
constexpr int kCompactMatchBackground = 6315;

/** Place numbers of the moved controls. */
enum CompactPlace
{
    // These numbers are keys into savedPlaces. A control's mouse area is kept under its number
    // plus 100, so the numbers must stay unique and below 100.
    kPlaceSoundMatchButton = 0,
    kPlaceReference = 1,
    kPlaceSearchField = 3,
    kPlaceSearchIcon = 4,
    kPlaceSortMenu = 6,
    kPlaceAutoPlayButton = 7,
    kPlaceAutoPlayMenu = 8,
    kPlacePrevious = 9,
    kPlaceNext = 10,
    kPlaceSortIndicator = 11,
    kPlaceShuffle = 12,
    kPlaceRefresh = 13,
    kPlaceResultList = 14,
    // Columns 1 to 4 add 0 to 3 to this number, so their titles take 18 to 21.
    kPlaceFirstTitle = 18,
    // The number itself is for the widget of column 0. Lists 1 to 4 add their column number, which
    // takes 25 to 28.
    kPlaceFirstColumn = 24,
    kPlaceSortCaption = 30,
    kPlaceShuffleCaption = 31,
    kPlaceRefreshCaption = 32,
    kPlaceAutoPlayCaption = 33,
    kPlaceLocksButton = 34,
    kPlaceLocksMenu = 35
};
/** The bottom row's buttons stand at this height; their names in the line below. */
constexpr int kCompactButtonRow = 631, kCompactNameRow = 650;
} // namespace

// Stores the view's present size and mouse area for restoreNormalPlace, then moves the view. With
// ownSize only the left and top of rect count and the view keeps its width and height: a view 20
// wide placed at left 64 ends at 84.
void SimpleBrowserPane::placeCompactControl(int place, CView* view, const CRect& rect, bool ownSize,
                                            int mouseLeft)
{
    if (view == nullptr) return;
    const CRect now = view->getViewSize();
    // A second call for the same place without a restore between would store the compact position
    // as the normal one. The early return in setCompactLayout prevents that.
    savedPlaces[place] = now;
    savedPlaces[place + 100] = view->getMouseableArea();
    CRect target = rect;
    if (ownSize)
    {
        target.right = target.left + now.width();
        target.bottom = target.top + now.height();
    }
    view->setViewSize(target, true);
    CRect mouse = target;
    // Widens only the clickable area, to the left of the drawn view. The search field is drawn
    // from 42 and passes 60, so it takes clicks from -18 on.
    mouse.left -= mouseLeft;
    view->setMouseableArea(mouse);
}

// Undoes placeCompactControl. A place that was never stored is left alone, so a control that was
// skipped on the way in is skipped on the way out too.
void SimpleBrowserPane::restoreNormalPlace(int place, CView* view)
{
    const auto at = savedPlaces.find(place);
    if (view == nullptr || at == savedPlaces.end()) return;
    view->setViewSize(at->second, true);
    const auto mouse = savedPlaces.find(place + 100);
    view->setMouseableArea(mouse != savedPlaces.end() ? mouse->second : at->second);
}

// Counterpart of placeCompactControl for lists, which are moved through setListBounds with a width
// and height instead of right and bottom edges: (21, 377, 241, 604) becomes 21, 377, 220, 227. No
// mouse area is stored.
void SimpleBrowserPane::placeCompactList(int place, GOListControl* list, const CRect& rect)
{
    if (list == nullptr) return;
    savedPlaces[place] = list->getList()->getViewSize();
    list->setListBounds(static_cast<int>(rect.left), static_cast<int>(rect.top),
                        static_cast<int>(rect.width()), static_cast<int>(rect.height()));
}

void SimpleBrowserPane::restoreNormalList(int place, GOListControl* list)
{
    const auto at = savedPlaces.find(place);
    if (list == nullptr || at == savedPlaces.end()) return;
    const CRect& r = at->second;
    list->setListBounds(static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()),
                        static_cast<int>(r.height()));
}

// Switches between the two layouts in a fixed order: store or bring back the background, set
// visibility, move the controls, then place the lists. On the way in, setBrowseMode comes last and
// settles what the chosen mode shows; on the way out, the stored places are used and then dropped.
void SimpleBrowserPane::setCompactLayout(bool on, CDrawContext*)
{
    if ((on ? 1 : 0) == compactMode) return;
    // Set before the rest because setBrowseMode, called further down, reads it to choose the
    // compact bounds and visibility.
    compactMode = on ? 1 : 0;
    if (on)
    {
        // Read before a folder tab is left below. It later decides the starting mode: sound match
        // stays sound match, and every other tab starts in browse mode.
        savedTab = tabs->getCurrentIndex();
        savedBackground = background;
        savedBackgroundX = backgroundX;
        savedBackgroundY = backgroundY;
        // The compact column has only the attribute and sound-match tabs, so the folder tab is
        // left first.
        if (activeTab == kTabFolder) setActiveTab(kTabAttr);
        if (detailsPane != nullptr) detailsPane->setShown(false, nullptr);
        setBackground(GuiBitmapCache::instance().getOptional(kCompactBackgroundBitmap), 0, 0);
    }
    else
    {
        setBackground(savedBackground, savedBackgroundX, savedBackgroundY);
        // In the compact layout highlightColumn shows one list of the four and setBrowseMode can
        // hide them all, so each is made visible again and the title colours are reset.
        for (int c = 1; c <= 4; ++c)
        {
            if (valueLists[size_t(c)] != nullptr) valueLists[size_t(c)]->asPane().setVisible(true);
            titleMenus[size_t(c)]->setFontColor(kCompactWhite);
        }
    }

    updateListMarkColumn();
    // The titles are hidden in the compact column but still get a place there, because
    // onColumnButtonClick passes right clicks on to them.
    for (int c = 1; c <= 4; ++c)
        titleMenus[size_t(c)]->setVisible(!on);

    for (CControl* control :
         {static_cast<CControl*>(compactTitleArea), static_cast<CControl*>(switchMenu),
          static_cast<CControl*>(switchButton), static_cast<CControl*>(compactSearchLockButton),
          static_cast<CControl*>(browseModeSwitch), static_cast<CControl*>(columnSelector),
          static_cast<CControl*>(compactSearchIndicator)})
        if (control != nullptr) control->setVisible(on);
    // This is the general rule for controls of the normal layout; the blocks below correct it for
    // single cases. The sound-match button and reference display are shown again by setBrowseMode
    // when the compact column is in sound-match mode.
    for (CControl* control :
         {static_cast<CControl*>(soundMatchButton), static_cast<CControl*>(referenceDisplay),
          static_cast<CControl*>(searchTextLockButton), static_cast<CControl*>(settingsButton),
          static_cast<CControl*>(listLayoutButton), static_cast<CControl*>(picture),
          static_cast<CControl*>(detailsButton), static_cast<CControl*>(activityIndicator),
          static_cast<CControl*>(cornerButton), static_cast<CControl*>(entryNameDisplay),
          static_cast<CControl*>(searchIndicator), static_cast<CControl*>(titleDisplay),
          static_cast<CControl*>(sizeDisplay), static_cast<CControl*>(headerCanvas),
          static_cast<CControl*>(projectMenu), static_cast<CControl*>(projectCanvas),
          static_cast<CControl*>(editTagsButton), static_cast<CControl*>(markedItemsButton)})
        if (control != nullptr) control->setVisible(!on);
    // With a locks menu its last entry stands for the search lock: the buttons stay hidden in either layout, and
    // the compact column shows the locks menu in the search lock's place.
    if (locks != nullptr)
        for (CControl* control :
             {static_cast<CControl*>(searchTextLockButton), static_cast<CControl*>(compactSearchLockButton)})
            if (control != nullptr) control->setVisible(false);
    // Must run before the next loop, which shows three captions again in the compact layout. The
    // sort caption is left to setBrowseMode there.
    for (CControl* caption : nameCaptions)
        caption->setVisible(!on && (caption != sortCaption || activeTab != kTabSoundMatch));
    // The compact column names its bottom row's buttons below them (the sort menu's name with the menu).
    for (CControl* caption : {shuffleCaption, refreshCaption, autoPlayCaption})
        if (on && caption != nullptr) caption->setVisible(true);
    if (!withPicture && !on)
        for (CControl* control : {static_cast<CControl*>(picture), static_cast<CControl*>(detailsButton)})
            control->setVisible(false);
    // These two belong to the sound-match tab alone, so the general rule above is taken back for
    // the other tabs.
    if (activeTab != kTabSoundMatch && !on)
        for (CControl* control :
             {static_cast<CControl*>(soundMatchButton), static_cast<CControl*>(referenceDisplay)})
            control->setVisible(false);
    tabs->getBar()->setVisible(!on);
    notesPane->setVisible(!on);
    GOPane::setControlsVisible(notesPane, !on);
    infoTabs->setVisible(!on);
    for (int c = 1; c <= 4; ++c)
        for (CControl* control :
             {static_cast<CControl*>(modeSwitches[size_t(c)]), static_cast<CControl*>(modeMenus[size_t(c)])})
            control->setVisible(!on && activeTab == kTabAttr);

    // One row serves both directions: moving in uses all the fields, moving back only place and
    // view.
    struct Moved
    {
        int place;
        CView* view;
        CRect rect;
        bool ownSize;
        int mouseLeft;
    };
    // Rows with a null view are skipped by both functions, but searchField must exist, since its
    // height is read while the table is built, in either direction. Each title is 61 wide and
    // starts 60 after the one before, so neighbours overlap by one.
    const Moved moved[] = {
        {kPlaceShuffle, shuffleButton, CRect(64, kCompactButtonRow, 0, 0), true, 0},
        {kPlaceRefresh, refreshButton, CRect(181, kCompactButtonRow, 0, 0), true, 0},
        {kPlaceAutoPlayButton, autoPlayButton, CRect(220, kCompactButtonRow, 0, 0), true, 0},
        {kPlaceSortCaption, sortCaption, CRect(10, kCompactNameRow, 42, kCompactNameRow + 14), false, 0},
        {kPlaceShuffleCaption, shuffleCaption, CRect(60, kCompactNameRow, 108, kCompactNameRow + 14), false, 0},
        {kPlaceRefreshCaption, refreshCaption, CRect(168, kCompactNameRow, 214, kCompactNameRow + 14), false, 0},
        // The auto-play menu reaches below the row: the name stands over the play button, left of the menu.
        {kPlaceAutoPlayCaption, autoPlayCaption, CRect(197, kCompactButtonRow - 14, 253, kCompactButtonRow), false, 0},
        // The auto-play menu's arrow ends at the column's right edge.
        {kPlaceAutoPlayMenu, autoPlayMenu, CRect(254, 628, 0, 0), true, 0},
        {kPlaceSearchField, searchField, CRect(42, 79, 232, 79 + searchField->getViewSize().height()), false,
         60},
        {kPlaceSearchIcon, searchClearButton, CRect(237, 82, 0, 0), true, 0},
        {kPlaceSortMenu, sortMenu, CRect(16, 631, 0, 0), true, 0},
        {kPlacePrevious, previousButton, CRect(142, 631, 0, 0), true, 0},
        {kPlaceNext, nextButton, CRect(103, 631, 0, 0), true, 0},
        {kPlaceSortIndicator, sortIndicator, CRect(16, 631, 0, 0), true, 0},
        {kPlaceSoundMatchButton, soundMatchButton, CRect(32, 207, 0, 0), true, 0},
        {kPlaceReference, referenceDisplay, CRect(32, 164, 240, 187), false, 0},
        {kPlaceFirstTitle + 0, titleMenus[1], CRect(17, 151, 78, 167), false, 0},
        {kPlaceFirstTitle + 1, titleMenus[2], CRect(77, 151, 138, 167), false, 0},
        {kPlaceFirstTitle + 2, titleMenus[3], CRect(137, 151, 198, 167), false, 0},
        {kPlaceFirstTitle + 3, titleMenus[4], CRect(197, 151, 258, 167), false, 0},
        {kPlaceLocksButton, locks != nullptr ? locks->getButton() : nullptr, CRect(242, 15, 0, 0), true, 0},
        {kPlaceLocksMenu, locks != nullptr ? locks->getMenu() : nullptr, CRect(242, 15, 0, 0), true, 0},
    };
    for (const Moved& m : moved)
        if (on)
            placeCompactControl(m.place, m.view, m.rect, m.ownSize, m.mouseLeft);
        else
            restoreNormalPlace(m.place, m.view);
    if (on)
    {
        // The call matters for the bounds it stores. The position given here is replaced by
        // setBrowseMode just below, so this must come first or the compact bounds would be stored
        // as the normal ones.
        placeCompactList(kPlaceResultList, bigResultList, CRect(21, 377, 241, 604));
        // Applies when column 0 has a widget but no list. Its clickable area starts at 33, which
        // is 60 left of where it is drawn.
        if (valueLists[0] == nullptr && valueWidgets[0] != nullptr)
            // Inside the column's panel, below its top border and above the search field.
            placeCompactControl(kPlaceFirstColumn, valueWidgets[0], CRect(93, 51, 254, 73), false, 60);
        // All four lists get the same rectangle, so only one may be visible at a time;
        // highlightColumn sees to that.
        for (int c = 1; c <= 4; ++c)
            placeCompactList(kPlaceFirstColumn + c, valueLists[size_t(c)], CRect(18, 167, 245, 381));
        setBrowseMode(savedTab != kTabSoundMatch);
        highlightColumn(0, true);
    }
    else
    {
        restoreNormalList(kPlaceResultList, bigResultList);
        if (valueLists[0] == nullptr) restoreNormalPlace(kPlaceFirstColumn, valueWidgets[0]);
        for (int c = 1; c <= 4; ++c)
            restoreNormalList(kPlaceFirstColumn + c, valueLists[size_t(c)]);
        if (activeTab == kTabSoundMatch)
        {
            soundMatchButton->setVisible(true);
            referenceDisplay->setVisible(true);
        }
        setListLayout(browserShared().layoutMode);
        setSecondBackground(nullptr, 0, 0);
        // Comes after every restore, as those read from this map. The next switch to the compact
        // layout then stores fresh places.
        savedPlaces.clear();
    }
    updateLibraryCaption();
    setDirty();
}

// Shows the controls of browse or sound-match mode, then sets the library choice and starts a
// query if the tab really changed. It handles both layouts: the column titles appear only in the
// normal one, the column selector only in the compact one.
void SimpleBrowserPane::setBrowseMode(bool browse)
{
    // Kept because activeTab is overwritten further down, while the library choice and the query
    // still depend on the tab that was left.
    const int previousTab = activeTab;
    if (compactMode != 0)
    {
        // The list layout without the information page: the list fills its column.
        infoTabs->selectTab(0, false);
    }
    browseModeSwitch->setSelectedIndex(browse ? 0 : 1);
    const int tab = browse ? kTabAttr : kTabSoundMatch;
    tabs->selectTab(tab, false);
    for (int c = 1; c <= 4; ++c)
    {
        if (valueLists[size_t(c)] != nullptr) valueLists[size_t(c)]->asPane().setVisible(browse);
        titleMenus[size_t(c)]->setVisible(browse && compactMode == 0);
    }
    sortIndicator->setVisible(browse);
    sortMenu->setVisible(browse);
    sortCaption->setVisible(browse);
    columnSelector->setVisible(browse && compactMode != 0);
    soundMatchButton->setVisible(!browse);
    referenceDisplay->setVisible(!browse);
    // Must follow the loop above, which shows all four lists. Taking the index from the selector
    // keeps the user's column when returning from sound match.
    if (browse && compactMode != 0) highlightColumn(columnSelector->getSelectedIndex(), true);
    // In browse mode the results run from 392 to 617, below the shared filter list. Sound match
    // has no filter list, so they start higher and run from 255 to 620.
    if (compactMode != 0)
    {
        if (browse)
            bigResultList->setListBounds(19, 392, 226, 225);
        else
            bigResultList->setListBounds(19, 255, 226, 365);
    }
    activeTab = tab;
    if (browse)
    {
        setSecondBackground(nullptr, 16, 150);
        // Pairs with chooseLibraryAll below: one is called on leaving sound match, the other on
        // entering it. Repeating the current mode calls neither.
        if (previousTab == kTabSoundMatch) restoreLibraryChoice();
    }
    else
    {
        setSecondBackground(getBitmap(kCompactMatchBackground), 16, 150);
        showSoundMatchReference();
        if (previousTab != kTabSoundMatch) chooseLibraryAll();
    }
    updateListMarkColumn();
    // No query runs when the mode is unchanged, the pane is hidden or the owner is in the middle
    // of a refresh. A pane without an owner counts as not refreshing.
    if (tab != previousTab && isVisible() && (owner == nullptr || !owner->isRefreshing())) runQuery(0, true);
}

// Makes one of columns 1 to 4 the current one. The index counts from 0 and is clamped, so 7
// becomes 3 and means column 4. With show false the visibility of the lists is untouched and only
// the colours and the selector change.
void SimpleBrowserPane::highlightColumn(int index, bool show)
{
    index = std::clamp(index, 0, 3);
    for (int c = 1; c <= 4; ++c)
    {
        if (show && valueLists[size_t(c)] != nullptr)
            valueLists[size_t(c)]->asPane().setVisible(c == index + 1);
        GOPopupMenu* values = valueWidgets[size_t(c)];
        // Index 0 or below counts as no choice in that column.
        const bool chosen = values != nullptr && values->getSelectedIndex() >= 1;
        titleMenus[size_t(c)]->setFontColor(chosen ? kToolkitBlue : kCompactWhite);
    }
    columnSelector->setSelectedIndex(index);
    // Comes after the loop so that black wins over the other colours. With index 1 and a value
    // chosen in column 3, the titles are white, black, blue and white.
    titleMenus[size_t(index + 1)]->setFontColor(kCompactBlack);
    setDirty();
}

// Handles right clicks only: the clicked column becomes the current one, then its title menu
// receives the click as if it had been hit itself.
void SimpleBrowserPane::onColumnButtonClick(int button, const CPoint& where, CButtonState buttons)
{
    const int index = std::clamp(button, 0, 3);
    if ((buttons & kRButton) == 0) return;
    highlightColumn(index, true);
    // A copy, since where is const and onMouseDown takes a point it may change.
    CPoint at = where;
    titleMenus[size_t(index + 1)]->onMouseDown(at, buttons);
}
