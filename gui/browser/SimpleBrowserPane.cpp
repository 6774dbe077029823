/*
 * Runs the sound browser's pane on top of ObjectIndexBrowser: it builds the controls, turns
 * clicks, keys and parameter changes into queries, and shows the chosen entry. User actions arrive
 * in valueChanged, which handles them here or passes them on to the base. Most filter, tab and
 * sort changes end in runQuery; prepareQuery adds this pane's sort and reference, and queryApplied
 * updates what depends on the rows. An index rebuild is started by a click and picked up later by
 * idle. Settings common to the browsers live in one shared object, and syncSiblings copies pane
 * state across.
 */
#include "gui/browser/SimpleBrowserPane.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjStringList.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserIndexRefresh.h"
#include "gui/browser/BrowserLoadLocks.h"
#include "gui/browser/BrowserQueryRunner.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/browser/NotesVsTagsPane.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CSwitch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
constexpr CColor kPaneClear{255, 255, 255, 0};
constexpr int kRatingStars = 6300;
constexpr int kMatchMeter = 5315;
constexpr int kFeaturedMark = 6208;
constexpr int kAutoPlayOff = 6045;
constexpr int kAutoPlayOn = 6097;

bool bitmapPresent(int id)
{
    return getArchiveImage(id) != nullptr;
}
} // namespace

// A single object, made on the first call and shared by the panes of the process. A change through
// the returned reference is therefore seen by all of them at their next read.
BrowserSharedSettings& browserShared()
{
    static BrowserSharedSettings settings;
    return settings;
}

//==============================================================================
SimpleBrowserPane::SimpleBrowserPane(GOControlListener* parent, const SimpleBrowserOptions& options)
    : ObjectIndexBrowser(parent, -1, 5, 177), owner(options.owner), weighter(options.weighter),
      prevNextViaParameters(options.prevNextViaParameters), withPicture(options.withPicture),
      withDetailsPane(options.withDetailsPane), titleWithLibrary(options.titleWithLibrary),
      requeryWhenShown(options.requeryWhenShown), recallSlot(options.recallSlot), x0(options.x0),
      y0(options.y0)
{
    buildPaneControls(options);
}

