/*
 * Edits the routings of one custom control: which parameters it drives, the curve each value
 * passes through, and which routing the control displays. The control's slot and the current tab
 * are the shared state that says what is being edited. User changes arrive in valueChanged, are
 * written to the page model by slot and tab, and mostly end in showControl, which reads the record
 * again and refreshes menus, curve, fields and visibility from it. Curve edits skip that full
 * refresh and update only the point fields. The owner hears of changed routings through the
 * routingsChanged callback, which is called after the area has been refreshed.
 */
#include "gui/panes/custom/CustomRoutingArea.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/common/ParameterMenuText.h"

#include "engine/part/XjSynthEngine.h"
#include "foundation/XjString.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/controls/PolylineEditor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{
using CustomInspectorStyle::kRowHeight;
using CustomInspectorStyle::kRowPitch;
/** The "Routings" and "Scenes" menus' width; their down arrow's triangle height and its left edge from their right. */
constexpr int kMenuWidth = 80, kArrowHeight = 5, kArrowInset = 14;

/** A popup menu of the routing area that shows its own text. */
void styleRoutingMenu(GOPopupMenu& menu, int x, int y, int width, const char* text)
{
    menu.setViewSize(CRect(x, y, x + width, y + kRowHeight), false);
    // The mouse area is taken from the view size, so it has to follow the resize above.
    menu.setMouseableArea(menu.getViewSize());
    // Clearing this style bit lets the menu draw the text set below.
    menu.setStyle(menu.getStyle() & ~GOPopupMenu::kStyleNoText);
    menu.setFontColor(CustomInspectorStyle::kText);
    menu.setDisplayText(text);
}
} // namespace

// Creates every control except the parameter menu, which getParameterMenu adds on first need.
// Controls that exclude each other share a place, such as the "Routings" and "Scenes" menus, and
// setVisibility decides which one is seen.
CustomRoutingArea::CustomRoutingArea(int x, int y, GOControlListener* parentListener, XjSynthEngine& partEngine,
                                     CustomPageModel& pageModel)
    : GOPane(parentListener, -1), engine(partEngine), model(pageModel), originX(x), originY(y),
      description(&ParameterMenuText::get)
{
    nameOf = [this](int id) {
        XjString name;
        const char* text = engine.getParameterName(id, name);
        // The text may lie in the local name, so it is copied into the returned string before name
        // goes away. A parameter without a name gives an empty string, which callers can test.
        return std::string(text != nullptr ? text : "");
    };
    routingsMenu = new GOPopupMenu(x, y, this, -1, false, false, 0, kMenuWidth);
    styleRoutingMenu(*routingsMenu, x, y, kMenuWidth, "Routings");
    addControl(routingsMenu);
    scenesMenu = new GOPopupMenu(x, y, this, -1, false, false, 0, kMenuWidth);
    scenesMenu->addEntry("Clear All Scenes");
    styleRoutingMenu(*scenesMenu, x, y, kMenuWidth, "Scenes");
    addControl(scenesMenu);
    // The arrow's triangle sits inside the menus' right end, centred on their row; a click on it opens the menu.
    downArrow = new DownArrowIcon(x + kMenuWidth - kArrowInset, y + (kRowHeight - kArrowHeight) / 2);
    addControl(downArrow);

    rangeMenu = new GOPopupMenu(x, y + kRowPitch, this, -1, false, false, 0, 110);
    // The entries must stand in the order of the RangeEntry values: valueChanged casts the chosen
    // index to that type, and setVisibility uses the middle value as an entry index.
    for (auto e : {CustomPageModel::RangeEntry::reset, CustomPageModel::RangeEntry::minimum,
                   CustomPageModel::RangeEntry::middle, CustomPageModel::RangeEntry::maximum})
        rangeMenu->addEntry(CustomPageModel::rangeEntryText(e));
    styleRoutingMenu(*rangeMenu, x, y + kRowPitch, 110, "Set Range ...");
    addControl(rangeMenu);
    displayTarget = makeInspectorButton(x + 115, y + kRowPitch, 70, this, -1, true, "Display this target");
    genericDisplay = makeInspectorButton(x + 188, y + kRowPitch, 62, this, -1, true, "Generic display");
    addControl(displayTarget);
    addControl(genericDisplay);

    const int curveY = y + 2 * kRowPitch;
    curveEditor = new PolylineEditor(x, curveY, kCurveCell, this, nullptr);
    // The curve keeps its points in x order, from x 0 to x 1.
    curveEditor->monotonicX = 1;
    curveEditor->pinEnds = 1;
    addControl(curveEditor);
    const int fieldX = x + PolylineEditor::kCells * kCurveCell + 8;
    pointLabels[0] = makeInspectorText(fieldX, curveY, 100, kRowHeight, "Point", CustomInspectorStyle::kText);
    pointLabels[1] = makeInspectorText(fieldX, curveY + kRowHeight, 100, kRowHeight, "        X Y",
                                       CustomInspectorStyle::kText);
    for (GOTextDisplay* label : pointLabels) addControl(label);
    for (int axis = kX; axis <= kY; ++axis)
    {
        // The axis serves as column and as array index: fields 48 wide at a step of 52 leave a gap
        // of 4 between x and y.
        const int left = fieldX + 52 * axis, top = curveY + 2 * kRowHeight + 4;
        pointFields[axis] = new GOTextEdit(CRect(left, top, left + 48, top + kRowHeight), this, -1, "", nullptr, 0, 1,
                                           nullptr);
        styleInspectorField(*pointFields[axis]);
        addControl(pointFields[axis]);
    }
    // This comes last because showing even an empty state touches the menus, the curve, the fields
    // and the buttons made above.
    showControl(-1);
}

