/*
 * Narrows an index of entries by a search text and a row of filter columns, and lists what is
 * left. A column is a title menu naming an attribute, a widget with its values and an Or/And/Not
 * mode; the user's changes arrive in valueChanged, which hands them to runQuery with a column
 * number. Row i of the result list belongs to rowLibraries and rowPaths at i, so the list and both
 * arrays must change together. buildControls has to run before methods that use the column widgets
 * unchecked. syncSiblings copies the whole state to other browsers.
 */
#include "gui/browser/ObjectIndexBrowser.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ChoiceValues.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjFileOps.h"
#include "gui/browser/BrowserEntrySet.h"
#include "gui/browser/BrowserQueryRunner.h"
#include "gui/browser/BrowserTagsText.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiColours.h"
#include "gui/toolkit/core/GuiFonts.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CSwitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <atomic>
#include <strings.h>

namespace
{
constexpr CColor kBrowserSlate{70, 73, 86, 255};
constexpr CColor kBrowserWhite{255, 255, 255, 255};
constexpr CColor kBrowserClear{255, 255, 255, 0};
constexpr int kModeBitmap = 6310;
// The longest row name that getRowName has room for; its buffer adds one character for the
// terminator.
constexpr int kMaxRowName = 255;

/** Guards syncSiblings against re-entry from a sibling's own sync (one flag for the process). */
std::atomic<bool> siblingSyncRunning{false};

// Sizes up to 11 get the 11 point font and larger ones the 12 point font, so plainFont(14) gives
// 12. The fonts are static, which keeps the returned reference valid.
const CFontDesc& plainFont(int size)
{
    static const CFontDesc eleven("ArialMT", 11);
    static const CFontDesc twelve("ArialMT", 12);
    return size <= 11 ? eleven : twelve;
}

/** "/" and "\" count as the same character. */
bool samePath(const char* a, const char* b)
{
    // Walks both texts in step until they differ or end together. "Lib\Bass" equals "Lib/Bass",
    // but "Lib/" differs from "Lib", and upper and lower case differ too. Neither pointer may be
    // null; selectCurrentEntry passes "" instead.
    for (;; ++a, ++b)
    {
        const char ca = *a == '\\' ? '/' : *a;
        const char cb = *b == '\\' ? '/' : *b;
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}

/** The text of a value widget's current entry (a list's selected line), empty without one. */
void currentValueText(GOPopupMenu* widget, XjString& out)
{
    out = "";
    if (widget == nullptr) return;
    const int current = widget->getSelectedIndex();
    // An entry that cannot be read gives empty text, whatever getEntryText left in out.
    if (current < 0 || !widget->getEntryText(current, out, true)) out = "";
}

} // namespace

// Makes no controls yet; that is the task of buildControls. The clamp keeps every loop up to
// columnCount inside the per-column arrays, and a negative count becomes 0.
ObjectIndexBrowser::ObjectIndexBrowser(GOControlListener* parent, int tag, int columnCountIn, int columnWidthIn)
    : GOPane(parent, tag), columnCount(std::clamp(columnCountIn, 0, kColumns)), columnWidth(columnWidthIn)
{
}

// Silences the callers before touching the controls: the loader port, then the index listener,
// then the runner, as each could otherwise reach a control that is being deleted. Inner parts then
// go before the panes that hold them. The null checks allow for a browser whose buildControls
// never ran.
ObjectIndexBrowser::~ObjectIndexBrowser()
{
    if (loaderSlot != nullptr) loaderSlot->clear(&loaderPort); // waits for an engine call in progress
    if (index != nullptr) index->removeListener(&indexPort); // waits for a change being told
    runner.reset(); // no answer may arrive while the controls go
    if (searchIndicator != nullptr && getParentListener() != nullptr)
        getParentListener()->removeAnimatedControl(searchIndicator);
    // Takes a pane out of its owner before deleting it, so that the owner does not keep a pointer
    // to a deleted child.
    const auto dropPane = [](GOPane* pane, GOPane* owner)
    {
        if (pane == nullptr) return;
        if (owner != nullptr) owner->removePane(pane, true);
        delete pane;
    };
    if (progressBar != nullptr) progressBar->removeFromContainer(progressPage);
    delete progressBar;
    for (GOPane* page : {infoPage, progressPage})
        if (page != nullptr) page->deleteControls();
    // Must come before resultTabs is dropped below, because the list is taken out of those tabs
    // here.
    dropPane(bigResultList, resultTabs);
    for (GOListControl* list : valueLists)
        dropPane(list, this);
    dropPane(resultTabs, this);
    dropPane(infoTabs, this);
    delete emptyPage;
    delete infoPage;
    delete progressPage;
    deleteControls();
    delete compactSearchIndicator;
}

//==============================================================================
ObjectIndexBrowser::ColumnPlace ObjectIndexBrowser::filterColumnPlace(int i, int firstWidth)
{
    // Columns 0 and 1 get the same place, and buildControls moves column 0 away afterwards. From
    // column 2 on they stand side by side with one pixel between them: column 3 starts at 280 +
    // 154 = 434 and is 153 wide.
    constexpr int kFirstLeft = 24, kPageLeft = 280, kPageWidth = 153;
    if (i <= 1) return {kFirstLeft, firstWidth};
    return {kPageLeft + (i - 2) * (kPageWidth + 1), kPageWidth};
}

// Builds the controls at offsets from x0 and y0, then fills the browser from a sibling or by its
// own query. All kColumns columns are made and those from columnCount on are hidden, so that code
// can index any column; setExtraFilter uses the last one that way. Without an index the runner
// works on an empty entry set.
void ObjectIndexBrowser::buildControls(const char* title, int x0, int y0, SimpleProjectObjectIndex* indexIn,
                                       CBitmap* background, int hierarchicalColumns, ObjectIndexBrowser* sibling,
                                       bool noInitialQuery)
{
    index = indexIn;
    titleText = title != nullptr ? title : "";
    infoTabsEnabled = true;
    if (index != nullptr)
    {
        runner = std::make_unique<BrowserQueryRunner>(index);
        index->addListener(&indexPort);
    }
    else
    {
        runner = std::make_unique<BrowserQueryRunner>(std::make_shared<BrowserEntrySet>());
    }
    if (background != nullptr) setBackground(background, x0, y0);

    infoTabs = new TabbedPane(nullptr, -1, false);
    addPane(infoTabs);
    emptyPage = new GOPane(nullptr, -1);
    infoPage = new GOPane(this, -1);
    progressPage = new GOPane(this, -1);
    // The order of these tabs matters: setListLayout passes its mode as the tab index, so the
    // empty page must stay at 0 and the entry information at 1.
    infoTabs->addTab(emptyPage, "");
    infoTabs->addTab(infoPage, "");
    infoTabs->addTab(progressPage, "");

    // The entry information's and the loading progress's backdrops come from a skin that has them: they lie over
    // the result list's place, so our art leaves them out and the texts stand on the page.
    infoCanvas = new GOCanvas(x0 + 745, y0 + 96, GuiBitmapCache::instance().getOptional(6304), this, -1);
    infoPage->addControlAndRegister(infoCanvas);
    const auto makeText = [this, x0](int y, const char* text, const CColor& colour, const CFontDesc& font)
    {
        auto* display = new GOTextDisplay(x0 + 771, y, 200, 21, nullptr, -1, 1, 0.0);
        display->setBackColor(kBrowserClear);
        display->setTransparency(true);
        display->setHoriAlign(kCenterText);
        display->setText(text);
        display->setFontColor(colour);
        display->setFont(font);
        infoPage->addControlAndRegister(display);
        return display;
    };
    entryNameDisplay = makeText(y0 + 141, "", kBrowserWhite, kBoldFont12);
    titleDisplay = makeText(y0 + 164, "Browser", kToolkitBlue, kBoldFont12);
    // The size line lies below the details button, which stands at y0 + 196 in the simple browser, and above
    // the notes' tab bar at y0 + 240.
    sizeDisplay = makeText(y0 + 219, "0.0mb", kToolkitBlue, plainFont(11));

    progressCanvas = new GOCanvas(x0 + 745, y0 + 96, GuiBitmapCache::instance().getOptional(6306), this, -1);
    progressPage->addControlAndRegister(progressCanvas);
    progressBar = new GOProgressBarControl(x0 + 850, y0 + 277, "", 180, 14, false);
    progressBar->addToContainer(progressPage);
    progressBar->setTextVisible(false);
    progressBar->setTextColours(kToolkitBlue, kBrowserSlate);

    searchIndicator = new GOAnimatedOnOffButton(x0 + 896, y0 + 54, 10, getBitmap(8103), this, -1);
    searchIndicator->setMouseEnabled(false);
    addControlAndRegister(searchIndicator);
    // The destructor takes the indicator off the parent's list again before the controls are
    // deleted.
    if (getParentListener() != nullptr) getParentListener()->addAnimatedControl(searchIndicator);

    searchField = new GOTextEdit(CRect(x0 + 923, y0 + 58, x0 + 1108, y0 + 76), this, -1, "", nullptr, 0, 1,
                                 kSearchPlaceholder);
    searchField->setFont(plainFont(12));
    // Light text: the field lies on the browser's dark header.
    searchField->setFontColor(kBrowserWhite);
    searchField->setHoriAlign(kLeftText);
    // Starts 30 pixels left of the field, over the indicator at x0 + 896. The indicator ignores
    // the mouse, so a click on it goes to the field.
    searchField->setMouseableArea(CRect(x0 + 893, y0 + 58, x0 + 1108, y0 + 76));
    searchField->setFocusListener(this);
    addControlAndRegister(searchField);

    searchClearButton = new GOCanvas(x0 + 1121, y0 + 61, getBitmap(6302), this, -1);
    addControlAndRegister(searchClearButton);

    const int W = columnWidth;
    CBitmap* modeStrip = getBitmap(kModeBitmap);
    // The strip holds one picture per mode, stacked, so a strip 48 high gives frames of 16. A
    // strip less than 3 high would give 0, and 10 is used instead.
    int frameHeight = static_cast<int>(modeStrip->getHeight()) / 3;
    if (frameHeight == 0) frameHeight = 10;
    for (int j = 0; j < kColumns; ++j)
    {
        // The title stands over its list's left part, the mode menu at its right end.
        const ColumnPlace place = filterColumnPlace(j, W);
        const int L = x0 + place.left;
        // In column 3 the mode menu starts at x0 + 434 + 153 - 35 = x0 + 552. The title there is
        // min(100, 98) = 98 wide and runs from x0 + 452 to x0 + 550, so the two do not overlap.
        const int modeLeft = L + place.width - 35;
        columnState[size_t(j)] = kColumnFree;
        auto* titleMenu = new GOPopupMenu(L + 18, y0 + 96, this, -1, nullptr);
        titleMenu->applyStandardStyle(kToolkitBlue, true);
        titleMenu->resize(std::min(100, place.width - 55), -1);
        titleMenu->setFontColor(kBrowserWhite);
        titleMenu->setFont(kBoldFont12);
        titleMenu->setHoriAlign(kLeftText);
        CRect area = titleMenu->getViewSize();
        // Lets a click just left of the title open the menu as well.
        area.left -= 20;
        titleMenu->setMouseableArea(area);
        addControlAndRegister(titleMenu);
        titleMenus[size_t(j)] = titleMenu;

        auto* modeSwitch = new CVerticalSwitch(CRect(modeLeft, y0 + 101, modeLeft + 20, y0 + 101 + frameHeight),
                                               this, -1, 3, modeStrip);
        // The switch only draws the mode. Clicks are taken by modeMenu, which lies over it with
        // fully transparent text.
        modeSwitch->setMouseEnabled(false);
        addControlAndRegister(modeSwitch);
        modeSwitches[size_t(j)] = modeSwitch;

        auto* modeMenu = new GOPopupMenu(modeLeft, y0 + 100, this, -1, nullptr);
        modeMenu->applyStandardStyle(kToolkitBlue, true);
        modeMenu->resize(33, 16); // in the title row, above the list
        modeMenu->setFontColor(kBrowserClear);
        modeMenu->setFont(kBoldFont12);
        modeMenu->setHoriAlign(kLeftText);
        modeMenu->setStyle(0x800);
        // The index in this menu is used as the mode itself, so the order must agree with
        // kColumnOr, kColumnAnd and kColumnNot and with the pictures in the strip.
        for (const char* mode : {"Or", "And", "Not"})
            modeMenu->appendEntry(mode);
        addControlAndRegister(modeMenu);
        modeMenus[size_t(j)] = modeMenu;

        if (j == 0 || j >= columnCount)
            for (CControl* hidden : {static_cast<CControl*>(titleMenu), static_cast<CControl*>(modeMenu),
                                     static_cast<CControl*>(modeSwitch)})
                hidden->setVisible(false);
    }

    for (int i = 0; i < kColumns; ++i)
    {
        // A value of 1 makes column 0 a hierarchical menu, 2 makes columns 0 and 2 such menus, and
        // 0 leaves every column a list. A hierarchical column has no entry in valueLists, so code
        // that needs a list must test for null there.
        const bool hierarchical = (hierarchicalColumns >= 1 && i == 0) || (hierarchicalColumns == 2 && i == 2);
        if (hierarchical)
        {
            auto* menu = new GOHierMenu(x0 + filterColumnPlace(i, W).left, y0 + 117, this, -1, false, 1);
            menu->applyStandardStyle(kToolkitBlue, true);
            menu->setFont(plainFont(11));
            menu->resize(161, -1);
            menu->setHoriAlign(kLeftText);
            addControlAndRegister(menu);
            valueWidgets[size_t(i)] = menu;
            if (i == 0) libraryMenu = menu;
            continue;
        }
        const ColumnPlace place = filterColumnPlace(i, W);
        auto* list = new GOListControl(x0 + place.left, y0 + 118, this, -1, nullptr, place.width - 12, 496, 14, 0,
                                       0, GOListControl::kPlain, true, true);
        list->setHoriAlign(kLeftText);
        addPane(list);
        valueLists[size_t(i)] = list;
        valueWidgets[size_t(i)] = list;
        if (i >= columnCount) list->asPane().setVisible(false);
    }
    // Column 0 leaves the place that filterColumnPlace gives it together with column 1.
    valueWidgets[0]->moveTo(76, -60);
    valueWidgets[0]->resize(161, -1);

    resultTabs = new TabbedPane(this, -1, false);
    addPane(resultTabs);
    CBitmap* listBack = getBitmap(6108);
    // The bounds given here do not last, as setListLayout(1) below sets them again.
    bigResultList = new GOListControl(x0 + 754, y0 + 98 + static_cast<int>(listBack->getHeight() / 2), this, -1,
                                      background, 380, 515, 17, 0, 0, GOListControl::kPlain, false, true);
    resultTabs->addTab(bigResultList, "");
    bigResultList->getList()->setLineMarks(getBitmap(6300), 6);

    cornerButton = new GOKickButtonInvisible(x0 + 12, y0 + 14, this, 30, 30);
    addControlAndRegister(cornerButton);

    // With no current list, setListLayout finds no earlier lines to copy.
    currentList = nullptr;
    setListLayout(1);

    // A browser with a sibling takes over that sibling's titles, values, rows and search text and
    // runs no query of its own. The sibling does the copying, with this browser as the only one in
    // the array.
    if (!noInitialQuery)
    {
        if (sibling != nullptr)
        {
            ObjectIndexBrowser* self = this;
            sibling->syncSiblings(1, &self);
        }
        else
        {
            resetFilters(true);
        }
    }
}

//==============================================================================
void ObjectIndexBrowser::valueChanged(CDrawContext* context, CControl* control)
{
    if (control != nullptr && control == searchField)
    {
        // The query runs while the field still holds what was typed; only afterwards does an empty
        // field get its placeholder back.
        runQuery(0, true);
        if (getSearchText().empty()) setSearchText(kSearchPlaceholder);
        updateSearchIndicator();
        // The signal goes through this same method, matches no column control and so ends in
        // GOPane::valueChanged. That is why the recursion stops after one step.
        SignalControl redraw(-7, 0.0f);
        valueChanged(context, &redraw);
    }
    else if (control != nullptr && control == searchClearButton)
    {
        clearSearch();
    }
    else if (control != nullptr && control != cornerButton)
    {
        for (int i = 0; i < columnCount; ++i)
        {
            GOPopupMenu* titleMenu = titleMenus[size_t(i)];
            if (control == titleMenu)
            {
                XjString name;
                titleMenu->getCurrentText(name);
                // Two columns should not filter by the same attribute. Each later column that
                // shows the name just chosen moves to its first enabled entry with another name:
                // if column 2 is set to "Key" while column 3 shows "Key", column 3 changes.
                for (int j = i + 1; j < columnCount && name.getLength() > 0; ++j)
                {
                    GOPopupMenu* later = titleMenus[size_t(j)];
                    XjString shown;
                    later->getCurrentText(shown);
                    if (shown.compare(name) != 0) continue;
                    for (int k = 0; k < later->getEntryCount(); ++k)
                    {
                        XjString text;
                        const CMenuItem* item = later->getItem(k);
                        if (item == nullptr || !item->isEnabled() || item->isSeparator()) continue; // greyed
                        if (!later->getEntryText(k, text, false) || text.compare(name) == 0) continue;
                        later->setCurrentIndex(k, 1);
                        later->setDisplayText(text.getText());
                        break;
                    }
                }
                // A title change passes its own column i, while a value or mode change passes i +
                // 1, because here the attribute of column i itself is new.
                runQuery(i, true);
                break;
            }
            if (valueWidgets[size_t(i)] != nullptr && control == valueWidgets[size_t(i)]->getMenuControl())
            {
                if (valueLists[size_t(i)] != nullptr)
                {
                    // The modifiers of the click choose the mode: Alt gives Not and wins over the
                    // others, the right button or the Apple key gives And, and a plain click
                    // returns the column to Or. Hierarchical columns keep their mode.
                    const int mode = (lastClickButtons & kAlt) != 0                   ? kColumnNot
                                     : (lastClickButtons & (kRButton | kApple)) != 0 ? kColumnAnd
                                                                                       : kColumnOr;
                    setColumnMode(i, mode, false);
                }
                runQuery(i + 1, true);
                break;
            }
            if (control == modeMenus[size_t(i)]->getMenuControl())
            {
                const int mode = std::clamp(modeMenus[size_t(i)]->getCurrentIndex(), 0, 2);
                // Forced, because the menu already stands at the new index and setColumnMode would
                // otherwise see no change.
                setColumnMode(i, mode, true);
                // Needed for a hierarchical column, where setColumnMode returns before it reaches
                // the switch.
                modeSwitches[size_t(i)]->setValue(static_cast<float>(mode) * 0.5f);
                runQuery(i + 1, true);
                break;
            }
        }
    }
    // The base class is told of every change, including those handled above.
    GOPane::valueChanged(context, control);
}

CMouseEventResult ObjectIndexBrowser::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // valueChanged gets no mouse buttons, so they are kept here for it. They are stored before the
    // base call, since that call may be what triggers valueChanged.
    lastClickButtons = buttons;
    return GOPane::onMouseDown(where, buttons);
}