// The order of the steps matters. buildControls has to run before the lists, column menus and
// titles are used; the marking controls need the result lists, and the captions measure buttons
// that must already be in place. The learn menu comes near the end because it is attached to the
// big result list.
void SimpleBrowserPane::buildPaneControls(const SimpleBrowserOptions& options)
{
    const BrowserSharedSettings& shared = browserShared();
    // Hides the control before registering it, so that one which starts hidden is never added in a
    // visible state.
    const auto add = [this](CControl* control, bool hidden)
    {
        if (hidden) control->setVisible(false);
        addControlAndRegister(control);
    };

    compactSearchIndicator = new GOAnimatedOnOffButton(12, 75, 10, getBitmap(8103), this, -1);
    compactSearchIndicator->setMouseEnabled(false);
    compactSearchIndicator->setVisible(false);
    if (getParentListener() != nullptr) getParentListener()->addAnimatedControl(compactSearchIndicator);
    addControlAndRegister(compactSearchIndicator); // the base deletes it itself
    compactTitleArea = new GOCanvas(CRect(74, 12, 219, 34), nullptr, true, this, -1);
    add(compactTitleArea, true);
    compactLockIndicator = new GOOnOffButton(237, 15, this, -1, getBitmap(6317), false);
    add(compactLockIndicator, true);
    // The compact layout's switch, mode bar and column selector (and its background) are a skin's: our art leaves
    // them out, since drawn they kept a click from choosing a row of the wide layout's result list.
    switchButton = new GOOnOffButton(x0 + 54, y0 + 13, this, -1, GuiBitmapCache::instance().getOptional(6321), false);
    add(switchButton, true);
    switchMenu = new GOPopupMenu(50, 12, this, -1, false, false, GOPopupMenu::kStyleNoText, 20);
    switchMenu->resize(20, 20);
    // The header picture tells which kind of browser this is: with one, the menu offers the switch
    // to a multi; without one, it offers the switch to a part and the switch button starts lit.
    switchMenu->appendEntry(options.headerBitmap != 0 ? "Switch To Multi" : "Switch To Part");
    if (options.headerBitmap == 0) switchButton->setValue(1.0f);
    add(switchMenu, true);
    browseModeSwitch = new GORadioButtonBar(14, 113, 2, GuiBitmapCache::instance().getOptional(6316), this, -1, nullptr,
                                            1, true, false);
    add(browseModeSwitch, true);
    columnSelector = new GORadioButtonBar(16, 150, 4, GuiBitmapCache::instance().getOptional(6318), this, -1, nullptr,
                                          1, true, false);
    columnSelector->setClickCallback(
        [this](int index, const CPoint& where, CButtonState buttons, int phase)
        {
            if (phase == 0) onColumnButtonClick(index, where, buttons);
        });
    add(columnSelector, true);

    buildControls(options.title, x0, y0, options.index, nullptr, 1, nullptr, true);
    setColumnAttribute(0, "Library");

    // A negative tag base means that the browser settings have no parameters behind them. Such
    // controls then get the tag -1, and setParameterValue leaves everything to the base class.
    if (options.lockButtonBitmap != 0)
    {
        searchTextLockButton = new GOOnOffButton(
            x0 + 991, y0 + 8, this,
            shared.browserTagBase < 0 ? -1 : shared.browserTagBase + BrowserSettingsPane::kSearchTextLock,
            getBitmap(options.lockButtonBitmap), false);
        // With a locks menu its last entry stands for the button.
        add(searchTextLockButton, options.locksMenu);
    }
    // The compact layout has its own search lock button with the same tag as the wide one.
    // setSearchTextLock and setParameterValue set both, so that they show the same state.
    compactSearchLockButton = new GOOnOffButton(
        242, 15, this,
        shared.browserTagBase < 0 ? -1 : shared.browserTagBase + BrowserSettingsPane::kSearchTextLock,
        getBitmap(6014), false);
    add(compactSearchLockButton, true);
    if (options.locksMenu)
    {
        // Right of the window header's tab bar and status box, which end at x 988.
        locks = std::make_unique<BrowserLoadLocks>(this, x0 + 992, y0 + 8, getBitmap(options.lockMenuButtonBitmap),
                                                   [this](int tag, float value) { sendUp(tag, value); });
        locks->setThinningTag(shared.browserTagBase < 0 ? -1 : shared.browserTagBase + 12);
        add(locks->getButton(), false);
        add(locks->getMenu(), false);
    }
    refresher = std::make_unique<BrowserIndexRefresh>(options.index);
    if (shared.curationMode)
    {
        interleaveSwitch = new GOTextDisplayOnOff(x0 + 358, y0 + 233, 170, 20, this, -1, false, false, false,
                                                  kToolkitBlue, kToolkitBlue, kPaneClear, kPaneClear, kPaneClear,
                                                  kPaneClear, false, 1, 0.0, false);
        interleaveSwitch->setText("Interleave Featured Order");
        add(interleaveSwitch, false);
    }
    if (options.headerBitmap != 0)
    {
        headerCanvas = new GOCanvas(x0 + 470, y0 + 11, getBitmap(options.headerBitmap), this, -1);
        add(headerCanvas, false);
    }

    // The tab bar's picture may be absent from the image archive, in which case another picture
    // number is used.
    tabs = new TabbedPaneWithRadioBar(3, getBitmap(bitmapPresent(6021) ? 6021 : 2021), x0 + 289, y0 + 55,
                                      this, -1, nullptr);
    // The order of the pages is the tab number: 0 for "Attr", 1 for "Folder", 2 for "SoundMatch".
    // setActiveTab takes these numbers straight from the bar.
    for (size_t t = 0; t < tabPages.size(); ++t)
    {
        tabPages[t] = new GOPane(this, -1);
        tabs->addTab(tabPages[t], t == 0 ? "Attr" : t == 1 ? "Folder" : "SoundMatch");
    }
    addPane(tabs);
    soundMatchButton = new GOOnOffButton(x0 + 274, y0 + 390, this, -1, getBitmap(6308), false);
    add(soundMatchButton, true);
    referenceDisplay = new GOTextDisplay(x0 + 256, y0 + 340, 248, 20, this, -1, 1, 0.0);
    referenceDisplay->setFontColor(kToolkitBlue);
    referenceDisplay->setBackColor(kPaneClear);
    referenceDisplay->setFrameColor(kPaneClear);
    referenceDisplay->setTransparency(true);
    add(referenceDisplay, true);

    activityIndicator =
        new GOProgressBarControlWithUpdateCircular(x0 + 1116, y0 + 8, &activity, nullptr, nullptr);
    add(activityIndicator, false);

    CBitmap* sortStrip = getBitmap(6017);
    // Two frames stacked: shuffled above, sorted below; the sort menu's modes show the lower one.
    sortIndicator = new GOCanvas(x0 + 745, y0 + 627, sortStrip, this, -1);
    sortIndicator->showVerticalFrame(sortStrip, 1, 2);
    add(sortIndicator, false);
    sortMenu = new GOPopupMenu(x0 + 745, y0 + 627, this, -1, false, false, GOPopupMenu::kStyleNoText, 100);
    sortMenu->applyStandardStyle(kToolkitBlue, true);
    sortMenu->setFontColor(kToolkitBlue);
    // The menu is the sort icon's click area: the row has no room for its text (the shuffle button follows
    // the icon), and the open menu checks the current order.
    sortMenu->setStyle(sortMenu->getStyle() | COptionMenu::kNoTextStyle);
    // The click area covers the icon but is at least 16 wide, so that a very narrow picture can
    // still be hit.
    sortMenu->setViewSize(CRect(x0 + 745, y0 + 627, x0 + 745 + std::max<CCoord>(16, sortStrip->getWidth()), y0 + 647), false);
    sortMenu->setMouseableArea(sortMenu->getViewSize());
    // Adds the menu text and its sort mode together, so that entry i of the menu has its mode at
    // sortMenuModes[i]. Positions depend on the options: "A-Z" is entry 3 with the marked and
    // recent sorts and entry 2 without them, so code has to go through the list and not use fixed
    // numbers.
    const auto addSort = [this](const char* text, int mode)
    {
        sortMenu->appendEntry(text);
        sortMenuModes.push_back(mode);
    };
    // "Featured" has to stay the first entry, because sortMenuAtFeatured tests for index 0.
    addSort("Featured", kSortFeatured);
    addSort("Ratings", kSortRatings);
    if (options.markedAndRecentSorts) addSort("Marked", kSortMarkedFirst);
    addSort("A-Z", kSortAToZ);
    addSort("Z-A", kSortZToA);
    if (options.markedAndRecentSorts) addSort("Recent User", kSortNewestFirst);
    addSort("MIDI Learned", kSortLearnedFirst);
    sortMenu->setCurrentIndex(0, 1);
    add(sortMenu, false);
    shuffleButton = new GOOnOffButton(x0 + 793, y0 + 627, this, -1, getBitmap(6057), false);
    add(shuffleButton, false);
    // With prevNextViaParameters the two buttons carry parameter tags, and valueChanged passes
    // their clicks to the base. Otherwise they have no tag, and valueChanged steps through the
    // list itself.
    const int nextTag = prevNextViaParameters ? shared.nextEntryTag : -1;
    const int previousTag = prevNextViaParameters ? shared.previousEntryTag : -1;
    nextButton = new GOKickButton(x0 + 832, y0 + 627, this, nextTag, getBitmap(6019), false);
    add(nextButton, false);
    previousButton = new GOKickButton(x0 + 871, y0 + 627, this, previousTag, getBitmap(6020), false);
    add(previousButton, false);
    refreshButton = new GOAnimatedOnOffButton(x0 + 910, y0 + 627, 7, getBitmap(6046), this, -1);
    add(refreshButton, false);
    if (getParentListener() != nullptr) getParentListener()->addAnimatedControl(refreshButton);
    autoPlayButton = new GOKickButton(x0 + 949, y0 + 627, this, -1, getBitmap(kAutoPlayOff), false);
    add(autoPlayButton, false);
    autoPlayMenu = new GOPopupMenu(x0 + 985, y0 + 624, this, -1, false, false, GOPopupMenu::kStyleNoText, 15);
    autoPlayMenu->resize(15, 25);
    autoPlayMenu->appendEntry("Auto Play");
    add(autoPlayMenu, false);
    settingsButton = new GOKickButton(x0 + 116, y0 + 627, this, -1, getBitmap(6055), false);
    add(settingsButton, false);
    listLayoutButton =
        new GOOnOffButton(x0 + 1084, y0 + 627, this,
                          shared.browserTagBase < 0 ? -1 : shared.browserTagBase + 7, getBitmap(6028), false);
    add(listLayoutButton, false);

    // A caller may supply its own text for the tags side of the notes pane; without one, the
    // entry's tags are formatted by formatTagsText.
    const auto tagsSource = options.tagsText
                                ? options.tagsText
                                : [](const SimpleEntryDescriptor& entry, GOTextListParagraph& list)
    {
        XjString text;
        formatTagsText(entry, text);
        list.setText(text.getText() != nullptr ? text.getText() : "", nullptr, true);
    };
    notesPane =
        new NotesVsTagsPane(this, options.linkManager, x0 + 758, y0 + 240, 368, tagsSource, kLeftText);
    addPane(notesPane);
    picture =
        new GOCanvasWithBitmapFromDiskFile(CRect(x0 + 997, y0 + 105, x0 + 1122, y0 + 230), true, false, false,
                                           options.defaultPicture, nullptr, this, nullptr, nullptr, false);
    add(picture, !withPicture);
    CBitmap* detailsStrip = getBitmap(8008);
    // Centres the button on x0 + 869 whatever the width of its picture: at a width of 40 it starts
    // at x0 + 849.
    detailsButton = new GOKickButton(x0 + 869 - static_cast<int>(detailsStrip->getWidth()) / 2, y0 + 196,
                                     this, -1, detailsStrip, false);
    add(detailsButton, !withPicture);

    settingsPane = new BrowserSettingsPane(shared.browserTagBase, x0 + 5, y0 + 451, this);
    addPane(settingsPane);
    // The details pane is optional, so detailsPane can stay null and is tested before each use.
    if (withDetailsPane)
    {
        detailsPane = new BrowserDetailsPane(x0 + 8, y0 + 150, this, options.dataFolder,
                                             options.defaultPicture, nullptr, true);
        addPane(detailsPane);
    }

    buildProjectControls();
    buildMarkingControls();
    buildNameCaptions();

    GOTextList* rows = currentList->getList();
    rows->setHighlightIcon(getBitmap(50016));
    if (shared.curationMode) rows->setReorderable(sortMode == kSortFeatured);
    learnMenu = std::make_unique<BrowserLearnMenu>(*this, *bigResultList->getList(), shared.curationMode);
    updateListMarkColumn();
}

