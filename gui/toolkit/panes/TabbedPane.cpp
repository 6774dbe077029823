/*
 * Shows one page out of several at a time, and offers variants driven by a radio bar, by text
 * headers or by a simple on/off call. A variant turns a click into selectTab, which takes the old
 * page out, puts the new one in, informs the tab listener and finally lets linked panes follow
 * through a shared sync manager. Hidden pages stay in the page list but outside the shown pane
 * tree, so moving, broadcasting and visibility changes are passed on to them separately. Pages are
 * not deleted by TabbedPane; whoever created them must do that.
 */
#include "gui/toolkit/panes/TabbedPane.h"

#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cstring>
#include <string>

//==============================================================================
void TabbedPaneSyncManager::addPane(TabbedPane* pane, int linkId, int lastIndex, int firstIndex)
{
    // A negative link id means not linked: the pane is neither entered nor given the manager. An
    // equal entry is not added twice, but one pane may have several entries that differ.
    if (linkId < 0 || pane == nullptr) return;
    const Entry entry{linkId, pane, lastIndex, firstIndex};
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
    pane->setSyncManager(this);
}

void TabbedPaneSyncManager::removePane(TabbedPane* pane)
{
    // Runs backwards so that erasing an entry shifts only those already looked at. It goes on
    // after a match because a pane can have more than one entry.
    for (size_t i = entries.size(); i-- > 0;)
        if (entries[i].pane == pane) entries.erase(entries.begin() + std::ptrdiff_t(i));
}

// Returns the first entry of the pane, or null. The pointer goes into the entries vector and is
// good only until that vector changes.
const TabbedPaneSyncManager::Entry* TabbedPaneSyncManager::findEntry(const TabbedPane* pane) const
{
    for (const Entry& e : entries)
        if (e.pane == pane) return &e;
    return nullptr;
}

//==============================================================================
TabbedPane::TabbedPane(GOControlListener* parentListener, int firstParameter, bool reselect)
    : GOPane(parentListener, firstParameter), notifyReselect(reselect ? 1 : 0)
{
}

// Leaves the manager so that it keeps no pointer to a dead pane. The manager must therefore
// outlive the panes that were added to it.
TabbedPane::~TabbedPane()
{
    if (syncManager != nullptr) syncManager->removePane(this);
}

// Null for an index outside the list, which lets selectTab cope with a current index that has no
// page.
GOPane* TabbedPane::getPage(int index) const
{
    return index >= 0 && index < getPageCount() ? pages[size_t(index)] : nullptr;
}

// The first page is shown at once; later ones are only registered and wait for selectTab. The name
// is not used at this level.
void TabbedPane::addTab(GOPane* page, const char*)
{
    pages.push_back(page);
    if (pages.size() == 1)
    {
        GOPane::addPane(page);
        currentIndex = 0;
    }
    else
    {
        registerSubPane(page);
    }
}

// The old page is handed back without being deleted, so the caller has to take care of it. With an
// index out of range the result is null and the new page is not stored.
GOPane* TabbedPane::replaceTab(int index, GOPane* page)
{
    if (index < 0 || index >= getPageCount()) return nullptr;
    GOPane* old = pages[size_t(index)];
    removePane(old, true);
    pages[size_t(index)] = page;
    registerSubPane(page);
    return old;
}

void TabbedPane::selectTab(int index, bool force)
{
    if (index < 0 || index >= getPageCount()) return;
    // Sent before anything changes, and also when the tab is already the current one. tabSelected
    // follows after the switch; for the current tab it is sent only with force or notifyReselect.
    if (tabListener != nullptr) tabListener->tabRequested(index, this);
    if (index == currentIndex)
    {
        if ((notifyReselect != 0 || force) && tabListener != nullptr) tabListener->tabSelected(index, this);
        return;
    }
    if (GOPane* shown = getPage(currentIndex))
    {
        // Taken out without being unregistered, so a hidden page stays registered just like one
        // that addTab has not shown yet.
        removePane(shown, false);
        if (frame != nullptr) frame->invalidateAll();
        GOPane::paneShown(false);
    }
    currentIndex = index;
    if (GOPane* page = getPage(index))
    {
        // These calls are virtual on purpose or not, but they do reach overrides: GOToggledPane
        // has to recognise its own pages there.
        if (insertBehind != 0)
            insertPane(page);
        else
            addPane(page);
    }
    GOPane::paneShown(true);
    if (frame != nullptr) frame->invalidateAll();
    if (tabListener != nullptr) tabListener->tabSelected(index, this);
    // Comes last, so linked panes follow only after this pane has its new page and its listener
    // knows.
    propagateToLinkedPanes(index);
}

