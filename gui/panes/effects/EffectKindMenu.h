#pragma once

#include "gui/toolkit/menus/GOHierMenu.h"

/**
    The kind menu of an effect rack slot: "No Effect" first, then the kinds a
    user can pick, grouped in submenus (about a hundred entries in eleven
    submenus). The entries are made when the menu first pops up, is stepped or
    asked for its entries or learn text, not when the rack is made: a rack has
    four of these and an editor dozens of racks, and most are never opened.
    Until then the menu shows the kind it was given and holds the value the
    made menu would hold.
*/
class EffectKindMenu : public GOHierMenu
{
public:
    /** At (x, y), 110 x 15, telling listener of the kind chosen. */
    EffectKindMenu(int x, int y, CControlListener* listener, int32_t tag);

    /** Selects kind's entry, or shows the kind's display name when the menu lists no entry for it. */
    void showKind(int kind);
    /** Makes the entries if they are not there yet. */
    void makeEntries();
    /** Whether the entries have been made (they are kept from then on). */
    bool hasEntries() const { return made; }

    /** Fills menu with the kinds a user can pick, grouped in submenus, "No Effect" first. */
    static void fillEntries(GOHierMenu& menu);
    /** The leaf index of the entry that names kind, counted as the made menu counts them; -1 when none does. */
    static int leafOfKind(int kind);

    // Everything that reads or changes the entries makes them first.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    void step(bool forward) override;
    int getLearnChoiceCount(char* textOut) override;
    int getEntryCount() const override;
    bool getEntryText(int flatIndex, XjString& out, bool countSeparators) const override;
    bool getEntryTitle(int flatIndex, char* buffer) const override;
    void getCurrentText(XjString& out) const override;
    bool selectEntryByText(const char* text, bool appendIfMissing) override;
    bool selectLeafByText(const char* text) override;
    void setCurrentIndex(int flatIndex, int flag) override;

private:
    void makeEntriesNow() const;

    bool made = false;
    int shownKind = 0;
    /** Without entries the display text stands for the selected entry's text. */
    bool standIn = false;
};
