#pragma once

#include "foundation/XjArray.h"
#include "gui/toolkit/menus/GOHierMenu.h"

class XjEngine;

/**
    A hierarchical menu whose leaves are engine parameters. The description
    names every leaf by its parameter id; the menu keeps the ids in flat leaf
    order and shows the engine's name of each parameter as the leaf's title.
*/
class GOParamHierMenu : public GOStructuredHierMenu
{
public:
    /** The value that selects no leaf. */
    static constexpr float kNoLeafValue = 0.9999f;

    /** Fills the menu from description, then titles every leaf with its parameter's name. */
    GOParamHierMenu(int x, int y, CControlListener* outerListener, const char* description, XjEngine* engine);
    ~GOParamHierMenu() override;

    /** Adds the entry, and its text read as a decimal id (0 without leading digits) to the ids. */
    void addEntryText(GOHierMenu* menu, const char* text) override;
    /** Titles every leaf, depth first, with the engine's name of its id ("invalid %d" past the ids). */
    void renameLeaves();

    /** True when a leaf offers id. */
    bool containsParamId(int id) const;
    /** The id of the selected leaf; 0 when no leaf is selected. */
    int getSelectedParamId() const;
    /** Selects the first leaf of id, or no leaf when none offers it. */
    void selectParamId(int id);

    /** The id of leaf i in flat order; 0 out of range. */
    int getParamIdAt(int i) const { return paramIds.get(i); }
    int getParamIdCount() const { return paramIds.count; }

private:
    void renameLeavesOf(COptionMenu& menu, int& leaf);

    XjIntArray paramIds;
    XjEngine* engine;
};