int32_t ObjectIndexBrowser::onKeyDown(VstKeyCode&)
{
    // Tells the caller that the key was not used here.
    return -1;
}

void ObjectIndexBrowser::setColumnMode(int column, int mode, bool force)
{
    // Only list columns pass; a hierarchical column has no list and is left unchanged.
    if (column < 0 || column >= kColumns || valueLists[size_t(column)] == nullptr) return;
    GOPopupMenu* modeMenu = modeMenus[size_t(column)];
    if (mode != modeMenu->getCurrentIndex() || force)
    {
        modeMenu->setCurrentIndex(mode, 1);
        modeSwitches[size_t(column)]->setValue(static_cast<float>(mode) * 0.5f);
        if (mode == kColumnAnd)
        {
            // Switching to And selects the current line again with true as second argument, which
            // setExtraFilter passes for the first line of a group but not for those that follow.
            GOTextList* list = valueLists[size_t(column)]->getList();
            list->select(list->getSelectedIndex(), true);
        }
    }
}

//==============================================================================
std::string ObjectIndexBrowser::getSearchText() const
{
    // The result may be the placeholder itself, so callers must not take a text that is not empty
    // for a search: updateSearchIndicator asks isActiveSearchText, and clearSearch compares with
    // the placeholder.
    if (searchField == nullptr) return {};
    XjString text;
    searchField->getText(text);
    return text.getText() != nullptr ? text.getText() : "";
}

