/*
 * Turns widget changes, mouse, wheel and key input into edits of the page model, and does the
 * deferred work at idle. A changed widget is offered to one handler after another until one claims
 * it; what remains goes up to GOPane as a control's own value. Some edits rebuild the page at
 * once, while others set rebuildPending and leave it to the next idle. Alt separates editing from
 * playing: with it, presses and drags select and move controls, without it they go to the base
 * class. A learned parameter arrives through fields guarded by a lock and is taken up in idle.
 */
#include "gui/panes/custom/CustomPane.h"

#include "foundation/ChoiceValues.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/panes/custom/CustomControlList.h"
#include "gui/panes/custom/CustomCurveFile.h"
#include "gui/panes/custom/CustomMenuControl.h"
#include "gui/panes/custom/CustomRadioControl.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/custom/CustomStyledControls.h"
#include "gui/panes/custom/CustomWaveforms.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDragControl.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

//==============================================================================
void CustomPane::handleCommand(int command)
{
    switch (command)
    {
    case kCreate: createControl(); break;
    case kDelete: deleteSelectedControls(); break;
    case kClearRoutings:
        model.clearSelectedRoutings();
        rebuildPage(false);
        refreshInspector();
        break;
    case kUndoMove: undoLastMove(); break;
    case kRestoreParams: restoreOriginalParameters(); break;
    case kSendToBack: sendSelectedToBack(); break;
    case kLock: setLocked(!model.isLocked()); break;
    case kClearScenes: clearAllScenes(); break;
    default: break;
    }
}

// Returns true when the control was an inspector field, which tells valueChanged to stop there.
// The inspector's own field group is tried first, then the label, width and position fields.
bool CustomPane::applyField(CControl* control)
{
    switch (inspectorFields.apply(control, model))
    {
    case CustomInspectorFields::Edit::notMine: break;
    case CustomInspectorFields::Edit::rebuildLater:
        rebuildPending = true;
        refreshInspector();
        return true;
    case CustomInspectorFields::Edit::rebuildNow:
        rebuildPage(false);
        refreshInspector();
        return true;
    }
    const auto it = std::find(fields.begin(), fields.end(), control);
    if (it == fields.end()) return false;
    const int i = model.firstSelected();
    const char* text = (*it)->getText();
    // Numbers are read as whole numbers; anything else counts as 0, as a number field's text does.
    const int number = int(std::strtol(text, nullptr, 10));
    CustomControlInfo record;
    if (i >= 0 && model.copy(i, record))
    {
        // The position in the fields array decides which property is set. X and Y are edited
        // separately, so the other coordinate is passed back from the record unchanged.
        switch (int(it - fields.begin()))
        {
        case kLabelField: model.setName(i, text); break;
        case kWidthField: model.setWidth(i, number); break;
        case kXField: model.setPosition(i, number, record.y); break;
        default: model.setPosition(i, record.x, number); break;
        }
        rebuildPending = true;
    }
    refreshInspector();
    return true;
}

