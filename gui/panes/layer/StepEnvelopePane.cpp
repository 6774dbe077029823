/*
 * Shows and edits a layer's envelopes, one EnvPane per envelope behind the tab bar of
 * StepEnvelopePane, which also loads and saves their presets. User actions arrive in
 * EnvPane::valueChanged: tools, edit menu, refresh and zoom are handled there, while parameter
 * changes go on to the parent. Values from outside come in through setParameterValue. The tag of
 * offset 0, carried by the editor, doubles as the signal that an envelope's shape has changed.
 * Editor redraws are partly deferred through a countdown that idle works off, so idle must keep
 * being called; it also moves the lamps and follows held keys.
 */
#include "gui/panes/layer/StepEnvelopePane.h"

#include "gui/panes/layer/EnvEditor.h"
#include "gui/panes/layer/EnvelopePresetFile.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/common/PartPageParts.h"

#include "engine/modulation/Stage8.h"
#include "engine/part/PartLayer.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjPath.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

#include <algorithm>

namespace
{
/** The vertical slider handle of the layer pages. */
constexpr int kEnvPageHandle = 8427;
/** The column of the tool and auto chaos switches, left of the editor. */
constexpr int kSwitchX = 24;
/** Speed factors that the speed slider stops at. */
constexpr float kSpeedDetents[] = {0.125f, 0.25f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f};
// Runs parallel to kEditOperations: entry n here triggers operation n there. Both need
// kEditEntries (4) elements, since valueChanged checks the chosen entry against that number before
// indexing.
const char* const kEditTexts[] = {"Repeat", "Unrepeat", "Half time", "Double time"};
/** The reshape operation of each edit entry: repeat, halve the count, double and halve the times. */
constexpr int kEditOperations[] = {0, 1, 2, 3};

// Only position, owner, tag and length differ between the page's horizontal sliders; handle and
// track are the shared small ones.
GOHorizSlider* makeEnvSlider(int x, int y, GOPane* owner, int tag, int length)
{
    return new GOHorizSlider(x, y, owner, tag, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                             GOHorizSlider::kSmallTrack, 0, 0, 0, length, nullptr, nullptr, nullptr, nullptr, false,
                             nullptr, nullptr, false);
}
} // namespace