void ObjectIndexBrowser::setSearchText(const char* text)
{
    if (searchField == nullptr) return;
    searchField->setText(text);
    searchField->setDirty();
}

void ObjectIndexBrowser::updateSearchIndicator()
{
    const float value = isActiveSearchText(getSearchText()) ? 1.0f : 0.0f;
    for (GOAnimatedOnOffButton* indicator : {searchIndicator, compactSearchIndicator})
        if (indicator != nullptr) indicator->setValue(value);
}

// Reacts to the search field alone. Phase 0 turns both indicators off, and any other phase works
// their value out again from the text. textEditFocusChanged comes here too, with its state as the
// phase.
void ObjectIndexBrowser::mouseClicked(CControl* control, int, int phase, const CPoint&)
{
    if (control == nullptr || control != searchField) return;
    if (phase == 0)
    {
        for (GOAnimatedOnOffButton* indicator : {searchIndicator, compactSearchIndicator})
            if (indicator != nullptr) indicator->setValue(0.0f);
    }
    else
    {
        updateSearchIndicator();
    }
    if (searchIndicator != nullptr) searchIndicator->setDirty(phase != 0);
}

void ObjectIndexBrowser::textEditFocusChanged(GOTextEdit* edit, int state)
{
    mouseClicked(edit, 0, state, CPoint());
}

