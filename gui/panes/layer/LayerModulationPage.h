#pragma once

#include "gui/toolkit/core/GOPane.h"

#include <functional>

class ModMatrixPane;
class SingleModulationEditorTallPane;
class XjEngine;

/**
    The "Mod Matrix" page of a layer pane: the layer's matrix page. The layer's tall single modulation
    editor shows the routing whose row was last edited; in the part editor it lives in the editor's side
    panel (given here), and a page made without one makes its own beside the matrix.
*/
class LayerModulationPage : public GOPane
{
public:
    /** The matrix page's origin, and the tall editor's place in the left column. */
    static constexpr int kMatrixX = 264, kMatrixY = -40;
    static constexpr int kTallX = 8, kTallY = 55;

    /** tallEditor: the layer's tall editor (not owned); null: the page makes and shows its own. */
    LayerModulationPage(int partBase, int layer, XjEngine* engine, GOControlListener* parent,
                        SingleModulationEditorTallPane* tallEditor = nullptr);
    ~LayerModulationPage() override;

    /** The idle of the matrix page (and of the tall editor when the page holds it). */
    int idle() override;

    ModMatrixPane* getMatrix() const { return matrix; }
    SingleModulationEditorTallPane* getTallEditor() const { return tall; }
    /** Called after a row the user edited was shown in the tall editor (the part editor then shows it). */
    void setRowShownListener(std::function<void()> listener) { rowShown = std::move(listener); }

private:
    ModMatrixPane* matrix;
    SingleModulationEditorTallPane* tall;
    bool ownsTall;
    std::function<void()> rowShown;
    CControl* rangeMarkers[2] = {};
};