// The order of the tests matters, since the first match ends the call. The assign button must come
// before the command loop, which would otherwise claim it and send it to handleCommand, where it
// has no case.
void CustomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (applyField(control) || pageToolChanged(control)) return;
    if (settingsControls != nullptr && settingsControls->valueChanged(control)) return;
    if (control == commandButtons[kAssignNext])
    {
        // Armed, the learn waits for a control on another page: the part editor goes back to it.
        if (control->getValue() > 0.5f && assignToNextTouched()) GOPane::valueChanged(context, control);
        return;
    }
    // A matching button ends the search even on its release, so that a value of 0 from a push
    // button does not travel up the chain.
    for (int c = 0; c < kCommandCount; ++c)
        if (control == commandButtons[size_t(c)])
        {
            // Push buttons act on the press; the lock acts on each toggle.
            if (c == kLock || control->getValue() > 0.5f) handleCommand(c);
            return;
        }
    for (int k = 0; k < 8; ++k)
        if (control == captureButtons[size_t(k)] || control == clearButtons[size_t(k)])
        {
            if (control->getValue() > 0.5f)
            {
                if (control == clearButtons[size_t(k)])
                    clearRow(k);
                else
                    captureRow(k, captureButtons[size_t(k)]->lastPressModifiers != 0);
            }
            return;
        }
    if (control == listToggle)
    {
        controlList->toggle(listToggle->getValue() > 0.5f);
        controlList->refresh();
        raiseControlList();
        return;
    }
    if (control == kindMenu)
    {
        const int kind = CustomPageModel::kindOfMenuPosition(kindMenu->getCurrentIndex());
        const int i = model.firstSelected();
        // The new kind brings the default size of its font family from the skin. When setKind
        // returns false for a selected control, the page is left as it stands.
        if (i >= 0 && model.setKind(i, kind, skin.fonts[size_t(CustomPageModel::fontFamilyOfKind(kind))].defaultSize))
        {
            rebuildPage(false);
            refreshInspector();
        }
        else if (i < 0)
            configureInspectorForKind(kind); // the rows a new control of the kind will use
        return;
    }
    if (sceneGroupChanged(control)) return;
    // A control's own value goes on up the chain: the editor sets the control value parameter, which the
    // engine passes on to the control's routings.
    GOPane::valueChanged(context, control);
    if (control->getTag() == partBase + kSceneId) sceneButtonChosen(paramToInt(control->getValue()));
}
// Runs the periodic work in a fixed order: a finished learn is applied first, then a pending
// rebuild, then a pending value push, so that values go to the rebuilt widgets.
int CustomPane::idle()
{
    if (routingArea == nullptr) return GOPane::idle(); // the widgets are gone
    // The parameter menu is made at the first idle that has a description; a learn then takes what it lists.
    if (!learnableKnown.load())
        if (const GOParamHierMenu* menu = routingArea->getParameterMenu(); menu != nullptr && menu->getParamIdCount() > 0)
        {
            // Ids outside 0 to kPartStride - 1 are skipped because the id is used as an index into
            // learnable. The learnableKnown flag is set only after the loop, so a reader that sees
            // it set also finds the table filled.
            for (int leaf = 0; leaf < menu->getParamIdCount(); ++leaf)
                if (const int id = menu->getParamIdAt(leaf); id >= 0 && id < PartEditorIds::kPartStride)
                    learnable[size_t(id)].store(true);
            learnableKnown.store(true);
        }
    // Swapping with -1 takes the slot and id as one pair and empties them, so a learn is handled
    // once. The lock is released before the page is rebuilt.
    int learned = -1, id = -1;
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        std::swap(learned, learnedSlot);
        std::swap(id, learnedId);
    }
    if (learned >= 0)
    {
        // The learn the mark waited for is done: later updates of its parameter show again.
        assignArmed = false;
        // The learned parameter's routing tab becomes the current one.
        model.selectOnly(learned);
        CustomControlInfo record;
        // If several targets use the learned parameter, the last one wins: matches at 1 and 3 open
        // tab 3. Without a match, tab 0 is shown.
        int tab = 0;
        if (model.copy(learned, record))
            for (int k = 0; k < record.getTargetCount() && k < CustomPageModel::kRoutingTabs; ++k)
                if (record.getTargetParameter(k) == id) tab = k;
        routingArea->selectTab(tab);
        rebuildPage(false);
        showControlInInspector(learned);
        // The part editor shows the page again, with the learned routing in the inspector.
        showRequested = true;
    }
    if (selectionHold > 0) --selectionHold;
    if (rebuildPending) rebuildPage(false);
    if (valuePushPending) pushValuesToControls();
    waveforms->idle();
    if (settingsControls != nullptr) settingsControls->idle();
    updateSecondBackground();
    // The first VU meter shows the part's output.
    if (levelSource)
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
            if (auto* meter = builtKinds[size_t(i)] == 14 ? dynamic_cast<GOHorizMeterStereo*>(widgets[size_t(i)]) : nullptr)
            {
                float left = 0.0f, right = 0.0f;
                if (levelSource(left, right)) meter->setLevels(left, right);
                break;
            }
    return GOPane::idle();
}