// A virtual call made from a destructor does not reach a derived class, so this runs the version
// below while the members still exist.
CustomRoutingArea::~CustomRoutingArea()
{
    deleteControls();
}

// The pointers are cleared together with the controls so that none is left dangling. A null
// routingsMenu also tells getParameterMenu not to build its menu any more.
void CustomRoutingArea::deleteControls()
{
    GOPane::deleteControls();
    routingsMenu = scenesMenu = rangeMenu = nullptr;
    downArrow = nullptr;
    parameterMenu = nullptr;
    curveEditor = nullptr;
    pointFields[0] = pointFields[1] = nullptr;
    pointLabels[0] = pointLabels[1] = nullptr;
    displayTarget = genericDisplay = nullptr;
}

// Builds the menu on the first call and returns the same one afterwards. The result is null if the
// area's controls have been deleted before the menu was ever built.
GOParamHierMenu* CustomRoutingArea::getParameterMenu()
{
    if (parameterMenu == nullptr && routingsMenu != nullptr)
    {
        const std::string text = description ? description() : std::string();
        // Without a description (no part editor built one yet) the menu stays empty.
        parameterMenu = new GOParamHierMenu(originX + 85, originY, this, text.empty() ? nullptr : text.c_str(), nullptr);
        // The leaves are titled with the page's names of their parameters, which the layout also names.
        int leaf = 0;
        // titleLeaves reads the ids through the member, so parameterMenu must be assigned before
        // this call.
        titleLeaves(*parameterMenu, leaf);
        styleRoutingMenu(*parameterMenu, originX + 85, originY, kWidth - 85, "Not Yet Assigned");
        addControl(parameterMenu);
        // Without a record this hides the whole area, not just the new menu. showControl calls
        // here early and sets the visibility for its control afterwards.
        setVisibility(nullptr);
    }
    return parameterMenu;
}

// Walks the menu depth first and gives the k-th leaf the name of the k-th parameter id, so menu
// and id list must be in the same order. The counter is passed by reference to carry on across
// submenus: after a submenu of two leaves, the next leaf takes id index 2. Null items use up no
// index, and leaves beyond the id list keep their titles.
void CustomRoutingArea::titleLeaves(COptionMenu& menu, int& leaf)
{
    for (int i = 0; i < menu.getNbEntries(); ++i)
    {
        CMenuItem* item = menu.getItem(i);
        if (item == nullptr) continue;
        if (COptionMenu* sub = item->getSubmenu())
            titleLeaves(*sub, leaf);
        else if (leaf < parameterMenu->getParamIdCount())
            item->setTitle(nameOf(parameterMenu->getParamIdAt(leaf++)).c_str());
    }
}

