#pragma once

#include "gui/toolkit/core/CompositeControl.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

class GOArrowPair;

/**
    A popup menu that owns a pair of up/down arrows beside it and steps itself
    when they are pressed. Every change, from the arrows or from the menu's own
    choices, reaches the outer listener with the menu as control.
*/
class GOPopupMenuWithUpDownArrows : public GOPopupMenu, public GOControlListener, public CompositeControl
{
public:
    /** The text colour of the standard menu look. */
    static const CColor& standardMenuColour();

    /**
        At (x, y), width - 4 wide, or up to its arrows where they stand nearer. arrowKind: 0 two buttons from the
        store's 5012/5011; 1 and 2 a three-state pair from bitmap 8203 or 6096; -2 from threeStateBitmap (its right
        edge 3 pixels inside the width); -1 two buttons from upBitmap/downBitmap (when given); any other kind has no
        arrows. reserved is not used.
    */
    GOPopupMenuWithUpDownArrows(int x, int y, CControlListener* outerListener, int32_t tag, int width, int reserved,
                                int wheelDirection, int arrowKind, CBitmap* upBitmap, CBitmap* downBitmap,
                                CBitmap* threeStateBitmap);
    ~GOPopupMenuWithUpDownArrows() override;

    /** Arrow presses and wheel areas step the menu (inverted when wheelDirection < 0); the outer listener is
        told in every case. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    void setVisible(bool on) override;
    /** Adds the menu (registered for parameter values), then the arrows. */
    void addToContainer(GOPane* pane) override;
    /** Takes the arrows out and releases them, then takes the menu out and releases it. */
    void removeFromContainer(GOPane* pane) override;

    /** Moves the menu and its arrows by (x, y). */
    void moveTo(int x, int y) override;
    /** The rectangle the menu and its arrows cover together. */
    CRect getArea() const;

    /** The 35 entries " -24 db" .. " +10 db" (" 0 db" without a sign). */
    void addDecibelEntries() { addDecibelEntries(*this); }
    /** Appends the 35 decibel entries to menu. */
    static void addDecibelEntries(GOPopupMenu& menu);

    GOArrowPair* getArrows() const { return arrows; }
    CControlListener* getOuterListener() const { return outerListener; }

private:
    CControlListener* outerListener;
    GOArrowPair* arrows = nullptr;
};

/**
    A menu of the 21 note values ("1/1" to "1/64", plain, triplet and dotted,
    separated): the value is the index among them, note = index mod 7, kind =
    index div 7. Its wheel runs opposite to a plain menu's.
*/
class ClockMenu : public GOPopupMenuWithUpDownArrows
{
public:
    static constexpr int kNoteValueCount = 21;

    ClockMenu(int x, int y, CControlListener* listener, int32_t tag, int width);
    int getLearnChoiceCount(char* textOut) override;
};
