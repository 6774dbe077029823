/*
 * Lays the custom page's slots out as a grid of text rows over a backdrop and turns presses and
 * releases on them into selecting or swapping slots. rowRect is the single source of the geometry:
 * the constructor places the text views by it and rowAt hit-tests by it, so what is drawn and what
 * is clicked agree. A left press stores its row in draggedRow; the release passes that row and the
 * one under the pointer to dropRow, which asks the engine for the swap, reports the selection and
 * has refresh rewrite the rows from the model.
 */
#include "gui/panes/custom/CustomControlList.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/custom/CustomPane.h"

#include "engine/part/XjSynthEngine.h"
#include "gui/toolkit/text/GOTextDisplay.h"

namespace
{
/** Kinds whose row shows its text in parentheses: no free routings, or a scene control. */
bool showsInParentheses(int kind)
{
    return kind == 0 || kind == 5 || kind == 14 || (kind >= 16 && kind <= 20) || (kind >= 22 && kind <= 34);
}
} // namespace

CustomControlList::CustomControlList(int x, int y, GOControlListener* parentListener, XjSynthEngine& partEngine,
                                     CustomPageModel& pageModel)
    : GOToggledPane(parentListener, -1), engine(partEngine), model(pageModel), originX(x), originY(y)
{
    // Rounds up so that a partly filled last column still widens the backdrop: 33 slots would give
    // (33 + 31) / 32 = 2 columns.
    const int columns = (CustomPageModel::kSlotCount + kRowsPerColumn - 1) / kRowsPerColumn;
    backdrop = makeInspectorText(x - 4, y - 4, columns * kColumnWidth + 8, kRowsPerColumn * kRowPitch + 8, "",
                                 CustomInspectorStyle::kText);
    backdrop->setBackColor(CustomPane::kInspectorBackColour);
    // Added before the rows, so it is drawn beneath them.
    addControl(backdrop);
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
    {
        const CRect r = rowRect(i);
        rows[size_t(i)] = makeInspectorText(int(r.left), int(r.top), int(r.getWidth()), int(r.getHeight()), "",
                                            CustomInspectorStyle::kText);
        rows[size_t(i)]->setHoriAlign(kLeftText);
        addControl(rows[size_t(i)]);
    }
    toggle(false);
}

CustomControlList::~CustomControlList()
{
    contentPage->deleteControls();
}

CRect CustomControlList::rowRect(int i) const
{
    const int left = originX + (i / kRowsPerColumn) * kColumnWidth, top = originY + (i % kRowsPerColumn) * kRowPitch;
    return CRect(left, top, left + kColumnWidth - 4, top + kRowPitch);
}

std::string CustomControlList::rowText(int i, const CustomControlInfo& record) const
{
    std::string rest = record.label.getText() != nullptr ? record.label.getText() : "";
    // The control's own label wins; without a label or a namer, a plain kind with routings shows
    // its number alone.
    if (rest.empty() && CustomPageModel::isSceneKind(record.kind))
        rest = "SceneControl";
    else if (rest.empty() && record.getTargetCount() > 0 && nameOf)
        rest = nameOf(record.getTargetParameter(0));
    // Slots count from 1 on screen: i = 4 with label "Cut" reads "5 Cut", or "5 (Cut)" for kind 5.
    std::string text = std::to_string(i + 1) + " ";
    return showsInParentheses(record.kind) ? text + "(" + rest + ")" : text + rest;
}

void CustomControlList::refresh()
{
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
    {
        GOTextDisplay* row = rows[size_t(i)];
        if (row == nullptr) return;
        CustomControlInfo record;
        if (!model.copy(i, record)) continue; // busy: the row keeps its text until the next refresh
        row->setText(rowText(i, record).c_str());
        row->setBackColor(model.isSelected(i) ? CustomPane::kHighlightColour : kTransparentCColor);
        row->setDirty();
    }
}

int CustomControlList::rowAt(const CPoint& where) const
{
    if (!isShown()) return -1;
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
        if (rowRect(i).pointInside(where)) return i;
    return -1;
}

void CustomControlList::dropRow(int from, int to)
{
    if (from < 0 || from >= CustomPageModel::kSlotCount) return;
    int selected = from;
    // The selection follows the control only if the engine accepts the swap. A plain click arrives
    // as to == from, so it selects without swapping, as does a release outside the rows.
    if (to >= 0 && to < CustomPageModel::kSlotCount && to != from && engine.swapCustomControls(from, to)) selected = to;
    if (onSelect) onSelect(selected);
    refresh();
}

CMouseEventResult CustomControlList::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Any press other than a left one on a row resets draggedRow to -1, which sends the following
    // moves and release to the base class.
    draggedRow = (buttons & kLButton) ? rowAt(where) : -1;
    return draggedRow >= 0 ? kMouseEventHandled : GOToggledPane::onMouseDown(where, buttons);
}

CMouseEventResult CustomControlList::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    return draggedRow >= 0 ? kMouseEventHandled : GOToggledPane::onMouseMoved(where, buttons);
}

CMouseEventResult CustomControlList::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (draggedRow < 0) return GOToggledPane::onMouseUp(where, buttons);
    const int from = draggedRow;
    // Cleared before dropRow runs the callback, so the drag is already over by then.
    draggedRow = -1;
    dropRow(from, rowAt(where));
    return kMouseEventHandled;
}