//==============================================================================
void CustomRoutingArea::showControl(int shown)
{
    // The slot is remembered even when it holds no control, so later calls with the same slot look
    // it up again. A record of kind 0 counts as no control.
    slot = shown;
    CustomControlInfo record;
    const bool has = slot >= 0 && model.copy(slot, record) && record.kind != 0;
    if (has && parameterMenu == nullptr) getParameterMenu();
    // The tab is reset only when nothing is shown; going from one control to another keeps the tab
    // number.
    if (!has) currentTab = 0;
    currentTab = std::clamp(currentTab, 0, CustomPageModel::kRoutingTabs - 1);
    refreshRoutingsMenu(has ? &record : nullptr);
    refreshParameterMenu(has ? &record : nullptr);
    showCurve(has ? &record : nullptr);
    setVisibility(has ? &record : nullptr);
    if (has)
    {
        // The buttons show the stored choice against the current tab, so both can be off: with a
        // preferred target of 2 and tab 0 open, neither is lit. A negative preferred target means
        // the generic display.
        displayTarget->setValue(record.preferredTarget == currentTab ? 1.0f : 0.0f);
        genericDisplay->setValue(record.preferredTarget < 0 ? 1.0f : 0.0f);
    }
    setDirty();
}

// The tab is clamped to the valid range, and the whole area is then redrawn from the model, as
// menu, curve and buttons all depend on it.
void CustomRoutingArea::selectTab(int tab)
{
    currentTab = std::clamp(tab, 0, CustomPageModel::kRoutingTabs - 1);
    showControl(slot);
}

void CustomRoutingArea::refreshRoutingsMenu(const CustomControlInfo* record)
{
    routingsMenu->removeAllEntry();
    if (record == nullptr)
    {
        // Until a control is shown, one "Unassigned" entry per tab.
        for (int k = 0; k < CustomPageModel::kRoutingTabs; ++k) routingsMenu->addEntry("Unassigned");
        return;
    }
    // Two commands and a separator come first, so routing k stands at entry 3 + k. This must agree
    // with kCreateRouting, kDeleteRouting and kFirstRoutingEntry, by which valueChanged reads the
    // choice.
    routingsMenu->addEntry("Create New Routing");
    routingsMenu->addEntry("Delete Routing");
    routingsMenu->addEntry("-");
    for (int k = 0; k < record->getTargetCount(); ++k)
    {
        const std::string name = nameOf(record->getTargetParameter(k));
        routingsMenu->addEntry(name.empty() ? "Unassigned" : name.c_str());
    }
    // The mark is set once the record holds the greatest number of routings that can be created.
    // valueChanged tests the same limit again before it opens a new tab.
    routingsMenu->setEntryMarkup(kCreateRouting, "-G",
                                 record->getTargetCount() >= CustomPageModel::kMaxCreatedRoutings);
    routingsMenu->setEntryMarkup(kDeleteRouting, "-G", record->getTargetCount() == 0);
    routingsMenu->setDisplayText("Routings");
}

void CustomRoutingArea::refreshParameterMenu(const CustomControlInfo* record)
{
    if (parameterMenu == nullptr) return;
    const int id = record != nullptr ? record->getTargetParameter(currentTab) : -1;
    // Only ids above 0 count as assigned, the same rule that currentRouting applies.
    if (id > 0)
    {
        parameterMenu->selectParamId(id);
        parameterMenu->setDisplayText(nameOf(id).c_str());
    }
    else
    {
        parameterMenu->selectParamId(0);
        parameterMenu->setDisplayText("Not Yet Assigned");
    }
}

void CustomRoutingArea::showCurve(const CustomControlInfo* record)
{
    const CustomParameterTarget* target = record != nullptr ? record->getTarget(currentTab) : nullptr;
    // The old points go first, since both branches below append to the editor.
    curveEditor->removeAll();
    if (target != nullptr && target->count >= 2)
        for (int k = 0; k < target->count; ++k) curveEditor->addPoint(target->pointAt(k)->x, target->pointAt(k)->y);
    else
    {
        // A curve of fewer than two points passes the value through: the editor starts from the diagonal.
        curveEditor->addPoint(0.0f, 0.0f);
        curveEditor->addPoint(1.0f, 1.0f);
    }
    // The selection carries over from the previous curve and may lie beyond this one: point 4
    // becomes point 2 on a curve of three. Both branches leave at least two points, so the clamp's
    // range is valid.
    selectedPoint = std::clamp(selectedPoint, 0, curveEditor->count - 1);
    curveEditor->setGrabbed(-1);
    curveEditor->invalid();
    showPointFields(selectedPoint);
}

