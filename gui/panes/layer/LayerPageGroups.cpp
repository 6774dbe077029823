/*
 * Three groups of a layer's edit page: the oscillator controls for a sampled or a synth layer, the
 * oscillator section around them, and the envelope section. Each swaps alternative pages with
 * tabbed panes, and a page that is not shown is detached, so values for it may have to be
 * delivered by hand. In the oscillator section the type parameter decides which variant appears in
 * the head and below it, and the Sample / Synth switch works by changing that type. The envelope
 * section keeps its two selector bars, the shown page and a knob's name in step through selectTab.
 * Destructors detach panes before deleting them and release images last.
 */
#include "gui/panes/layer/LayerPageGroups.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerSoundsourceDisplay.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"

#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
// A name stands 18 pixels above the control it belongs to.
constexpr int kGroupLabelRise = 18;
// The tabs are 38 pixels wide, which leaves a gap of 3 between neighbours.
constexpr int kModeTabSpacing = 41;
/** The soundsource variant's name display, with the two arrows after it. */
constexpr int kSoundsourceNameX = 110, kSoundsourceNameWidth = 144, kArrowGap = 2, kArrowSpacing = 18;
/** The MAIN zoom page's area, right of the mode tabs. */
constexpr int kZoomAreaX = 250, kZoomAreaY = 32, kZoomAreaSide = 30;
/** The synth variant's waveform display: its chooser in the name's place, 14 pixels higher, the line above it. */
constexpr int kWaveformHeight = 40, kWaveformRise = 14;
constexpr float kWaveformLineFraction = 0.5f;

/** Takes the shown page off a tabbed pane, then deletes every page's controls and the pages. */
template <size_t N>
void deletePages(TabbedPane& holder, const std::array<GOPane*, N>& pages)
{
    // Must happen before the loop below: the holder would otherwise still refer to a page that has
    // been deleted. The holder itself has to be alive, so callers delete it afterwards.
    if (GOPane* shown = holder.getPage(holder.getCurrentIndex())) holder.removePane(shown, true);
    for (GOPane* page : pages)
        if (page != nullptr)
        {
            page->deleteControls();
            delete page;
        }
}

// The slider reports to the page and belongs to it. It is returned so that a caller can change its
// reset value, as done for the controls that go back to 0.
GOHorizSlider* makeGroupSlider(GOPane* page, int x, int y, int tag, int length, const char* text)
{
    page->addControl(makePartPageCaption(x, y - kGroupLabelRise, 110, text));
    auto* slider = new GOHorizSlider(x, y, page, tag, 0, 0, 0, nullptr, GOHorizSlider::kSmallHandle,
                                     GOHorizSlider::kSmallTrack, 0, 0, 0, length, nullptr, nullptr, nullptr, nullptr,
                                     false, nullptr, nullptr, false);
    page->addControlAndRegister(slider);
    return slider;
}
} // namespace

//==============================================================================
EditOscPageSampledOrSynth::EditOscPageSampledOrSynth(int x, int y, int layerBase, int partBase, int layer,
                                                     GOControlListener* parentListener)
    : GOPane(parentListener, layerBase), variantTabs(new TabbedPane(this, layerBase, false)),
      lamp(makePartPageLamp(16, 12)), modeBar(makeLayerPageBar(36, 16, {"Tbr", "Frm"}))
{
    // The sampled controls edit the layer's multisample entries, which are placed from the part's
    // base; the synth controls edit entries placed from the layer's base. The two pages therefore
    // use different first ids.
    const int s = partBase + multisampleBase(layer);
    auto* sampled = new GOPane(this, layerBase);
    sampled->addControl(makePartPageCaption(x, y - kGroupLabelRise, 60, "Reverse"));
    sampled->addControlAndRegister(new GOOnOffButton(x, y, sampled, s + kReverse, lamp, false));
    makeGroupSlider(sampled, x, y + 40, s + kTimbre, 178, "Timbre");
    sampled->addControlAndRegister(
        new GORadioButtonBar(x + 200, y + 40, 2, modeBar, sampled, s + kTimbreMode, nullptr, 1, true, false));
    makeGroupSlider(sampled, x, y + 80, s + kStart, 178, "Start")->setDefaultValue(0.0f);

    auto* synth = new GOPane(this, layerBase);
    makeGroupSlider(synth, x, y, layerBase + kShape, 177, "Shape")->setDefaultValue(0.0f);
    makeGroupSlider(synth, x, y + 40, layerBase + kSymmetry, 177, "Symmetry")->setDefaultValue(0.0f);
    makeGroupSlider(synth, x, y + 80, layerBase + kHardSync, 177, "Hard Sync")->setDefaultValue(0.0f);
    synth->addControl(makePartPageCaption(x + 200, y - kGroupLabelRise, 60, "Analog"));
    synth->addControlAndRegister(new GOKnob(x + 200, y, synth, layerBase + kAnalog, nullptr, nullptr, nullptr, 0, 0));
    synth->addControl(makePartPageCaption(x + 200, y + 60 - kGroupLabelRise, 60, "Phase"));
    synth->addControlAndRegister(new GOKnob(x + 200, y + 60, synth, layerBase + kPhase, nullptr, nullptr, nullptr, 0, 0));

    // The order is the variant number, 0 sampled and 1 synth. The tabs below must be added in the
    // same order, because showVariant uses the number as the tab index.
    pages = {sampled, synth};
    variantTabs->addTab(sampled, "Sampled");
    variantTabs->addTab(synth, "Synth");
    addPane(variantTabs);
}