// Adds the names beside the buttons. The captions that change later are kept in members:
// setActiveTab hides the sort name together with its icon, and updateLibraryCaption shows the
// library name only with its menu.
void SimpleBrowserPane::buildNameCaptions()
{
    // Below the bottom row, centred under each button whose picture carries no name; the project menu's left of
    // its strip, beside the tabs.
    constexpr int kBelowRow = 650;
    const auto name = [this](int x, int y, int width, const char* text)
    {
        GOTextDisplay* caption = makeNameCaption(x, y, width, text);
        addControl(caption);
        nameCaptions.push_back(caption);
        return caption;
    };
    // Takes the control's real bounds, so the name stays centred when a picture has another width:
    // with the centre at x 801 and a width of 48, the caption starts at 777.
    const auto below = [&](const CControl* control, int width, const char* text)
    {
        const CRect& r = control->getViewSize();
        return name(static_cast<int>(r.getCenter().x) - width / 2, y0 + kBelowRow, width, text);
    };
    sortCaption = below(sortIndicator, 40, "Sort");
    shuffleCaption = below(shuffleButton, 48, "Shuffle");
    refreshCaption = below(refreshButton, 48, "Refresh");
    // Auto play's menu stands right of the play button: the name spans both.
    autoPlayCaption = name(x0 + 953, y0 + kBelowRow, 56, "Auto Play");
    below(listLayoutButton, 48, "Layout");
    // The library menu stands at the left column's top, right of its name; the name shows with the menu's entries.
    libraryCaption = makeNameCaption(x0 + 24, y0 + 59, 72, "Library");
    libraryCaption->setHoriAlign(kLeftText);
    libraryCaption->setVisible(false);
    addControl(libraryCaption);
    name(x0 + 533, y0 + 59, 52, "Projects")->setHoriAlign(kRightText);
}

SimpleBrowserPane::~SimpleBrowserPane()
{
    refresher.reset(); // waits for a rebuild in progress
    learnMenu.reset();
    // The parent keeps its own list of animated controls. Both are taken off it before they are
    // deleted, or the parent would go on animating controls that no longer exist.
    if (getParentListener() != nullptr)
        for (CControl* animated :
             {static_cast<CControl*>(refreshButton), static_cast<CControl*>(compactSearchIndicator)})
            getParentListener()->removeAnimatedControl(animated);
    for (GOPopupMenu* submenu : projectSubmenus)
        if (submenu != nullptr) submenu->forget(); // the project menu may still hold it
    // These panes are taken out of this one and deleted here. A pane that was not made, such as
    // the optional details pane, is null and skipped.
    for (GOPane* pane : {static_cast<GOPane*>(editTagsPane), static_cast<GOPane*>(detailsPane),
                         static_cast<GOPane*>(settingsPane), static_cast<GOPane*>(notesPane)})
    {
        if (pane == nullptr) continue;
        removePane(pane, true);
        delete pane;
    }
    if (tabs != nullptr)
    {
        // The page on view is taken out before the tabs are deleted, because the loop below
        // deletes the pages itself and no page may be deleted twice.
        if (GOPane* shown = tabs->getPage(tabs->getCurrentIndex())) tabs->removePane(shown, true);
        removePane(tabs, true);
        delete tabs;
    }
    for (GOPane* page : tabPages)
        delete page;
    removeControl(compactSearchIndicator, true);
    // The base deletes the controls added to the pane (deleteControls) and the compact search indicator.
}

//==============================================================================
void SimpleBrowserPane::setSortMode(int mode)
{
    // Stored first, because the mark column and the query below both read it.
    sortMode = mode;
    const auto at = std::find(sortMenuModes.begin(), sortMenuModes.end(), mode);
    // A mode that has no menu entry, such as the shuffled order, leaves the menu at its former
    // entry. The index alone therefore does not tell the current order.
    if (at != sortMenuModes.end()) sortMenu->setCurrentIndex(static_cast<int>(at - sortMenuModes.begin()), 1);
    // Curators reorder the "Featured" list by dragging its rows.
    if (browserShared().curationMode) currentList->getList()->setReorderable(mode == kSortFeatured);
    sortIndicator->showVerticalFrame(sortIndicator->getBitmap(), mode == kSortRandom ? 0 : 1, 2);
    shuffleButton->setValue(mode == kSortRandom ? 1.0f : 0.0f);
    updateListMarkColumn();
    runQuery(0, true);
}

// Goes by the menu position and not only by the mode. Shuffling leaves the menu where it was, so a
// shuffled list would still count as "Featured" without the second test.
bool SimpleBrowserPane::sortMenuAtFeatured() const
{
    return sortMenu != nullptr && sortMenu->getSelectedIndex() == 0 && sortMode != kSortRandom;
}

