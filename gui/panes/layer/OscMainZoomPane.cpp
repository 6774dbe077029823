/*
 * Builds the enlarged oscillator page out of a shared pane and two tab pages, and keeps the
 * layer's oscillator type and the visible tab in step. A user's choice enters through
 * valueChanged, which turns bar positions into parameter values before sending them. A parameter
 * change enters through setParameterValue, which does the reverse and moves controls or tabs
 * without sending. Tags here are flat ids, while the engine is asked with part-local ones, hence
 * the repeated subtraction of partBase. The constructor has to create the controls before the
 * helpers that hold them, and the destructor takes the panes apart by hand.
 */
#include "gui/panes/layer/OscMainZoomPane.h"

#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerSoundsourceDisplay.h"
#include "gui/panes/common/PartPageParts.h"
#include "gui/panes/layer/PitchTransposeMenu.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/layer/ZoomPageControls.h"

#include "gui/panes/layer/SoundsourceBrowserPane.h"

#include "engine/part/SingleDataBackgroundLoadManager.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiColours.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "platform/gui/CBitmap.h"

#include <cmath>
#include <string>

namespace
{
/** Slider travel of the page's long sliders. */
constexpr int kMainSliderLength = 168;
/** Part-local first id of layer l's multisample block. */
constexpr int multisampleBlock(int layer) { return 2032 + 34 * layer; }
} // namespace

// Inverse of kFineScaleValues, so the two must change together. A value outside the table, such as
// 5, lands on position 0, the one labelled "1".
int OscMainZoomPane::fineScalePosition(int value)
{
    return value == 7 ? 1 : value == 12 ? 2 : 0;
}

