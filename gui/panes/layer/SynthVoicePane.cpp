#include "gui/panes/layer/SynthVoicePane.h"

#include "gui/panes/common/PartEditorCommands.h"

#include "gui/panes/layer/SoundsourceBrowserPane.h"

#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/layer/OscillatorZoomPages.h"
#include "gui/panes/common/PageCaptionArt.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"

#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrowsWithLabelCompound.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/CBitmap.h"

#include <mutex>

namespace
{
/** Where the groups and pages stand in the editor. */
constexpr int kGroupX = LayerEditPageArt::kEnvelopeX, kEnvelopeGroupY = LayerEditPageArt::kEnvelopeY,
              kOscillatorGroupY = 330;
constexpr int kPageX = 320, kFilterPageY = 160, kShaperPageY = 190;
constexpr int kZoomBarX = 300, kZoomBarY = 110, kBackX = 1060, kBackY = 110;
/** The zoom row's lamps stand above the zoom bar, one centred over each of its 64-pixel cells; their mouse
    areas reach 5 pixels beyond them on every side. */
constexpr int kZoomCell = 64, kZoomLampWidth = 38, kZoomLampHeight = 6, kZoomLampY = kZoomBarY - 12,
              kZoomLampMargin = 5;
constexpr int kFilterButtonX = 750, kFilterButtonY = 96, kEnvelopeButtonX = 1060;
constexpr int kEnvelopePageX = 280, kEnvelopePageY = 100, kLfoGroupX = LayerEditPageArt::kLfoX,
              kLfoGroupY = LayerEditPageArt::kLfoY;
/** The modulation editor's origin: its controls fill the lower middle panel of the Edit page. */
constexpr int kModulationGroupX = LayerEditPageArt::kModulationX, kModulationGroupY = LayerEditPageArt::kModulationY;
/** The Edit page's Matrix button, right of the modulation editor, and the Mod Matrix page's back button above
    its page bar. */
constexpr int kMatrixButtonX = 795, kMatrixButtonY = 515, kMatrixBackX = 1100, kMatrixBackY = 104;

GOKickButton* makeLayerKick(int x, int y, GOControlListener* owner, CBitmap* image)
{
    return new GOKickButton(x, y, owner, -1, image, false);
}
} // namespace

SynthVoicePane::SynthVoicePane(int part, int layerIn, XjEngine* engineIn, GOControlListener* parentListener,
                               TabbedPaneSyncManager* linkRegistry)
    : TabbedPane(parentListener, PartEditorIds::layerBase(part, layerIn), false), partIndex(part), layer(layerIn),
      engine(engineIn), links(linkRegistry)
{
    // The Edit page's own controls; its groups join it in build().
    editPage = new SynthVoiceOverviewPane(partIndex, layer, this);
    // The pane opens on its Edit page, built or not.
    currentIndex = kEditPage;
    // Whether the Browser page browses is decided now, as for a pane built at once.
    browsesSoundsources = SoundsourceBrowserPane::findIndex() != nullptr;
}

void SynthVoicePane::buildEnvelopes()
{
    if (envelopeGroup != nullptr) return;
    const int partBase = PartEditorIds::partBase(partIndex);
    const int layerBase = PartEditorIds::layerBase(partIndex, layer);
    envelopeGroup =
        new SynthEditEnvelopePaneGroup(kGroupX, kEnvelopeGroupY, layerBase, partBase, layer, editPage, engine);
    envelopePage = new StepEnvelopePane(engine, kEnvelopePageX, kEnvelopePageY, this, partBase, layer,
                                        StepEnvelopePane::kMaxTabs);
    // The Env page reads the group's presets; the menus of one envelope show each other's choices.
    for (int kind = 0; kind < SynthEditEnvelopePaneGroup::kPageCount; ++kind)
        envelopePage->servePresetMenu(*envelopeGroup->getEnvelopePane(kind)->getPresetMenu());
    if (tallEditor != nullptr) tallEditor->shareEnvelopePresets(*envelopePage, *envelopeGroup);
    if (links == nullptr) return;
    // Made late, both show the envelope the linked selectors show, and follow them from here on.
    links->addPane(envelopeGroup, SynthEditEnvelopePaneGroup::kLinkGroup, -1, 0);
    links->addPane(envelopePage, SynthEditEnvelopePaneGroup::kLinkGroup, -1, 0);
    envelopeGroup->broadcast(kBroadcastResyncLinkedTabs);
    envelopePage->broadcast(kBroadcastResyncLinkedTabs);
}

