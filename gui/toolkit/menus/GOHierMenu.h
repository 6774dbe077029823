#pragma once

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <array>

/**
    A popup menu with submenus whose leaves are numbered in one flat sequence:
    a plain entry is one leaf, a submenu entry stands for all the leaves below
    it. The control value is the chosen leaf's flat index encoded by
    intToParam, so one value names a leaf anywhere in the tree.

    The menu is the platform listener of itself and of its submenus: a choice
    in any submenu comes up to the top-level menu, which works out the flat
    index and tells the outer listener.
*/
class GOHierMenu : public GOPopupMenu, public GOControlListener
{
public:
    static constexpr int kMaxSubMenus = 64;
    /** What getLearnChoiceCount answers: the control is learned by its entry text. */
    static constexpr int kLearnedByText = 9999888;
    /** Bytes that getLearnChoiceCount writes at most into its text (the NUL included). */
    static constexpr int kLearnTextSize = 256;

    /** 110 x 12 (small) or 15 with check style; the view reaches 50 pixels further right than its mouse area. */
    GOHierMenu(int x, int y, CControlListener* outerListener, int32_t tag, bool small, int checkMode);

    // Popup menu operations ----------------------------------------------------------------
    /** Steps one leaf (when the wheel is enabled), updates the checks and tells the outer listener. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** 1 or more: a leaf's flat index as a plain number; below 1 an encoded index. */
    void setValue(float value) override;
    float getValue() const override;
    /** Writes the current leaf's text (at most kLearnTextSize bytes) into textOut when given. */
    int getLearnChoiceCount(char* textOut) override;
    void removeAllEntry() override;
    int getSelectedIndex() const override;
    void setCurrentIndex(int flatIndex, int flag) override;
    /** The raw title of the leaf at flatIndex (no markup removal). */
    bool getEntryText(int flatIndex, XjString& out, bool countSeparators) const override;
    /** One leaf in the direction, skipping leaves titled exactly "-", kept inside the leaves. */
    void step(bool forward) override;
    /** The number of leaves. */
    int getEntryCount() const override;
    bool selectEntryByText(const char* text, bool appendIfMissing) override;
    void getCurrentText(XjString& out) const override;
    bool getEntryTitle(int flatIndex, char* buffer) const override;
    /** Takes other's entries (submenus as hierarchical submenus), its value and its current entry. */
    void copyFrom(GOPopupMenu& other) override;

    // The platform's choice reports ---------------------------------------------------------
    void valueChanged(CDrawContext* context, CControl* control) override;

    // Hierarchical operations ---------------------------------------------------------------
    /** Unchecks every entry here and below; a top-level menu shows text (when not null) instead. */
    virtual void clearChecks(const char* text);
    /** Selects no leaf and shows "Choose preset". */
    virtual void showChoosePrompt();
    /** Checks the entry that holds the leaf and the path down to it (the value's leaf on a top-level menu). */
    virtual void updateChecks(int flatIndex);
    /** Separator entries here and in the direct submenus. */
    virtual int countSeparators() const;
    /** Below 1: makes the entry that holds the encoded leaf the platform's current entry; redraws. */
    virtual void setCurrentFromValue(float value);
    /**
        Finds the menu that holds leaf index (a submenu looks for localIndex within itself) and selects the
        leaf there; subMenuOut receives the deepest submenu passed.
    */
    virtual void selectLeafInTree(int index, GOHierMenu** subMenuOut, int localIndex);
    virtual float getStoredValue() const { return value; }
    /** The next leaf when there is one: 1, else 0 and nothing changes. */
    virtual int selectNext();
    virtual int selectPrevious();
    /** Selects the first leaf (depth first) titled exactly text; false when there is none. */
    virtual bool selectLeafByText(const char* text);
    /** Adds the entries of source to target in order, submenus as new submenus of target. */
    virtual void copyEntriesFrom(GOHierMenu* target, const COptionMenu* source);

    /** A new submenu entry titled title; the menu itself when it already has kMaxSubMenus submenus. */
    GOHierMenu* addSubMenu(const char* title);
    /** Takes subMenu out of the table and removes (and destroys) the entry that opens it. */
    void removeSubMenu(GOHierMenu* subMenu);
    /** The flat index (within this menu) of the entry at position localIndex. */
    int localToFlat(int localIndex) const;

    int getSubMenuCount() const { return subMenuCount; }
    GOHierMenu* getSubMenu(int i) const { return i >= 0 && i < subMenuCount ? subMenus[size_t(i)] : nullptr; }
    int getSubMenuFlatStart(int i) const { return i >= 0 && i < subMenuCount ? subMenuFlatStart[size_t(i)] : -1; }
    bool isSubMenu() const { return subMenu != 0; }
    GOHierMenu* getParentMenu() const { return parentMenu; }
    CControlListener* getOuterListener() const { return outerListener; }
    void setOuterListener(CControlListener* l) { outerListener = l; }
    int getCheckMode() const { return checkMode; }

protected:
    /** The leaves below the entry at position (1 for a plain entry, the submenu's leaves for a submenu). */
    int leavesOf(int position) const;
    /** The position of the entry whose flat range holds flatIndex, and the range's start; -1 when none. */
    int positionOfLeaf(int flatIndex, int* rangeStart) const;
    /** The flat index of this menu's first leaf in the whole tree. */
    int flatStartInTree() const;
    /** Records a choice of leaf flat: the value, the current entry, the checks; tells the outer listener. */
    void takeLeaf(int flatIndex);

private:
    void checkAlone(int position);

    int subMenuCount = 0;
    std::array<GOHierMenu*, kMaxSubMenus> subMenus{};
    int subMenu = 0;
    std::array<int, kMaxSubMenus> subMenuFlatStart{};
    CControlListener* outerListener = nullptr;
    int checkMode = 0;
    GOHierMenu* parentMenu = nullptr;
};

/**
    A hierarchical menu filled from a small description in the archive dialect:
    the root's first child is the top menu, whose attributes "a0", "a1", ... are
    its entries and whose child elements (with a "name") are its submenus,
    nested the same way. Plain entries come before the submenus at every level.
*/
class GOStructuredHierMenu : public GOHierMenu
{
public:
    GOStructuredHierMenu(int x, int y, CControlListener* outerListener);
    GOStructuredHierMenu(int x, int y, CControlListener* outerListener, const char* description);

    /** Fills the menu from description; an unreadable text prints "Err" and changes nothing. */
    void fillFrom(const char* description);
    /** Adds text as a plain entry of menu. */
    virtual void addEntryText(GOHierMenu* menu, const char* text);
};