void ObjectIndexBrowser::clearSearch()
{
    // With the placeholder showing there is nothing to clear, and no query is spent.
    if (getSearchText() == kSearchPlaceholder) return;
    setSearchText(kSearchPlaceholder);
    updateSearchIndicator();
    runQuery(0, true);
}

// Compares exactly, including case. Asking for the first 3 columns looks at titles 0, 1 and 2, and
// a larger number than kColumns is cut to it. A null name is never in use.
bool ObjectIndexBrowser::isAttributeUsed(int firstColumns, const char* name) const
{
    for (int i = 0; i < std::min(firstColumns, kColumns); ++i)
    {
        XjString shown;
        if (titleMenus[size_t(i)] == nullptr) continue;
        titleMenus[size_t(i)]->getCurrentText(shown);
        if (name != nullptr && shown.compare(name) == 0) return true;
    }
    return false;
}

//==============================================================================
void ObjectIndexBrowser::setColumnAttribute(int column, const char* name)
{
    // A column out of range is moved to the nearest valid one and not refused. A name fixes the
    // column to that attribute; null only marks it free and leaves the title as it is.
    column = std::clamp(column, 0, kColumns - 1);
    if (name != nullptr)
    {
        columnState[size_t(column)] = kColumnAttributeFixed;
        titleMenus[size_t(column)]->selectEntryByText(name, true);
    }
    else
    {
        columnState[size_t(column)] = kColumnFree;
    }
}

