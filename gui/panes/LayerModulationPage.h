#pragma once

#include "gui/toolkit/GOPane.h"

class ModMatrixPane;
class SingleModulationEditorTallPane;
class XjEngine;

/**
    The "Mod Matrix" page of a layer pane: the layer's matrix page with the layer's tall single
    modulation editor beside it, which shows the routing whose row was last edited.
*/
class LayerModulationPage : public GOPane
{
public:
    /** The matrix page's origin, and the tall editor's place over the editor's side panel. */
    static constexpr int kMatrixX = 264, kMatrixY = -40;
    static constexpr int kTallX = 8, kTallY = 55;

    LayerModulationPage(int partBase, int layer, XjEngine* engine, GOControlListener* parent);
    ~LayerModulationPage() override;

    /** The idle of the matrix page and of the tall editor. */
    int idle() override;

    ModMatrixPane* getMatrix() const { return matrix; }
    SingleModulationEditorTallPane* getTallEditor() const { return tall; }

private:
    ModMatrixPane* matrix;
    SingleModulationEditorTallPane* tall;
    CControl* rangeMarkers[2] = {};
};
