/*
 * Shows and edits one LFO of a part, and puts one such pane per LFO behind a numbered tab bar. An
 * edit goes from its control through valueChanged up to the parent listener, and parameter values
 * come back through setParameterValue. The shape is translated in both directions, because the
 * menu counts positions while the parameter holds codes. Presets take another path: they are read
 * into or written from the engine's LFO block directly, and a successful load asks for a refresh.
 */
#include "gui/panes/layer/SynthEditLFOPane.h"

#include "gui/panes/layer/CompactPresetMenu.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartPageParts.h"

#include "engine/part/LfoParams.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

namespace
{
// Listed in menu order, which must stay in step with kShapeCodes: position 2 is "Square" here and
// code 3 there.
const char* const kShapeNames[SynthEditLFOPane::kShapeCount] = {
    "Sine", "Triangle", "Square", "Rounded Square", "Saw", "Reverse Saw", "Sample and Hold", "Heart Beat", "Random"};
/** The shape code of each menu position. */
constexpr int kShapeCodes[SynthEditLFOPane::kShapeCount] = {0, 2, 3, 7, 5, 4, 8, 6, 1};
// These have no code table: the menu's change is passed on as it is, so the order of the names
// matters to the parameter.
const char* const kTriggerNames[] = {"Free", "Note", "Legato", "Song Pos"};
constexpr int kShapeMenuWidth = 50, kShapeMenuHeight = 12;

namespace Art = LayerEditPageArt;
// The shape menu and its arrows lie under the phase slider's track, clear of its handle.
const SynthEditLFOPane::Layout kLfoFullLayout{184,          349,          120,          416,          120,
                                              425,          173,          425,          Art::kRateX,  Art::kRateY,
                                              Art::kDepthX, Art::kDepthY, Art::kPhaseX, Art::kPhaseY, Art::kDelayX,
                                              Art::kDelayY, Art::kDelayLength, Art::kDirectionX, Art::kDirectionY, 106,
                                              443,          Art::kSyncX,  Art::kSyncY,  100};
// The values match Layout's fields by position, so reordering the fields means reordering both
// layouts.
const SynthEditLFOPane::Layout kLfoCompactLayout{20,  35,  21,  83, 23,  88, 74,  84, 112, 81, 174, 81,
                                              23,  75,  108, 145, 103, 18, 146, 7,  111, 18, 167, 196};
} // namespace

//==============================================================================
int SynthEditLFOPane::shapeToMenuPosition(int code)
{
    // The codes are unsorted, so the table is searched: code 7 is found at index 3, "Rounded
    // Square".
    for (int i = 0; i < kShapeCount; ++i)
        if (kShapeCodes[i] == code) return i;
    // An unknown code shows as the first entry, "Sine".
    return 0;
}

int SynthEditLFOPane::menuPositionToShape(int position)
{
    // The remainder of a negative number is negative in C++, hence the added count and second
    // remainder. With nine shapes, position -1 becomes 8 and gives code 1, and position 9 wraps to
    // 0 and gives code 0.
    return kShapeCodes[((position % kShapeCount) + kShapeCount) % kShapeCount];
}

SynthEditLFOPane::SynthEditLFOPane(int lfoIn, int x, int y, int firstTag, GOControlListener* parentListener,
                                   XjEngine* partEngine)
    : SynthEditLFOPane(lfoIn, x, y, firstTag, parentListener, partEngine, kLfoFullLayout)
{
}

// firstTag is the first id of LFO 0 for every pane; the pane adds its own offset of kLfoStride per
// LFO. The engine may be null: building, loading and saving each check for it.
SynthEditLFOPane::SynthEditLFOPane(int lfoIn, int x, int y, int firstTag, GOControlListener* parentListener,
                                   XjEngine* partEngine, const Layout& layout)
    : GOPane(parentListener, firstTag + kLfoStride * lfoIn), lfo(lfoIn), engine(partEngine)
{
    build(x, y, layout);
}

