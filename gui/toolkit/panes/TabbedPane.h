#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"

#include <vector>

class GORadioButtonBar;
class GOTextDisplay;
class TabbedPane;
class XjIntArray;

/** Told about the tab selection of a tabbed pane. */
class TabbedPaneCallbackHandler
{
public:
    virtual ~TabbedPaneCallbackHandler() = default;
    /** The tab at index is shown (or was chosen again where the pane reports that). */
    virtual void tabSelected(int index, TabbedPane* pane) = 0;
    /** A tab was asked for, before anything changes. */
    virtual void tabRequested(int, TabbedPane*) {}
};

/**
    Links tabbed panes: panes registered with the same link id follow each
    other's tab choice while linking is enabled.
*/
class TabbedPaneSyncManager
{
public:
    struct Entry
    {
        int linkId;
        TabbedPane* pane;
        /** The highest tab index of the pane that takes part; -1: no limit. */
        int lastIndex;
        /** The pane's tab index that corresponds to position 0 of the link set. */
        int firstIndex;
        bool operator==(const Entry&) const = default;
    };

    virtual ~TabbedPaneSyncManager() = default;

    /** Registers the pane in the link set linkId (ignored below 0 or for null) and makes this its manager. */
    void addPane(TabbedPane* pane, int linkId, int lastIndex, int firstIndex);
    /** Forgets every entry of the pane. */
    void removePane(TabbedPane* pane);

    void setLinkingEnabled(bool on) { enabled = on; }
    bool isLinkingEnabled() const { return enabled; }
    const std::vector<Entry>& getEntries() const { return entries; }

private:
    friend class TabbedPane;
    /** The first entry of the pane, or null. */
    const Entry* findEntry(const TabbedPane* pane) const;

    bool enabled = false;
    std::vector<Entry> entries;
    bool busy = false;
};

/**
    A pane that owns a list of page panes and shows one of them at a time. Hidden
    pages stay registered, so parameter values reach them too. The pages belong
    to whoever made them.
*/
class TabbedPane : public GOPane
{
public:
    /** notifyReselect: choosing the shown tab again still tells the listener. */
    TabbedPane(GOControlListener* parent, int tagBase, bool notifyReselect);
    /** Leaves its link sets; the pages are not deleted. */
    ~TabbedPane() override;

    /** Appends a page; the first page is shown at once (without telling the listener). */
    virtual void addTab(GOPane* page, const char* name);
    /** Puts page at index and returns the old page (null out of range); the new page is not shown yet. */
    virtual GOPane* replaceTab(int index, GOPane* page);
    /** Shows the page at index (out of range: ignored) and lets linked panes follow. */
    virtual void selectTab(int index, bool force);
    virtual void setTabListener(TabbedPaneCallbackHandler* listener) { tabListener = listener; }

    void broadcast(int code) override;
    void moveTo(int x, int y, bool absolute, bool moveSelf) override;
    /** The union of the bounds of the pages; the pane's own controls do not count. */
    CRect& getBounds(CRect& rect) override;
    using GOPane::setControlsVisible;
    /** Shows or hides the controls of the pane (shown page included) and of every hidden page. */
    virtual void setControlsVisible(bool visible);

    int getPageCount() const { return int(pages.size()); }
    int getCurrentIndex() const { return currentIndex; }
    GOPane* getPage(int index) const;
    TabbedPaneSyncManager* getSyncManager() const { return syncManager; }
    void setSyncManager(TabbedPaneSyncManager* manager) { syncManager = manager; }
    /** Newly shown pages go behind the pane's other children (true) or in front. */
    void setInsertBehind(bool on) { insertBehind = on ? 1 : 0; }

protected:
    /** Follows the tab of the first other pane of this pane's link set. */
    void resyncLinkedTabs();
    /** Lets the other panes of the link set follow a choice of index. */
    void propagateToLinkedPanes(int index);

    std::vector<GOPane*> pages;
    int currentIndex = -1;
    TabbedPaneCallbackHandler* tabListener = nullptr;
    TabbedPaneSyncManager* syncManager = nullptr;
    int notifyReselect;
    int insertBehind = 1;
};

/** Told about the mouse events of a chooser bar: (index, point, buttons, phase 0 press / 1 move / 2 release).
 */