void ObjectIndexBrowser::setColumnValues(int column, const XjStringList& values)
{
    column = std::clamp(column, 0, kColumns - 1);
    // Has to come before the next line, because it marks the column free and would undo the fixed
    // state.
    setColumnAttribute(column, nullptr);
    columnState[size_t(column)] = kColumnValuesFixed;
    fixedValues[size_t(column)] = values;
    GOPopupMenu* widget = valueWidgets[size_t(column)];
    widget->removeAllEntry();
    for (int i = 0; i < values.count; ++i)
        widget->appendEntry(values.at(i)->getText());
    widget->setCurrentIndex(0, 1);
}

// Only column 0 is accepted, yet the filter itself lives in the last column, kColumns - 1, even
// when that column is hidden. Old entries go first, so a null title just empties it.
void ObjectIndexBrowser::setExtraFilter(int column, const char* title, const XjStringList& values, int mode)
{
    if (column != 0) return;
    constexpr int extra = kColumns - 1;
    GOPopupMenu* titleMenu = titleMenus[size_t(extra)];
    GOPopupMenu* widget = valueWidgets[size_t(extra)];
    if (titleMenu == nullptr || widget == nullptr) return;
    titleMenu->removeAllEntry();
    widget->removeAllEntry();
    modeMenus[size_t(extra)]->setCurrentIndex(std::clamp(mode, 0, 2), 1);
    modeSwitches[size_t(extra)]->setValue(static_cast<float>(std::clamp(mode, 0, 2)) * 0.5f);
    if (title == nullptr) return;
    titleMenu->appendEntry(title);
    titleMenu->setCurrentIndex(0, 1);
    titleMenu->setDisplayText(title);
    widget->appendEntry("All");
    GOListControl* list = valueLists[size_t(extra)];
    for (int i = 0; i < values.count; ++i)
    {
        widget->appendEntry(values.at(i)->getText());
        if (list != nullptr)
            list->getList()->select(i + 1, i == 0);
        else
            widget->setCurrentIndex(i + 1, 1);
    }
    setColumnAttribute(extra, title);
}

