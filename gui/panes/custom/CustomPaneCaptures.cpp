/*
 * Stores, clears and displays eight capture rows for the selected control, and reads and writes
 * the page's preset files. What a row stands for depends on the control's kind: for a scene
 * control it is one of the engine's scenes, for a choice control it is the target set of one
 * choice in that slot. The model hands out copies of control records while the engine holds the
 * captured data, so the rows are redrawn from both after a capture or clear. Preset handling
 * branches on a context value, so the same path argument may name a tuning file, a curve or a set
 * of controls.
 */
#include "gui/panes/custom/CustomPane.h"

#include "gui/panes/custom/CustomCurveFile.h"
#include "gui/panes/custom/CustomRoutingArea.h"

#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjString.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// The Custom page's capture rows, scenes and preset files.

int CustomPane::sceneControlSlot() const
{
    // The lowest slot wins when several hold a scene kind; -1 tells the caller that there is none.
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
        if (CustomPageModel::isSceneKind(model.kindOf(i))) return i;
    return -1;
}

// A null record hides the rows, as does a kind that is neither scene nor choice. The slot matters
// only for choice kinds, since scenes are looked up by row number alone.
void CustomPane::refreshCaptureRows(const CustomControlInfo* record, int slot)
{
    const bool scenes = record != nullptr && CustomPageModel::isSceneKind(record->kind);
    const bool shown = record != nullptr && (scenes || CustomPageModel::isChoiceKind(record->kind));
    for (int k = 0; k < 8; ++k)
    {
        GOTextDisplayOnOff* capture = captureButtons[size_t(k)];
        // The loop ends at the first missing capture button. A row's clear button is used without
        // its own test, so both must exist together.
        if (capture == nullptr) return;
        capture->setVisible(shown);
        clearButtons[size_t(k)]->setVisible(shown);
        const bool defined = shown && (scenes ? engine.isSceneUsed(k) : engine.areSceneTargetsSet(slot, k));
        // A defined row is drawn in the highlight colour, the others in white.
        const CColor text = defined ? kHighlightColour : CColor(255, 255, 255, 255);
        capture->setColours(kBlackCColor, text, kHighlightColour, text, kHighlightColour, kInspectorBackColour);
    }
}

// The ask callback, when set, answers in place of the caution dialog.
bool CustomPane::confirm(const char* text)
{
    return ask ? ask(text) : confirmCaution(kDialogKindYesNo, text);
}

// Stores scene k and then makes it current. Passing question as false skips the overwrite prompt,
// and an unused scene is stored without one either way. Some slot must hold a scene control, but
// it need not be the selected one.
void CustomPane::captureScene(int k, bool question)
{
    if (k < 0 || k >= 8) return;
    const int slot = sceneControlSlot();
    if (slot < 0)
    {
        showNotice("Error capturing scene - try again.");
        return;
    }
    if (question && engine.isSceneUsed(k))
    {
        // The prompt names the choice's own label if it has one; otherwise it counts from 1, so k
        // = 2 asks about Scene 3.
        CustomControlInfo record;
        XjString label, text;
        if (model.copy(slot, record) && record.getChoiceText(k, label) && label.getLength() > 0)
            text.appendFormat("Overwrite %s scene?", label.getText());
        else
            text.appendFormat("Overwrite Scene %d?", k + 1);
        if (!confirm(text.getText())) return;
    }
    engine.storeScene(k);
    CustomControlInfo record;
    refreshCaptureRows(model.copy(slot, record) ? &record : nullptr, slot);
    // The captured scene becomes the current one: its trigger goes up the chain to the engine.
    sendSceneTrigger(partBase + kSceneTriggerId + k);
}

// A scene control is passed to captureScene, which finds the slot and asks its own question. For a
// choice control, alt turns the press into a clear: a defined row is cleared after a question, an
// undefined one is left as it is. Without alt, only a row that is already defined asks first.
void CustomPane::captureRow(int k, bool alt)
{
    const int i = model.firstSelected();
    CustomControlInfo record;
    if (k < 0 || k >= 8 || !model.copy(i, record)) return;
    if (CustomPageModel::isSceneKind(record.kind))
    {
        captureScene(k, true);
        return;
    }
    if (!CustomPageModel::isChoiceKind(record.kind)) return;
    if (record.getTargetCount() == 0)
    {
        showNotice("Must assign target(s) before capturing");
        return;
    }
    if (engine.areSceneTargetsSet(i, k))
    {
        if (alt)
        {
            if (confirm("Clear target definition?")) engine.clearSceneTargets(i, k);
        }
        else if (confirm("Overwrite prior target definition?"))
            engine.captureSceneTargets(i, k);
    }
    else if (!alt)
        engine.captureSceneTargets(i, k);
    // The record is copied again so that the rows show the state after the engine call.
    if (model.copy(i, record)) refreshCaptureRows(&record, i);
}