void SynthVoicePane::build()
{
    if (built) return;
    built = true;
    buildEnvelopes();
    const int partBase = PartEditorIds::partBase(partIndex);
    const int layerBase = PartEditorIds::layerBase(partIndex, layer);
    const int layerLocal = layerBase - partBase;
    // Controls others put on the pane before it was built (the soundsource and drop buttons) stay in front of
    // the pages, as when the pages come first.
    CView* firstAdded = getNbViews() > 0 ? getView(0) : nullptr;
    filterImage = makeLayerPageButton(50, 18, "Filter");
    backImage = makeLayerPageButton(50, 18, "Back");
    waveformMenus = std::make_unique<PartWaveformMenus>(engine, this);

    // The Edit page with the layer's oscillator section and envelope group.
    oscillatorGroup = new SynthEditOscillatorPaneGroup(kGroupX, kOscillatorGroupY, layerBase, partBase, layer, editPage,
                                                       engine, waveformMenus.get());
    editPage->addPane(oscillatorGroup);
    editPage->addPane(envelopeGroup);
    modulationGroup = new SingleModulationEditorPaneGroup(kModulationGroupX, kModulationGroupY, partBase, editPage,
                                                          engine, layer);
    editPage->addPane(modulationGroup);
    filterButton = makeLayerKick(kFilterButtonX, kFilterButtonY, editPage, filterImage);
    editPage->addControl(filterButton);
    envelopeImage = makeLayerPageButton(50, 18, "Env");
    envelopeButton = makeLayerKick(kEnvelopeButtonX, kEnvelopeGroupY - 24, editPage, envelopeImage);
    editPage->addControl(envelopeButton);
    matrixImage = makeLayerPageButton(50, 18, "Matrix");
    matrixButton = makeLayerKick(kMatrixButtonX, kMatrixButtonY, editPage, matrixImage);
    editPage->addControl(matrixButton);
    lfoGroup = new SynthEditLFOPaneGroup(kLfoGroupX, kLfoGroupY, partBase, editPage, engine);
    editPage->addPane(lfoGroup);

    filterPage = new FilterModulePane(kPageX, kFilterPageY, layerBase + FilterModulePane::kLayerOffset, this, engine,
                                      layerLocal + FilterModulePane::kLayerOffset, &outerFilterPreset);
    filterBack = makeLayerKick(kBackX, kBackY, filterPage, backImage);
    filterPage->addControl(filterBack);

    zoomBar = new TabbedPaneWithRadioBar(
        kZoomPositions, makeLayerPageBar(64, 18, {"MAIN", "FM", "RING", "WS", "UNISON", "HARM", "GRAN"}), kZoomBarX,
        kZoomBarY, this, layerBase, nullptr);
    static const char* const zoomNames[kZoomPositions] = {"MAIN", "FM", "RING", "WS", "UNISON", "HARM", "GRAN"};
    for (int i = 0; i < kZoomPositions; ++i)
    {
        GOPane* page = nullptr;
        if (i == kWaveShaperZoom)
            page = waveShaperPage = new WaveShaperZoomPane(kPageX, kShaperPageY, layerBase + WaveShaperZoomPane::kLayerOffset,
                                                           partBase, zoomBar, engine,
                                                           layerLocal + WaveShaperZoomPane::kLayerOffset);
        else
            page = makeOscillatorZoomPage(i, partIndex, layer, zoomBar, engine, waveformMenus.get());
        zoomPages[size_t(i)] = page;
        zoomBar->addTab(page, zoomNames[i]);
    }
    zoomBack = makeLayerKick(kBackX, kBackY, zoomBar, backImage);
    zoomBar->addControl(zoomBack);
    zoomRowImage = makeLayerPageStates(kZoomLampWidth, kZoomLampHeight);
    for (int i = 0; i < kZoomPositions; ++i)
    {
        const int x = kZoomBarX + kZoomCell * i + (kZoomCell - kZoomLampWidth) / 2;
        const int tag = kZoomRowIds[i] >= 0 ? layerBase + kZoomRowIds[i] : -1;
        auto* lamp = new GOOnOffButton3State(x, kZoomLampY, zoomBar, tag, zoomRowImage);
        CRect area = lamp->getViewSize();
        area.inset(-kZoomLampMargin, -kZoomLampMargin);
        lamp->setMouseableArea(area);
        zoomBar->addControlAndRegister(lamp);
        zoomRow[size_t(i)] = lamp;
    }

    for (GOPane*& blank : blankPages) blank = new GOPane(this, layerBase);
    addTab(editPage, "Edit");
    addTab(envelopePage, "Env");
    addTab(filterPage, "Filter");
    modulationPage = new LayerModulationPage(partBase, layer, engine, this, tallEditor);
    matrixBack = makeLayerKick(kMatrixBackX, kMatrixBackY, modulationPage, backImage);
    modulationPage->addControl(matrixBack);
    addTab(modulationPage, "Mod Matrix");
    // The Browser page's browser is made when the page is first shown (buildSoundsourceBrowser).
    addTab(blankPages[2], "");
    addTab(blankPages[3], "");
    addTab(zoomBar, nullptr);
    // The outer filter preset control stands in the layer pane's header, over every page.
    if (outerFilterPreset != nullptr) addControl(outerFilterPreset);
    if (firstAdded != nullptr)
        for (CView* page : {static_cast<CView*>(editPage), static_cast<CView*>(outerFilterPreset)})
            if (page != nullptr && removeView(page, false)) addView(page, firstAdded);
    rebuildTagIndex(true);
    readPartValues(*this, engine, partIndex);
}

