#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <functional>
#include <vector>

class CBitmap;
class GOHorizSlider;
class GOOnOffButton;
class ModTargetMenuPane;
class ModulationSourceMenu;
class SynthEngine;
class XjEngine;

/**
    A layer's "Mod Matrix" page: the part's 48 routing slots as four pages of twelve rows, each
    row editing one routing (smoothing, mute, invert, source, depth, target with "Modulate All
    Layers") and the value of the routed target with its live modulation range. A radio bar
    chooses the page.

    User-interface thread only. The page owns its rows' controls and page panes.
*/
class ModMatrixPane : public TabbedPaneWithRadioBar
{
public:
    static constexpr int kPages = 4;
    static constexpr int kRows = 12;
    /** The refresh of the live ranges runs on every sixth idle. */
    static constexpr int kRefreshEvery = 6;

    /** The controls of one row. */
    struct Row
    {
        GOHorizSlider* smooth = nullptr;
        GOOnOffButton* mute = nullptr;
        GOOnOffButton* invert = nullptr;
        ModulationSourceMenu* source = nullptr;
        GOHorizSlider* depth = nullptr;
        ModTargetMenuPane* target = nullptr;
        GOHorizSlider* value = nullptr;
    };

    /** background and radioBar: images (not owned, null: drawn ones); engine not owned (may be null). */
    ModMatrixPane(int x, int y, int partBase, GOControlListener* parent, XjEngine* engine, int layer,
                  bool extendedSet, CBitmap* background, CBitmap* radioBar);
    ~ModMatrixPane() override;

    /** Engine values of every row, shown or not. */
    void setParameterValue(int tag, float value) override;
    /** Every sixth call the shown page's value sliders take their routings' live ranges; 1. */
    int idle() override;
    /** A row's control tells the row listener which routing it edits, then goes up. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Shows again, from the engine, the target of the routing that part-local id belongs to. */
    void refreshRoutingRow(int localId);

    const Row& getRow(int slot) const { return rows[size_t(slot)]; }
    int getLayer() const { return layer; }
    /** Told the part-local first id of the routing whose row a control of was changed. */
    void setRowListener(std::function<void(int)> listener) { rowListener = std::move(listener); }

private:
    void buildRow(int slot, GOPane* page, int x, int y);
    /** The names of the row's columns over the first row and the page bar's name. */
    void addColumnNames(int x, int y);
    int slotOfControl(const CControl* control) const;

    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    int layer;
    std::array<GOPane*, kPages> pages{};
    std::array<Row, kPages * kRows> rows{};
    CBitmap* ownBar = nullptr;
    CBitmap* onImage = nullptr;
    CControl* rangeMarkers[2] = {};
    std::vector<CControl*> columnNames;
    std::function<void(int)> rowListener;
};