// Without a record everything is hidden. Scene kinds get the "Scenes" menu in place of the
// "Routings" and parameter menus, and the arrow is shared by both cases.
void CustomRoutingArea::setVisibility(const CustomControlInfo* record)
{
    const int kind = record != nullptr ? record->kind : 0;
    const bool routed = record != nullptr && CustomPageModel::hasFreeRoutings(kind);
    const bool menus = routed && !CustomPageModel::isSceneKind(kind);
    const bool curves = routed && CustomPageModel::hasCurveEditor(kind);
    // Testing routed first keeps a null record from being read here.
    const bool hasRouting = routed && record->getTargetCount() > 0;
    routingsMenu->setVisible(menus);
    scenesMenu->setVisible(routed && CustomPageModel::isSceneKind(kind));
    downArrow->setVisible(routed);
    if (parameterMenu != nullptr) parameterMenu->setVisible(menus);
    rangeMenu->setVisible(curves);
    rangeMenu->setEntryMarkup(int(CustomPageModel::RangeEntry::middle), "-G",
                              !CustomPageModel::offersMiddleValue(kind));
    curveEditor->setVisible(curves);
    for (GOTextDisplay* label : pointLabels) label->setVisible(curves);
    for (GOTextEdit* field : pointFields) field->setVisible(curves);
    displayTarget->setVisible(hasRouting);
    genericDisplay->setVisible(hasRouting);
}

void CustomRoutingArea::showPointFields(int point)
{
    // When there is no such point, both fields are emptied instead of keeping the numbers of an
    // earlier one.
    const Point2D* p = curveEditor->pointAt(point);
    for (int axis = kX; axis <= kY; ++axis)
    {
        char text[32] = "";
        if (p != nullptr) std::snprintf(text, sizeof(text), "%.3f", axis == kX ? p->x : p->y);
        pointFields[axis]->setText(text);
    }
}

//==============================================================================
bool CustomRoutingArea::currentRouting(CustomControlInfo& record, CustomParameterTarget*& target)
{
    // Fetches the record and target behind the current tab. The target is taken from the caller's
    // copy, so the record must outlive it, and changes are saved through the model by slot and
    // tab. On a false result target may still be non-null, with no parameter assigned, so callers
    // test the result and not the pointer.
    target = nullptr;
    if (slot < 0 || !model.copy(slot, record)) return false;
    target = record.getTarget(currentTab);
    return target != nullptr && target->parameterId > 0;
}

bool CustomRoutingArea::chooseParameter(int localId)
{
    if (slot < 0 || !model.assignRouting(slot, currentTab, localId, nameOf(localId).c_str()))
    {
        // When the model refuses the assignment, this redraw puts the stored routing back into the
        // menu that the user has just changed.
        showControl(slot);
        return false;
    }
    // The routing list was rebuilt from the tabs: the chosen parameter's routing is the current tab.
    CustomControlInfo record;
    // The chosen parameter may have ended up at another index than the tab it was chosen in, so it
    // is searched by id. If it occurs twice, the later routing becomes the current tab.
    if (model.copy(slot, record))
        for (int k = 0; k < record.getTargetCount(); ++k)
            if (record.getTargetParameter(k) == localId) currentTab = k;
    showControl(slot);
    if (routingsChanged) routingsChanged(slot);
    return true;
}

void CustomRoutingArea::chooseRange(CustomPageModel::RangeEntry entry)
{
    CustomControlInfo record;
    CustomParameterTarget* target = nullptr;
    if (!currentRouting(record, target))
    {
        if (notice) notice("Must assign to a target before setting relative min/max limits");
        return;
    }
    if (entry == CustomPageModel::RangeEntry::middle && !CustomPageModel::offersMiddleValue(record.kind)) return;
    // The range is applied to the points in the editor, not to those of the record. A routing with
    // fewer than two stored points thus starts from the diagonal that showCurve put there.
    Polyline2D curve;
    for (int k = 0; k < curveEditor->count; ++k) curve.addPoint(curveEditor->pointAt(k)->x, curveEditor->pointAt(k)->y);
    // The parameter's present engine value is passed along as the reference for the entry.
    CustomPageModel::applyRange(curve, entry, engine.getParameter(target->parameterId));
    curveEditor->removeAll();
    for (int k = 0; k < curve.count; ++k) curveEditor->addPoint(curve.pointAt(k)->x, curve.pointAt(k)->y);
    curveEditor->invalid();
    if (CustomPageModel::hasCurveEditor(record.kind)) model.setRoutingCurve(slot, currentTab, curve);
    showPointFields(selectedPoint);
}

