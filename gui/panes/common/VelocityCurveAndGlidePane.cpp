/*
 * Joins a curve editor and a preset menu into one page over four consecutive parameter ids and
 * records undo steps for what they change. Edits arrive in valueChanged(), which opens an undo
 * step before passing the change up. Engine values come down through setParameterValue(), which
 * also feeds the curve editor. Loading a preset writes to the part directly and then requests a
 * refresh. Each beginUndoStep() needs its endUndoStep() with the returned flag.
 */
#include "gui/panes/common/VelocityCurveAndGlidePane.h"

#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/VelocityCurve.h"
#include "engine/part/XjEngine.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "platform/gui/COnOffButton.h"

namespace
{
/** The toolkit's popup style flag that the compact menu goes without. */
constexpr int32_t kVelocityMenuStyleFlag = 0x800;

COnOffButton* makeInvisibleButton(int x, int y, GOControlListener* listener, int tag)
{
    auto* button = new COnOffButton(CRect(x, y, x + 30, y + 30), listener, tag, nullptr);
    button->setVisible(false);
    return button;
}
} // namespace

// The pane's offset is the part's own base: for part 0, first is 662 + 2514 = 3176 and the offset
// 662; for part 1 they are 6112 and 3598.
VelocityCurveAndGlidePane::VelocityCurveAndGlidePane(int x, int y, CBitmap* background, GOControlListener* owner,
                                                     int first, XjEngine* partEngine, int layout,
                                                     const CColor& textColour, CBitmap* pointImage,
                                                     const SimpleCurveEditor::SliderArt& sliderArt)
    : GOPane(owner, first - kFirstId), firstTag(first), part(partEngine), compact(layout == kCompactLayout)
{
    // c switches the coordinates between layouts: the curve editor sits at (x + 316, y + 209), 250
    // square, in the full one, and at (x + 50, y), 134 by 110, in the compact one.
    const int c = layout == kCompactLayout ? 1 : 0;
    if (background != nullptr) setBackground(background, x, y);
    curveEditor = new SimpleCurveEditor(x + 316 - 266 * c, y + 209 * (1 - c), c ? 134 : 250, c ? 110 : 250, this, first,
                                        nullptr, true, layout, textColour, pointImage, sliderArt);
    addPane(curveEditor);

    if (part != nullptr)
    {
        XjString folder;
        part->getDataFolder(folder);
        for (const char* name : {"Settings Library", "Presets", "Factory", "Velocity Curve"})
            appendPathComponent(folder, name);
        const int width = c ? 134 : 250;
        presetMenu = new PresetMenuForFactoryAndUserFolders(x + 316 - 261 * c, y + 164 - 50 * c, this, this,
                                                            folder.getText(), VelocityCurve::kExtension, true, true,
                                                            false, "Velocity Curve", 1, 0, width);
        const int left = x + 316 - 261 * c;
        // The right edge is set separately from the left: the menu spans x + 316 to x + 558 in the
        // full layout and x + 55 to x + 181 in the compact one, 25 high in both.
        presetMenu->setViewSize(CRect(left, y + 164 - 50 * c, x + 558 - 377 * c, y + 164 - 50 * c + 25), false);
        presetMenu->setMouseableArea(presetMenu->getViewSize());
        // The page has no background art to name the menu: it shows its own text in both layouts.
        presetMenu->setStyle(presetMenu->getStyle() & ~kVelocityMenuStyleFlag);
        if (c)
        {
            presetMenu->setFontColor(textColour);
            showCurveName();
        }
        else
            presetMenu->showChoosePrompt();
        addControl(presetMenu);
    }

    // The first two ids have no visible control: these carry them, so that the page's values are read back.
    for (int i = 0; i < 2; ++i)
    {
        idButtons[size_t(i)] = makeInvisibleButton(-1000, -1000, this, first + i);
        addControlAndRegister(idButtons[size_t(i)]);
    }
    if (!c)
    {
        // Tag -1 keeps this button outside the curve ids.
        pageButton = makeInvisibleButton(x + 560, y + 164, this, -1);
        addControl(pageButton);
    }
}