// Runs on top of the base's preparation and adds what only this pane knows: the order, the learned
// state, and the reference for a sound match. The learn menu is made late in the building of the
// pane, hence the null test.
void SimpleBrowserPane::prepareQuery(BrowserQueryInput& input)
{
    ObjectIndexBrowser::prepareQuery(input);
    input.sortSettings.mode = sortMode;
    if (learnMenu != nullptr) input.sortSettings.learns = learnMenu->learnsForSort();
    input.soundMatchTab = activeTab == kTabSoundMatch;
    input.sortSettings.soundMatchTab = input.soundMatchTab;
    // Without a chosen reference the input is left as it is, and the tab is queried with nothing
    // to compare against.
    if (input.soundMatchTab && soundMatchReference.name.getLength() > 0)
        input.reference = makeSoundMatchReference(soundMatchReference, weighter);
}

// While curating in the "Featured" order a row's mark is 1 or 0, which fits the two frames of the
// featured picture. In other states the base decides.
int SimpleBrowserPane::rowMark(const BrowserQueryResult& result, const BrowserResultRow& row)
{
    if (browserShared().curationMode && sortMenuAtFeatured() && activeTab != kTabSoundMatch &&
        result.entries != nullptr)
    {
        const BrowserEntrySet& set = *result.entries;
        // The attribute name is looked up once, and the entry's pairs are then compared by number
        // instead of by text.
        const int featured = set.findName("Featured Order");
        for (const auto& pair : set.getEntries()[size_t(row.entry)].pairs)
            if (pair.first == featured) return 1;
        return 0;
    }
    return ObjectIndexBrowser::rowMark(result, row);
}

// Brings everything that depends on the listed rows up to date once a query's result is in place:
// learn marks, row count, compact column, library caption, and last the owner.
void SimpleBrowserPane::queryApplied(const BrowserQueryResult&)
{
    if (learnMenu != nullptr) learnMenu->updateMarks(sortMode == kSortRatings);
    updateEntryCount();
    if (compactMode != 0) highlightColumn(columnSelector->getSelectedIndex(), false);
    updateLibraryCaption();
    if (owner != nullptr) owner->queryChanged(this, false);
}

void SimpleBrowserPane::updateLibraryCaption()
{
    if (libraryCaption == nullptr) return;
    const bool shown = compactMode == 0 && libraryMenu != nullptr && libraryMenu->isVisible() &&
                       libraryMenu->getNbEntries() > 0;
    // Leaves early when nothing changes, so that a query does not redraw the caption each time.
    if (libraryCaption->isVisible() == shown) return;
    libraryCaption->setVisible(shown);
    libraryCaption->setDirty(true);
}

// Chooses the picture strip beside the rows. The order of the tests is the precedence: the learned
// sort and the compact list can switch the column off, then the match meter comes before the
// featured mark, and the rating stars are the default. The number given with a picture is its
// frame count; six frames for the stars fit the ratings 0 to 5. It has to be called after each
// change of sort mode, tab or layout.
void SimpleBrowserPane::updateListMarkColumn()
{
    if (currentList == nullptr) return;
    GOTextList* rows = currentList->getList();
    if (sortMode == kSortLearnedFirst)
    {
        rows->setLineMarks(nullptr, 0); // the learn icons of the rows use the column
        return;
    }
    if (compactMode != 0 && sortMode != kSortRatings)
    {
        rows->setLineMarks(nullptr, 0); // the compact list shows marks only for ratings
        return;
    }
    if (activeTab == kTabSoundMatch)
        rows->setLineMarks(getBitmap(kMatchMeter), 21);
    else if (browserShared().curationMode && sortMenuAtFeatured())
        rows->setLineMarks(getBitmap(kFeaturedMark), 2);
    else
        rows->setLineMarks(getBitmap(kRatingStars), 6);
}

//==============================================================================
void SimpleBrowserPane::chooseLibraryAll()
{
    // The choice is kept as a menu position, so that restoreLibraryChoice can bring it back when
    // the sound match tab is left. -1 means that there is nothing to restore.
    savedLibraryChoice = valueWidgets[0] != nullptr ? valueWidgets[0]->getSelectedIndex() : -1;
    if (valueWidgets[0] != nullptr && !valueWidgets[0]->selectEntryByText("All", false))
        valueWidgets[0]->setCurrentIndex(0, 1);
}

void SimpleBrowserPane::restoreLibraryChoice()
{
    if (savedLibraryChoice >= 0 && valueWidgets[0] != nullptr)
        valueWidgets[0]->setCurrentIndex(savedLibraryChoice, 1);
    // Forgets the choice once it is used, so a second call cannot undo a library chosen in the
    // meantime.
    savedLibraryChoice = -1;
}

// Makes the selected entry the reference. With nothing selected the former reference stays and is
// shown again.
void SimpleBrowserPane::showSoundMatchReference()
{
    SimpleEntryDescriptor selected;
    if (getSelectedEntry(selected, nullptr)) soundMatchReference = selected;
    referenceDisplay->setText(
        soundMatchReference.name.getText() != nullptr ? soundMatchReference.name.getText() : "");
}

// Switches the tab and fits the columns, lists and sort controls to it, then queries through
// resetFilters.
void SimpleBrowserPane::setActiveTab(int tab)
{
    tab = std::clamp(tab, 0, 2);
    tabs->selectTab(tab, false);
    // activeTab still holds the old tab here and is only replaced near the end. The comparisons
    // need both, so that the library choice is saved on entering the sound match tab and restored
    // on leaving it, but not when the same tab is chosen again.
    if (tab == kTabSoundMatch && activeTab != kTabSoundMatch)
        chooseLibraryAll();
    else if (tab != kTabSoundMatch && activeTab == kTabSoundMatch)
        restoreLibraryChoice();
    const CRect bounds = getViewSize();
    // Starts at 1 because column 0 is the library column, which keeps its place in all tabs.
    for (int c = 1; c <= 4 && c < columnCount; ++c)
    {
        for (CControl* control :
             {static_cast<CControl*>(titleMenus[size_t(c)]), static_cast<CControl*>(modeSwitches[size_t(c)]),
              static_cast<CControl*>(modeMenus[size_t(c)])})
            control->setVisible(tab != kTabFolder);
        setColumnMode(c, kColumnOr, true);
        if (GOListControl* list = valueLists[size_t(c)])
        {
            // The folder tab has no column titles, so its lists start 20 higher, at 96 instead of
            // 116, and use the room of the titles.
            const bool folder = tab == kTabFolder;
            const ColumnPlace place = filterColumnPlace(c, columnWidth);
            list->setListBounds(static_cast<int>(bounds.left) + place.left,
                                static_cast<int>(bounds.top) + (folder ? 96 : 116), place.width - 12,
                                folder ? 517 : 496);
            list->setListOption(folder ? 23 : 5);
            list->asPane().setVisible(tab != kTabSoundMatch);
        }
    }
    if (tab == kTabFolder) setDirty();
    const bool soundMatch = tab == kTabSoundMatch;
    if (soundMatch && activeTab != kTabSoundMatch) showSoundMatchReference();
    soundMatchButton->setVisible(soundMatch);
    referenceDisplay->setVisible(soundMatch);
    sortMenu->setVisible(!soundMatch);
    sortIndicator->setVisible(!soundMatch);
    sortCaption->setVisible(!soundMatch);
    activeTab = tab;
    updateListMarkColumn();
    // A hidden pane, or one whose owner is refreshing, only changes its layout and leaves the
    // query out.
    if ((owner == nullptr || !owner->isRefreshing()) && isVisible()) resetFilters(true);
}