void ObjectIndexBrowser::selectColumnValue(int column, const char* text)
{
    if (column < 0 || column >= kColumns || valueWidgets[size_t(column)] == nullptr || text == nullptr) return;
    GOPopupMenu* widget = valueWidgets[size_t(column)];
    // Compared after the selection, so that choosing the value already shown starts no query.
    const int before = widget->getSelectedIndex();
    widget->selectEntryByText(text, true);
    if (widget->getSelectedIndex() != before) runQuery(0, true);
}

void ObjectIndexBrowser::showDirectory(const char* library, const char* entryName)
{
    (void) entryName; // the text list keeps no scroll anchor to hand it to
    openLibrary(library, nullptr);
}

void ObjectIndexBrowser::showFolder(const char* library, const char* folder)
{
    openLibrary(library, folder);
}

// Tries to make column 1 show the categories. Returns false and changes nothing when there is no
// such column, when its values are fixed or when it is fixed to another attribute.
bool ObjectIndexBrowser::chooseCategoryColumn()
{
    GOPopupMenu* title = titleMenus[1];
    if (columnCount < 2 || title == nullptr || valueWidgets[1] == nullptr) return false;
    XjString shown;
    title->getCurrentText(shown);
    if (columnState[1] == kColumnValuesFixed ||
        (columnState[1] == kColumnAttributeFixed && shown.compareNoCase("Category") != 0))
        return false;
    // Fixed: "Category" is a location name, which the free title menus never offer.
    setColumnAttribute(1, "Category");
    // Set directly, as the title menu may have no "Category" entry for setColumnAttribute to
    // select.
    title->setDisplayText("Category");
    // Back to Or, since a column left on Not would not ask for the chosen folder.
    setColumnMode(1, kColumnOr, false);
    return true;
}

// Clears the search and sets the columns back to their first entries, then asks for the library
// and, if given, one folder in it. A library in the menu is simply selected there. One that only
// the index knows, or any folder, is written into the query by name.
void ObjectIndexBrowser::openLibrary(const char* library, const char* folder)
{
    setSearchText("");
    updateSearchIndicator();
    GOPopupMenu* libraries = valueWidgets[0];
    const bool listed =
        libraries != nullptr && library != nullptr && libraries->selectEntryByText(library, false);
    if (libraries != nullptr && !listed) libraries->setCurrentIndex(0, 1);
    for (int i = 1; i < kColumns; ++i)
        if (valueWidgets[size_t(i)] != nullptr && valueWidgets[size_t(i)]->getEntryCount() > 0)
            valueWidgets[size_t(i)]->setCurrentIndex(0, 1);
    // A library the index learned of after the menu was filled (just installed): the query asks for it by
    // name, and its answer lists it in the menu and chooses it there. A folder is chosen the same way, as
    // the column's values are those of the last answer, which may not hold it yet.
    const bool unlisted = !listed && library != nullptr && index != nullptr && index->findLibrary(library, nullptr);
    // chooseCategoryColumn stands last because it changes column 1, so it runs only when a folder
    // is really going to be asked for.
    const bool withFolder = (listed || unlisted) && folder != nullptr && folder[0] != 0 && chooseCategoryColumn();
    if (runner == nullptr || (!unlisted && !withFolder))
    {
        runQuery(0, true);
        return;
    }
    // Takes the place of runQuery so that names can be put in before submitting. For a new library
    // "Strings" with the folder "Violin", selected[0] becomes "Strings" and selected[1] becomes
    // "Violin"; for a listed library selected[0] stays as collected.
    BrowserQueryInput input = collectQueryInput(true);
    if (unlisted) input.selected[0] = {library};
    if (withFolder) input.selected[1] = {folder};
    prepareQuery(input);
    pendingSort = true;
    // Comes last: input is moved from here and must not be read afterwards.
    runner->submit(std::move(input));
}

// Rebuilds either the library chosen in column 0 or all of them. With oneLibrary set and "All",
// nothing or an unknown library chosen, a notice appears and no rebuild takes place, though the
// query still runs.
void ObjectIndexBrowser::refreshIndex(bool oneLibrary, bool reset)
{
    {
        // Held for the rebuild only; the inner block ends before resetFilters starts the query.
        std::lock_guard<std::recursive_mutex> guard(paneLock);
        setWaitCursor();
        if (index != nullptr)
        {
            if (oneLibrary)
            {
                XjString library;
                currentValueText(valueWidgets[0], library);
                if (library.getLength() > 0 && library.compare("All") != 0 && index->findLibrary(library.getText(), nullptr))
                    index->rebuildLibraryIndex(library.getText());
                else
                    NotificationAlert(nullptr).notice("Select a library in the DIRECTORY menu, then use opt-click to refresh it");
            }
            else
            {
                index->buildDiskIndexesFromLibraryData();
                index->getAllIndexesIntoMemory(-1);
            }
            indexDataChanged(index); // the next query reads the entries again
        }
        setArrowCursor();
    }
    resetFilters(reset);
}