void SynthEditLFOPane::build(int x, int y, const Layout& layout)
{
    CBitmap* lamp = makePartPageLamp(16, 12);
    CBitmap* bar = makeLayerPageBar(kShapeMenuWidth, kShapeMenuHeight, {"", "", "", "", "", "", "", "", ""});
    // Kept so that the destructor can release both images; the lamp is shared by the direction and
    // sync buttons.
    images = {lamp, bar};

    // Without an engine the folder stays empty, but the menu is still built, so later code can
    // rely on it.
    XjString folder;
    if (engine != nullptr)
    {
        engine->getDataFolder(folder);
        appendPathComponent(folder, "Settings Library/Presets/Factory/LFO");
    }
    presetMenu = new PresetMenuForFactoryAndUserFolders(x + layout.presetX, y + layout.presetY, this, this,
                                                        folder.getText(), "lfo", true, true, true, "LFO", 1, lfo,
                                                        layout.presetWidth);
    addControl(presetMenu);

    // The bar follows the shape but takes no clicks and is not shown: the menu is what the user sees.
    shapeBar = new GORadioButtonBar(x + layout.barX, y + layout.barY, kShapeCount, bar, this, -1, nullptr, 1, true,
                                    false);
    shapeBar->setMouseEnabled(false);
    shapeBar->setVisible(false);
    addControl(shapeBar);
    // Registered under the type tag, yet its own value is never sent up: valueChanged catches the
    // menu and sends the shape's code instead.
    shapeMenu = new GOPopupMenu(x + layout.menuX, y + layout.menuY, this, tagOf(kType), true, false, 0,
                                kShapeMenuWidth);
    for (const char* name : kShapeNames) shapeMenu->addEntry(name);
    addControlAndRegister(shapeMenu);
    // The arrows have no parameter of their own. Their tag is a plain 0, and valueChanged
    // recognises them by pointer before any tag is used.
    arrows = new GOArrowPair2Bitmaps2StatesEach(x + layout.arrowsX, y + layout.arrowsY, this, 0, nullptr, nullptr,
                                                true);
    arrows->addToPane(this);

    rateKnob = new GOKnob(x + layout.rateX, y + layout.rateY, this, tagOf(kRate), nullptr, nullptr, nullptr, 0, 0);
    addControlAndRegister(rateKnob);
    depthKnob = new GOKnob(x + layout.depthX, y + layout.depthY, this, tagOf(kDepth), nullptr, nullptr, nullptr, 0, 0);
    addControlAndRegister(depthKnob);
    addControlAndRegister(new GOHorizSlider(x + layout.phaseX, y + layout.phaseY, this, tagOf(kPhase), 0, 0, 0,
                                            nullptr, GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0,
                                            43, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, false));
    addControlAndRegister(new GOHorizSlider(x + layout.delayX, y + layout.delayY, this, tagOf(kDelay), 0, 0, 0,
                                            nullptr, GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0,
                                            layout.delayLength, nullptr, nullptr, nullptr, nullptr, false, nullptr,
                                            nullptr, false));
    addControlAndRegister(new GOOnOffButton(x + layout.directionX, y + layout.directionY, this, tagOf(kDirection),
                                            lamp, false));
    triggerMenu = new GOPopupMenu(x + layout.triggerX, y + layout.triggerY, this, tagOf(kResetTrigger), true, false, 0,
                                  80);
    triggerMenu->setFontColor(CColor(94, 182, 255, 255));
    for (const char* name : kTriggerNames) triggerMenu->addEntry(name);
    addControlAndRegister(triggerMenu);
    addControlAndRegister(new GOOnOffButton(x + layout.syncX, y + layout.syncY, this, tagOf(kSync), lamp, false));
}