// Frees the filter columns, assigns them anew for the active tab, and runs a query. With reset
// false the columns keep their attributes and the query is simply run again.
void SimpleBrowserPane::resetFilters(bool reset)
{
    // Remembers that a query has already been started, so that one call does not run two.
    bool queried = false;
    if (reset)
    {
        // Column 0 stays the library column: freed, its title would be rebuilt without "Library" and the
        // library choice would stop filtering.
        for (int c = 0; c <= 4 && c < columnCount; ++c)
        {
            if (c > 0) setColumnAttribute(c, nullptr);
            if (compactMode != 0) titleMenus[size_t(c)]->setVisible(false);
        }
        if (activeTab == kTabFolder)
        {
            static const char* const levels[] = {"SubCategory", "SubSubCategory", "SubSubSubCategory"};
            // Columns 2 to 4 take the deeper folder levels in order: column 2 gets levels[0],
            // "SubCategory", and column 4 gets levels[2], "SubSubSubCategory".
            for (int c = 2; c <= 4 && c < columnCount; ++c)
            {
                setColumnAttribute(c, levels[c - 2]);
                titleMenus[size_t(c)]->setDisplayText(levels[c - 2]);
            }
        }
        else if (activeTab == kTabAttr)
        {
            setupExtraAttributeColumns(); // queries itself
            queried = true;
        }
    }
    for (int c = 2; c <= 4 && c < columnCount; ++c)
        titleMenus[size_t(c)]->setVisible(activeTab == kTabAttr && compactMode == 0);
    if (!queried) runQuery(0, true);
    if (activeTab == kTabFolder && getParentView() != nullptr) getParentView()->setDirty();
}

void SimpleBrowserPane::setListLayout(int mode)
{
    if (compactMode != 0) return;
    if (mode == 2) mode = 0; // no second list-layout button here
    ObjectIndexBrowser::setListLayout(mode);
}

//==============================================================================
void SimpleBrowserPane::showEntryInfo(const SimpleEntryDescriptor& entry)
{
    XjString size;
    if (formatSizeText(entry.attributes, size)) sizeDisplay->setText(size);
    notesPane->showNotes(entry);
}

// Shows an entry's name, notes, picture and details. Without a given entry it takes the selected
// row of the list and does nothing when no valid row is selected.
void SimpleBrowserPane::showEntry(const SimpleEntryDescriptor* given, bool)
{
    SimpleEntryDescriptor shown;
    if (given != nullptr)
    {
        shown = *given;
    }
    else
    {
        const int row = currentList != nullptr ? currentList->getSelectedIndex() : -1;
        if (row < 0 || row >= rowLibraries.count) return;
        XjString name;
        getRowName(row, name);
        shown.name = name;
        // The row lists are parallel: library and folder path of the same row together with the
        // name identify the entry.
        shown.library = *rowLibraries.at(row);
        shown.folderPath = *rowPaths.at(row);
    }
    currentEntry = shown;
    entryNameDisplay->setText(shown.name.getLength() > 0 ? shown.name.getText() : "(empty)");
    selectCurrentEntry(-1);
    notesPane->clear();

    bool found = false;
    if (index != nullptr && shown.name.getLength() > 0)
    {
        XjStringList unused;
        // Only the return value matters here: it tells whether the index knows the entry. The
        // values collected are not used.
        found = index->getEntryAttributeValues(shown, "Category", unused);
    }
    XjString title;
    if (titleWithLibrary && shown.library.getLength() > 0)
    {
        title = shown.library;
        title.append(" ");
    }
    title.append(titleText.getText() != nullptr ? titleText.getText() : "");
    titleDisplay->setText(title);

    if (found)
    {
        showEntryInfo(shown);
        XjString column1;
        titleMenus[1]->getCurrentText(column1);
        // Keeps the first column from contradicting the entry shown. With only "Bass" chosen and
        // an entry of the category "Pads", the column goes to "All"; with "Pads" among the
        // choices, with "All", or with no choice at all, it stays.
        if (modeMenus[1]->getSelectedIndex() <= 0 && column1.compare("Category") == 0)
        {
            XjString category;
            shown.attributes.getFirstValue("Category", category);
            XjStringList chosen;
            valueWidgets[1]->collectSelectedTexts(chosen);
            bool keep = chosen.count == 0;
            for (int i = 0; i < chosen.count && !keep; ++i)
                keep = chosen.at(i)->compare("All") == 0 || chosen.at(i)->compare(category.getText()) == 0;
            if (!keep) selectColumnValue(1, "All");
        }
    }
    else if (given != nullptr)
    {
        // An entry handed in by the caller still shows its own information when the index does not
        // know it. A selected row that is not found shows none.
        showEntryInfo(shown);
    }
    if (withPicture && shown.name.getLength() > 0)
    {
        XjString path;
        shown.getFilePath("jpg", path);
        picture->setImagePath(path.getText(), true);
    }
    if (withDetailsPane && detailsPane != nullptr) detailsPane->showEntry(&shown, index);
}

// On showing, the pane catches up with index changes made while it was hidden. On hiding, its open
// panes are closed.
void SimpleBrowserPane::paneShown(bool shown)
{
    if (shown)
    {
        shownFlag = true;
        if (requeryWhenShown && index != nullptr)
        {
            restoreStartupFilters();
            const int changes = index->getChangeCount();
            // The count of the last look is compared with the index's, so a pane that is shown
            // again without changes in between does not query for them.
            if (changes != knownIndexChanges)
            {
                runQuery(0, true);
                knownIndexChanges = changes;
            }
        }
    }
    else
    {
        shownFlag = false;
        closePopups(nullptr, 0);
    }
    ObjectIndexBrowser::paneShown(shown);
}