//==============================================================================
EnvPane::EnvPane(int x, int y, GOControlListener* parentListener, int partBaseIn, int id, SynthEngine* partEngine,
                 int modEnvelopeIn, bool poly, PresetMenuCallbackHandler* presets, int pageIndex)
    : GOPane(parentListener, partBaseIn), partBase(partBaseIn), envelopeId(id), modEnvelope(modEnvelopeIn),
      engine(partEngine)
{
    // A negative index marks the layer's amplitude or filter envelope. Such a page gets no lamps,
    // a velocity slider instead of depth, and trigger mode and auto chaos switches that ignore the
    // mouse.
    const bool modulation = modEnvelope >= 0;
    CBitmap* lamp = makePartPageLamp(16, 12);
    CBitmap* kick = makeLayerPageButton(50, 16, "Refresh");
    CBitmap* toolImage = makeLayerPageBar(24, 18, {""});
    CBitmap* modeBar = makeLayerPageBar(30, 16, {"Free", "Note", "Leg"});
    CBitmap* chaosImage = makeLayerPageButton(60, 16, "Chaos");
    CBitmap* positionLamp = makePartPageLamp(8, 6);
    // Kept so that the destructor can release the page's own reference to each bitmap.
    images = {lamp, kick, toolImage, modeBar, chaosImage, positionLamp};
    if (modulation)
        for (int k = 0; k < kLampCount; ++k)
        {
            // Multiplying before dividing spreads the 64 lamps over 686 pixels without
            // accumulating rounding error: lamp 1 lies at offset 10, lamp 63 at 675. A fixed step
            // of 10 would end at 630.
            lamps[size_t(k)] = new GOOnOffButton(x + 105 + k * 686 / kLampCount, y + 103, this, -1, positionLamp, false);
            lamps[size_t(k)]->setMouseEnabled(false);
            addControl(lamps[size_t(k)]);
        }

    // Several later steps rely on the editor existing, above all showEnvelope at the end of this
    // constructor.
    editor = new EnvEditor(x + 106, y + 115, this, tagOf(kTrigger), partEngine);
    addControlAndRegister(editor);

    // Tag -1 belongs to no parameter. valueChanged recognises this menu, the refresh button, the
    // zoom slider and the tools by pointer instead.
    editMenu = new GOPopupMenu(x + 31, y + 96, this, -1, true, false, 0, 55);
    // Entry 0 is just the title, so the operations start at entry 1 and valueChanged subtracts
    // one.
    editMenu->addEntry("Edit");
    for (const char* text : kEditTexts) editMenu->addEntry(text);
    addControl(editMenu);

    refreshButton = new GOKickButton(x + 807, y + 89, this, -1, kick, false);
    addControl(refreshButton);
    zoomSlider = new GOVertSlider(x + 816, y + 126, this, -1, 0, 0, 0, nullptr, kEnvPageHandle,
                                  GOVertSlider::kDefaultTrack, 0, 0, 0, 114, nullptr, nullptr, nullptr, nullptr, false,
                                  nullptr, nullptr);
    addControl(zoomSlider);

    for (int k = 0; k < kToolCount; ++k)
    {
        tools[size_t(k)] = new GOOnOffButton(x + kSwitchX, y + 136 + 29 * k, this, -1, lamp, false);
        addControl(tools[size_t(k)]);
    }

    addControlAndRegister(new GOOnOffButton(x + 628, y + 310, this, tagOf(kLoop), lamp, false));
    auto* trigMode = new GORadioButtonBar(x + 628, y + 334, 3, modeBar, this, tagOf(kTrigMode), nullptr, 1, true, false);
    trigMode->setMouseEnabled(modulation);
    addControlAndRegister(trigMode);
    addControlAndRegister(new GOOnOffButton(x + 707, y + 310, this, tagOf(kSync), lamp, false));

    speedSlider = makeEnvSlider(x + 301, y + 310, this, tagOf(kSpeed), 110);
    // Detents are set in knob positions, so the speed factors are converted first.
    for (float s : kSpeedDetents) ControlWithDetents::addDetent(speedSlider, envelopeSpeedToKnob(s));
    addControlAndRegister(speedSlider);
    // One slider place serves two parameters: depth (offset 7) for modulation envelopes, velocity
    // sensitivity (offset 13) for the others.
    depthSlider = makeEnvSlider(x + 455, y + 310, this, tagOf(modulation ? kDepth : kVelocitySensitivity), 110);
    addControlAndRegister(depthSlider);

    addControlAndRegister(new GOKickButton(x + 106, y + 309, this, tagOf(kChaosTrigger), chaosImage, false));
    auto* autoChaos = new GOOnOffButton(x + kSwitchX, y + 319, this, tagOf(kAutoChaos), lamp, false);
    autoChaos->setMouseEnabled(modulation);
    addControlAndRegister(autoChaos);
    // The chaos sliders, curves above levels, far enough apart that their handles do not meet.
    addControlAndRegister(makeEnvSlider(x + 182, y + 310, this, tagOf(kChaosCurves), 53));
    GOHorizSlider* levels = makeEnvSlider(x + 182, y + 330, this, tagOf(kChaosLevels), 53);
    levels->setDefaultValue(0.5f);
    addControlAndRegister(levels);

    // The controls' names: the tools right of their switches, the sliders' below or beside them.
    const auto name = [this](int nx, int ny, int width, const char* text)
    { addControl(makePartPageCaption(nx, ny, width, text)); };
    static const char* const kToolNames[kToolCount] = {"Snap", "Follow", "Constrain", "Fine", "Stretch"};
    // The tool names start a few pixels right of their switches, whose edges would otherwise run on into their
    // first letter, and end a few pixels short of the editor's dark frame, which would run on from their last.
    for (int k = 0; k < kToolCount; ++k)
    {
        // The width comes to 106 - 24 - 20 - 4 = 58 pixels: the caption runs from x + 44 to x +
        // 102, and the editor begins at x + 106.
        GOTextDisplay* tool = makePartPageCaption(x + kSwitchX + 20, y + 134 + 29 * k, 106 - kSwitchX - 20 - 4,
                                                  kToolNames[k]);
        tool->setHoriAlign(kLeftText);
        addControl(tool);
    }
    name(x + kSwitchX + 20, y + 317, 40, "Auto");
    name(x + 247, y + 310, 50, "Curves");
    name(x + 247, y + 330, 50, "Levels");
    name(x + 301, y + 330, 120, "Speed");
    name(x + 455, y + 330, 120, modulation ? "Depth" : "Velocity");
    name(x + 648, y + 308, 40, "Loop");
    name(x + 727, y + 308, 40, "Sync");
    name(x + 806, y + 108, 40, "Zoom");

    // Invisible watchers: a change of the simple shape's values redraws the editor.
    for (int offset = kAttack; offset <= kRelease; ++offset)
    {
        // One watcher per offset 19 to 23. The redraw itself is started in setParameterValue,
        // which tests for the same range of tags, so both ranges must be changed together.
        auto* watcher = new GOOnOffButton(x, y, this, tagOf(offset), nullptr, false);
        watcher->setViewSize(CRect(x, y, x + 1, y + 1));
        watcher->setVisible(false);
        watcher->setMouseEnabled(false);
        addControlAndRegister(watcher);
    }

    if (poly)
    {
        // This tag is part-wide, not relative to the envelope. The parameter holds the index of a
        // modulation envelope rather than on or off, so valueChanged and setParameterValue
        // translate between the two.
        polyButton = new GOOnOffButton(x + 722, y + 66, this, partBase + kPolyEnvelopeId, lamp, false);
        addControlAndRegister(polyButton);
        addControl(makePartPageCaption(x + 742, y + 64, 34, "Poly"));
    }

    XjString folder;
    // Without an engine there is no data folder to ask for, and the folder string stays empty.
    if (engine != nullptr)
    {
        engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/Envelope");
    }
    presetMenu = new PresetMenuForFactoryAndUserFolders(x + 516, y + 19, presets, this, folder.getText(), "env", true,
                                                        true, true, "Envelope", 1, pageIndex, 25);
    addControl(presetMenu);
    // Comes last because it uses the editor and the zoom slider created above.
    showEnvelope(id);
}