SynthEditLFOPane::~SynthEditLFOPane()
{
    // The arrows leave before the rest of the controls.
    if (arrows != nullptr) arrows->removeFromPane(this);
    // The controls go before the images are released, since the buttons and the bar were built on
    // them.
    deleteControls();
    for (CBitmap* b : images)
        if (b != nullptr) b->forget();
}

// The common path of the menu and the arrows: it brings menu and bar to the position, then reports
// the change under the type tag.
void SynthEditLFOPane::sendShape(CDrawContext* context, int position)
{
    shapeMenu->setCurrentIndex(position, 0);
    shapeMenu->setDirty(true);
    shapeBar->setSelectedIndex(position);
    // Carries the code in place of the menu position: position 4, "Saw", is sent as code 5. The
    // signal lives only for this call.
    SignalControl shape(tagOf(kType), intToParam(menuPositionToShape(position)));
    GOPane::valueChanged(context, &shape);
}

void SynthEditLFOPane::stepShape(int direction)
{
    const int now = shapeMenu->getSelectedIndex();
    // Wraps at both ends: with nine shapes, a step of -1 from position 0 gives 8, and a step of 1
    // from 8 gives 0.
    sendShape(nullptr, ((now + direction) % kShapeCount + kShapeCount) % kShapeCount);
}

void SynthEditLFOPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == shapeMenu)
    {
        sendShape(context, shapeMenu->getSelectedIndex());
        return;
    }
    if (arrows != nullptr && (control == arrows->getUpControl() || control == arrows->getDownControl()))
    {
        // Up moves to the previous entry and down to the next. A value of 0.5 or less makes no
        // step, and the return keeps it from reaching the parent.
        if (control->getValue() > 0.5f) stepShape(control == arrows->getUpControl() ? -1 : 1);
        return;
    }
    GOPane::valueChanged(context, control);
}

void SynthEditLFOPane::setParameterValue(int tag, float value)
{
    // The value is a shape code, so it must not reach the menu as a position through the base
    // class; hence the early return.
    if (tag == tagOf(kType))
    {
        const int position = shapeToMenuPosition(paramToInt(value));
        shapeMenu->setCurrentIndex(position, 0);
        shapeMenu->setDirty(true);
        shapeBar->setSelectedIndex(position);
        return;
    }
    GOPane::setParameterValue(tag, value);
}

void SynthEditLFOPane::broadcast(int code)
{
    if (presetMenu != nullptr) presetMenu->showChoosePrompt();
    GOPane::broadcast(code);
}

void SynthEditLFOPane::loadPreset(const XjString& path, int)
{
    if (engine == nullptr || path.getText() == nullptr) return;
    // A part-local id, unlike the pane's tags, which start from the firstTag it was given.
    const int first = kFirstLfoId + kLfoStride * lfo;
    const int read = PresetDocument::readFile(*engine, path.getText(), "LFOModule",
                                              [this, first](ArchiveElement& root)
                                              {
                                                  // The same routine serves both directions: false
                                                  // reads the block from the document, true in
                                                  // savePreset writes it.
                                                  archiveLfoBlock(root, first, false, *engine, nullptr);
                                                  return 1;
                                              });
    // A result of 0 means that nothing was read, so the controls need no refresh.
    if (read != 0) requestRefresh();
}

void SynthEditLFOPane::savePreset(const XjString& path, int)
{
    if (engine == nullptr || path.getText() == nullptr) return;
    const int first = kFirstLfoId + kLfoStride * lfo;
    XjString text;
    // The "LFOModule" name must match the one loadPreset asks for, or saved presets could not be
    // read back.
    PresetDocument::writeText(text, "LFOModule",
                              [this, first](ArchiveElement& element) { archiveLfoBlock(element, first, true, *engine, nullptr); });
    PresetDocument::saveText(path.getText(), text);
}