class MouseEventHandler
{
public:
    virtual ~MouseEventHandler() = default;
    virtual void barMouseEvent(int, const CPoint&, CButtonState, int) {}
};

/** A tabbed pane chosen by a bar of radio buttons drawn from one bitmap. */
class TabbedPaneWithRadioBar : public TabbedPane, public MouseEventHandler
{
public:
    TabbedPaneWithRadioBar(int buttonCount, CBitmap* bitmap, int x, int y, GOControlListener* parent,
                           int tagBase, const XjIntArray* values);
    ~TabbedPaneWithRadioBar() override;

    /** Moves the bar to the tab and keeps it in front of the new page. */
    void selectTab(int index, bool force) override;
    void valueChanged(CDrawContext* context, CControl* control) override;

    GORadioButtonBar* getBar() const { return bar; }
    void setKeepBarInFront(bool on) { keepBarInFront = on ? 1 : 0; }

protected:
    GORadioButtonBar* bar;
    int buttonCount;
    int keepBarInFront = 1;
};

/** A tabbed pane with a row (or column) of text headers that it draws and colours itself. */
class TabbedPaneWithTabs : public TabbedPane
{
public:
    TabbedPaneWithTabs(int maxTabs, int originX, int originY, int tabWidth, int tabHeight, int labelWidth,
                       int labelHeight, GOControlListener* parent, int tagBase, int ignored1, int ignored2,
                       bool keepColoursBeyondHeaders, const CColor& tabColour, const CColor& selectedColour,
                       const CFontDesc& font, bool multiSelect, bool vertical, int pianoOffset,
                       bool notifyReselect);
    /** Deletes the headers and the label. */
    ~TabbedPaneWithTabs() override;

    /** Adds the page and, while there are header slots left, its header. */
    void addTab(GOPane* page, const char* name) override;
    void selectTab(int index, bool force) override;
    /** Empties the selection. */
    virtual void clearSelection();
    void valueChanged(CDrawContext* context, CControl* control) override;
    void setControlsVisible(bool visible) override;

    /** The header of page index; null when it has none. */
    GOTextDisplay* getHeader(int index) const;
    GOTextDisplay* getLabel() const { return label; }
    const std::vector<int>& getSelection() const { return selection; }

    /** Header x beyond which the next header opens a new row. */
    static constexpr int kRowEnd = 1061;

protected:
    /** Colours header i unselected (selected when chosen). */
    void colourHeader(int i, bool chosen);

    int maxTabs;
    int originX, originY;
    int nextX, nextY;
    int tabWidth, tabHeight;
    bool keepColoursBeyondHeaders;
    CColor tabColour;
    CColor selectedColour;
    CFontDesc font;
    bool multiSelect;
    bool vertical;
    int pianoOffset;
    std::vector<GOTextDisplay*> headers;
    GOTextDisplay* label = nullptr;
    std::vector<int> selection;
};

/**
    A tabbed pane of exactly two pages of its own: page 0 is empty and shown
    while the pane is hidden, page 1 holds the content. Controls and panes added
    to it go to the content page.
*/
class GOToggledPane : public TabbedPane
{
public:
    GOToggledPane(GOControlListener* parent, int tagBase);
    /** Deletes both pages. */
    ~GOToggledPane() override;

    /** True while the content page is shown. */
    virtual bool isShown() const { return currentIndex == 1; }
    /** The content page's second background. */
    virtual void setSecondBackground(CBitmap* bitmap, int x, int y);
    /** Shows (content page) or hides (empty page) the pane. */
    void toggle(bool show);

    CControl* addControl(CControl* control) override;
    void addControlAndRegister(CControl* control) override;
    void removeControl(CControl* control, bool reindex) override;
    /** Its own two pages go on this pane, every other pane on the content page. */
    void addPane(GOPane* pane) override;
    void insertPane(GOPane* pane) override;
    bool removePane(GOPane* pane, bool unregister) override;
    /** The background of the content page. */
    void setBackground(CBitmap* bitmap, int x, int y) override;
    void setBackground(CBitmap* bitmap) override { setBackground(bitmap, 0, 0); }

    GOPane* getContentPage() const { return contentPage; }
    GOPane* getEmptyPage() const { return emptyPage; }

protected:
    GOPane* emptyPage;
    GOPane* contentPage;
};