void ObjectIndexBrowser::resetFilters(bool)
{
    runQuery(0, true);
}

void ObjectIndexBrowser::indexDataChanged(ObjectIndex*)
{
    if (runner != nullptr) runner->invalidateEntries();
}

// Gives columns 2 to 4 the titles preferred for the current library and category, then runs the
// query. Does nothing unless the attribute tab is shown; without an index or a library widget it
// only runs the query.
void ObjectIndexBrowser::setupExtraAttributeColumns()
{
    if (!isAttributeTabShown()) return;
    GOPopupMenu* libraries = valueWidgets[0];
    if (libraries != nullptr && index != nullptr)
    {
        // Before the first answer fills the library menu nothing is chosen there: that is "All".
        XjString library, category;
        if (libraries->getSelectedIndex() >= 0) currentValueText(libraries, library);
        if (library.getLength() == 0) library = "All";
        // Freed first, so that a column fixed for the previous library does not stay fixed when
        // its new title sets no attribute.
        for (int c = 2; c <= 4; ++c)
            setColumnAttribute(c, nullptr);
        // A free category column that names no other attribute shows the categories: a free column would
        // drop "Category" (a location name) from its title at the next query and show no title at all.
        XjString firstTitle;
        titleMenus[1]->getCurrentText(firstTitle);
        if (columnState[1] == kColumnFree && (firstTitle.getLength() == 0 || firstTitle.compareNoCase("Category") == 0))
            chooseCategoryColumn();
        currentValueText(valueWidgets[1], category);
        if (category.getLength() == 0) category = "All";
        const PreferredColumnTitles titles =
            preferredColumnTitles(*index, library.getText() != nullptr ? library.getText() : "", category.getText());
        // Title c - 2 belongs to column c. The display text is set as well, for a title that the
        // menu does not list.
        for (int c = 2; c <= 4; ++c)
        {
            const std::string& title = titles.title[size_t(c - 2)];
            titleMenus[size_t(c)]->selectEntryByText(title.c_str(), true);
            titleMenus[size_t(c)]->setDisplayText(title.c_str());
            if (titles.setsAttribute[size_t(c - 2)]) setColumnAttribute(c, title.c_str());
        }
    }
    runQuery(0, true);
}

bool ObjectIndexBrowser::getLibraryAttributeNames(const char* library, const char* scope, XjStringList& out)
{
    return index != nullptr && index->getLibraryAttributeNames(library, scope, out);
}

void ObjectIndexBrowser::setLibraryAttributeNames(const char* library, const char* scope, const XjStringList& names)
{
    if (index != nullptr) index->setLibraryAttributeNames(library, scope, names);
}

//==============================================================================
void ObjectIndexBrowser::syncSiblings(int count, ObjectIndexBrowser** browsers)
{
    // The exchange succeeds only when no sync is running; a nested or concurrent call returns at
    // once and copies nothing.
    bool expected = false;
    if (!siblingSyncRunning.compare_exchange_strong(expected, true)) return;
    for (int b = 0; b < count; ++b)
    {
        ObjectIndexBrowser* other = browsers[b];
        if (other == nullptr || other == this) continue;
        for (int j = 0; j < kColumns; ++j)
        {
            if (titleMenus[size_t(j)] != nullptr && other->titleMenus[size_t(j)] != nullptr)
                other->titleMenus[size_t(j)]->copyFrom(*titleMenus[size_t(j)]);
            if (valueWidgets[size_t(j)] != nullptr && other->valueWidgets[size_t(j)] != nullptr)
                other->valueWidgets[size_t(j)]->copyFrom(*valueWidgets[size_t(j)]);
        }
        // The columns keep what fixes them: a column fixed here but free there would lose its title at the
        // sibling's next query, whose free title menus offer only the entries' own names.
        other->columnState = columnState;
        other->fixedValues = fixedValues;
        // These arrays go along with the list lines copied below. The selectCurrentEntry call
        // after them looks up rows in both, so it has to follow the copying.
        other->rowLibraries = rowLibraries;
        other->rowPaths = rowPaths;
        other->lastResult = lastResult;
        if (bigResultList != nullptr && other->bigResultList != nullptr && currentList != nullptr)
            other->bigResultList->copyFrom(*currentList);
        other->selectCurrentEntry(-1);
        other->syncedFlag = 1;
        other->setSearchText(getSearchText().c_str());
    }
    // Any return added inside the loop would have to clear this flag too, or no browser in the
    // process could sync again.
    siblingSyncRunning = false;
}