EditOscPageSampledOrSynth::~EditOscPageSampledOrSynth()
{
    // The tabbed pane comes off first, then its pages go, then the pane itself. The lamp and bar
    // images are released only after the controls using them are deleted.
    removePane(variantTabs, true);
    deletePages(*variantTabs, pages);
    delete variantTabs;
    lamp->forget();
    modeBar->forget();
}

void EditOscPageSampledOrSynth::showVariant(int variant)
{
    // Numbers outside the two variants go to the nearer one: -1 shows the sampled page, 3 the
    // synth page.
    variantTabs->selectTab(std::clamp(variant, 0, 1), false);
}

CControl* EditOscPageSampledOrSynth::getControlOfTag(int tag) const
{
    // Both pages are searched, so a control is found even while its page is hidden. The first
    // match wins; null when neither page has the tag.
    for (GOPane* page : pages)
        for (int i = 0; i < page->getNumControls(); ++i)
            if (page->control(i)->getTag() == tag) return page->control(i);
    return nullptr;
}

//==============================================================================
SynthEditOscillatorPaneGroup::SynthEditOscillatorPaneGroup(int x, int y, int layerBase, int partBaseIn, int layerIn,
                                                           GOControlListener* parentListener, XjEngine* partEngine,
                                                           WaveformDisplayCallback* callback)
    : GOPane(parentListener, layerBase), layer(layerIn), partBase(partBaseIn), engine(partEngine),
      variantSwitch(new TabbedPane(this, layerBase, false)), subPageHolder(new TabbedPane(this, layerBase, false)),
      subPage(new EditOscPageSampledOrSynth(x, y + 130, layerBase, partBaseIn, layerIn, subPageHolder)),
      switchImage(makeLayerPageBar(50, 16, {"Sample", "Synth"})), tabImage(makeLayerPageButton(38, 14, "")),
      stateImage(makeLayerPageStates(38, 6))
{
    // The two variants of the section's head: the soundsource's name or the synth waveform.
    auto* soundsource = new GOPane(this, layerBase);
    soundsourceName = new GOTextDisplay(x + kSoundsourceNameX, y, kSoundsourceNameWidth, 20, nullptr, -1, 1, 0);
    soundsourceName->setBackColor(CColor(24, 26, 30, 255));
    soundsourceName->setFontColor(CColor(220, 220, 220, 255));
    soundsourceName->setMouseEnabled(false);
    soundsource->addControl(soundsourceName);
    // The name is filled in at once; later changes of the soundsource are picked up by idle
    // through follow.
    shownSoundsource = std::make_unique<LayerSoundsourceDisplay>(engine, layer, soundsourceName, nullptr);
    shownSoundsource->show();
    // These arrows are not handled in this group's valueChanged: their changes pass up to the
    // listener, which can ask soundsourceStep what they mean. The waveform arrows further down are
    // handled here.
    arrows = std::make_unique<SoundsourceArrows>(*soundsource, x + kSoundsourceNameX + kSoundsourceNameWidth + kArrowGap,
                                                 y + 2, kArrowSpacing, 0);
    // A click on the name opens the layer's soundsource browser (the layer pane does it).
    browserArea = new GOKickButtonInvisible(x + kSoundsourceNameX, y, soundsource, kSoundsourceNameWidth, 20);
    soundsource->addControl(browserArea);

    // The synth variant: the waveform display, its arrows where the soundsource arrows stand.
    auto* synthVariant = new GOPane(this, layerBase);
    XjString folder;
    XjStringList waveformNames;
    listWaveformNames(engine, folder, waveformNames);
    WaveformDisplayLook look;
    // The preview is as wide as the soundsource name, less a margin on both sides.
    look.points = kSoundsourceNameWidth - 2 * WaveformDisplayPane::kPreviewMargin;
    look.lineFraction = kWaveformLineFraction;
    // The line lies at half of the 40 pixel height, so the display's top is y - 14 - 20 = y - 34
    // and its line falls at y - 14.
    const int waveformTop = y - kWaveformRise - int(kWaveformHeight * kWaveformLineFraction);
    waveform = new WaveformDisplayPane(x + kSoundsourceNameX, waveformTop, synthVariant, folder.getText(), layerBase,
                                       partBase, kWaveformHeight, layer, engine, callback, waveformNames,
                                       WaveformDisplayPane::kMainOscillator, look);
    // The display is a pane, not a control, so deletePages does not delete it; the destructor has
    // to take it off this variant first.
    synthVariant->addPane(waveform);
    waveformArrows = std::make_unique<SoundsourceArrows>(
        *synthVariant, x + kSoundsourceNameX + kSoundsourceNameWidth + kArrowGap, y + 2, kArrowSpacing, 0);
    // Index 0 is the soundsource and 1 the synth waveform, matching both the tabs and the buttons
    // of the Sample / Synth bar.
    variants = {soundsource, synthVariant};
    variantSwitch->addTab(soundsource, "Soundsource");
    variantSwitch->addTab(synthVariant, "Synth");
    addPane(variantSwitch);

    // The switch has no parameter of its own, hence tag -1: valueChanged turns its position into
    // an oscillator type, and showVariant sets it back from that type.
    sampleSynth = new GORadioButtonBar(x, y, 2, switchImage, this, -1, nullptr, 1, true, false);
    addControl(sampleSynth);
    // The oscillator type reaches the group through an invisible carrier.
    auto* typeCarrier = new GOOnOffButton(x, y, this, layerBase, nullptr, false);
    typeCarrier->setVisible(false);
    typeCarrier->setMouseEnabled(false);
    addControlAndRegister(typeCarrier);

    static const char* const names[kModeTabCount] = {"FM", "RING", "WS", "UNISON", "HARM", "GRAN"};
    const int tabY = y + 50;
    for (int i = 0; i < kModeTabCount; ++i)
    {
        const int tx = x + kModeTabSpacing * i;
        // A negative id in the table marks a mode without a parameter; its tab and state button
        // then get tag -1.
        const int tag = kModeTabIds[i] >= 0 ? layerBase + kModeTabIds[i] : -1;
        // Smaller than the page's other names, so that the longest ("UNISON") fits its tab's width.
        GOTextDisplay* caption = makePartPageCaption(tx, tabY - kGroupLabelRise, 40, names[i]);
        caption->setFont(CFontDesc("ArialMT", 9));
        addControl(caption);
        // The tab only displays its parameter and ignores the mouse; presses go to the kick button
        // laid over it.
        auto* tab = new GOOnOffButton(tx, tabY, this, tag, tabImage, false);
        tab->setMouseEnabled(false);
        addControlAndRegister(tab);
        modeTabs[size_t(i)] = tab;
        // The tab is chosen through an invisible kick button a little larger than it, sharing the gap to the
        // next tab with that tab's button.
        constexpr int kTabWidth = 38, kLeftReach = (kModeTabSpacing - kTabWidth) / 2;
        auto* kick = new GOKickButton(tx - kLeftReach, tabY - 3, this, -1, nullptr, false);
        // With a reach of (41 - 38) / 2 = 1, the area runs from tx - 1 to tx + 40. The next tab's
        // area begins at tx + 41 - 1 = tx + 40, so neighbours meet without overlapping.
        const CRect area(tx - kLeftReach, tabY - 3, tx + kModeTabSpacing - kLeftReach, tabY + 14 + 3);
        kick->setViewSize(area);
        kick->setMouseableArea(area);
        addControl(kick);
        modeKicks[size_t(i)] = kick;
        // Shares the tab's tag, so both show the same parameter, but this one accepts clicks.
        auto* state = new GOOnOffButton3State(tx, tabY + 20, this, tag, stateImage);
        CRect stateArea = state->getViewSize();
        // The enlarged area starts at tabY + 18, just below the kick button's end at tabY + 17, so
        // the two do not compete for a click.
        stateArea.top -= 2;
        stateArea.bottom += 6;
        state->setMouseableArea(stateArea);
        addControlAndRegister(state);
        modeStates[size_t(i)] = state;
    }

    // The MAIN zoom page opens through an invisible area over its name.
    auto* zoomCaption = makePartPageCaption(x + kZoomAreaX, y + kZoomAreaY + 7, kZoomAreaSide + 4, "MAIN");
    zoomCaption->setMouseEnabled(false);
    addControl(zoomCaption);
    zoomArea = new GOKickButtonInvisible(x + kZoomAreaX, y + kZoomAreaY, this, kZoomAreaSide, kZoomAreaSide);
    addControl(zoomArea);

    subPageHolder->addTab(subPage, "Osc");
    addPane(subPageHolder);
}