// Fills out with the texts for six columns: the library first, then "All" five times. The result
// is false when the preference asks for the last library to be recalled, and true otherwise.
bool startupFilterList(int recallSlot, XjStringList& out)
{
    XjString library;
    bool answer = true;
    if (getPreference("General", "StartupBrowserDirectory_v2", library) != 0 &&
        library.compare("Auto Recall") == 0)
    {
        answer = false;
        if (recallSlot >= 0)
        {
            char key[32];
            // Each recall slot has a key of its own: slot 3 reads "BrDir3". A negative slot
            // recalls nothing.
            std::snprintf(key, sizeof(key), "BrDir%d", recallSlot);
            XjString recalled;
            if (getPreference("General", key, recalled) != 0) library = recalled;
        }
    }
    // A missing or one-character library name is replaced by the default text.
    if (library.getLength() < 2) library = "All Halcyra";
    out.removeAll();
    out.add(library.getText());
    for (int i = 0; i < 5; ++i)
        out.add("All");
    return answer;
}

void SimpleBrowserPane::restoreStartupFilters()
{
    // Works only once for each pane. Later showings must keep the filters the user has chosen
    // since.
    if (syncedFlag != 0) return;
    syncedFlag = 1;
    XjStringList filters;
    startupFilterList(recallSlot, filters);
    for (int i = 0; i < columnCount && i < filters.count; ++i)
    {
        GOPopupMenu* widget = valueWidgets[size_t(i)];
        if (widget == nullptr) continue;
        // The menu may not hold this text yet, so it is added before it is selected.
        widget->appendEntry(filters.at(i)->getText());
        widget->selectEntryByText(filters.at(i)->getText(), false);
    }
    resetFilters(true);
    showEntry(&currentEntry, true);
}

// Closes the panes that lie over the browser. In the compact layout it leaves everything as it is,
// including the search text.
void SimpleBrowserPane::closePopups(CDrawContext*, int)
{
    if (compactMode != 0) return;
    if (editTagsPane != nullptr && editTagsPane->isShown())
    {
        // The edits are stored before the editor closes.
        commitTagEdits();
        showTagEditor(false);
    }
    settingsPane->setShown(false, nullptr);
    if (detailsPane != nullptr) detailsPane->setShown(false, nullptr);
    // The lock lets a search outlive the closing of the browser. Without a lock button the search
    // is cleared.
    const bool locked = searchTextLockButton != nullptr && searchTextLockButton->getValue() > 0.5f;
    if (!locked) clearSearch();
}

// Codes 1 and 2 put the load locks back to their reset mask and release the search lock, then the
// base gets the code too. The mask is written through its pointer, so whoever else holds that
// memory sees the change.
void SimpleBrowserPane::broadcast(int code)
{
    if (code == 1 || code == 2)
    {
        if (locks != nullptr && locks->getMask() != nullptr) *locks->getMask() = BrowserLoadLocks::kResetMask;
        if (searchTextLockButton != nullptr) searchTextLockButton->setValue(0.0f);
        updateLockIndicators();
    }
    ObjectIndexBrowser::broadcast(code);
}

void SimpleBrowserPane::loadSelected(CDrawContext* context, int flag)
{
    if (owner != nullptr) owner->setThinningEnabled(false); // this browser has no thinning controls
    ObjectIndexBrowser::loadSelected(context, flag);
}

void SimpleBrowserPane::onListClicked(CDrawContext* context)
{
    GOTextList* rows = currentList->getList();
    int from = 0, to = 0;
    // A finished drag is taken first, since it also arrives as a click and would otherwise load
    // the entry.
    if (rows->takeMove(from, to))
    {
        moveFeaturedEntry(from, to);
        return;
    }
    // A negative offset means that the click was on the row itself and not in the mark column;
    // from 0 on it is the position within the marks.
    const int markOffset = rows->getMarkClickOffset();
    if (markOffset < 0 && (lastClickButtons & kShift) != 0)
    {
        markRowsByShiftClick(rows->getSelectedIndex()); // marking loads nothing
        return;
    }
    if (markOffset < 0)
    {
        // A plain click ends a range, so the next shift-click starts afresh.
        markAnchor.clear();
        loadSelected(context, 0);
        showEntry(nullptr, true);
        if (activeTab == kTabSoundMatch)
        {
            // In the sound match tab the first clicked entry becomes the reference and is compared
            // at once. Later clicks only load, so that results can be heard without losing the
            // reference, and the unlit button offers to take over the new entry.
            if (referenceDisplay->getTextPointer()[0] == 0)
            {
                showSoundMatchReference();
                runQuery(0, true);
                soundMatchButton->setValue(1.0f);
            }
            else
            {
                soundMatchButton->setValue(0.0f);
            }
        }
        return;
    }
    // The marks of this tab show a match and cannot be changed by a click.
    if (activeTab == kTabSoundMatch) return;
    if (browserShared().curationMode && sortMenuAtFeatured())
    {
        toggleFeatured(rows->getMarkClickLine());
        return;
    }
    const int width = static_cast<int>(getBitmap(kRatingStars)->getWidth());
    if (width <= 0) return; // no stars drawn: nothing to rate against
    // Divides the width into six equal parts. With a picture 60 wide, offset 25 gives 6 * 25 / 60
    // = 2 in whole numbers, and offsets 0 to 9 give 0. The clamp keeps an offset at or beyond the
    // right edge at 5.
    int rating = std::clamp(6 * markOffset / width, 0, 5);
    if (lastClickButtons == (kLButton | kControl)) rating = 0; // exactly Ctrl with the left button
    setRating(rows->getMarkClickLine(), rating);
}

//==============================================================================
void SimpleBrowserPane::setAutoPlayShown(bool on)
{
    // Changes only the display and sends no parameter, so it can follow a value that came from
    // outside without sending it back.
    if (CMenuItem* entry = autoPlayMenu->getItem(0)) entry->setChecked(on);
    autoPlayMenu->setDirty();
    autoPlayButton->setBackground(getBitmap(on ? kAutoPlayOn : kAutoPlayOff));
    autoPlayButton->setDirty();
}

// Applies a parameter reported from outside to this pane. The tag's distance from the tag base
// selects the setting, and unless a case returns early the base gets the value as well.
void SimpleBrowserPane::setParameterValue(int tag, float value)
{
    BrowserSharedSettings& shared = browserShared();
    if (shared.browserTagBase < 0)
    {
        ObjectIndexBrowser::setParameterValue(tag, value);
        return;
    }
    const int d = tag - shared.browserTagBase;
    const bool on = value > 0.5f;
    switch (d)
    {
    case BrowserSettingsPane::kAutoPlay:
        setAutoPlayShown(on);
        break;
    case 4:
        return;
    case BrowserSettingsPane::kResetOnCategory:
        shared.resetSubfiltersOnCategory = on;
        break;
    case BrowserSettingsPane::kListLayout:
    {
        const int mode = std::clamp(paramToInt(value), 0, 2);
        shared.layoutMode = mode;
        // The shared setting keeps all three modes, while this pane shows mode 2 as mode 0 and
        // lights its button for mode 1 only.
        setListLayout(mode);
        listLayoutButton->setValue(mode == 1 ? 1.0f : 0.0f);
        return;
    }
    case BrowserSettingsPane::kAuditionNote:
        shared.auditionNote = paramToInt(value);
        break;
    case BrowserSettingsPane::kAuditionLength:
        // The choices count from 0, so choice 0 stands for one second and choice 4 for five.
        shared.auditionSeconds = paramToInt(value) + 1;
        break;
    case BrowserSettingsPane::kSearchTextLock:
        if (searchTextLockButton != nullptr) searchTextLockButton->setValue(value);
        compactSearchLockButton->setValue(value);
        updateLockIndicators();
        break;
    default:
        break;
    }
    ObjectIndexBrowser::setParameterValue(tag, value);
}

