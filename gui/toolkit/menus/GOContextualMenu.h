#pragma once

#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <vector>

class GOContextualMenu;
class GOPane;

/** Told just before the frame opens a contextual menu (phase 0) at the click point. */
class GOContexualMenuPreprocessor
{
public:
    virtual ~GOContexualMenuPreprocessor() = default;
    virtual void preprocessContextualMenu(GOContextualMenu* menu, int phase, const CPoint& where) = 0;
};

/**
    The right-click menu of a pane or control: a popup menu built from a list
    of texts, kept off-screen and opened by the editor frame at the mouse
    position. A choice among its own entries goes to the owner pane as an
    index; the frame may append the entries of its default menu for one
    opening, and a choice among those goes to that menu's owner.
*/
class GOContextualMenu : public GOPopupMenu, public GOControlListener, public ContextualMenu
{
public:
    /** The longest raw title, in bytes, that appendEntriesOf copies. */
    static constexpr int kAppendedTitleBytes = 111;

    /**
        One entry per text: a text starting with "-M" opens the next menu of subMenus (a reference is
        held), any other text is added with the popup menu's markup. A "-M" text with no menu left is
        added as a plain entry.
    */
    GOContextualMenu(GOPane* ownerPane, const XjStringList& texts, const std::vector<COptionMenu*>& subMenus = {});

    /** Selects the entry titled text (any letter case), else appends it as an own entry. */
    void selectOrAppendEntry(const char* text) override;
    /** Appends a separator (when this menu has entries) and other's entries with their enabled state. */
    void appendEntriesOf(GOContextualMenu* other);
    /** Removes the entries appendEntriesOf added. */
    void removeAppendedEntries() override;

    // The platform's choice reports ---------------------------------------------------------
    void valueChanged(CDrawContext* context, CControl* control) override;

    // ContextualMenu (what the frame uses) -----------------------------------------------------
    CView* getMenuView() override { return this; }
    void setContextView(CView* view, const CPoint& where) override;
    void preprocess(int phase, const CPoint& where) override;
    bool hasOpenListener() const override { return getOpenListener() != nullptr; }
    void tellOpenListener(int phase) override;
    void appendEntriesOf(ContextualMenu& other) override;

    void setPreprocessor(GOContexualMenuPreprocessor* p) { preprocessor = p; }
    GOContexualMenuPreprocessor* getPreprocessor() const { return preprocessor; }
    CView* getTarget() const { return target; }
    const CPoint& getClickPoint() const { return clickPoint; }
    GOPane* getOwnerPane() const { return ownerPane; }
    GOPane* getAppendedPane() const { return appendedPane; }
    int getOwnCount() const { return ownCount; }
    int getAppendedCount() const { return appendedCount; }

private:
    CView* target = nullptr;
    CPoint clickPoint;
    GOPane* ownerPane = nullptr;
    GOPane* appendedPane = nullptr;
    int appendedCount = 0;
    bool appendedSeparator = false;
    int ownCount = 0;
    GOContexualMenuPreprocessor* preprocessor = nullptr;
};

/** Makes menu the view's own right-click menu (opened by the frame by the view's contextual-menu kind). */
void attachContextualMenu(GOPopupMenu* menu, CView* view);