// Makes the other panes with the same link id select the tab at the same position. The busy flag
// keeps their own selectTab calls from starting another round, which would otherwise send the
// change back and forth.
void TabbedPane::propagateToLinkedPanes(int index)
{
    TabbedPaneSyncManager* manager = syncManager;
    if (manager == nullptr || !manager->enabled || manager->busy) return;
    manager->busy = true;
    if (const auto* own = manager->findEntry(this))
    {
        // Link id and position are worked out before the loop because own points into the entries,
        // which may change while panes follow. The position counts from the first linked tab:
        // index 5 with firstIndex 2 gives 3, and a pane with firstIndex 1 then goes to tab 4. A
        // negative position lies before the linked tabs and moves nobody.
        const int linkId = own->linkId;
        const int position = index - own->firstIndex;
        if (linkId >= 0 && position >= 0)
        {
            // Copied: a pane that follows may change the entries.
            const auto entries = manager->entries;
            for (const auto& other : entries)
            {
                if (other.linkId != linkId || other.pane == this || other.pane == nullptr) continue;
                // A pane follows only while its own current tab is within its linked range, so one
                // showing an unlinked tab is left there. A negative lastIndex means no upper end.
                const int cur = other.pane->currentIndex;
                if ((other.lastIndex < 0 || cur <= other.lastIndex) && cur >= other.firstIndex)
                    other.pane->selectTab(position + other.firstIndex, false);
            }
        }
    }
    manager->busy = false;
}

// Works the other way round from propagateToLinkedPanes: this pane takes over the tab of another.
// Busy is set so that the selectTab call here does not spread to the linked panes.
void TabbedPane::resyncLinkedTabs()
{
    TabbedPaneSyncManager* manager = syncManager;
    if (manager == nullptr || !manager->enabled || manager->busy) return;
    manager->busy = true;
    const auto* own = manager->findEntry(this);
    if (own != nullptr && own->linkId >= 0)
    {
        for (const auto& other : manager->entries)
        {
            if (other.linkId != own->linkId || other.pane == this || other.pane == nullptr) continue;
            const int cur = other.pane->currentIndex;
            if ((other.lastIndex < 0 || cur <= other.lastIndex) && cur >= other.firstIndex)
                selectTab(cur, false);
            // The first other pane with the link id decides, even if its tab is out of range and
            // nothing is selected. Leaving here also means the loop does not step on through
            // entries that selectTab may have changed.
            break;
        }
    }
    manager->busy = false;
}

// Goes through the page list so that hidden pages hear the code too. The resync waits until the
// pages have handled it.
void TabbedPane::broadcast(int code)
{
    GOPane::broadcast(code);
    for (GOPane* page : pages)
        if (page != nullptr) page->broadcast(code);
    if (code == kBroadcastResyncLinkedTabs) resyncLinkedTabs();
}

void TabbedPane::moveTo(int x, int y, bool absolute, bool moveSelf)
{
    // The absolute form turns into offsets and comes back here as a relative move.
    GOPane::moveTo(x, y, absolute, moveSelf);
    // Hidden pages are outside the pane tree, so they get the same offset here; otherwise a page
    // would turn up at the old place when it is next selected.
    if (absolute) return;
    for (int i = 0; i < getPageCount(); ++i)
        if (i != currentIndex && pages[size_t(i)] != nullptr) pages[size_t(i)]->moveTo(x, y, false, true);
}

// Unites the bounds of shown and hidden pages, so the result does not depend on the selected tab.
// Headers, bars and other controls of this pane are not included.
CRect& TabbedPane::getBounds(CRect& rect)
{
    rect = CRect();
    bool any = false;
    for (GOPane* page : pages)
    {
        if (page == nullptr) continue;
        CRect r;
        page->getBounds(r);
        // A page without an extent is skipped, as its zero corner would stretch the union to the
        // origin. For the same reason the first real rectangle is assigned and not united with the
        // empty one.
        if (r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0) continue;
        if (any)
            rect.unite(r);
        else
            rect = r;
        any = true;
    }
    return rect;
}