EnvPane::~EnvPane()
{
    // The controls draw with the bitmaps, so they go before the page drops its references.
    deleteControls();
    for (CBitmap* b : images) b->forget();
}

// Also called with the id already shown, as loadPreset does, to take over a shape and zoom that
// have changed underneath.
void EnvPane::showEnvelope(int id)
{
    envelopeId = id;
    editor->setTag(tagOf(kTrigger));
    editor->setEnvelope(id);
    zoomSlider->setValue(editor->getPoints().zoom);
    setDirty(true);
    redrawCountdown = 1;
}

// Refreshes the editor now and has the next two idle calls invalidate it again. While the page is
// detached idle returns early, so the countdown waits until it is attached.
void EnvPane::redrawEditor()
{
    editor->refresh();
    redrawCountdown = 2;
}

void EnvPane::applyEdit(int operation)
{
    if (engine == nullptr || envelopeId < 0) return;
    // The step is a local object that lives until the function returns, so it spans the whole
    // edit. It must be created before the reshape.
    LayerPageUndoStep step(engine, "Envelope Edit", partBase, -2, EnvEditor::kMenuUndoTag);
    // The audio thread reads the list at note starts: the edit goes in between two blocks.
    engine->enterRenderLock();
    engine->reshapeEnvelope(envelopeId, operation, 0, 0.0f, 0.0f, 0.0f, 0, 0);
    // Done under the same lock as the reshape, so that no block is rendered with the list changed
    // but not yet reapplied.
    engine->reapplyEnvelopeShape(envelopeId);
    engine->leaveRenderLock();
    redrawEditor();
}