SynthEditOscillatorPaneGroup::~SynthEditOscillatorPaneGroup()
{
    // Teardown goes from the inside out: the waveform display leaves its variant before
    // deletePages deletes that variant, and both holders are detached before they are deleted. The
    // group's own controls follow, and the images they draw go last.
    variants[1]->removePane(waveform, true);
    delete waveform;
    removePane(variantSwitch, true);
    deletePages(*variantSwitch, variants);
    delete variantSwitch;
    removePane(subPageHolder, true);
    subPageHolder->removePane(subPage, true);
    delete subPage;
    delete subPageHolder;
    deleteControls();
    for (CBitmap* b : {switchImage, tabImage, stateImage}) b->forget();
}

// Only the invisible kick buttons identify a mode; the tab and state button give -1. The result
// indexes modeTabs, modeKicks and modeStates alike.
int SynthEditOscillatorPaneGroup::modeTabOf(const CControl* control) const
{
    for (int i = 0; i < kModeTabCount; ++i)
        if (control != nullptr && control == modeKicks[size_t(i)]) return i;
    return -1;
}

// Tells the arrows' direction as a signed step, 0 when the control is neither of them.
int SynthEditOscillatorPaneGroup::soundsourceStep(const CControl* control) const { return arrows->stepOf(control); }
GOKickButton* SynthEditOscillatorPaneGroup::getPreviousArrow() const { return arrows->getPrevious(); }
GOKickButton* SynthEditOscillatorPaneGroup::getNextArrow() const { return arrows->getNext(); }
GOKickButton* SynthEditOscillatorPaneGroup::getPreviousWaveformArrow() const { return waveformArrows->getPrevious(); }
GOKickButton* SynthEditOscillatorPaneGroup::getNextWaveformArrow() const { return waveformArrows->getNext(); }