// Picks scene or choice by kind as captureRow does, but clears at once without a question.
void CustomPane::clearRow(int k)
{
    const int i = model.firstSelected();
    CustomControlInfo record;
    if (k < 0 || k >= 8 || !model.copy(i, record)) return;
    if (CustomPageModel::isSceneKind(record.kind))
        engine.clearScene(k);
    else if (CustomPageModel::isChoiceKind(record.kind))
        engine.clearSceneTargets(i, k);
    if (model.copy(i, record)) refreshCaptureRows(&record, i);
}

//==============================================================================
bool CustomPane::isCustomControlsFile(const char* path)
{
    return XjSynthEngine::isValidCustomControlsFile(path);
}

void CustomPane::savePreset(const XjString& path, int context)
{
    if (context == kCurvePresets)
    {
        CustomControlInfo record;
        // The curve written is the one on the routing tab in view, or on tab 0 without a routing
        // area. If there is no record or no target for it, nothing is written.
        const int tab = routingArea != nullptr ? routingArea->getCurrentTab() : 0;
        const CustomParameterTarget* routing = model.copy(model.firstSelected(), record) ? record.getTarget(tab) : nullptr;
        if (routing != nullptr) CustomCurveFile::write(path.getText(), *routing);
        return;
    }
    if (context == kClusterPresets)
    {
        if (model.selectedCount() == 0)
        {
            showNotice("Select 1 or more controls before copy/save action");
            return;
        }
        // The selection is copied into a vector because the engine call takes a pointer and a
        // count.
        const std::vector<int> slots(model.getSelection().begin(), model.getSelection().end());
        engine.writeCustomControlsFile(path.getText(), slots.data(), int(slots.size()));
        return;
    }
    // The selection plays no part in the remaining contexts: no slot list is passed.
    engine.writeCustomControlsFile(path.getText(), nullptr, 0);
}

void CustomPane::loadPreset(const XjString& path, int context)
{
    if (context == kScalePresets)
    {
        if (settingsControls != nullptr) settingsControls->tuningFileChosen(path.getText());
        return;
    }
    if (context == kCurvePresets)
    {
        const int i = model.firstSelected(), tab = routingArea != nullptr ? routingArea->getCurrentTab() : 0;
        CustomControlInfo record;
        Polyline2D curve;
        // The curve is read into a local, so a missing record, a missing target or a failed read
        // leaves the model untouched.
        if (!model.copy(i, record) || record.getTarget(tab) == nullptr || !CustomCurveFile::read(path.getText(), curve))
            return;
        // Only the Polyline2D part of the target is assigned, so its other members keep their
        // values. The record is a copy; the store call is what puts the new curve into the model.
        static_cast<Polyline2D&>(*record.getTarget(tab)) = curve;
        model.store(i, record);
        pushValuesToControls();
        refreshInspector();
        return;
    }
    // A file the engine would refuse changes nothing on the page.
    if (!isCustomControlsFile(path.getText())) return;
    if (context == kClusterPresets)
    {
        // Slots in use are noted before the read, because a pasted control is recognised only as a
        // slot that was empty and now has a kind. If slots 0 and 1 were taken and the file fills 2
        // and 3, only 2 and 3 are moved and selected.
        std::array<bool, CustomPageModel::kSlotCount> before{};
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i) before[size_t(i)] = model.kindOf(i) != 0;
        // Pasted into the MLCC page, the file's MLCC controls come; anywhere else, its others.
        const int shownPage = shownUserPage();
        engine.readCustomControls(path.getText(), false, mlccShown ? CustomPageModel::kMlccPage : 0);
        // The pasted controls land on the page shown, 20 pixels right and down, all selected.
        model.deselectAll();
        int last = -1;
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
        {
            CustomControlInfo record;
            if (before[size_t(i)] || !model.copy(i, record) || record.kind == 0) continue;
            record.x = CustomPageModel::shifted(record.x, 20);
            record.y = CustomPageModel::shifted(record.y, 20);
            // A negative page number from shownUserPage becomes page 0.
            record.page = std::max(0, shownPage);
            model.store(i, record);
            model.toggleSelection(i);
            last = i;
        }
        // A patch arriving right after the paste keeps the pasted controls selected.
        if (last >= 0) selectionHold = kSelectionHoldIdles;
        rebuildPage(false);
        if (last >= 0) showControlInInspector(last);
        return;
    }
    engine.readCustomControls(path.getText(), true, 0);
    // Selection and move history refer to the slots as they were before the read, so both are
    // dropped before the page is rebuilt.
    model.deselectAll();
    model.clearMoveHistory();
    rebuildPage(false);
    refreshInspector();
}