// Controls with tag -1 are dealt with here and return early, because their tag would mean nothing
// to the parent. What remains at the end is a parameter control and is forwarded.
void EnvPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    for (int k = 0; k < kToolCount; ++k)
        if (control == tools[size_t(k)])
        {
            // The tool buttons are exclusive.
            const bool on = control->getValue() > 0.5f;
            for (int j = 0; j < kToolCount; ++j)
                if (j != k) tools[size_t(j)]->setValue(0.0f), tools[size_t(j)]->setDirty(true);
            // Switching a tool on sets its bit alone, for example 8 for Constrain; clicking the
            // lit tool again gives 0, no tool.
            editor->setModeBits(on ? kToolBits[k] : 0);
            return;
        }
    if (control == editMenu)
    {
        // The index has to be read before the menu is put back to its title on the next line.
        // "Half time" is index 3 and becomes entry 2; the title itself becomes -1 and does
        // nothing.
        const int entry = editMenu->getSelectedIndex() - 1;
        editMenu->setCurrentIndex(0, 0);
        if (entry >= 0 && entry < kEditEntries)
        {
            applyEdit(kEditOperations[entry]);
            // The editor is passed in place of the menu, so the parent receives the envelope's
            // offset 0 tag and learns that the shape changed.
            GOPane::valueChanged(context, editor);
        }
        return;
    }
    if (control == refreshButton)
    {
        if (control->getValue() > 0.5f && engine != nullptr && envelopeId >= 0)
        {
            engine->enterRenderLock();
            engine->reapplyEnvelopeShape(envelopeId);
            engine->leaveRenderLock();
            redrawEditor();
        }
        return;
    }
    if (control == zoomSlider)
    {
        // Zoom goes to the editor alone; the parent is not told.
        editor->setZoomStored(control->getValue());
        return;
    }
    if (control == polyButton)
    {
        // The button's 0 or 1 is replaced by the parameter's encoded integer: on sends this page's
        // index, for example 1 on the MOD2 page, off sends 777. The temporary control carries it
        // under the button's tag.
        SignalControl poly(control->getTag(), intToParam(control->getValue() > 0.5f ? modEnvelope : kNoPolyEnvelope));
        GOPane::valueChanged(context, &poly);
        return;
    }
    // No return here: an edit in the editor schedules redraws and is then forwarded like the other
    // parameter controls.
    if (control == editor) redrawCountdown = 2;
    GOPane::valueChanged(context, control);
}

// Choices from the editor's own menu are for the editor to carry out; other controls keep the
// default handling.
void EnvPane::controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice)
{
    if (control == editor)
        editor->menuChosen(choice);
    else
        GOPane::controlMenuChosen(context, control, choice);
}

void EnvPane::setParameterValue(int tag, float value)
{
    if (polyButton != nullptr && tag == polyButton->getTag())
    {
        // Lit only if the stored index is this page's own. Both 777 and another envelope's index
        // switch it off.
        polyButton->setValue(paramToInt(value) == modEnvelope ? 1.0f : 0.0f);
        polyButton->setDirty(true);
        return;
    }
    if (tag == tagOf(kTrigger))
    {
        // The editor's value is the dragged point's level, not the parameter's.
        redrawEditor();
        // The zoom is stored with the envelope's points and may have changed along with them.
        // Differences below 0.001 leave the slider alone and save a redraw.
        if (std::abs(zoomSlider->getValue() - editor->getPoints().zoom) >= 0.001f)
        {
            zoomSlider->setValue(editor->getPoints().zoom);
            zoomSlider->setDirty(true);
        }
        return;
    }
    GOPane::setParameterValue(tag, value);
    // Runs after the base class has handled the value. The chaos trigger and the simple shape's
    // values alter the drawn curve, so the editor must follow.
    if (tag == tagOf(kChaosTrigger) || (tag >= tagOf(kAttack) && tag <= tagOf(kRelease))) redrawEditor();
}

// Maps the position linearly onto the window and rounds to the nearest lamp. With a window of 0 to
// 0.5, position 0.25 gives 32.5, hence lamp 32. Positions outside the window stick to lamp 0 or
// 63, and the minimum width of 0.0001 prevents a division by zero for an empty window.
int EnvPane::lampIndex(float position, float start, float end)
{
    const float p = std::clamp(position, 0.0f, 1.0f);
    return std::clamp(int((p - start) / std::max(end - start, 0.0001f) * kLampCount + 0.5f), 0, kLampCount - 1);
}