OscMainZoomPane::OscMainZoomPane(int x, int y, int partBaseIn, int layerBase, GOControlListener* parentListener,
                                 XjEngine* partEngine, WaveformDisplayCallback* callback, int layerIn)
    : TabbedPaneWithRadioBar(2, makeLayerPageBar(64, 18, {"SAMPLE", "SYNTH"}), x + 358, y + 134, parentListener,
                             layerBase, nullptr),
      partBase(partBaseIn), layer(layerIn), engine(partEngine), lamp(makePartPageLamp(16, 12)),
      fineScaleImage(makeLayerPageBar(36, 16, {"1", "7", "12"})),
      slopeImage(makeLayerPageBar(36, 16, {"Off", "Soft", "Hard"})),
      timbreModeImage(makeLayerPageBar(36, 16, {"Tbr", "Frm"}))
{
    // The tab bar's image is created inside the base-class call, where no member can hold it; it
    // is fetched back here so that the destructor can release it.
    tabImage = bar->getBackground();
    const int L = layerBase;
    // Flat first id of the layer's multisample block. For layer 1 it is partBase + 2066, which
    // puts Reverse at partBase + 2094.
    const int s = partBase + multisampleBlock(layer);

    // Controls of both tabs. The tabs' pages go behind them, each on its own panel.
    common = new GOPane(this, layerBase);
    common->addControl(makePartPageCaption(x + 110, y + 124, 80, "Transpose"));
    // The layer's "TuneSemi" counts downwards: the menu shows the semitones that the layer sounds.
    transpose = new PitchTransposeMenu(x + 110, y + 142, common, L + kSemitones, 62,
                                       PitchTransposeMenu::Coding::kLowers);
    transpose->addToContainer(common);
    fine = addZoomSlider(*common, x + 43, y + 275, L + kTuneFine, kMainSliderLength, "Fine");
    common->addControl(makePartPageCaption(x + 178, y + 299, 80, "Fine Scale"));
    fineScaleBar = new GORadioButtonBar(x + 178, y + 317, 3, fineScaleImage, common, L + kFineScale, nullptr, 1, true,
                                        false);
    common->addControlAndRegister(fineScaleBar);
    addZoomButton(*common, x + 121, y + 356, L + kKeyTracking, lamp, "Key Track")->setDefaultValue(1.0f);
    addPane(common);

    // The sampled tab.
    auto* sampled = new GOPane(this, layerBase);
    addZoomBackdrop(*sampled, kSampledBackground);
    // This slider stays on the coarse tune; its counterpart on the synth tab can be rebound to
    // hard sync by setParameterValue.
    coarse[kSampledTab] = addZoomSlider(*sampled, x + 43, y + 205, L + kTune, kMainSliderLength, "Coarse");
    picture = LayerSoundsourceDisplay::makePicture(engine, CRect(x + 379, y + 179, x + 379 + 125, y + 179 + 50),
                                                   "default sound source image_thumb.jpg");
    sampled->addControl(picture);
    soundsourceName = new GOTextDisplay(x + 347, y + 300, 190, 21, nullptr, -1, 1, 0);
    soundsourceName->setFontColor(kToolkitBlue);
    soundsourceName->setMouseEnabled(false);
    sampled->addControl(soundsourceName);
    // Takes the name display and the picture made above, so it must come after both and before the
    // first showSoundsource.
    shownSoundsource = std::make_unique<LayerSoundsourceDisplay>(engine, layer, soundsourceName, picture);
    // The previous and next soundsource arrows, one above the other (the waveform display steps with the same pair).
    arrows = std::make_unique<SoundsourceArrows>(*sampled, x + 530, y + 227, 0, 17);
    addZoomButton(*sampled, x + 397, y + 363, s + kReverse, lamp, "Reverse");
    addZoomSlider(*sampled, x + 645, y + 155, s + kTimbre, kMainSliderLength, "Timbre");
    sampled->addControl(makePartPageCaption(x + 679, y + 204, 100, "Timbre Mode"));
    sampled->addControlAndRegister(
        new GORadioButtonBar(x + 693, y + 222, 2, timbreModeImage, sampled, s + kTimbreMode, nullptr, 1, true, false));
    addZoomSlider(*sampled, x + 645, y + 275, s + kStart, kMainSliderLength, "Start")->setDefaultValue(0.0f);
    sampled->addControl(makePartPageCaption(x + 688, y + 335, 90, "Start Slope"));
    // Unlike Reverse, Timbre and Start, the slope's id counts from the layer's own base L, not
    // from the multisample block s.
    sampled->addControlAndRegister(
        new GORadioButtonBar(x + 688, y + 353, 3, slopeImage, sampled, L + kSampledStartSlope, nullptr, 1, true, false));

    // The synth tab.
    auto* synth = new GOPane(this, layerBase);
    addZoomBackdrop(*synth, kSampledBackground + kSynthTab);
    // Starts out on the tune parameter; the Sync switch decides later whether it carries kTune or
    // kHardSync.
    coarse[kSynthTab] = addZoomSlider(*synth, x + 43, y + 205, L + kTune, kMainSliderLength, "Coarse / Sync");
    pitchOrSync = addZoomButton(*synth, x + 106, y + 240, L + kPitchOrSync, lamp, "Sync");
    XjString folder;
    XjStringList names;
    listWaveformNames(engine, folder, names);
    waveform = new WaveformDisplayPane(x + 342, y + 181, synth, folder.getText(), layerBase, partBase, 150, layer,
                                       engine, callback, names, WaveformDisplayPane::kMainOscillator);
    synth->addPane(waveform);
    synth->addControl(makePartPageCaption(x + 342, y + 163, 296, "Waveform"));
    addZoomKnob(*synth, x + 377, y + 353, L + kAnalog, "Analog");
    addZoomKnob(*synth, x + 473, y + 353, L + kPhase, "Phase");
    addZoomSlider(*synth, x + 645, y + 152, L + kShape, kMainSliderLength, "Shape", 0.0f);
    addZoomSlider(*synth, x + 645, y + 212, L + kSymmetry, kMainSliderLength, "Symmetry", 0.0f);
    addZoomSlider(*synth, x + 645, y + 275, L + kHardSync, kMainSliderLength, "Hard Sync", 0.0f);
    synth->addControl(makePartPageCaption(x + 688, y + 335, 90, "Start Slope"));
    synth->addControlAndRegister(
        new GORadioButtonBar(x + 688, y + 353, 3, slopeImage, synth, L + kSynthStartSlope, nullptr, 1, true, false));

    showSoundsource();
    tabs = {sampled, synth};
    addTab(sampled, "Sampled");
    addTab(synth, "Synth");
    // Matches the initial currentType, kSampledType, until the first type value arrives.
    selectTab(kSampledTab, true);
}

OscMainZoomPane::~OscMainZoomPane()
{
    // The visible page is detached from this pane first, because both pages are deleted by hand in
    // the loop below.
    if (GOPane* shown = getPage(currentIndex)) removePane(shown, true);
    // The waveform pane is a child pane of the synth page, not one of its controls, so it is
    // removed and deleted on its own while that page still exists.
    tabs[kSynthTab]->removePane(waveform, true);
    delete waveform;
    for (GOPane* tab : tabs)
    {
        tab->deleteControls();
        delete tab;
    }
    removePane(common, true);
    transpose->removeFromContainer(common);
    common->deleteControls();
    delete common;
    // The images are released last, after the controls that draw with them have been dealt with.
    for (CBitmap* b : {lamp, fineScaleImage, slopeImage, timbreModeImage})
        if (b != nullptr) b->forget();
    if (tabImage != nullptr) tabImage->forget();
}

