#include "gui/panes/part/PartMainPage.h"

#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/common/LayerPageArt.h"
#include "gui/panes/layer/LayerPageUndo.h"
#include "gui/panes/part/PartMainPageLayerSources.h"

#include "dsp/FaderTaper.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngine.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/ScaleMenu.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "gui/toolkit/core/SignalControl.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CBitmap.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace
{
/** Gain menu values, -24 dB .. +10 dB, one a dB (0 dB is 0.75). */
constexpr float kMainPageGainTable[PerPartMainPane::kGainEntries] = {
    0.178f, 0.199f, 0.211f, 0.224f, 0.237f, 0.251f, 0.266f, 0.282f, 0.2985f, 0.316f, 0.335f, 0.355f,
    0.376f, 0.398f, 0.422f, 0.447f, 0.473f, 0.501f, 0.531f, 0.562f, 0.596f, 0.631f, 0.668f, 0.708f,
    0.75f,  0.794f, 0.826f, 0.853f, 0.878f, 0.901f, 0.924f, 0.945f, 0.967f, 0.988f, 1.0f};

/** The time scale entry that plays at normal speed, and the sharing entry that shares nothing. */
constexpr int kNormalTimeScale = 3;
constexpr int kNormalShare = 0;

/** Page layout: two columns of settings, the glide block, the layer overview below. */
constexpr int kMainLeft = 300, kMainTop = 110, kMainRowHeight = 25, kMainCaptionWidth = 110;
/** The orange indicators beside the first column's menus end before the second column. */
constexpr int kIndicatorWidth = 28;
constexpr int kMainSecondColumn = 575, kMainSecondOffset = 95, kMainGlideColumn = 600, kMainGlideTop = 410;
constexpr int kMainOverviewTop = 410, kMainOverviewSpacing = 61;
/** The product's vertical slider handle. */
constexpr int kMainVertHandle = 8427;
/** The scale menu's width. */
constexpr int kScaleMenuWidth = 117;
} // namespace