// The base call deals with this pane, the loop with the pages that are not in it at the moment.
void TabbedPane::setControlsVisible(bool visible)
{
    GOPane::setControlsVisible(this, visible);
    for (int i = 0; i < getPageCount(); ++i)
        if (i != currentIndex) GOPane::setControlsVisible(pages[size_t(i)], visible);
}

//==============================================================================
TabbedPaneWithRadioBar::TabbedPaneWithRadioBar(int count, CBitmap* bitmap, int x, int y,
                                               GOControlListener* parentListener, int firstParameter,
                                               const XjIntArray* values)
    : TabbedPane(parentListener, firstParameter, false), buttonCount(count)
{
    bar = new GORadioButtonBar(x, y, count, bitmap, this, -1, values, 1, false, false);
    bar->setContextualMenuKind(4);
    // The callback captures this pane, so the bar must not outlive it; the destructor deletes the
    // bar.
    bar->setClickCallback([this](int index, const CPoint& where, CButtonState buttons, int phase)
                          { barMouseEvent(index, where, buttons, phase); });
    addControlAndRegister(bar);
}

TabbedPaneWithRadioBar::~TabbedPaneWithRadioBar()
{
    removeControl(bar, false);
    delete bar;
}

void TabbedPaneWithRadioBar::selectTab(int index, bool force)
{
    // A bar of one button has no value between its ends.
    if (buttonCount > 1)
    {
        // Spreads the tabs evenly over 0 to 1: with 5 buttons, index 3 gives 0.75. An index
        // without a button falls outside that range and leaves the bar as it was, while the page
        // is still selected.
        const float value = float(index) / float(buttonCount - 1);
        if (value >= 0.0f && value <= 1.0f)
        {
            bar->setValue(value);
            bar->setDirty(true);
        }
    }
    TabbedPane::selectTab(index, force);
    if (keepBarInFront != 0)
    {
        // The page has just been added and may lie over the bar, so the bar is taken out and added
        // again to come last.
        removeControl(bar, true);
        addControlAndRegister(bar);
    }
}

void TabbedPaneWithRadioBar::valueChanged(CDrawContext* context, CControl* control)
{
    // The page changes before the event is passed on, so the parent listener already finds the new
    // tab selected.
    if (control != nullptr && control == bar) selectTab(bar->getSelectedIndex(), false);
    TabbedPane::valueChanged(context, control);
}

//==============================================================================
namespace
{
const CColor kPianoSelected(24, 45, 255, 255);
const CColor kWhite(255, 255, 255, 255);
const CColor kBlack(0, 0, 0, 255);
const CColor kWhiteKeyFrame(127, 127, 127, 255);
const CColor kTransparentWhite(255, 255, 255, 0);

// The double modulo keeps negative numbers in 0 to 11: -2 becomes 10, a black key, where a plain
// remainder would stay at -2.
bool isBlackKey(int k)
{
    const int note = ((k % 12) + 12) % 12;
    return note == 1 || note == 3 || note == 6 || note == 8 || note == 10;
}
} // namespace

TabbedPaneWithTabs::TabbedPaneWithTabs(int maxTabsIn, int originXIn, int originYIn, int tabWidthIn,
                                       int tabHeightIn, int labelWidth, int labelHeight,
                                       GOControlListener* parentListener, int firstParameter, int, int,
                                       bool keepColours, const CColor& tabColourIn,
                                       const CColor& selectedColourIn, const CFontDesc& fontIn,
                                       bool multiSelectIn, bool verticalIn, int pianoOffsetIn, bool reselect)
    : TabbedPane(parentListener, firstParameter, reselect), maxTabs(std::max(0, maxTabsIn)),
      originX(originXIn), originY(originYIn), nextX(originXIn), nextY(originYIn), tabWidth(tabWidthIn),
      tabHeight(tabHeightIn), keepColoursBeyondHeaders(keepColours), tabColour(tabColourIn),
      selectedColour(selectedColourIn), font(fontIn), multiSelect(multiSelectIn), vertical(verticalIn),
      pianoOffset(pianoOffsetIn), headers(size_t(maxTabs), nullptr)
{
    // A label width below 1 means no label. In a horizontal layout the label goes directly under
    // the first row of headers.
    if (labelWidth >= 1)
    {
        const int labelY = vertical ? originY : originY + tabHeight;
        label = new GOTextDisplay(originX, labelY, labelWidth, labelHeight, nullptr, -1, 1, 0);
        label->setBackColor(selectedColour);
        label->setFrameColor(selectedColour);
        addControlAndRegister(label);
    }
}