// Steps through the list with the up and down keys. -1 reports a key as not used, so that others
// can have it; this is also the answer during a refresh and in a compact layout whose owner does
// not allow keys.
int32_t SimpleBrowserPane::onKeyDown(VstKeyCode& key)
{
    const bool up = key.virt == VKEY_UP;
    const bool down = key.virt == VKEY_DOWN;
    if (!up && !down) return -1;
    if (owner != nullptr && owner->isRefreshing()) return -1;
    if (compactMode != 0 && (owner == nullptr || !owner->allowsCompactKeys())) return -1;
    stepAndLoad(down);
    showEntry(nullptr, true);
    return 1;
}

// Polls for what happens elsewhere: a finished index rebuild, changed learns, and queries still
// under way. This runs even while the pane is hidden, except for the indicators.
int SimpleBrowserPane::idle()
{
    if (refresher != nullptr && refresher->takeFinished()) finishIndexRefresh();
    if (owner != nullptr && owner->getLearnGeneration() != knownLearnGeneration) onLearnsChanged();
    const int done = ObjectIndexBrowser::idle();
    if (isVisible())
    {
        updateLockIndicators();
        // The indicator turns while the newest query started is not yet the one on show, that is,
        // while the two generation numbers differ.
        activity = runner != nullptr && runner->latestGeneration() != lastResult.generation ? 1.0f : 0.0f;
        activityIndicator->update();
    }
    return done;
}

// Copies this pane's state to the other sound browsers. Members are set directly and not through
// setSortMode, so no query is started by these copies.
void SimpleBrowserPane::syncSiblings(int count, ObjectIndexBrowser** browsers)
{
    ObjectIndexBrowser::syncSiblings(count, browsers);
    for (int b = 0; b < count; ++b)
    {
        // The array may hold browsers of other types, which the cast turns into null, and also
        // this pane itself.
        auto* other = dynamic_cast<SimpleBrowserPane*>(browsers[b]);
        if (other == nullptr || other == this) continue;
        if (searchTextLockButton != nullptr && other->searchTextLockButton != nullptr)
            other->searchTextLockButton->setValue(searchTextLockButton->getValue());
        other->soundMatchReference = soundMatchReference;
        // A sibling on its sound match tab keeps a match order: best first, unless this pane has
        // worst first. On its other tabs it takes over this pane's order.
        other->sortMode = other->activeTab == kTabSoundMatch && sortMode != kSortSoundMatchWorstFirst
                              ? kSortSoundMatchBestFirst
                              : sortMode;
        other->sortMenu->setCurrentIndex(sortMenu->getSelectedIndex(), 1);
        other->setAutoPlayShown(autoPlayMenu->getItem(0) != nullptr && autoPlayMenu->getItem(0)->isChecked());
        other->settingsPane->copyValuesFrom(*settingsPane);
    }
}

//==============================================================================
void SimpleBrowserPane::valueChanged(CDrawContext* context, CControl* control)
{
    // Sorts out which control has changed. Branches that return have dealt with the change
    // completely; the others, such as the list click, the locks menu and the sound match button,
    // go on to the base at the end.
    if (control == nullptr)
    {
        ObjectIndexBrowser::valueChanged(context, control);
        return;
    }
    // The project and marking controls are asked first, and a true answer ends the handling.
    if (handleProjectControl(control) || handleMarkingControl(control)) return;
    if (currentList != nullptr && control == currentList->getMenuControl())
    {
        onListClicked(context);
    }
    else if (control == sortMenu)
    {
        const int chosen = sortMenu->getSelectedIndex();
        if (chosen >= 0 && chosen < static_cast<int>(sortMenuModes.size()))
            setSortMode(sortMenuModes[size_t(chosen)]);
        return;
    }
    else if (control == shuffleButton)
    {
        setSortMode(kSortRandom);
        return;
    }
    else if (!prevNextViaParameters && (control == nextButton || control == previousButton))
    {
        if (control->getValue() > 0.5f)
        {
            stepAndLoad(control == nextButton);
            showEntry(nullptr, true);
        }
        return;
    }
    else if ((control == autoPlayButton && control->getValue() > 0.5f) || control == autoPlayMenu)
    {
        // Auto play is a master parameter: the settings' switch carries it to the engine and every browser.
        GOOnOffButton* autoPlay = settingsPane->getAutoPlaySwitch();
        // Flips the switch in the settings pane and passes that switch on in place of the clicked
        // control, so that its tag and new value travel upwards.
        autoPlay->setValue(autoPlay->getValue() > 0.5f ? 0.0f : 1.0f);
        setAutoPlayShown(autoPlay->getValue() > 0.5f);
        ObjectIndexBrowser::valueChanged(context, autoPlay);
        return;
    }
    else if (control == autoPlayButton)
    {
        // The button's release is swallowed here; going on, it would reach the base as a further
        // change.
        return;
    }
    else if (control == refreshButton)
    {
        // A click with Alt rebuilds only the chosen library.
        startIndexRefresh((lastClickButtons & kAlt) != 0);
        return;
    }
    else if (locks != nullptr && control == locks->getMenu())
    {
        // The answer says what happens to the search lock: 1 flips it, 0 releases it, and other
        // answers leave it alone.
        const int change = locks->choose(locks->getMenu()->getSelectedIndex());
        if (change == 1)
            setSearchTextLock(searchTextLockButton != nullptr && searchTextLockButton->getValue() > 0.01f ? 0.0f : 1.0f);
        else if (change == 0)
            setSearchTextLock(0.0f);
        updateLockIndicators();
    }
    else if (valueLists[1] != nullptr && control == valueWidgets[1]->getMenuControl() && categoryClickResetsColumns())
    {
        // A category chosen with a plain click: the other columns offer that category's preferred attributes.
        setColumnMode(1, kColumnOr, false);
        // Runs its own query, hence the return without going on to the base.
        setupExtraAttributeColumns();
        return;
    }
    else if (control == listLayoutButton)
    {
        // The layout is a menu-like master parameter: the mode goes up as a choice value, and the mirror
        // applies it to every browser when the engine reports it.
        if (listLayoutButton->getTag() >= 0)
            sendUp(listLayoutButton->getTag(), intToParam(listLayoutButton->getValue() > 0.01f ? 1 : 0));
        return;
    }
    else if (interleaveSwitch != nullptr && control == interleaveSwitch)
    {
        renumberFeaturedOrder();
    }
    else if (control == soundMatchButton)
    {
        SimpleEntryDescriptor selected;
        if (getSelectedEntry(selected, nullptr)) soundMatchReference = selected;
        referenceDisplay->setText(
            soundMatchReference.name.getText() != nullptr ? soundMatchReference.name.getText() : "");
        runQuery(0, true);
        if (soundMatchButton->getValue() == 0.0f) soundMatchButton->setValue(1.0f); // stays lit after a press
    }
    else if (control == settingsButton)
    {
        if (control->getValue() > 0.5f) settingsPane->setShown(!settingsPane->isShown(), nullptr);
        return;
    }
    else if (control == detailsButton)
    {
        if (detailsPane != nullptr && control->getValue() > 0.5f)
        {
            detailsPane->showEntry(&currentEntry, index);
            detailsPane->setShown(true, nullptr);
        }
        return;
    }
    else if (control == tabs->getBar())
    {
        setActiveTab(tabs->getBar()->getSelectedIndex());
        return;
    }
    else if (control == browseModeSwitch)
    {
        setBrowseMode(browseModeSwitch->getSelectedIndex() == 0);
        return;
    }
    else if (control == columnSelector)
    {
        highlightColumn(columnSelector->getSelectedIndex(), true);
        return;
    }
    ObjectIndexBrowser::valueChanged(context, control);
}