int SynthEditOscillatorPaneGroup::idle()
{
    // Only the visible variant does idle work. The waveform display is idled only while its
    // preview is marked, so an unchanged picture costs nothing here.
    if (variantSwitch->getCurrentIndex() == 1) return waveform->isPreviewMarked() && waveform->idle() ? 1 : 0;
    return shownSoundsource->follow() ? 1 : 0;
}

// Moves the head, the controls below it and the switch together, so that they cannot show
// different variants. It changes the display only; the type parameter is sent from valueChanged.
void SynthEditOscillatorPaneGroup::showVariant(int variant)
{
    const int v = std::clamp(variant, 0, 1);
    variantSwitch->selectTab(v, false);
    subPage->showVariant(v);
    sampleSynth->setValue(intToParam(v));
    sampleSynth->setDirty(true);
}

void SynthEditOscillatorPaneGroup::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (const int step = waveformArrows->stepOf(control); step != 0)
    {
        // Kick buttons act on their press only; the display sends the new type up itself.
        if (control->getValue() > 0.5f) waveform->stepWaveform(step > 0);
        return;
    }
    if (control != sampleSynth)
    {
        GOPane::valueChanged(context, control);
        return;
    }
    auto* synth = dynamic_cast<SynthEngine*>(engine);
    // Stays open until the method returns, so the type change sent below falls inside it.
    LayerPageUndoStep step(synth, "Sample / Synth", partBase, -1, kUndoTag);
    // The oscillator type is the layer's first entry. The engine takes it counted from the part's
    // base, while control tags are flat.
    const int typeId = getTagBase() - partBase;
    const int current = engine != nullptr ? paramToInt(engine->getParameter(typeId)) : 0;
    const int wanted = sampleSynth->getSelectedIndex();
    int type = -1;
    if (wanted == 0 && current != kSampledType)
    {
        // Keeps the synth type for the way back: with type 3, pressing Sample stores 3 and sends
        // kSampledType, and pressing Synth later sends 3 again. Pressing the side already in force
        // leaves type at -1 and changes nothing.
        rememberedSynthType = current;
        type = kSampledType;
    }
    else if (wanted == 1 && current == kSampledType)
        type = rememberedSynthType;
    if (type < 0) return;
    // The new type goes up as a change of the oscillator type.
    CControl* carrier = control;
    for (int i = 0; i < getNumControls(); ++i)
        if (this->control(i)->getTag() == getTagBase()) carrier = this->control(i);
    // The change has to leave under the type's tag, which the switch lacks, so the value is put on
    // the invisible carrier and sent from there.
    carrier->setValue(intToParam(type));
    GOPane::valueChanged(context, carrier);
    showVariant(type == kSampledType ? 0 : 1);
}