void SynthVoicePane::buildSoundsourceBrowser()
{
    build();
    if (soundsourceBrowser != nullptr || !browsesSoundsources) return;
    // The Browser page browses soundsources when the sample database had its index as the pane was made.
    SimpleProjectObjectIndex* index = SoundsourceBrowserPane::findIndex();
    if (index == nullptr) return;
    soundsourceBrowser = new SoundsourceBrowserPane(this, engine, partIndex, layer, index);
    // Its back button returns to the Edit page (and, through the part editor, to where the browser was opened from).
    browserBack = makeLayerKick(kBackX, kBackY, this, backImage);
    soundsourceBrowser->addControl(browserBack);
    replaceTab(kBrowserPage, soundsourceBrowser); // the blank page stays in blankPages
    if (currentIndex == kBrowserPage) insertPane(soundsourceBrowser);
    soundsourceBrowser->rebuildTagIndex(true);
    readPartValues(*soundsourceBrowser, engine, partIndex);
}

void SynthVoicePane::readPartValues(GOPane& pane, XjEngine* engine, int partIndex)
{
    if (engine == nullptr) return;
    // A load in progress holds the part's state lock; its own refresh brings the values when it ends.
    std::unique_lock<std::recursive_mutex> state(engine->getStateLock(), std::try_to_lock);
    if (!state.owns_lock()) return;
    const int partBase = PartEditorIds::partBase(partIndex);
    for (int local = 0; local < PartEditorIds::kPartStride; ++local)
        pane.setParameterValue(partBase + local, engine->getParameter(local));
}

const SynthVoicePane& SynthVoicePane::builtPane() const
{
    // Building changes what the pane shows, not what it is: the accessors stay const.
    if (!built) const_cast<SynthVoicePane*>(this)->build();
    return *this;
}

void SynthVoicePane::selectTab(int index, bool force)
{
    build();
    if (index == kBrowserPage) buildSoundsourceBrowser();
    TabbedPane::selectTab(index, force);
    // The audio drop area belongs to the Edit page: on the other pages it lay over their lists and bars.
    const bool onEditPage = getCurrentIndex() == kEditPage;
    for (int i = 0; i < getNumControls(); ++i)
        if (auto* drop = dynamic_cast<LayerDropArea*>(control(i)); drop != nullptr && drop->isVisible() != onEditPage)
        {
            drop->setVisible(onEditPage);
            drop->setMouseEnabled(onEditPage);
        }
}

