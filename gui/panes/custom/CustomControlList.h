#pragma once

#include "gui/panes/custom/CustomPageModel.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>
#include <functional>
#include <string>

class GOTextDisplay;

/**
    The custom page's control list: one row per slot ("%d " and the control's
    name, its scene role or its first routing's parameter), shown over the page
    by the inspector's "MIDI Sequence GUI" toggle. A click on a row selects its
    control; a row dragged onto another swaps the two slots in the part engine
    (records and stored scene values) and selects the slot it was dropped on.

    Editor thread only.
*/
class CustomControlList : public GOToggledPane
{
public:
    static constexpr int kRowPitch = 15;
    static constexpr int kRowsPerColumn = 32;
    static constexpr int kColumnWidth = 145;

    /** The first row at (x, y); rows run down in columns of kRowsPerColumn. */
    CustomControlList(int x, int y, GOControlListener* parent, XjSynthEngine& engine, CustomPageModel& model);
    ~CustomControlList() override;

    /** Names a part-local parameter (its routing's row text). */
    void setParameterNamer(std::function<std::string(int)> namer) { nameOf = std::move(namer); }
    /** Told of the slot a click or a drop selects. */
    void setSelected(std::function<void(int slot)> selected) { onSelect = std::move(selected); }

    /** Rewrites every row from the records and highlights the selected ones. */
    void refresh();
    /** The text of row i as refresh writes it. */
    std::string rowText(int i, const CustomControlInfo& record) const;
    /** The row under where, -1 when none (or the list is hidden). */
    int rowAt(const CPoint& where) const;
    /** Drops row from on row to (to -1: elsewhere): swaps the slots when they differ, then selects. */
    void dropRow(int from, int to);

    GOTextDisplay* getRow(int i) const { return i >= 0 && i < CustomPageModel::kSlotCount ? rows[size_t(i)] : nullptr; }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

private:
    CRect rowRect(int i) const;

    XjSynthEngine& engine;
    CustomPageModel& model;
    int originX, originY;
    std::function<std::string(int)> nameOf;
    std::function<void(int)> onSelect;
    GOTextDisplay* backdrop = nullptr;
    std::array<GOTextDisplay*, CustomPageModel::kSlotCount> rows{};
    int draggedRow = -1;
};