void ObjectIndexBrowser::setListLayout(int mode)
{
    for (int i = 1; i < columnCount; ++i)
    {
        // Starts from the view size and not from the last mouse area, so repeated calls do not
        // widen it by 20 pixels each time.
        CRect area = titleMenus[size_t(i)]->getViewSize();
        area.left -= 20;
        titleMenus[size_t(i)]->setMouseableArea(area);
    }
    if (infoTabs != nullptr) infoTabs->selectTab(infoTabsEnabled ? mode : 1, false);
    GOListControl* previous = currentList;
    currentList = bigResultList;
    const CRect bounds = getViewSize();
    const int left = static_cast<int>(bounds.left);
    const int top = static_cast<int>(bounds.top);
    // Mode 0 gives the long list, from top + 97 to top + 612. Any other mode leaves room for the
    // information above it, with the list running from top + 350 to top + 610.
    if (mode == 0)
        currentList->setListBounds(left + 748, top + 97, 380, 515);
    else
        currentList->setListBounds(left + 748, top + 350, 380, 260);
    // Lines are carried over only from a different list; a mere change of layout keeps those
    // already there.
    if (previous != nullptr && previous != currentList) currentList->getList()->copyLinesFrom(*previous->getList());
    selectCurrentEntry(-1);
}

// Selects the row of the entry named in entryNameDisplay. A row matching in name, library and, for
// a path-sensitive index, folder wins at once. Failing that, the last row with the same name is
// taken, and without any the selection is cleared. For "Pad" in library D with rows "Pad" from A,
// B and C, the row from C is chosen.
void ObjectIndexBrowser::selectCurrentEntry(int scrollMode)
{
    if (currentList == nullptr || entryNameDisplay == nullptr) return;
    const std::string name = entryNameDisplay->getTextPointer();
    const bool byPath = index == nullptr || index->isPathSensitive();
    GOTextList* list = currentList->getList();
    int candidate = -1;
    // Stays locked to the end, because library and folder below point into the texts of
    // currentEntry.
    std::lock_guard<std::recursive_mutex> guard(currentEntry.lock);
    const char* library = currentEntry.library.getText() != nullptr ? currentEntry.library.getText() : "";
    const char* folder = currentEntry.folderPath.getText() != nullptr ? currentEntry.folderPath.getText() : "";
    char text[1024];
    for (int i = 0; i < list->getLineCount(); ++i)
    {
        list->getLineText(i, text, sizeof(text));
        if (name != text) continue;
        const XjString* rowLibrary = rowLibraries.stringAt(i);
        const XjString* rowPath = rowPaths.stringAt(i);
        const bool otherLibrary = rowLibrary == nullptr || rowLibrary->compare(library) != 0;
        const bool otherFolder = byPath && (rowPath == nullptr || !samePath(rowPath->getText() != nullptr ? rowPath->getText() : "", folder));
        if (otherLibrary || otherFolder)
        {
            candidate = i;
            continue;
        }
        currentList->setCurrentIndex(i, 1);
        currentList->showSelection(scrollMode);
        return;
    }
    if (candidate >= 0)
    {
        currentList->setCurrentIndex(candidate, 1);
        currentList->showSelection(scrollMode);
        return;
    }
    currentList->setCurrentIndex(-1, 1);
    currentList->showSelection(scrollMode);
}

//==============================================================================
bool ObjectIndexBrowser::getSelectedEntry(SimpleEntryDescriptor& entry, XjString* extension)
{
    // Cleared first, so the caller gets an empty entry along with false when no row is selected.
    // The extension is written only when there is an index.
    entry.clear();
    const int row = currentList != nullptr ? currentList->getSelectedIndex() : -1;
    if (row < 0 || row >= rowLibraries.count) return false;
    XjString name;
    getRowName(row, name);
    entry.name = name;
    entry.library = *rowLibraries.at(row);
    entry.folderPath = *rowPaths.at(row);
    if (index != nullptr)
    {
        XjStringList unused;
        index->getEntryAttributeValues(entry, "Category", unused);
        if (extension != nullptr) *extension = index->getExtension();
    }
    return true;
}

// False for a row outside the list or outside either row array, and for a path that turns out to
// be a folder. The path is put together from the row's name, library and folder with the index's
// extension.
bool ObjectIndexBrowser::rowFileExists(int n)
{
    if (currentList == nullptr || index == nullptr || n < 0 || n >= currentList->getList()->getLineCount() ||
        n >= rowLibraries.count || n >= rowPaths.count)
        return false;
    SimpleEntryDescriptor entry;
    getRowName(n, entry.name);
    entry.library = *rowLibraries.at(n);
    entry.folderPath = *rowPaths.at(n);
    XjString path;
    entry.getFilePath(index->getExtension(), path);
    return fileExists(path) && !isFolder(path.getText()); // a member of a packed library counts
}

void ObjectIndexBrowser::getRowName(int row, XjString& out)
{
    out = "";
    if (currentList == nullptr) return;
    // -1 stands for the selected row. If none is selected the index is still -1, the range check
    // catches it and out stays empty.
    if (row == -1) row = currentList->getSelectedIndex();
    GOTextList* list = currentList->getList();
    if (row < 0 || row >= list->getLineCount()) return;
    char text[kMaxRowName + 1];
    list->getLineText(row, text, sizeof(text));
    out = text;
}