SynthVoicePane::~SynthVoicePane()
{
    if (links != nullptr) links->removePane(envelopeGroup), links->removePane(envelopePage);
    deleteControls();
    if (GOPane* shown = getPage(currentIndex)) removePane(shown, true);
    if (!built)
    {
        // Only what the constructor made, and the envelopes a tall editor asked for.
        delete envelopeGroup;
        delete envelopePage;
        delete editPage;
        return;
    }

    editPage->removePane(oscillatorGroup, true);
    editPage->removePane(envelopeGroup, true);
    editPage->removePane(lfoGroup, true);
    delete lfoGroup;
    delete oscillatorGroup;
    delete envelopeGroup;
    editPage->removePane(modulationGroup, true);
    delete modulationGroup;
    delete editPage; // deletes its own controls, the filter button among them

    if (GOPane* shown = zoomBar->getPage(zoomBar->getCurrentIndex())) zoomBar->removePane(shown, true);
    zoomBar->removeControl(zoomBack, false);
    delete zoomBack;
    for (GOOnOffButton3State* lamp : zoomRow)
    {
        zoomBar->removeControl(lamp, false);
        delete lamp;
    }
    zoomRowImage->forget();
    for (GOPane* page : zoomPages) delete page; // each page deletes its own controls
    CBitmap* barImage = zoomBar->getBar() != nullptr ? zoomBar->getBar()->getBackground() : nullptr;
    delete zoomBar;
    if (barImage != nullptr) barImage->forget();

    delete filterPage; // deletes its controls, its back button and the outer preset control
    delete envelopePage;
    for (GOPane* blank : blankPages) delete blank;
    delete soundsourceBrowser;
    envelopeImage->forget();
    matrixImage->forget();
    delete modulationPage; // deletes its controls, its back button among them
    filterImage->forget();
    backImage->forget();
}

void SynthVoicePane::deleteControls()
{
    if (outerFilterPreset != nullptr) removeControl(outerFilterPreset, false);
    TabbedPane::deleteControls();
}

GOKickButton* SynthVoicePane::getBackButton(int page) const
{
    builtPane();
    if (page == kFilterPage) return filterBack;
    if (page == kModMatrixPage) return matrixBack;
    return page == kZoomPage ? zoomBack : nullptr;
}

void SynthVoicePane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    // Before the build only controls others put on the pane reach it.
    if (!built)
    {
        TabbedPane::valueChanged(context, control);
        return;
    }
    if (const int column = multiplierColumn(control); column >= 0)
    {
        // A multiplier's three-state button: the multiplier switched to its value, then its type to the
        // column.
        SignalControl on(getTagBase() + kMultiplier, control->getValue() > 0.5f ? 1.0f : 0.0f);
        TabbedPane::valueChanged(context, &on);
        SignalControl type(getTagBase() + kMultiplierType, intToParam(column));
        TabbedPane::valueChanged(context, &type);
        showMultiplier(on.getValue(), column);
        return;
    }
    const int tab = oscillatorGroup->modeTabOf(control);
    // Kick buttons act on their press only.
    const bool pressed = control->getValue() > 0.5f;
    if (tab >= 0 && pressed)
    {
        // A mode tab (FM .. GRAN) opens its zoom page.
        zoomBar->selectTab(tab + 1, false);
        selectTab(kZoomPage, false);
    }
    else if (control == filterButton && pressed)
        selectTab(kFilterPage, false);
    else if (control == matrixButton && pressed)
        selectTab(kModMatrixPage, false);
    else if (control == envelopeButton && pressed)
        // The Env page opens on the envelope that the Edit page's envelope group shows.
        showEnvelopePage(envelopeGroup->getCurrentIndex());
    else if ((control == filterBack || control == zoomBack || control == matrixBack ||
              control == envelopePage->getBackButton() ||
              (control == browserBack && browserBack != nullptr)) &&
             pressed)
        selectTab(kEditPage, false);
    else if (control == oscillatorGroup->getZoomArea() && pressed)
    {
        zoomBar->selectTab(0, false);
        selectTab(kZoomPage, false);
    }
    else if (control == oscillatorGroup->getBrowserArea() && pressed)
        openSoundsourceBrowser();
    else if (const int step = soundsourceStep(control); step != 0)
    {
        // The MAIN page's and the Edit page's arrows: the layer's browser loads the previous or next soundsource.
        if (SoundsourceBrowserPane* browser = getSoundsourceBrowser(); browser != nullptr && pressed)
            browser->stepLayerSoundsource(step > 0);
    }
    TabbedPane::valueChanged(context, control);
}

int SynthVoicePane::multiplierColumn(const CControl* control) const
{
    if (!built || control == nullptr) return -1;
    for (int column = 0; column < 3; ++column)
        if (control == zoomRow[size_t(kFirstMultiplierZoom + column)] ||
            control == oscillatorGroup->getModeState(kFirstMultiplierZoom - 1 + column))
            return column;
    return -1;
}