int EnvPane::idle()
{
    if (!isAttached()) return 0;
    const float position = engine != nullptr && envelopeId >= 0 ? engine->getEnvelopePosition(envelopeId) : 0.0f;
    // Lamps exist only on modulation pages, and there the constructor creates the full row, so
    // testing the first is enough.
    if (lamps[0] != nullptr)
    {
        float start = 0, end = 0;
        editor->visibleWindow(start, end);
        const int lit = lampIndex(position, start, end);
        // Only the old and the new lamp are touched, and nothing is redrawn while the position
        // stays on one lamp. litLamp is -1 until the first lamp is lit.
        if (lit != litLamp)
        {
            if (litLamp >= 0) lamps[size_t(litLamp)]->setValue(0.0f), lamps[size_t(litLamp)]->setDirty(true);
            lamps[size_t(lit)]->setValue(1.0f);
            lamps[size_t(lit)]->setDirty(true);
            litLamp = lit;
        }
    }
    // An envelope that restarted with auto-chaos on has a new shape: show it and tell the parent.
    if (position < lastPosition && engine != nullptr && engine->getParameter(envelopeId + kAutoChaos) > 0.01f)
    {
        // A restart is recognised by the position falling between two idle calls, for example from
        // 0.9 to 0.1.
        redrawEditor();
        GOPane::valueChanged(nullptr, editor);
    }
    // Must follow the comparison above, which needs the previous call's position.
    lastPosition = position;
    if (redrawCountdown > 0)
    {
        --redrawCountdown;
        editor->invalid();
    }
    // Held keys light their tool buttons while held.
    CFrame* frame = getPaneFrame();
    if (frame != nullptr)
    {
        // The modifier state has to be applied first, since the effective bits read next depend on
        // it. Bits of 3, for instance, light Snap (2) and Fine (1) together.
        editor->applyModifierKeys(frame->getCurrentMouseButtons());
        const int bits = editor->getEffectiveBits();
        for (int k = 0; k < kToolCount; ++k)
        {
            const float shown = (bits & kToolBits[k]) != 0 ? 1.0f : 0.0f;
            if (tools[size_t(k)]->getValue() != shown)
            {
                tools[size_t(k)]->setValue(shown);
                tools[size_t(k)]->setDirty(true);
            }
        }
    }
    // Keeps the scroll going while the mouse rests and sends no new moves.
    if (editor->isAutoScrolling()) editor->repeatLastMove();
    return 0;
}

//==============================================================================
StepEnvelopePane::StepEnvelopePane(XjEngine* partEngine, int x, int y, GOControlListener* parentListener,
                                   int partBaseIn, int layerIn, int tabs)
    : TabbedPaneWithRadioBar(std::clamp(tabs, 1, kMaxTabs),
                             tabs >= kMaxTabs ? makeLayerPageBar(44, 18, {"AMP", "FILT", "MOD1", "MOD2", "MOD3", "MOD4"})
                                              : makeLayerPageBar(44, 18, {"AMP", "FILT", "MOD1", "MOD2"}),
                             x + (tabs >= kMaxTabs ? 250 : 316), y + 67, parentListener, partBaseIn, nullptr),
      engine(dynamic_cast<SynthEngine*>(partEngine)), partBase(partBaseIn), layer(layerIn),
      tabCount(std::clamp(tabs, 1, kMaxTabs)), backImage(makeLayerPageButton(50, 18, "Back"))
{
    // The bar holds its image.
    if (getBar() != nullptr && getBar()->getBackground() != nullptr) getBar()->getBackground()->forget();
    static const char* const names[kMaxTabs] = {"AMP", "FILT", "MOD1", "MOD2", "MOD3", "MOD4"};
    // The last modulation tab carries the Poly button. With 4 tabs this is index 1 (tab 3, MOD2),
    // with 6 tabs index 3 (tab 5, MOD4).
    const int lastModulation = tabCount - 3;
    for (int i = 0; i < tabCount; ++i)
    {
        // A tab without an envelope still gets a plain pane, so that tab numbers, names and the
        // preset context keep matching.
        const int id = envelopeIdOfTab(i);
        GOPane* page = nullptr;
        if (id < 0)
            page = new GOPane(this, partBase);
        else
            page = new EnvPane(x, y, this, partBase, id, engine, i >= 2 ? i - 2 : -1, i >= 2 && i - 2 == lastModulation,
                               this, i);
        pages[size_t(i)] = page;
        addTab(page, names[i]);
    }
    backButton = new GOKickButton(x + 780, y + 10, this, -1, backImage, false);
    addControl(backButton);
}

