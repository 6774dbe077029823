#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

class GOPopupMenu;

/**
    A tabbed pane chosen with a popup menu: one menu entry per page, in the order
    of adding, and an optional coloured label under the menu. Newly shown pages
    go in front of the pane's other children.
*/
class TabbedPaneWithMenu : public TabbedPane
{
public:
    /** The menu at (x, y); with labelWidth above 0 a label of labelColour at (x, y + 25). */
    TabbedPaneWithMenu(int x, int y, GOControlListener* parent, int tagBase, int labelWidth, int labelHeight,
                       int ignored, const CColor& labelColour);
    /** Deletes the menu and the label. */
    ~TabbedPaneWithMenu() override;

    /** Adds the page and an entry titled name (its menu markup applies). */
    void addTab(GOPane* page, const char* name) override;
    /** Shows the tab's entry in the menu, then the page. */
    void selectTab(int index, bool force) override;
    /** A choice in the menu selects its tab; every call then goes to the parent. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    GOPopupMenu* getMenu() const { return menu; }
    GOTextDisplay* getLabel() const { return label; }

protected:
    GOPopupMenu* menu;
    GOTextDisplay* label = nullptr;
};