//==============================================================================
PerPartMainPane::PerPartMainPane(int part, XjEngine* partEngine, GOControlListener* parentListener)
    : GOPane(parentListener, PartEditorIds::partBase(part)), partIndex(part), partBase(PartEditorIds::partBase(part)),
      engine(partEngine), lamp(makePartPageLamp(16, 12)),
      column(makePartPageColumn(16, 12, 2))
{
    const int P = partBase;
    auto caption = [this](int x, int y, const char* text)
    { addControl(makePartPageCaption(x, y, x == kMainSecondColumn ? kMainSecondOffset - 5 : kMainCaptionWidth, text)); };

    // Hidden receivers of the part's tuning and of the patch-loaded trigger: the scale menu follows both.
    for (int local : {kTuningId, PartEditorIds::kPatchLoaded})
    {
        auto* receiver = makePartPageCaption(-1000, -1000, 1, "");
        receiver->setTag(P + local);
        receiver->setVisible(false);
        receiver->setMouseEnabled(false);
        addControlAndRegister(receiver);
    }

    // First column: voices, pitch and gain.
    std::vector<std::string> numbers;
    for (int n = 0; n <= 64; ++n) numbers.push_back(std::to_string(n));
    std::vector<const char*> polyphony, bend;
    for (int n = 1; n <= 64; ++n) polyphony.push_back(numbers[size_t(n)].c_str());
    for (int n = 0; n <= 24; ++n) bend.push_back(numbers[size_t(n)].c_str());
    int y = kMainTop;
    caption(kMainLeft, y, "Polyphony");
    addMenu(kMainLeft + kMainCaptionWidth, y, 56, P + kPolyphony, polyphony);
    y += kMainRowHeight;
    caption(kMainLeft, y, "Octave");
    octaveMenu = addMenu(kMainLeft + kMainCaptionWidth, y, 56, P + kLayerAOctave, {"+2", "+1", "0", "-1", "-2"});
    octaveMenu->setCurrentIndex(2, 0);
    y += kMainRowHeight;
    caption(kMainLeft, y, "Bend Down");
    addMenu(kMainLeft + kMainCaptionWidth, y, 56, P + kBendDown, bend);
    y += kMainRowHeight;
    caption(kMainLeft, y, "Bend Up");
    addMenu(kMainLeft + kMainCaptionWidth, y, 56, P + kBendUp, bend);
    y += kMainRowHeight;

    // The gain menu's entries are chosen by index; the page sends the table's value (valueChanged).
    std::vector<std::string> gainTexts;
    for (int n = 0; n < kGainEntries; ++n)
    {
        char text[16];
        const int db = n - kGainZeroEntry;
        std::snprintf(text, sizeof(text), db == 0 ? " %d db" : " %+d db", db);
        gainTexts.push_back(text);
    }
    std::vector<const char*> gain;
    for (const auto& t : gainTexts) gain.push_back(t.c_str());
    caption(kMainLeft, y, "Gain");
    gainMenu = addMenu(kMainLeft + kMainCaptionWidth, y, 65, P + kEngineGain, gain);
    gainMenu->setCurrentIndex(kGainZeroEntry, 0);
    y += kMainRowHeight;
    caption(kMainLeft, y, "Time Scale");
    timeScaleMenu = addMenu(kMainLeft + kMainCaptionWidth, y, 128, P + kTimeScale,
                            {"1/4", "1/3", "Half", "Normal", "Double", "X3", "X4"});
    timeScaleMenu->setCurrentIndex(kNormalTimeScale, 0);
    timeScaleIndicator = makePartPageCaption(kMainLeft + kMainCaptionWidth + 134, y, kIndicatorWidth, "TS");
    timeScaleIndicator->setFontColor(CColor(240, 140, 30, 255));
    timeScaleIndicator->setVisible(false);
    timeScaleIndicator->setMouseEnabled(false);
    addControl(timeScaleIndicator);
    y += kMainRowHeight;
    caption(kMainLeft, y, "Sharing");
    shareMenu = addMenu(kMainLeft + kMainCaptionWidth, y, 128, P + kShare, {"Normal", "Shared"});
    shareMenu->setCurrentIndex(kNormalShare, 0);
    shareIndicator = makePartPageCaption(kMainLeft + kMainCaptionWidth + 134, y, kIndicatorWidth, "SH");
    shareIndicator->setFontColor(CColor(240, 140, 30, 255));
    shareIndicator->setVisible(false);
    shareIndicator->setMouseEnabled(false);
    addControl(shareIndicator);
    y += kMainRowHeight;
    // The scale menu has no tag: a chosen tuning file comes back through loadPreset.
    caption(kMainLeft, y, "Scale");
    scaleMenu = new ScaleMenu(engine, kMainLeft + kMainCaptionWidth, y, this, -1, 0, kScaleMenuWidth);
    scaleMenu->setStyle(scaleMenu->getStyle() & ~COptionMenu::kNoTextStyle);
    scaleMenu->resize(kScaleMenuWidth, 18);
    scaleMenu->setFontColor(CColor(220, 220, 220, 255));
    addControl(scaleMenu);
    scaleIndicator = makePartPageCaption(kMainLeft + kMainCaptionWidth + kScaleMenuWidth + 6, y, 40, "SC");
    scaleIndicator->setFontColor(CColor(240, 140, 30, 255));
    scaleIndicator->setMouseEnabled(false);
    addControl(scaleIndicator);
    showScale();
    y += kMainRowHeight;
    // The velocity curve's presets; below them the curve, with an invisible button over it that opens the Vel
    // page, where the curve is drawn and edited.
    caption(kMainLeft, y, "Velocity");
    velocityBarImage = makeLayerPageBar(40, 16, {"Linear", "Light", "Heavy", "Fixed"});
    velocityPresets = new GORadioButtonBar(kMainLeft + kMainCaptionWidth, y, kVelocityPresets, velocityBarImage, this,
                                           -1, nullptr, 1, true, false);
    velocityPresets->setSelectedIndex(2);
    addControl(velocityPresets);
    // Hidden receivers of the four curve values: the bar shows the preset they match.
    for (int i = 0; i < 4; ++i)
    {
        auto* receiver = makePartPageCaption(-1000, -1000, 1, "");
        receiver->setTag(P + kVelocityCurveX + i);
        receiver->setVisible(false);
        receiver->setMouseEnabled(false);
        addControlAndRegister(receiver);
    }
    caption(kMainLeft, y + kMainRowHeight, "Curve");
    const int curveX = kMainLeft + kMainCaptionWidth, curveY = y + kMainRowHeight;
    // The display shows values only: it has no tag and takes no mouse.
    velocityCurve = new SimpleCurveEditor(curveX, curveY, kVelocityCurveSide, kVelocityCurveSide, this, -1, nullptr,
                                          false, 0, CColor(94, 182, 255, 255), nullptr);
    velocityCurve->getXYControl()->setMouseEnabled(false);
    addPane(velocityCurve);
    velocityButton = new GOKickButtonInvisible(curveX, curveY, this, kVelocityCurveSide, kVelocityCurveSide);
    addControl(velocityButton);

    // Second column: master filter, playing modes, triggers and enables.
    y = kMainTop;
    caption(kMainSecondColumn, y, "Master Filter");
    masterFilter = new GOHorizSlider(kMainSecondColumn + kMainSecondOffset, y + 2, this, P + kMasterFilter, 0, 0, 0, nullptr,
                                     GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0, 165, nullptr,
                                     nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
    addControlAndRegister(masterFilter);
    y += kMainRowHeight;
    caption(kMainSecondColumn, y, "Resonance");
    addControlAndRegister(new GOHorizSlider(kMainSecondColumn + kMainSecondOffset, y + 2, this, P + kMasterFilterQ, 0, 0, 0,
                                            nullptr, GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0,
                                            165, nullptr, nullptr, nullptr, nullptr, false, nullptr, nullptr, false));
    y += kMainRowHeight;
    caption(kMainSecondColumn, y, "Filter Mode");
    masterFilterMode = new GORadioButtonColumn(kMainSecondColumn + kMainSecondOffset, y, 2, column, this,
                                               P + kMasterFilterMode, true);
    addControlAndRegister(masterFilterMode);
    caption(kMainSecondColumn + kMainSecondOffset + 30, y, "Sustain Mode");
    sustainMode = new GORadioButtonColumn(kMainSecondColumn + kMainSecondOffset + 30 + kMainCaptionWidth + 4, y, 2, column, this,
                                          P + kSustainMode, true);
    addControlAndRegister(sustainMode);
    y += kMainRowHeight;
    const struct
    {
        const char* text;
        int tag;
    } buttons[] = {{"Solo", P + kSoloMode},
                   {"Solo Legato", P + kSoloLegato},
                   {"Glide Legato", P + kGlideLegato},
                   {"Latch", kMasterLatch + partIndex},
                   {"Expression", kMasterExpression + partIndex},
                   {"Sustain", kMasterSustainEnable + partIndex}};
    for (const auto& b : buttons)
    {
        caption(kMainSecondColumn, y, b.text);
        addButton(kMainSecondColumn + kMainSecondOffset, y + 2, b.tag);
        y += kMainRowHeight;
    }
    caption(kMainGlideColumn, kMainGlideTop + 130, "Trigger");
    addMenu(kMainGlideColumn + kMainCaptionWidth + 4, kMainGlideTop + 130, 128, kMasterTrigger + partIndex,
            {"Trigger immediate", "Trigger next 1/16", "Trigger next beat", "Trigger next bar"});

    // Glide: the all-layers button, the four layer buttons 17 pixels apart, the tapered time slider.
    y = kMainGlideTop;
    caption(kMainGlideColumn, y, "Glide");
    allGlide = addButton(kMainGlideColumn + 17 * PartEditorIds::kLayerCount + 12, y + 30, -1);
    for (int l = 0; l < PartEditorIds::kLayerCount; ++l)
        layerGlide[size_t(l)] =
            addButton(kMainGlideColumn + 17 * l, y + 30, PartEditorIds::layerBase(partIndex, l) + kLayerGlide);
    caption(kMainGlideColumn + 120, y, "Glide Time");
    glideTime = new GOVertSlider(kMainGlideColumn + 165, y + 24, this, P + kGlideTime, 0, 0, 0, nullptr,
                                 kMainVertHandle, GOVertSlider::kDefaultTrack, 0, 0, 0, 85, nullptr,
                                 nullptr, nullptr, nullptr, false, nullptr, nullptr);
    addControlAndRegister(glideTime);

    // The patch information panel and the layer overview are the two pages of a switch (buildInfoLayerSwitch).
    infoPage = new GOPane(this, partBase);
    overviewPage = new GOPane(this, partBase);

    // The picture of the part's patch, with the product's default part picture until one is shown.
    XjString images;
    if (engine != nullptr) engine->getImagesFolder(images);
    const std::string defaultPicture =
        images.getLength() > 0 ? (std::filesystem::path(images.getText()) / "default part image.jpg").string() : std::string();
    // A click on it goes up the chain: the part editor opens its patch browser.
    patchImage = new GOCanvasWithBitmapFromDiskFile(
        CRect(kPatchImageX, kPatchImageY, kPatchImageX + kPatchImageSide, kPatchImageY + kPatchImageSide), true, false,
        false, defaultPicture.empty() ? nullptr : defaultPicture.c_str(), nullptr, this, nullptr, nullptr, false);
    infoPage->addControl(patchImage);

    // The rest of the patch information panel; a patch load fills it (showPatchInfo).
    patchName = makePartPageCaption(kInfoX, kInfoY, kInfoWidth, "");
    patchName->setFontColor(CColor(255, 255, 255, 255));
    infoPage->addControl(patchName);
    patchLibrary = makePartPageCaption(kInfoX, kInfoY + 22, kInfoWidth - 100, "Browser");
    infoPage->addControl(patchLibrary);
    patchSize = makePartPageCaption(kInfoX + kInfoWidth - 90, kInfoY + 22, 90, "0.0mb");
    infoPage->addControl(patchSize);
    // The text and its scroll bar end inside the page's frame.
    description = new GOListControl(kDescriptionX, kDescriptionY, this, -1, nullptr, kDescriptionWidth,
                                    kDescriptionHeight, 14, 0, 0, GOListControl::kParagraph, false, true);
    description->setHoriAlign(kLeftText);
    infoPage->addPane(description);

    // The layer overview: on/off and level of each layer, 61 pixels apart.
    static const char* const letters[] = {"A", "B", "C", "D"};
    for (int l = 0; l < PartEditorIds::kLayerCount; ++l)
    {
        const int row = kMainOverviewTop + kMainOverviewSpacing * l;
        const int base = PartEditorIds::layerBase(partIndex, l);
        overviewPage->addControl(makePartPageCaption(kMainLeft, row, 20, letters[l]));
        layerOn[size_t(l)] = addButton(kMainLeft + 24, row + 2, base + PartEditorIds::kLayerOnOff, overviewPage);
        auto* level = new GOHorizSlider(kMainLeft + 50, row + 2, this, base + PartEditorIds::kLayerLevel, 0, 0, 0, nullptr,
                                        GOHorizSlider::kSmallHandle, GOHorizSlider::kSmallTrack, 0, 0, 0, 106, nullptr,
                                        nullptr, nullptr, nullptr, false, nullptr, nullptr, false);
        level->setDefaultValue(unityFaderPosition());
        overviewPage->addControlAndRegister(level);
        layerLevel[size_t(l)] = level;
    }
    addLayerSources();
    buildInfoLayerSwitch();
}

void PerPartMainPane::buildInfoLayerSwitch()
{
    // The panel's details button: the part editor shows the patch's details over the page.
    detailsImage = makeLayerPageButton(kDetailsButtonWidth, 18, "Details");
    detailsButton = new GOKickButton(kDetailsButtonX, kDetailsButtonY, this, -1, detailsImage, false);
    infoPage->addControl(detailsButton);

    // Position 0 shows the panel, position 1 the overview; the panel comes first.
    infoLayerSwitch = new TabbedPaneWithRadioBar(2, makeLayerPageBar(kSwitchCellWidth, kSwitchHeight, {"Info", "Layers"}),
                                                 kSwitchX, kSwitchY, this, partBase, nullptr);
    infoLayerSwitch->addTab(infoPage, "Info");
    infoLayerSwitch->addTab(overviewPage, "Layers");
    infoLayerSwitch->selectTab(kInfoPosition, false);
    addPane(infoLayerSwitch);
}

void PerPartMainPane::showInfoOrLayers(int position)
{
    if (position != kInfoPosition && position != kLayerOverviewPosition) return;
    infoLayerSwitch->selectTab(position, false);
    invalid();
}

int PerPartMainPane::getInfoOrLayersPosition() const { return infoLayerSwitch->getCurrentIndex(); }

bool PerPartMainPane::isDetailsButton(const CControl* control) const
{
    return control != nullptr && control == detailsButton;
}

void PerPartMainPane::addLayerSources()
{
    // Beside each row of the layer overview: what the layer plays, with its soundsource arrows.
    layerSources = new MainPageLayerSources(kMainLeft, kMainOverviewTop, partIndex, engine, this);
    overviewPage->addPane(layerSources);
}

int PerPartMainPane::idle()
{
    return layerSources->idle();
}

PerPartMainPane::~PerPartMainPane()
{
    // The page owns its controls (a second deleteControls by the part editor finds none), then its lamp strip.
    // The switch's pages go first: the one shown is a view of the switch, the other only registered.
    removePane(velocityCurve, true);
    delete velocityCurve;
    infoPage->removePane(description, true);
    delete description;
    overviewPage->removePane(layerSources, true);
    delete layerSources;
    if (GOPane* shown = infoLayerSwitch->getPage(infoLayerSwitch->getCurrentIndex()))
        infoLayerSwitch->removePane(shown, true);
    removePane(infoLayerSwitch, true);
    CBitmap* switchImage = infoLayerSwitch->getBar() != nullptr ? infoLayerSwitch->getBar()->getBackground() : nullptr;
    delete infoLayerSwitch;
    if (switchImage != nullptr) switchImage->forget();
    for (GOPane* page : {infoPage, overviewPage})
    {
        page->deleteControls();
        delete page;
    }
    detailsImage->forget();
    deleteControls();
    lamp->forget();
    column->forget();
    velocityBarImage->forget();
}

GOPopupMenu* PerPartMainPane::addMenu(int x, int y, int width, int tag, const std::vector<const char*>& entries)
{
    auto* menu = new GOPopupMenu(x, y, this, tag, false, false, 0, width);
    for (const char* e : entries) menu->addEntry(e);
    menu->setCurrentIndex(0, 0);
    addControlAndRegister(menu);
    return menu;
}

GOOnOffButton* PerPartMainPane::addButton(int x, int y, int tag, GOPane* pane)
{
    auto* button = new GOOnOffButton(x, y, this, tag, lamp, false);
    GOPane& to = pane != nullptr ? *pane : *this;
    if (tag >= 0)
        to.addControlAndRegister(button);
    else
        to.addControl(button);
    return button;
}

namespace
{
// The browser's descriptor of a part's patch: its name, library and folder.
SimpleEntryDescriptor patchEntryOf(const SoundsourceEntry& patch)
{
    SimpleEntryDescriptor entry;
    entry.name = patch.name;
    entry.library = patch.library;
    entry.folderPath = patch.folder;
    return entry;
}
} // namespace

SimpleEntryDescriptor PerPartMainPane::getPatchEntry() const
{
    SimpleEntryDescriptor entry;
    if (auto* synth = dynamic_cast<SynthEngine*>(engine))
    {
        std::lock_guard<std::recursive_mutex> guard(synth->getStateLock());
        entry = patchEntryOf(synth->getEntryDescriptor());
    }
    return entry;
}

void PerPartMainPane::showPatchInfo(SimpleProjectObjectIndex* index)
{
    // The patch as the part keeps it, copied under the part's state lock that its loads hold.
    SimpleEntryDescriptor entry;
    XjString title, library;
    if (auto* synth = dynamic_cast<SynthEngine*>(engine))
    {
        std::lock_guard<std::recursive_mutex> guard(synth->getStateLock());
        const SoundsourceEntry& patch = synth->getEntryDescriptor();
        entry = patchEntryOf(patch);
        synth->getPresetTitle(title, false);
        // The program name holds at most kNameLength - 1 characters: a longer patch name is shown whole. A part
        // with no program name (nothing loaded yet) shows its patch's name.
        const bool cut = int(title.getLength()) == XjEngine::kNameLength - 1 && patch.name.startsWith(title);
        if ((title.getLength() == 0 || cut) && patch.name.getLength() > 0) title = patch.name;
        if (title.getLength() > 0 && synth->isModified() != 0) title.append("*");
        if (patch.library.getLength() > 0)
            library = patch.library;
        else
            synth->getPatchLibraryName(library);
    }
    patchImage->showPartImage(entry, index, false, true, engine);
    patchName->setText(title.getText() != nullptr ? title.getText() : "");
    // "<library> Patch"; a part whose patch comes from no library keeps the plain "Browser".
    XjString label("Browser");
    if (library.getLength() > 0)
    {
        label = "";
        label.appendFormat("%s Patch", library.getText());
    }
    patchLibrary->setText(label.getText());

    // Size and description are the tags of the patch's entry in the index; an unknown patch shows neither.
    SimpleEntryDescriptor found = entry;
    XjStringList descriptions;
    const bool known = index != nullptr && entry.name.getLength() > 0 &&
                       index->getEntryAttributeValues(found, "Description", descriptions);
    XjString size;
    patchSize->setText(known && formatSizeText(found.attributes, size) ? size.getText() : "");
    XjString text;
    if (known) found.attributes.formatValues("Description", nullptr, text, false, 2, true);
    description->setParagraphText(text.getText() != nullptr ? text.getText() : "", nullptr, true);
    setDirty(true);
}

bool PerPartMainPane::isPatchImage(const CControl* control) const
{
    return control != nullptr && control == patchImage;
}

GOOnOffButton* PerPartMainPane::getLayerGlideButton(int layer) const
{
    return layer >= 0 && layer < 4 ? layerGlide[size_t(layer)] : nullptr;
}
GOOnOffButton* PerPartMainPane::getLayerOnButton(int layer) const
{
    return layer >= 0 && layer < 4 ? layerOn[size_t(layer)] : nullptr;
}
GOHorizSlider* PerPartMainPane::getLayerLevelSlider(int layer) const
{
    return layer >= 0 && layer < 4 ? layerLevel[size_t(layer)] : nullptr;
}
bool PerPartMainPane::isTimeScaleIndicatorShown() const { return timeScaleIndicator->isVisible(); }
bool PerPartMainPane::isShareIndicatorShown() const { return shareIndicator->isVisible(); }

//==============================================================================
float PerPartMainPane::gainValue(int entry) { return kMainPageGainTable[std::clamp(entry, 0, kGainEntries - 1)]; }

int PerPartMainPane::nearestGainEntry(float value)
{
    int best = 0;
    for (int n = 1; n < kGainEntries; ++n)
        if (std::fabs(kMainPageGainTable[n] - value) < std::fabs(kMainPageGainTable[best] - value)) best = n;
    return best;
}

float PerPartMainPane::glideSliderToValue(float s)
{
    const float v = s > 0.5f ? (s - 0.5f) * 1.5f + 0.25f : s * 0.5f;
    return std::clamp(v, 0.0f, 1.0f);
}

float PerPartMainPane::glideValueToSlider(float v)
{
    const float s = v > 0.25f ? (v - 0.25f) * 0.6666667f + 0.5f : 2.0f * v;
    return std::clamp(s, 0.0f, 1.0f);
}

void PerPartMainPane::velocityPresetValues(int position, float values[4])
{
    static constexpr float kPresets[kVelocityPresets][4] = {
        {0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.8f, 0.5f, 0.5f}, {0.8f, 0.2f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.0f, 1.0f}};
    const auto& preset = kPresets[std::clamp(position, 0, kVelocityPresets - 1)];
    std::copy(std::begin(preset), std::end(preset), values);
}

void PerPartMainPane::applyVelocityPreset(CDrawContext* context, int position)
{
    float values[4];
    velocityPresetValues(position, values);
    LayerPageUndoStep step(dynamic_cast<SynthEngine*>(engine), "Velocity Curve", partBase, -1, kVelocityUndoTag);
    for (int i = 0; i < 4; ++i)
    {
        sendChange(context, partBase + kVelocityCurveX + i, values[i]);
        showVelocityCurve(i, values[i]);
    }
}

void PerPartMainPane::showVelocityCurve(int which, float value)
{
    // The display draws the curve; the bar shows its shape, which is the position of the preset of that shape.
    velocityCurve->setCurveValue(value, which);
    const int shape = SimpleCurveEditor::shapeIndex(velocityCurve->getValue(SimpleCurveEditor::kX),
                                                    velocityCurve->getValue(SimpleCurveEditor::kY),
                                                    velocityCurve->getValue(SimpleCurveEditor::kGain));
    if (velocityPresets->getSelectedIndex() == shape) return;
    velocityPresets->setSelectedIndex(shape);
    velocityPresets->setDirty(true);
}

void PerPartMainPane::sendChange(CDrawContext* context, int tag, float value)
{
    SignalControl change(tag, value);
    GOPane::valueChanged(context, &change);
}

//==============================================================================
void PerPartMainPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == nullptr) return;
    if (control == gainMenu)
    {
        sendChange(context, control->getTag(), gainValue(gainMenu->getSelectedIndex()));
        return;
    }
    if (control == velocityPresets)
    {
        applyVelocityPreset(context, velocityPresets->getSelectedIndex());
        return;
    }
    if (control == allGlide)
    {
        // Every layer follows the all-layers button, each one a change of its own.
        for (GOOnOffButton* b : layerGlide)
        {
            b->setValue(allGlide->getValue());
            b->setDirty(true);
            GOPane::valueChanged(context, b);
        }
        return;
    }
    if (control == octaveMenu)
    {
        // The octave is the part's: every layer gets it, then the menu's own tag (layer A) goes on.
        for (int l = 0; l < PartEditorIds::kLayerCount; ++l)
            sendChange(context, PartEditorIds::layerBase(partIndex, l) + kLayerOctave, control->getValue());
        GOPane::valueChanged(context, control);
        return;
    }
    if (control == scaleMenu)
    {
        GOPane::valueChanged(context, control);
        showScale();
        return;
    }
    if (control == glideTime)
    {
        // The slider is tapered: the parameter gets the mapped value, never the raw position.
        sendChange(context, control->getTag(), glideSliderToValue(control->getValue()));
        return;
    }
    GOPane::valueChanged(context, control);
}