//==============================================================================
SynthEditLFOCompactPane::SynthEditLFOCompactPane(int lfo, int x, int y, int firstTag, GOControlListener* parent,
                                                 XjEngine* engine)
    : SynthEditLFOPane(lfo, x, y, firstTag, parent, engine, kLfoCompactLayout)
{
    showCompactPresetMenu(*getPresetMenu(), 196, 19);
}

//==============================================================================
SynthEditLFOPaneGroup::SynthEditLFOPaneGroup(int x, int y, int partBaseIn, GOControlListener* parentListener,
                                             XjEngine* engine)
    : TabbedPaneWithRadioBar(kLfoCount, makeLayerPageBar(24, 16, {"1", "2", "3", "4", "5", "6", "7", "8"}),
                             x + Art::kLfoBarOffsetX, y + Art::kLfoBarOffsetY, parentListener, partBaseIn + SynthEditLFOPane::kFirstLfoId, nullptr),
      partBase(partBaseIn), lamp(makePartPageLamp(16, 12))
{
    // The bar holds its image.
    if (getBar() != nullptr && getBar()->getBackground() != nullptr) getBar()->getBackground()->forget();
    for (int n = 0; n < kLfoCount; ++n)
    {
        // Each page gets the same first id and adds its own offset from n. The group is the page's
        // listener, so page edits pass through the group's valueChanged.
        pages[size_t(n)] = new SynthEditLFOPane(n, x, y, partBase + SynthEditLFOPane::kFirstLfoId, this, engine);
        addTab(pages[size_t(n)], nullptr);
    }
    // The button sits on the last page and reports to it; the page hands the change on to the
    // group, which knows the button by pointer. It is not registered, so its state comes from the
    // group's setParameterValue.
    polyButton = new GOOnOffButton(x + 280, y + 472, pages[kLfoCount - 1], partBase + kPolyLfoId, lamp, false);
    pages[kLfoCount - 1]->addControl(polyButton);
    // The parameter's changes reach the group through an invisible carrier.
    polyCarrier = new GOKickButton(x, y, this, partBase + kPolyLfoId, nullptr, false);
    polyCarrier->setVisible(false);
    polyCarrier->setMouseEnabled(false);
    addControlAndRegister(polyCarrier);
}

SynthEditLFOPaneGroup::~SynthEditLFOPaneGroup()
{
    removeControl(polyCarrier, false);
    delete polyCarrier;
    // The page on display leaves the group before the loop deletes the pages, so that the group
    // keeps no pointer to a deleted pane.
    if (GOPane* shown = getPage(getCurrentIndex())) removePane(shown, true);
    for (SynthEditLFOPane* page : pages) delete page;
    // Released last, because the poly button on the last page uses it.
    lamp->forget();
}

void SynthEditLFOPaneGroup::linkPresetMenus(SynthEditLFOPaneGroup& other)
{
    // Pairs the menus by LFO number: page n here with page n of the other group.
    for (int n = 0; n < kLfoCount; ++n)
        pages[size_t(n)]->getPresetMenu()->linkWith(other.pages[size_t(n)]->getPresetMenu(), true);
}

void SynthEditLFOPaneGroup::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == polyButton)
    {
        // The parameter holds an LFO index, not a switch: on sends the last LFO's index, off sends
        // kNoPolyLfo.
        SignalControl poly(partBase + kPolyLfoId, intToParam(control->getValue() > 0.5f ? kLfoCount - 1 : kNoPolyLfo));
        TabbedPaneWithRadioBar::valueChanged(context, &poly);
        return;
    }
    TabbedPaneWithRadioBar::valueChanged(context, control);
}

void SynthEditLFOPaneGroup::setParameterValue(int tag, float value)
{
    if (tag == partBase + kPolyLfoId)
    {
        // The button lights only for the last LFO's index; any other value shows it as off.
        polyButton->setValue(paramToInt(value) == kLfoCount - 1 ? 1.0f : 0.0f);
        polyButton->setDirty(true);
        return;
    }
    TabbedPaneWithRadioBar::setParameterValue(tag, value);
}