//==============================================================================
void SimpleBrowserPane::sendUp(int tag, float value)
{
    // Wraps a tag and value in a temporary control and gives it to the base's valueChanged.
    // Calling the base directly avoids the dispatch above, which would compare the signal with
    // this pane's controls for nothing.
    SignalControl signal(tag, value);
    ObjectIndexBrowser::valueChanged(nullptr, &signal);
}

// The mask is passed as a pointer and not copied here, and the indicators are redrawn for its
// present bits.
void SimpleBrowserPane::setLockMask(uint32_t* mask)
{
    if (locks != nullptr) locks->setMask(mask);
    updateLockIndicators();
}

// Changes the lock from within the code: the parameter is sent first, then both buttons follow, as
// setting a button's value here is for display only.
void SimpleBrowserPane::setSearchTextLock(float value)
{
    if (searchTextLockButton == nullptr) return;
    sendUp(searchTextLockButton->getTag(), value);
    searchTextLockButton->setValue(value);
    compactSearchLockButton->setValue(value);
    updateLockIndicators();
}

void SimpleBrowserPane::updateLockIndicators()
{
    if (locks == nullptr) return;
    const bool searchLocked = searchTextLockButton != nullptr && searchTextLockButton->getValue() > 0.01f;
    // The compact indicators are handed along so that both layouts show the same locks.
    locks->updateIndicators(searchLocked, {compactLockIndicator, compactSearchLockButton});
}

// Starts a rebuild of the whole index or of one library and returns without waiting for it. idle
// notices the end and calls finishIndexRefresh.
void SimpleBrowserPane::startIndexRefresh(bool oneLibrary)
{
    if (refresher == nullptr || index == nullptr) return;
    // Asks across all browsers and not just this one, so that two rebuilds do not run at the same
    // time.
    if (BrowserIndexRefresh::isAnyRunning())
    {
        refreshButton->setValue(1.0f); // only keeps the button lit
        return;
    }
    // Stays empty for a full rebuild; a name limits it to that library.
    std::string library;
    if (oneLibrary)
    {
        XjString chosen;
        if (valueWidgets[0] != nullptr) valueWidgets[0]->getCurrentText(chosen);
        // A single library can only be rebuilt when one is chosen and the index knows it. "All"
        // does not count as a choice here.
        if (chosen.getLength() == 0 || chosen.compare("All") == 0 || !index->findLibrary(chosen.getText(), nullptr))
        {
            NotificationAlert(nullptr).notice("Select a library in the DIRECTORY menu, then use opt-click to refresh it");
            resetFilters(true);
            return;
        }
        library = chosen.getText();
    }
    if (!refresher->start(library))
    {
        refreshButton->setValue(1.0f);
        return;
    }
    // Sent only after a successful start, because finishIndexRefresh is what takes it back.
    // Without that counterpart the other views would stay without the mouse.
    sendUp(kSignalTagModal, 1.0f); // no other view takes the mouse while the index is rebuilt
    refreshButton->setValue(1.0f);
}

bool SimpleBrowserPane::isRefreshPending() const
{
    return refresher != nullptr && refresher->isPending();
}

void SimpleBrowserPane::finishIndexRefresh()
{
    // Undoes what the start has set, the lit button and the modal signal, before the new rows are
    // queried.
    refreshButton->setValue(0.0f);
    sendUp(kSignalTagModal, 0.0f);
    indexDataChanged(index); // the next query reads the rebuilt entries
    resetFilters(true);
}

//==============================================================================
void SimpleBrowserPane::controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice)
{
    // Choices in the big result list belong to the learn menu, which also gets the point where it
    // was opened. Other menus go to the base.
    if (learnMenu != nullptr && bigResultList != nullptr && control == bigResultList->getList())
    {
        learnMenu->chosen(choice, learnMenu->getMenu()->getClickPoint());
        return;
    }
    ObjectIndexBrowser::controlMenuChosen(context, control, choice);
}

void SimpleBrowserPane::onLearnsChanged()
{
    // Takes over the owner's number first, so that idle calls this once for each change and not on
    // every round.
    if (owner != nullptr) knownLearnGeneration = owner->getLearnGeneration();
    if (learnMenu == nullptr) return;
    learnMenu->updateMarks(sortMode == kSortRatings);
    // Only the learned order depends on the learns, so in other orders new marks are enough and
    // the rows stay.
    if (isVisible() && sortMode == kSortLearnedFirst) runQuery(0, true);
}

// Decides whether a click on a category gives the other columns new attributes. This needs the
// "Category" title on column 1 in any letter case, the shared setting, the "Attr" tab, and a click
// without Alt, the right button or kApple.
bool SimpleBrowserPane::categoryClickResetsColumns() const
{
    XjString title;
    titleMenus[1]->getCurrentText(title);
    const bool plain = (lastClickButtons & (kAlt | kRButton | kApple)) == 0;
    return title.compareNoCase("Category") == 0 && browserShared().resetSubfiltersOnCategory && activeTab == kTabAttr &&
           plain;
}