//==============================================================================
CMouseEventResult CustomPane::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Without Alt the press belongs to the widgets. With it, a press on a control selects it and
    // arms a drag, and a press on an empty spot may start a marquee.
    if ((buttons & kAlt) == 0) return GOPane::onMouseDown(where, buttons);
    const int slot = slotAt(where);
    if (slot < 0 && startMarquee(where, buttons)) return kMouseEventHandled;
    // On a locked page an Alt press on a control is swallowed, so it neither edits the layout nor
    // operates the widget.
    if (slot < 0 || model.isLocked()) return model.isLocked() && slot >= 0 ? kMouseEventHandled : GOPane::onMouseDown(where, buttons);
    // The snapshot is taken once per press, before movement starts, so it holds the positions from
    // before the whole drag.
    model.pushMoveSnapshot();
    // A plain Alt press on a control that is already selected keeps the selection, which lets a
    // group be dragged by one of its members.
    if (buttons & kShift)
        model.toggleSelection(slot);
    else if (!model.isSelected(slot))
        model.selectOnly(slot);
    showControlInInspector(slot);
    dragArmed = true;
    dragging = false;
    pressTime = now();
    lastPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult CustomPane::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (marqueeArmed)
    {
        dragMarquee(where);
        return kMouseEventHandled;
    }
    if (!dragArmed) return GOPane::onMouseMoved(where, buttons);
    // Movement is ignored until the button has been held longer than kDragDelayMs, so a quick
    // click does not nudge the control. lastPoint stays at the press meanwhile, and the first real
    // move covers the distance made so far.
    if (!dragging && now() - pressTime <= kDragDelayMs) return kMouseEventHandled;
    dragging = true;
    // The distance is cut to whole pixels, and lastPoint stays put while both parts are 0, so
    // small steps add up: three moves of 0.4 count as 1 pixel at the third.
    const int dx = int(where.x - lastPoint.x), dy = int(where.y - lastPoint.y);
    if (dx == 0 && dy == 0) return kMouseEventHandled;
    lastPoint = where;
    model.moveSelected(dx, dy);
    rebuildPage(false);
    refreshInspector();
    return kMouseEventHandled;
}

// Ending a marquee shows the first selected control in the inspector, or refreshes the inspector
// when nothing was caught.
CMouseEventResult CustomPane::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (marqueeArmed)
    {
        marqueeArmed = false;
        if (model.firstSelected() >= 0)
            showControlInInspector(model.firstSelected());
        else
            refreshInspector();
        return kMouseEventHandled;
    }
    if (!dragArmed) return GOPane::onMouseUp(where, buttons);
    dragArmed = dragging = false;
    return kMouseEventHandled;
}

bool CustomPane::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    // Only the sign of the distance counts, so a turn of 3.0 still widens by a single step. The
    // pointer must be over a control, but the change applies to the whole selection.
    if ((buttons & kAlt) == 0 || slotAt(where) < 0 || distance == 0.0f) return GOPane::onWheel(where, distance, buttons);
    model.changeSelectedWidths(distance > 0.0f ? 1 : -1);
    refreshInspector();
    rebuildPending = true;
    return true;
}

// Left and Right without Alt step through the scenes, and go to the base class if stepScene
// reports false. With Alt, the arrows move the selected controls.
int32_t CustomPane::onKeyDown(VstKeyCode& key)
{
    if ((key.modifier & MODIFIER_ALTERNATE) == 0 && (key.virt == VKEY_LEFT || key.virt == VKEY_RIGHT))
        return stepScene(key.virt == VKEY_LEFT ? -1 : 1) ? 1 : GOPane::onKeyDown(key);
    if ((key.modifier & MODIFIER_ALTERNATE) == 0 || model.selectedCount() == 0)
        return GOPane::onKeyDown(key);
    // Alt with Left moves by -1, and adding Shift makes it -10.
    const int step = (key.modifier & MODIFIER_SHIFT) ? 10 : 1;
    int dx = 0, dy = 0;
    switch (key.virt)
    {
    case VKEY_LEFT: dx = -step; break;
    case VKEY_RIGHT: dx = step; break;
    case VKEY_UP: dy = -step; break;
    case VKEY_DOWN: dy = step; break;
    // Other keys leave here before the snapshot below, so they add nothing to the move history.
    default: return GOPane::onKeyDown(key);
    }
    model.pushMoveSnapshot();
    model.moveSelected(dx, dy);
    rebuildPage(false);
    refreshInspector();
    return 1;
}