// Writes all the editor's points to the current slot and tab without checking that a routing
// exists, so callers must have had a true result from currentRouting first.
void CustomRoutingArea::storeEditorCurve()
{
    Polyline2D curve;
    for (int k = 0; k < curveEditor->count; ++k) curve.addPoint(curveEditor->pointAt(k)->x, curveEditor->pointAt(k)->y);
    model.setRoutingCurve(slot, currentTab, curve);
}

void CustomRoutingArea::applyPointFields()
{
    CustomControlInfo record;
    CustomParameterTarget* target = nullptr;
    if (!currentRouting(record, target) || curveEditor->pointAt(selectedPoint) == nullptr) return;
    // Both fields are read whichever was edited, so the other axis is stored with the three
    // decimals it shows: 0.33333 becomes 0.333. Text that does not begin with a number reads as 0.
    const float x = float(std::atof(pointFields[kX]->getText())), y = float(std::atof(pointFields[kY]->getText()));
    curveEditor->setPoint(selectedPoint, x, y);
    storeEditorCurve();
    // The fields are filled again from the editor, so they show the point as it now stands there
    // and not the text as typed.
    showPointFields(selectedPoint);
}

void CustomRoutingArea::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == routingsMenu)
    {
        const int chosen = routingsMenu->getSelectedIndex();
        CustomControlInfo record;
        if (slot < 0 || !model.copy(slot, record)) return;
        if (chosen == kCreateRouting)
        {
            // The tab after the last routing; the routing comes into being when a parameter is chosen there.
            if (record.getTargetCount() < CustomPageModel::kMaxCreatedRoutings) selectTab(record.getTargetCount());
        }
        else if (chosen == kDeleteRouting)
        {
            // The result is kept because the tab changes before the owner is told. Going to tab 0
            // even after a failed deletion leaves a valid tab selected.
            const bool deleted = model.deleteRouting(slot, currentTab);
            selectTab(0);
            if (deleted && routingsChanged) routingsChanged(slot);
        }
        else if (chosen >= kFirstRoutingEntry)
            selectTab(chosen - kFirstRoutingEntry);
        return;
    }
    if (control == scenesMenu)
    {
        // The title is put back first, since this menu gives commands and has no chosen entry to
        // show.
        scenesMenu->setDisplayText("Scenes");
        if (scenesMenu->getSelectedIndex() == 0 && clearAllScenes) clearAllScenes();
        return;
    }
    if (parameterMenu != nullptr && control == parameterMenu)
    {
        chooseParameter(parameterMenu->getSelectedParamId());
        return;
    }
    if (control == rangeMenu)
    {
        const int chosen = rangeMenu->getSelectedIndex();
        rangeMenu->setDisplayText("Set Range ...");
        // The test rejects "nothing selected" and indexes past the last entry before the cast to
        // RangeEntry.
        if (chosen >= 0 && chosen <= int(CustomPageModel::RangeEntry::maximum))
            chooseRange(CustomPageModel::RangeEntry(chosen));
        return;
    }
    if (control == curveEditor)
    {
        // Even tags report a point's x, odd ones its y.
        const int tag = control->getTag();
        CustomControlInfo record;
        CustomParameterTarget* target = nullptr;
        // A negative tag names no point. Without an assigned routing the edit stays in the editor
        // and is not stored, so the next showControl replaces it.
        if (tag < 0 || !currentRouting(record, target)) return;
        // Halving the tag gives the point for either axis: tags 4 and 5 both mean point 2.
        selectedPoint = std::clamp(tag / 2, 0, curveEditor->count - 1);
        storeEditorCurve();
        showPointFields(selectedPoint);
        return;
    }
    if (control == pointFields[kX] || control == pointFields[kY])
    {
        applyPointFields();
        return;
    }
    if (control == displayTarget || control == genericDisplay)
    {
        if (slot >= 0) model.setDisplayedRouting(slot, control == genericDisplay ? -1 : currentTab);
        // Reading the record back sets both buttons from the stored choice, so they behave as a
        // pair and do not simply keep the state of the click.
        showControl(slot);
        if (routingsChanged) routingsChanged(slot);
        return;
    }
    // Controls other than the area's own are left to the base class.
    GOPane::valueChanged(context, control);
}