TabbedPaneWithTabs::~TabbedPaneWithTabs()
{
    // The loop takes references so that each slot is really set to null once its header is
    // deleted.
    for (GOTextDisplay*& header : headers)
    {
        if (header == nullptr) continue;
        removeControl(header, false);
        delete header;
        header = nullptr;
    }
    if (label != nullptr)
    {
        removeControl(label, false);
        delete label;
    }
}

GOTextDisplay* TabbedPaneWithTabs::getHeader(int index) const
{
    return index >= 0 && index < maxTabs ? headers[size_t(index)] : nullptr;
}

// A pianoOffset of 0 or more colours the headers like piano keys: with offset 0, tab 1 is black
// and tab 2 white. Otherwise the given colours apply and the font colour is left alone. The index
// must be within 0 to maxTabs - 1; it is not checked here, only an empty slot is.
void TabbedPaneWithTabs::colourHeader(int i, bool chosen)
{
    GOTextDisplay* header = headers[size_t(i)];
    if (header == nullptr) return;
    if (pianoOffset >= 0)
    {
        const bool black = isBlackKey(i + pianoOffset);
        header->setBackColor(chosen ? kPianoSelected : (black ? kBlack : kWhite));
        header->setFontColor(chosen ? kWhite : (black ? kWhite : kBlack));
        header->setFrameColor(chosen ? kPianoSelected : (black ? kBlack : kWhiteKeyFrame));
    }
    else
    {
        header->setBackColor(chosen ? selectedColour : tabColour);
        header->setFrameColor(selectedColour);
    }
}

void TabbedPaneWithTabs::addTab(GOPane* page, const char* name)
{
    TabbedPane::addTab(page, name);
    const int index = getPageCount() - 1;
    // Pages beyond maxTabs are valid tabs without a header and can be reached only through
    // selectTab.
    if (index >= maxTabs) return;
    const bool hasName = name != nullptr && name[0] != 0;
    int width = tabWidth;
    // A negative tab width sizes each header by its name, 10 per character: "Filter" gets 60.
    // Without a name it is 100.
    if (width < 0) width = hasName ? 10 * int(std::strlen(name)) : 100;

    auto* header = new GOTextDisplay(nextX, nextY, width, tabHeight, this, -1, 1, 0);
    if (vertical)
    {
        nextY += tabHeight;
        header->setHoriAlign(kLeftText);
    }
    else
    {
        header->setHoriAlign(kCenterText);
        // The test uses where this header starts, not where it ends. A header that starts at or
        // after kRowEnd is thus the last of its row, and the next one begins a new row at originX.
        if (nextX < kRowEnd)
        {
            nextX += width;
        }
        else
        {
            nextY += tabHeight;
            nextX = originX;
        }
    }
    header->setFont(font);
    // With both colours transparent the text is made transparent as well, leaving a header that
    // shows nothing but still reports to this pane.
    if (tabColour == kTransparentWhite && selectedColour == kTransparentWhite)
    {
        header->setTransparency(true);
        header->setFontColor(kTransparentWhite);
    }
    else
    {
        header->setFontColor(kWhite);
    }
    // The page is already in the list, so an unnamed third tab reads "Tab 3". The temporary
    // strings live until setText returns.
    header->setText(hasName ? std::string(name).c_str() : ("Tab " + std::to_string(getPageCount())).c_str());
    headers[size_t(index)] = header;
    addControlAndRegister(header);
    // The header starts out unselected even for the first page; only selectTab marks a header as
    // chosen. This runs after the font colour is set because the piano colours replace it.
    colourHeader(index, false);
}

void TabbedPaneWithTabs::clearSelection()
{
    selection.clear();
}