void SynthEditOscillatorPaneGroup::setParameterValue(int tag, float value)
{
    // The display of a hidden synth variant is not among the group's children: it takes its values here.
    if (variantSwitch->getCurrentIndex() != 1)
        for (int offset : WaveformDisplayPane::redrawOffsets(WaveformDisplayPane::kMainOscillator))
            if (tag == getTagBase() + offset) waveform->setParameterValue(tag, value);
    if (tag == getTagBase())
    {
        // Must come before showVariant, which can change the current index tested here and so hide
        // that the display had not received the value.
        if (variantSwitch->getCurrentIndex() != 1) waveform->setParameterValue(tag, value);
        showVariant(paramToInt(value) == kSampledType ? 0 : 1);
    }
    // Still needed for the type's own tag: it lets the registered carrier take the value.
    GOPane::setParameterValue(tag, value);
}

//==============================================================================
SynthEditEnvelopePaneGroup::SynthEditEnvelopePaneGroup(int x, int y, int layerBase, int partBase, int layer,
                                                       GOControlListener* parentListener, XjEngine* engine)
    : TabbedPane(parentListener, layerBase, false), kindImage(makeLayerPageBar(44, 16, {"AMP", "FILT", "MOD"})),
      modulationImage(makeLayerPageBar(24, 16, {"1", "2", "3", "4"}))
{
    for (int kind = 0; kind < kPageCount; ++kind)
    {
        // Envelopes 0 and 1 are AMP and FILT; from 2 on they are the modulation envelopes.
        // currentEnvelope and selectTab rely on this order.
        envelopes[size_t(kind)] =
            new SynthEditEnvelopePane(kind, x, y + LayerEditPageArt::kPaneDrop, layerBase, partBase, this, engine, layer, false);
        addTab(envelopes[size_t(kind)], nullptr);
    }
    kindBar = new GORadioButtonBar(x, y, 3, kindImage, this, -1, nullptr, 1, false, false);
    addControl(kindBar);
    // The 1 to 4 bar is shown and hidden by switching between two pages: page 0 is empty, page 1
    // holds the bar.
    modulationSelector = new TabbedPane(this, layerBase, false);
    selectorPages = {new GOPane(modulationSelector, layerBase), new GOPane(modulationSelector, layerBase)};
    modulationBar = new GORadioButtonBar(x + 140, y, 4, modulationImage, this, -1, nullptr, 1, false, false);
    selectorPages[1]->addControl(modulationBar);
    // The selectors edit no parameter: their right-click menu is the tab kind's.
    kindBar->setContextualMenuKind(4);
    modulationBar->setContextualMenuKind(4);
    modulationSelector->addTab(selectorPages[0], "");
    modulationSelector->addTab(selectorPages[1], "");
    addPane(modulationSelector);
    // The second knob's name follows the envelope shown, in the look of the page's painted names.
    namespace Art = LayerEditPageArt;
    const int knobTop = y + Art::kPaneDrop + Art::kPresetHeight + Art::kSliderGap + Art::kKnobDrop - 30;
    knobName = new GOTextDisplay(x + Art::kRightX - 10, knobTop - 16, Art::kKnobSide + 20, 14, nullptr, -1, 1, 0);
    knobName->setBackColor(CColor(0, 0, 0, 0));
    knobName->setFrameColor(CColor(0, 0, 0, 0));
    knobName->setTransparency(true);
    knobName->setFontColor(CColor(196, 204, 218, 255));
    knobName->setFont(CFontDesc("ArialMT", 11));
    knobName->setMouseEnabled(false);
    knobName->setText(kVelocityName);
    addControl(knobName);
}

