/*
 * Joins the modulation matrix and the tall single-routing editor into one page. Editing a matrix
 * row calls the row listener, which brings the tall editor to that routing and then tells the
 * page's own listener. The tall editor is either handed in and only steered, or made, shown, idled
 * and deleted here; ownsTall records which.
 */
#include "gui/panes/layer/LayerModulationPage.h"

#include "gui/panes/common/MasterPaneTab.h"

#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"

namespace
{
const CColor kModulationPageColour(45, 46, 53, 255);
}

LayerModulationPage::LayerModulationPage(int partBase, int layer, XjEngine* engine, GOControlListener* parent,
                                         SingleModulationEditorTallPane* tallEditor)
    : GOPane(parent, partBase),
      matrix(new ModMatrixPane(kMatrixX, kMatrixY, partBase, this, engine, layer, true, nullptr, nullptr)),
      tall(tallEditor != nullptr ? tallEditor
                                 : new SingleModulationEditorTallPane(kTallX, kTallY, partBase, this, engine, layer, true)),
      ownsTall(tallEditor == nullptr)
{
    // Both cover the editor's art behind them; the matrix keeps inside the page area's drawn frame.
    matrix->setViewSize(CRect(MasterPaneTab::kPageAreaLeft + 2, 100, MasterPaneTab::kPageAreaRight - 2, 560), false);
    matrix->setBackgroundColor(kModulationPageColour);
    addPane(matrix);
    if (ownsTall)
    {
        tall->setBackgroundColor(kModulationPageColour);
        addPane(tall);
    }
    addPartRangeMarkers(*this, partBase, rangeMarkers);
    // The tall editor follows the row the user edits.
    matrix->setRowListener([this](int routingBase)
                           {
                               // Routings lie seven ids apart from 1695, so base 1709 is slot
                               // (1709 - 1695) / 7 = 2. The editor is reloaded only when its slot
                               // or base differs, but rowShown is called either way.
                               if (tall->getShownSlot() != (routingBase - 1695) / 7 ||
                                   tall->getRoutingBase() != routingBase)
                                   tall->showRoutingWithSource(routingBase);
                               if (rowShown) rowShown();
                           });
}

// Panes are detached before they are deleted. An editor that was handed in is left alone, since
// its owner still uses it.
LayerModulationPage::~LayerModulationPage()
{
    removePane(matrix, true);
    delete matrix;
    if (ownsTall)
    {
        removePane(tall, true);
        delete tall;
    }
    deleteControls();
}

int LayerModulationPage::idle()
{
    const int worked = matrix->idle();
    return ownsTall ? tall->idle() : worked;
}