void VelocityCurveAndGlidePane::setCurveColour(const CColor& colour)
{
    curveEditor->setColour(colour);
    if (compact && presetMenu != nullptr)
    {
        presetMenu->setFontColor(colour);
        presetMenu->setDirty();
    }
}

VelocityCurveAndGlidePane::~VelocityCurveAndGlidePane()
{
    // The page lets go of the curve editor before deleting it, so it never holds a deleted pane.
    removePane(curveEditor, true);
    delete curveEditor;
    deleteControls();
}

//==============================================================================
bool VelocityCurveAndGlidePane::beginUndoStep(int tag)
{
    // Without a part, or with one that is no SynthEngine, the cast gives null: no step is
    // recorded, but the caller's change still goes ahead.
    auto* synth = dynamic_cast<SynthEngine*>(part);
    UndoManager* history = synth != nullptr ? synth->getUndoManager() : nullptr;
    if (history == nullptr || history->isSuppressed()) return false;
    // Recording comes before suppression and before the caller's change, so the step precedes the
    // new values. Nested calls then find recording suppressed and return false, leaving one step.
    history->recordUndoStep("Velocity Curve", part, part->getPartIndex(), firstTag, false, 0);
    history->beginSuppress(tag);
    return true;
}

void VelocityCurveAndGlidePane::endUndoStep(int tag, bool begun)
{
    auto* synth = dynamic_cast<SynthEngine*>(part);
    // Only the call that began the suppression ends it; a nested call passes false and leaves the
    // outer one in force.
    if (begun && synth != nullptr && synth->getUndoManager() != nullptr) synth->getUndoManager()->endSuppress(tag);
}

void VelocityCurveAndGlidePane::valueChanged(CDrawContext* context, CControl* control)
{
    const bool begun = beginUndoStep(kEditUndoTag);
    GOPane::valueChanged(context, control);
    endUndoStep(kEditUndoTag, begun);
}

void VelocityCurveAndGlidePane::broadcast(int code)
{
    // The editor broadcasts when it opens: the compact menu keeps naming a named curve.
    const char* name = part != nullptr && compact ? part->getStringParameter(VelocityCurve::kNameId) : nullptr;
    // A name found here implies a part and the compact layout, so the full layout always takes the
    // prompt branch.
    if (name != nullptr && *name != 0)
        showCurveName();
    else if (presetMenu != nullptr)
        presetMenu->showChoosePrompt();
    GOPane::broadcast(code);
}

void VelocityCurveAndGlidePane::showCurveName()
{
    // The menu is created only when there is a part, so this test also covers the use of part
    // below.
    if (presetMenu == nullptr || !compact) return;
    const char* name = part->getStringParameter(VelocityCurve::kNameId);
    presetMenu->setDisplayText(name != nullptr && *name != 0 ? name : "Velocity curve preset");
    presetMenu->setDirty();
}

void VelocityCurveAndGlidePane::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    // The curve editor takes an index from 0 to 3, not a flat id: with firstTag 3176, tag 3178
    // becomes 2, the gain.
    if (isCurveTag(tag)) curveEditor->setCurveValue(value, tag - firstTag);
}

//==============================================================================
void VelocityCurveAndGlidePane::savePreset(const XjString& path, int)
{
    if (part != nullptr) VelocityCurve::write(*part, path.getText());
}

void VelocityCurveAndGlidePane::loadPreset(const XjString& path, int)
{
    if (part == nullptr) return;
    const bool begun = beginUndoStep(kLoadUndoTag);
    VelocityCurve::load(*part, path.getText());
    // The refresh is requested before suppression ends, so changes made during that call add no
    // undo step of their own.
    requestRefresh();
    endUndoStep(kLoadUndoTag, begun);
}
