/*
 * Passes the parameter menu's requests on to the editor registered for a part, and runs one inline
 * text field for typed values. setValueField must supply a host before openValueField has any
 * effect; the first opening creates the field and later ones reuse it. A commit arrives in
 * valueChanged and goes to the menu, and a focus change hides the field.
 */
#include "gui/panes/part/PartEditorMenuServices.h"

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/SynthEnginePane.h"

#include "foundation/XjString.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextEdit.h"

PartEditorMenuServices::~PartEditorMenuServices()
{
    // Removes and deletes the field, so the host must still exist here unless it was detached
    // earlier.
    setValueField(nullptr, nullptr);
}

void PartEditorMenuServices::setValueField(GOPane* host, ParameterContextMenu* menu)
{
    if (valueField != nullptr)
    {
        // The field is owned here, so it leaves its old host first and is then deleted; the other
        // order would leave the host with a dangling pointer.
        if (fieldHost != nullptr) fieldHost->removeControl(valueField, false);
        delete valueField;
        valueField = nullptr;
    }
    fieldHost = host;
    fieldMenu = menu;
}

void PartEditorMenuServices::openValueField(CControl* control, int tag, const char* text)
{
    if (fieldHost == nullptr || control == nullptr) return;
    if (valueField == nullptr)
    {
        valueField = new GOTextEdit(CRect(0, 0, kValueFieldWidth, 18), this, -1, "", nullptr, 0, 1, nullptr);
        valueField->applyDefaultColours();
        valueField->setFocusListener(this);
        fieldHost->addControl(valueField);
    }
    const CRect& at = control->getViewSize();
    // A control whose left edge is at 300 gets a field from 260 to 400.
    valueField->openAt(at.left - kValueFieldOffset, at.top, kValueFieldWidth, tag, text, 1, true);
}

void PartEditorMenuServices::valueChanged(CDrawContext*, CControl* control)
{
    // The null test matters before the first opening, when a null control would equal the null
    // field.
    if (control != valueField || valueField == nullptr) return;
    XjString typed;
    valueField->getText(typed);
    if (fieldMenu != nullptr) fieldMenu->commitValueText(valueField->getUserValue(), typed.getText());
}

void PartEditorMenuServices::textEditFocusChanged(GOTextEdit* edit, int state)
{
    if (edit != valueField || state != 1) return;
    // The field is kept for the next opening, only hidden and cut off from the mouse.
    valueField->setVisible(false);
    valueField->setMouseEnabled(false);
}

void PartEditorMenuServices::setPartEditor(int part, SynthEnginePane* editor)
{
    // A part outside 0 to 7 is ignored; a null editor clears the entry.
    if (part >= 0 && part < kMaxParts) editors[size_t(part)] = editor;
}

SynthEnginePane* PartEditorMenuServices::getPartEditor(int part) const
{
    return part >= 0 && part < kMaxParts ? editors[size_t(part)] : nullptr;
}

void PartEditorMenuServices::modulationState(int part, int localId, bool& isTarget, int& routeCount)
{
    // Set first, so a part without an editor reports no target and no routes.
    isTarget = false;
    routeCount = 0;
    if (SynthEnginePane* editor = getPartEditor(part)) editor->modulationState(localId, isTarget, routeCount);
}

void PartEditorMenuServices::modulationSourceName(int part, int localId, int route, XjString& name)
{
    name = "";
    if (SynthEnginePane* editor = getPartEditor(part)) editor->modulationSourceName(localId, route, name);
}

void PartEditorMenuServices::showModulationRoute(int part, int localId, int route)
{
    if (SynthEnginePane* editor = getPartEditor(part)) editor->showModulationRoute(localId, route);
}

void PartEditorMenuServices::addModulation(int part, int localId, int sourceCode)
{
    if (SynthEnginePane* editor = getPartEditor(part)) editor->addModulation(localId, sourceCode);
}

void PartEditorMenuServices::removeModulations(int part, int localId)
{
    if (SynthEnginePane* editor = getPartEditor(part)) editor->removeModulations(localId);
}

void PartEditorMenuServices::showParameterText(const char* text, bool withCancel)
{
    if (textDisplay) textDisplay(text, withCancel);
}

bool PartEditorMenuServices::effectSlotOf(int tag, int& firstId)
{
    namespace ids = PartEditorIds;
    // Division rounds toward zero, so a tag just below the base would otherwise count as part 0.
    if (tag < ids::kPartBase) return false;
    const int part = (tag - ids::kPartBase) / ids::kPartStride;
    const int local = (tag - ids::kPartBase) % ids::kPartStride;
    const int span = ids::kUnitsPerRack * ids::kIdsPerUnit;
    for (int rack = 0; rack < ids::kRackCount; ++rack)
    {
        const int first = ids::rackFirstId(rack);
        if (local >= first && local < first + span)
        {
            // Dividing and multiplying again rounds down to the start of the unit: with 17 ids a
            // unit, offset 40 gives 40 / 17 = 2, so the unit starts at offset 34. firstId is left
            // untouched when no rack holds the tag.
            firstId = ids::partBase(part) + first + (local - first) / ids::kIdsPerUnit * ids::kIdsPerUnit;
            return true;
        }
    }
    return false;
}