StepEnvelopePane::~StepEnvelopePane()
{
    // The button is taken out and deleted by hand, before its image is released at the end.
    removeControl(backButton, false);
    delete backButton;
    // The visible page must leave the view before the loop deletes the pages.
    if (GOPane* shown = getPage(getCurrentIndex())) removePane(shown, true);
    for (GOPane* page : pages)
        if (page != nullptr)
        {
            // EnvPane deletes its controls in its own destructor; a plain placeholder pane has to
            // be told to.
            if (dynamic_cast<EnvPane*>(page) == nullptr) page->deleteControls();
            delete page;
        }
    backImage->forget();
}

// Computes the id from the layer's block, or asks the engine for modulation envelopes, and then
// accepts it only if the engine really has a shape under it.
int StepEnvelopePane::envelopeIdOfTab(int i) const
{
    if (engine == nullptr || i < 0 || i >= tabCount) return -1;
    // Layer 1 starts at 7 + 422 = 429, which puts its amplitude envelope at 595 and its filter
    // envelope at 699.
    const int layerLocal = 7 + 422 * layer;
    int id = -1;
    if (i == 0)
        id = layerLocal + 166;
    else if (i == 1)
        id = engine->supportsFeature(PartLayer::kFilterSet) != 0 ? layerLocal + 270 : -1;
    else
        id = i - 2 < 4 ? engine->modEnvelopeBase(i - 2) : -1;
    return id >= 0 && engine->findEnvelopeShape(id) != nullptr ? id : -1;
}

EnvPane* StepEnvelopePane::getEnvPage(int i) const
{
    // The cast turns a placeholder pane into null, so callers need one null check for both an
    // empty tab and an index out of range.
    return i >= 0 && i < tabCount ? dynamic_cast<EnvPane*>(pages[size_t(i)]) : nullptr;
}

void StepEnvelopePane::servePresetMenu(PresetMenu& menu)
{
    // The handler is set even if the tab has no envelope; loadPreset and savePreset then find no
    // page and do nothing.
    menu.setHandler(this);
    if (EnvPane* page = getEnvPage(menu.getContext()))
        if (PresetMenu* own = page->getPresetMenu()) menu.linkWith(own, true);
}

void StepEnvelopePane::loadPreset(const XjString& path, int context)
{
    EnvPane* page = getEnvPage(context);
    if (page == nullptr || engine == nullptr || path.getText() == nullptr) return;
    // Not an envelope document: nothing changed.
    if (!EnvelopePresetFile::load(engine, partBase, page->getEnvelopeId(), path.getText())) return;
    // From here on the engine holds the new shape: the page re-reads it first, then the parent is
    // notified.
    requestRefresh();
    page->showEnvelope(page->getEnvelopeId());
    // No control of the page caused this change, so a temporary one carries the envelope's offset
    // 0 tag to the parent, the same tag an edit in the editor sends.
    SignalControl changed(partBase + page->getEnvelopeId(), 0.0f);
    GOPane::valueChanged(nullptr, &changed);
}

// Saving leaves the envelope as it is, so unlike loadPreset it needs neither a redraw nor a signal
// to the parent.
void StepEnvelopePane::savePreset(const XjString& path, int context)
{
    EnvPane* page = getEnvPage(context);
    if (page == nullptr || engine == nullptr || path.getText() == nullptr) return;
    EnvelopePresetFile::save(engine, page->getEnvelopeId(), path.getText());
}
