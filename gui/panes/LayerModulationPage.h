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
    /** Where the tall editor stands on the page. */
    static constexpr int kTallX = 900, kTallY = 60;

    LayerModulationPage(int partBase, int layer, XjEngine* engine, GOControlListener* parent);
    ~LayerModulationPage() override;

    /** The idle of the matrix page and of the tall editor. */
    int idle() override;

    ModMatrixPane* getMatrix() const { return matrix; }
    SingleModulationEditorTallPane* getTallEditor() const { return tall; }

private:
    ModMatrixPane* matrix;
    SingleModulationEditorTallPane* tall;
};