void PerPartMainPane::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    const int local = tag - partBase;
    for (int l = 0; l < PartEditorIds::kLayerCount; ++l)
        if (tag == PartEditorIds::layerBase(partIndex, l) + kLayerGlide)
        {
            // The all-layers button shows whether any layer glides; it is set quietly (nothing is sent).
            bool any = false;
            for (GOOnOffButton* b : layerGlide) any = any || b->getValue() > 0.01f;
            allGlide->setValue(any ? 1.0f : 0.0f);
            allGlide->setDirty(true);
        }
    if (local == kTuningId || local == PartEditorIds::kPatchLoaded) showScale();
    if (local >= kVelocityCurveX && local < kVelocityCurveX + 4) showVelocityCurve(local - kVelocityCurveX, value);
    if (local == kEngineGain)
    {
        gainMenu->setCurrentIndex(nearestGainEntry(value), 0);
        gainMenu->setDirty(true);
    }
    else if (local == kGlideTime)
    {
        glideTime->setValue(glideValueToSlider(value));
        glideTime->setDirty(true);
    }
    else if (local == kTimeScale)
    {
        timeScaleIndicator->setVisible(timeScaleMenu->getSelectedIndex() != kNormalTimeScale);
        invalid();
    }
    else if (local == kShare)
    {
        shareIndicator->setVisible(shareMenu->getSelectedIndex() != kNormalShare);
        invalid();
    }
}

int PerPartMainPane::collectParameterTags(XjIntArray& list, bool recurse, bool attachedOnly)
{
    XjIntArray all;
    GOPane::collectParameterTags(all, recurse, attachedOnly);
    for (int i = 0; i < all.count; ++i)
        if (all.get(i) != partBase + kTuningId && all.get(i) != partBase + PartEditorIds::kPatchLoaded)
            list.addUnique(all.get(i));
    return 1;
}

void PerPartMainPane::broadcast(int code)
{
    showScale();
    GOPane::broadcast(code);
}

void PerPartMainPane::loadPreset(const XjString& path, int)
{
    if (engine != nullptr) CustomSettingsControls::setPatchScale(*engine, path.getText());
    showScale();
}

void PerPartMainPane::showScale()
{
    scaleMenu->showTuningFile();
    scaleMenu->setDirty();
    const char* shown = scaleMenu->getDisplayText();
    scaleIndicator->setVisible(shown != nullptr && std::string(shown) != "Equal Temperament");
    invalid();
}

bool PerPartMainPane::isScaleIndicatorShown() const
{
    return scaleIndicator->isVisible();
}
