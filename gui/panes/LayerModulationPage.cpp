/*
 * Joins the layer's matrix page and its tall editor, and keeps the tall editor on the routing
 * being edited through a row listener. The page creates both panes and has to take them out before
 * deleting them.
 */
#include "gui/panes/LayerModulationPage.h"

#include "gui/panes/ModMatrixPane.h"
#include "gui/panes/ModulationMenus.h"
#include "gui/panes/SingleModulationEditorPane.h"

LayerModulationPage::LayerModulationPage(int partBase, int layer, XjEngine* engine, GOControlListener* parent)
    : GOPane(parent, partBase),
      matrix(new ModMatrixPane(kMatrixX, kMatrixY, partBase, this, engine, layer, true, nullptr, nullptr)),
      tall(new SingleModulationEditorTallPane(kTallX, kTallY, partBase, this, engine, layer, true))
{
    // Both cover the editor's art behind them.
    const CColor page(45, 46, 53, 255);
    matrix->setViewSize(CRect(kMatrixX, 100, 1160, 560), false);
    matrix->setBackgroundColor(page);
    tall->setBackgroundColor(page);
    addPane(matrix);
    addPane(tall);
    addPartRangeMarkers(*this, partBase, rangeMarkers);
    // The tall editor follows the row the user edits.
    matrix->setRowListener([this](int routingBase)
                           {
                               // Routing bases lie 7 apart from 1695, so 1695 is slot 0 and 1702
                               // slot 1. Only when slot and base both match already is the reload
                               // skipped, which spares repeated edits of one row.
                               if (tall->getShownSlot() != (routingBase - 1695) / 7 ||
                                   tall->getRoutingBase() != routingBase)
                                   tall->showRoutingWithSource(routingBase);
                           });
}

LayerModulationPage::~LayerModulationPage()
{
    removePane(matrix, true);
    removePane(tall, true);
    delete matrix;
    delete tall;
    deleteControls();
}

int LayerModulationPage::idle()
{
    // Both panes get their idle, but only the tall editor's result is returned.
    matrix->idle();
    return tall->idle();
}