int OscMainZoomPane::soundsourceStep(const CControl* control) const { return arrows->stepOf(control); }
GOKickButton* OscMainZoomPane::getPreviousArrow() const { return arrows->getPrevious(); }
GOKickButton* OscMainZoomPane::getNextArrow() const { return arrows->getNext(); }

void OscMainZoomPane::showSoundsource() { shownSoundsource->show(); }

void OscMainZoomPane::broadcast(int code)
{
    showSoundsource();
    TabbedPaneWithRadioBar::broadcast(code);
}

int OscMainZoomPane::idle()
{
    // With the synth tab showing, the soundsource is not followed; setParameterValue refreshes the
    // name and picture when the type returns to sampled.
    if (currentIndex == kSynthTab) return waveform->idle();
    // The sampled tab follows the layer's soundsource (an arrow's step, a browser's choice, a patch load).
    return shownSoundsource->follow() ? 1 : 0;
}

void OscMainZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    const int L = getTagBase();
    if (control == bar)
    {
        // Returning to the synth tab sends the type noted when it was left, or 0 if none has been
        // noted yet.
        if (bar->getSelectedIndex() == kSynthTab)
            sendZoomChange(*this, L + kType, intToParam(rememberedSynthType));
        else
        {
            // The type must be read before kSampledType is sent, or the waveform would be lost.
            // With type 3, choosing the sampled tab notes 3 and sends 10000; choosing the synth
            // tab then sends 3 again. Type 10000 itself is not noted, so a second click on the
            // sampled tab keeps the 3. Without an engine, the last type received stands in.
            const int type = engine != nullptr ? paramToInt(engine->getParameter(L - partBase + kType)) : currentType;
            if (type != kSampledType) rememberedSynthType = type;
            sendZoomChange(*this, L + kType, intToParam(kSampledType));
        }
        // Sending the type does not replace the base handling of the tab bar, which still has to
        // run.
        TabbedPaneWithRadioBar::valueChanged(context, control);
        return;
    }
    if (control == fineScaleBar)
    {
        // Held to 0..2 because it indexes the three-entry table: position 2 sends 12. The base
        // handler is skipped, since the bar's own value is a position and not the parameter's
        // value.
        const int position = std::clamp(fineScaleBar->getSelectedIndex(), 0, 2);
        sendZoomChange(*this, L + kFineScale, intToParam(kFineScaleValues[size_t(position)]));
        return;
    }
    if (control == transpose)
    {
        transpose->sendChoice(*this);
        return;
    }
    TabbedPaneWithRadioBar::valueChanged(context, control);
}

void OscMainZoomPane::setParameterValue(int tag, float value)
{
    const int offset = tag - getTagBase();
    if (offset == kType)
    {
        currentType = paramToInt(value);
        // Any type other than 10000 counts as a synth waveform, 0 included.
        const int tab = currentType != kSampledType ? kSynthTab : kSampledTab;
        if (tab == kSampledTab) showSoundsource();
        bar->setSelectedIndex(tab);
        // Selecting only on a difference keeps the current page in place when the type merely
        // moves from one synth waveform to another.
        if (tab != currentIndex) selectTab(tab, false);
    }
    else if (offset == kPitchOrSync)
    {
        // Switch off (within 0.001 of zero) binds the slider to kTune, otherwise to kHardSync: a
        // value of 1 gives it the tag of layer id 18.
        const int bound = std::fabs(value) < 0.001f ? kTune : kHardSync;
        GOHorizSlider* first = coarse[kSynthTab];
        if (first->getTag() != getTagBase() + bound)
        {
            // The slider leaves the page before its tag changes and is registered again
            // afterwards, so that its registration carries the new tag. It is the same object
            // throughout, so pointers from getCoarseSlider stay valid.
            tabs[kSynthTab]->removeControl(first, true);
            first->setTag(getTagBase() + bound);
            tabs[kSynthTab]->addControlAndRegister(first);
        }
        // The slider still shows the value of the parameter it was bound to before, so the new
        // one's value is read from the engine.
        if (engine != nullptr) first->setValue(engine->getParameter(getTagBase() - partBase + bound));
        first->setDirty();
    }
    else if (offset == kFineScale)
    {
        // The bar takes a position, so 12 becomes 2; returning here keeps the raw value from the
        // base handler.
        fineScaleBar->setSelectedIndex(fineScalePosition(paramToInt(value)));
        fineScaleBar->setDirty();
        return;
    }
    else if (offset == kSemitones)
    {
        transpose->showChoice(value);
        return;
    }
    // Type and sync changes also arrive here after their own handling, along with the tags not
    // treated above.
    TabbedPaneWithRadioBar::setParameterValue(tag, value);
}
