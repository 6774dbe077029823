#pragma once

#include "gui/panes/custom/CustomPageModel.h"
#include "gui/toolkit/core/GOPane.h"

#include <functional>
#include <string>

class COptionMenu;
class DownArrowIcon;
class GOParamHierMenu;
class GOPopupMenu;
class GOTextDisplay;
class GOTextDisplayOnOff;
class GOTextEdit;
class PolylineEditor;
class XjSynthEngine;

/**
    The custom page inspector's routing area for the selected control: the
    "Routings" menu that picks one of the control's 48 routing tabs (and creates
    and deletes routings), the parameter menu that routes the current tab to any
    parameter the part editor's pages show, the range menu, the curve editor with
    its point fields, and the "Display this target" / "Generic display" toggles.
    For a scene control the "Scenes" menu stands in the place of "Routings".

    Every edit goes to the part engine's record through the page's model; the
    page is told when the routings changed, so it can rebuild its widgets.

    Editor thread only.
*/
class CustomRoutingArea : public GOPane
{
public:
    /** Routings menu entries before the routings' names. */
    enum RoutingsEntry
    {
        kCreateRouting = 0,
        kDeleteRouting = 1,
        kFirstRoutingEntry = 2
    };
    /** The point fields. */
    enum Axis
    {
        kX = 0,
        kY = 1
    };
    /** The curve editor's cell (it is 11 cells square). */
    static constexpr int kCurveCell = 7;
    static constexpr int kWidth = 250;

    /** At (x, y) in the page; parent gets what the area does not handle. */
    CustomRoutingArea(int x, int y, GOControlListener* parent, XjSynthEngine& engine, CustomPageModel& model);
    ~CustomRoutingArea() override;

    /** The parameter menu's description (the part editor's page lists); read when the menu is first made. */
    void setDescriptionSource(std::function<std::string()> source) { description = std::move(source); }
    /** Told after the shown control's routings changed (a rebuild of the page's widgets is due). */
    void setRoutingsChanged(std::function<void(int slot)> changed) { routingsChanged = std::move(changed); }
    void setAlert(std::function<void(const char*)> alert) { notice = std::move(alert); }
    /** Told when "Clear All Scenes" is chosen in the "Scenes" menu. */
    void setClearAllScenes(std::function<void()> clear) { clearAllScenes = std::move(clear); }
    /** Names a part-local parameter (routing names, menu titles, a new control's name). */
    void setParameterNamer(std::function<std::string(int)> namer) { nameOf = std::move(namer); }

    /** Shows slot's routings on the current tab (kept when it is still in range); -1 the empty state. */
    void showControl(int slot);
    /** Makes routing tab current (0..47) and shows it. */
    void selectTab(int tab);
    int getCurrentTab() const { return currentTab; }
    int getShownSlot() const { return slot; }

    /** Routes the current tab to part-local localId, as a choice in the parameter menu does. */
    bool chooseParameter(int localId);
    /** Carries out a range menu entry on the current tab (alerts without a routing). */
    void chooseRange(CustomPageModel::RangeEntry entry);

    //==============================================================================
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Frees the area's widgets, the parameter menu included. */
    void deleteControls() override;

    GOPopupMenu* getRoutingsMenu() const { return routingsMenu; }
    /** The scene control's "Scenes" menu: its single entry "Clear All Scenes". */
    GOPopupMenu* getScenesMenu() const { return scenesMenu; }
    /**
        The small down arrow at the right end of the "Routings" and "Scenes" menus' place, shown for controls
        that take routings; it lets clicks through to the menu under it.
    */
    DownArrowIcon* getDownArrow() const { return downArrow; }
    /** The parameter menu, made on first use. */
    GOParamHierMenu* getParameterMenu();
    GOPopupMenu* getRangeMenu() const { return rangeMenu; }
    PolylineEditor* getCurveEditor() const { return curveEditor; }
    GOTextEdit* getPointField(Axis axis) const { return pointFields[axis]; }
    GOTextDisplayOnOff* getDisplayTargetButton() const { return displayTarget; }
    GOTextDisplayOnOff* getGenericDisplayButton() const { return genericDisplay; }

private:
    /** The routing the current tab shows, into target; false when the tab has none. */
    bool currentRouting(CustomControlInfo& record, CustomParameterTarget*& target);
    /** Titles the parameter menu's leaves from leaf on, depth first, with their parameters' names. */
    void titleLeaves(COptionMenu& menu, int& leaf);
    void refreshRoutingsMenu(const CustomControlInfo* record);
    void refreshParameterMenu(const CustomControlInfo* record);
    void showCurve(const CustomControlInfo* record);
    void setVisibility(const CustomControlInfo* record);
    /** Writes the curve editor's points into the current routing. */
    void storeEditorCurve();
    void showPointFields(int point);
    void applyPointFields();

    XjSynthEngine& engine;
    CustomPageModel& model;
    int originX, originY;
    std::function<std::string()> description;
    std::function<void(int)> routingsChanged;
    std::function<void(const char*)> notice;
    std::function<std::string(int)> nameOf;
    std::function<void()> clearAllScenes;
    GOPopupMenu* routingsMenu = nullptr;
    GOPopupMenu* scenesMenu = nullptr;
    DownArrowIcon* downArrow = nullptr;
    GOParamHierMenu* parameterMenu = nullptr;
    GOPopupMenu* rangeMenu = nullptr;
    PolylineEditor* curveEditor = nullptr;
    GOTextEdit* pointFields[2] = {};
    GOTextDisplay* pointLabels[2] = {};
    GOTextDisplayOnOff* displayTarget = nullptr;
    GOTextDisplayOnOff* genericDisplay = nullptr;
    int slot = -1;
    int currentTab = 0;
    int selectedPoint = 0;
};