void SynthVoicePane::setParameterValue(int tag, float value)
{
    TabbedPane::setParameterValue(tag, value);
    if (!built || (tag != getTagBase() + kMultiplier && tag != getTagBase() + kMultiplierType)) return;
    // The type may follow the switch (a click sends both): each shows the other's present value.
    const int localBase = getTagBase() - PartEditorIds::partBase(partIndex);
    const float on = tag == getTagBase() + kMultiplier ? value
                     : engine != nullptr               ? engine->getParameter(localBase + kMultiplier)
                                                       : 0.0f;
    const int type = tag == getTagBase() + kMultiplierType ? paramToInt(value)
                     : engine != nullptr ? paramToInt(engine->getParameter(localBase + kMultiplierType))
                                         : 0;
    showMultiplier(on, type);
}

void SynthVoicePane::showMultiplier(float on, int type)
{
    std::array<CControl*, 6> buttons{};
    for (int column = 0; column < 3; ++column)
    {
        buttons[size_t(column)] = zoomRow[size_t(kFirstMultiplierZoom + column)];
        buttons[size_t(3 + column)] = oscillatorGroup->getModeState(kFirstMultiplierZoom - 1 + column);
    }
    for (CControl* button : buttons)
        button->setValue(0.0f);
    if (on > 0.01f)
    {
        for (int column = 0; column < 3; ++column)
            buttons[size_t(column)]->setValue(kOtherTypeValue);
        // A type of no multiplier page (the organ's) shows as unison.
        const int active = type >= 0 && type < 3 ? type : 0;
        buttons[size_t(active)]->setValue(1.0f);
        buttons[size_t(3 + active)]->setValue(1.0f);
    }
    for (CControl* button : buttons)
        button->setDirty(true);
}

void SynthVoicePane::setTallEditor(SingleModulationEditorTallPane* editor)
{
    tallEditor = editor;
    // The tall editor's envelope presets load through the Env page: it is made now if it waits.
    if (editor == nullptr) return;
    if (envelopeGroup == nullptr)
        buildEnvelopes();
    else
        editor->shareEnvelopePresets(*envelopePage, *envelopeGroup);
}

void SynthVoicePane::showEnvelopePage(int j)
{
    build();
    envelopePage->selectTab(j, false);
    selectTab(kEnvelopePage, false);
}

bool SynthVoicePane::openSoundsourceBrowser()
{
    if (getSoundsourceBrowser() == nullptr) return false;
    // Switching the layer on is part of opening its browser, not an edit of its own: no undo step.
    auto* synth = dynamic_cast<SynthEngine*>(engine);
    UndoManager* undo = synth != nullptr ? synth->getUndoManager() : nullptr;
    if (undo != nullptr) undo->beginSuppress(kOpenBrowserUndoTag);
    SignalControl on(getTagBase() + PartEditorIds::kLayerOnOff, 1.0f);
    valueChanged(nullptr, &on);
    selectTab(kBrowserPage, false);
    if (undo != nullptr) undo->endSuppress(kOpenBrowserUndoTag);
    return true;
}

int SynthVoicePane::soundsourceStep(const CControl* control) const
{
    if (!built) return 0;
    if (const int step = oscillatorGroup->soundsourceStep(control); step != 0) return step;
    auto* main = dynamic_cast<OscMainZoomPane*>(zoomPages[0]);
    return main != nullptr ? main->soundsourceStep(control) : 0;
}

void SynthVoicePane::showAddedRouting(int routingId)
{
    build();
    modulationPage->getMatrix()->refreshRoutingRow(routingId);
    SingleModulationEditorPane* single = modulationGroup->getEditor();
    if (!single->routingShowsHere(routingId)) return;
    single->showRouting(routingId, false);
    modulationPage->getTallEditor()->showParameterRouting(routingId);
}

int SynthVoicePane::idle()
{
    if (!built) return 0;
    int worked = envelopeGroup->idle();
    if (currentIndex == kEnvelopePage)
        if (GOPane* page = envelopePage->getPage(envelopePage->getCurrentIndex())) page->idle();
    if (currentIndex == kModMatrixPage) modulationPage->idle();
    if (currentIndex == kEditPage)
    {
        modulationGroup->idle();
        worked |= oscillatorGroup->idle(); // the name of the layer's soundsource
    }
    // A shown zoom page renders its previews.
    if (currentIndex == kZoomPage)
        if (GOPane* page = zoomBar->getPage(zoomBar->getCurrentIndex())) worked |= page->idle();
    return worked;
}
