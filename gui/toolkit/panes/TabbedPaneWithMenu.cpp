/*
 * Keeps a popup menu and a list of pages in step by position: entry i stands for page i, because
 * addTab appends to both. A choice in the menu arrives in valueChanged, becomes a selectTab call
 * and is then handed to the base class. Code may also call selectTab directly; it moves the menu
 * itself, so both routes end in the same state.
 */
#include "gui/toolkit/panes/TabbedPaneWithMenu.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"

TabbedPaneWithMenu::TabbedPaneWithMenu(int x, int y, GOControlListener* parentListener, int firstParameter,
                                       int labelWidth, int labelHeight, int, const CColor& labelColour)
    : TabbedPane(parentListener, firstParameter, false)
{
    menu = new GOPopupMenu(x, y, this, -1, false, false, COptionMenu::kCheckStyle, 0);
    addControlAndRegister(menu);
    insertBehind = 0;
    if (labelWidth > 0)
    {
        label = new GOTextDisplay(x, y + 25, labelWidth, labelHeight, nullptr, -1, 1, 0);
        label->setBackColor(labelColour);
        label->setFrameColor(labelColour);
        addControlAndRegister(label);
    }
}

TabbedPaneWithMenu::~TabbedPaneWithMenu()
{
    // Both controls leave the pane before they are deleted, so the base destructor does not meet a
    // dead pointer.
    if (label != nullptr)
    {
        removeControl(label, false);
        delete label;
    }
    removeControl(menu, false);
    delete menu;
}

void TabbedPaneWithMenu::addTab(GOPane* page, const char* name)
{
    TabbedPane::addTab(page, name);
    // A page without a name still gets an entry; skipping it would shift every later entry off its
    // page.
    menu->addEntry(name != nullptr ? name : "", -1, 0);
}

void TabbedPaneWithMenu::selectTab(int index, bool force)
{
    // An index without a page would clear the menu while the shown page stays.
    if (index < 0 || index >= getPageCount()) return;
    menu->setCurrentIndex(index, 1);
    menu->setValue(intToParam(index));
    menu->setDirty(true);
    TabbedPane::selectTab(index, force);
}

void TabbedPaneWithMenu::valueChanged(CDrawContext* context, CControl* control)
{
    if (control != nullptr && control == menu) selectTab(menu->getSelectedIndex(), false);
    TabbedPane::valueChanged(context, control);
}