SynthEditEnvelopePaneGroup::~SynthEditEnvelopePaneGroup()
{
    // The selector is a separate tabbed pane, so its two pages and the bar on one of them are
    // deleted with deletePages before it.
    removePane(modulationSelector, true);
    deletePages(*modulationSelector, selectorPages);
    delete modulationSelector;
    // The shown envelope is still attached to this pane and must come off before the loop deletes
    // all of them.
    if (GOPane* shown = getPage(currentIndex)) removePane(shown, true);
    for (SynthEditEnvelopePane* e : envelopes) delete e;
    deleteControls();
    kindImage->forget();
    modulationImage->forget();
}

// Combines the two bars into one index: MOD with its third button is 2 + 2 = 4. For AMP and FILT
// the modulation bar is ignored.
int SynthEditEnvelopePaneGroup::currentEnvelope() const
{
    const int first = kindBar->getSelectedIndex();
    return first == 2 ? first + modulationBar->getSelectedIndex() : first;
}

SynthEditEnvelopePane* SynthEditEnvelopePaneGroup::getEnvelopePane(int kind) const
{
    // Any kind outside the pages gives null, so callers may pass an unchecked number but must test
    // the result.
    return kind >= 0 && kind < kPageCount ? envelopes[size_t(kind)] : nullptr;
}

void SynthEditEnvelopePaneGroup::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    // Either bar leads to the same computation, so a press on one takes the other's position into
    // account.
    if (control == kindBar || control == modulationBar) selectTab(currentEnvelope(), false);
    GOPane::valueChanged(context, control);
}

int SynthEditEnvelopePaneGroup::idle()
{
    // Hidden envelopes get no idle calls; a missing page counts as no work done.
    GOPane* shown = getPage(currentIndex);
    return shown != nullptr ? shown->idle() : 0;
}

// The reverse of currentEnvelope: index 4 sets the kind bar to min(4, 2) = 2 and the modulation
// bar to 4 - 2 = 2. Selections made by code and by the bars both pass through here, which keeps
// the bars true to the page.
void SynthEditEnvelopePaneGroup::selectTab(int index, bool force)
{
    TabbedPane::selectTab(index, force);
    // The bars and the knob's name are built after the tabs are added; a selection arriving before
    // that must only change the page.
    if (kindBar == nullptr) return;
    kindBar->setSelectedIndex(std::min(index, 2));
    kindBar->setDirty(true);
    // For AMP and FILT the modulation bar keeps its position, so going back to MOD returns to the
    // modulation envelope last chosen.
    if (index >= 2)
    {
        modulationBar->setSelectedIndex(index - 2);
        modulationBar->setDirty(true);
    }
    modulationSelector->selectTab(index >= 2 ? 1 : 0, false);
    if (knobName == nullptr) return;
    // The same knob position is named for depth on the modulation envelopes and for velocity on
    // AMP and FILT.
    knobName->setText(index >= 2 ? kDepthName : kVelocityName);
    knobName->setDirty(true);
}