// Keeps the list of chosen tabs, switches the page and then repaints the headers from that list.
// With multiSelect the list grows with each new index until clearSelection is called; otherwise it
// holds just the latest one.
void TabbedPaneWithTabs::selectTab(int index, bool force)
{
    if (!multiSelect) clearSelection();
    if (std::find(selection.begin(), selection.end(), index) == selection.end()) selection.push_back(index);

    // Selecting the current tab again in single mode reports tabSelected at most, without the
    // tabRequested that the base class would send first.
    if (index == currentIndex && !multiSelect)
    {
        if ((notifyReselect != 0 || force) && tabListener != nullptr) tabListener->tabSelected(index, this);
    }
    else
    {
        TabbedPane::selectTab(index, force);
    }

    // A page without a header can leave the headers as they are, so the last chosen one stays
    // marked. Without that option they are all reset below and none is marked.
    if (index >= maxTabs && keepColoursBeyondHeaders) return;
    for (int i = 0; i < maxTabs; ++i)
    {
        colourHeader(i, false);
        if (headers[size_t(i)] != nullptr) headers[size_t(i)]->setFont(font);
    }
    if (index < maxTabs)
        for (int chosen : selection)
            if (chosen >= 0 && chosen < maxTabs) colourHeader(chosen, true);
    // Marks the latest of several chosen tabs: after tab 1 and then tab 3, both are coloured and
    // only 3 is bold. The loop above has put every header back to the normal font, so an earlier
    // bold one does not linger.
    if (multiSelect && selection.size() >= 2 && index >= 0 && index < maxTabs &&
        headers[size_t(index)] != nullptr)
    {
        CFontDesc bold = font;
        bold.setStyle(bold.getStyle() | kBoldFace);
        headers[size_t(index)]->setFont(bold);
    }
}

void TabbedPaneWithTabs::valueChanged(CDrawContext* context, CControl* control)
{
    for (int i = 0; i < maxTabs; ++i)
    {
        if (control == nullptr || headers[size_t(i)] != control) continue;
        CFrame* window = getFrame();
        // Shift extends the selection; a plain click clears it first, so that only the clicked tab
        // remains. Without a frame shift counts as not held.
        const bool shiftHeld = window != nullptr && (window->getCurrentMouseButtons() & kShift) != 0;
        if (multiSelect && !shiftHeld) clearSelection();
        selectTab(i, false);
        break;
    }
    TabbedPane::valueChanged(context, control);
}

void TabbedPaneWithTabs::setControlsVisible(bool visible)
{
    for (GOTextDisplay* header : headers)
        if (header != nullptr) header->setVisible(visible);
    TabbedPane::setControlsVisible(visible);
}

//==============================================================================
GOToggledPane::GOToggledPane(GOControlListener* parentListener, int firstParameter)
    : TabbedPane(parentListener, firstParameter, false), emptyPage(new GOPane(nullptr, -1)),
      contentPage(new GOPane(nullptr, -1))
{
    // toggle relies on this order: 0 is the empty page, 1 the content. As the first tab is the one
    // shown, the content starts hidden.
    addTab(emptyPage, nullptr);
    addTab(contentPage, nullptr);
}

GOToggledPane::~GOToggledPane()
{
    // Calls the base class directly because the override here passes false for these two pages,
    // whereas they must be unregistered before they are deleted.
    GOPane::removePane(emptyPage, true);
    GOPane::removePane(contentPage, true);
    delete emptyPage;
    delete contentPage;
}

void GOToggledPane::toggle(bool show)
{
    selectTab(show ? 1 : 0, false);
}

void GOToggledPane::setSecondBackground(CBitmap* bitmap, int x, int y)
{
    contentPage->setSecondBackground(bitmap, x, y);
}

// Controls go to the content page, as backgrounds do, so that they appear and vanish with it when
// toggle is called.
CControl* GOToggledPane::addControl(CControl* control)
{
    return contentPage->addControl(control);
}

void GOToggledPane::addControlAndRegister(CControl* control)
{
    contentPage->addControlAndRegister(control);
}

void GOToggledPane::removeControl(CControl* control, bool reindex)
{
    contentPage->removeControl(control, reindex);
}

// The two pages themselves must go to the base class: selectTab calls this to show them, and the
// content page would otherwise be added to itself. Any other pane becomes part of the content.
void GOToggledPane::addPane(GOPane* pane)
{
    if (pane == emptyPage || pane == contentPage)
        GOPane::addPane(pane);
    else
        contentPage->addPane(pane);
}

void GOToggledPane::insertPane(GOPane* pane)
{
    if (pane == emptyPage || pane == contentPage)
        GOPane::insertPane(pane);
    else
        contentPage->insertPane(pane);
}

bool GOToggledPane::removePane(GOPane* pane, bool unregister)
{
    // The argument is ignored for the two pages, so they stay registered while selectTab swaps
    // them.
    if (pane == emptyPage || pane == contentPage) return GOPane::removePane(pane, false);
    return contentPage->removePane(pane, unregister);
}

void GOToggledPane::setBackground(CBitmap* bitmap, int x, int y)
{
    contentPage->setBackground(bitmap, x, y);
}
