#include "gui/panes/custom/CustomPane.h"

#include "gui/panes/common/ButtonStrip.h"
#include "gui/panes/custom/CustomControlList.h"
#include "gui/panes/custom/CustomCurveFile.h"
#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/custom/CustomMenuControl.h"
#include "gui/panes/custom/CustomPageStart.h"
#include "gui/panes/custom/CustomRadioControl.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/custom/CustomStyledControls.h"
#include "gui/panes/custom/CustomWaveforms.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/panes/common/PartPatchIndex.h"
#include "gui/panes/common/PartEditorIds.h"

#include "engine/part/LfoParams.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include "dsp/FaderTaper.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/controls/ControlDetents.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithLabel.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
constexpr CColor kInspectorText = CustomInspectorStyle::kText;
CColor toColour(const SkinColour& c)
{
    return CColor(c.red, c.green, c.blue, c.alpha);
}

/** The routing a knob shows: its displayed routing, the first when that is negative or beyond the list. */
int displayedRoutingOf(const CustomControlInfo& record)
{
    const int r = record.preferredTarget;
    return r >= 0 && r < record.getTargetCount() ? r : 0;
}

/** A knob routed to an LFO's rate snaps to the synced rates while the LFO's sync is on. */
void showSyncDetents(CControl* widget, const CustomControlInfo& record, bool synced)
{
    // The detents belong to the knob inside its labelled compound.
    auto* compound = dynamic_cast<CompoundControl*>(widget);
    CControl* knob = compound != nullptr && compound->getMainItem() != nullptr ? compound->getMainItem() : widget;
    ControlWithDetents::removeDetents(knob);
    if (synced && record.getTargetCount() > 0)
        ControlWithDetents::addRatioDetents(knob, &record.targets[size_t(displayedRoutingOf(record))]);
}

double steadyMilliseconds()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

//==============================================================================
CustomPane::CustomPane(int part, XjSynthEngine& partEngine, GOControlListener* parentListener, int levelTag)
    : GOPane(parentListener, PartEditorIds::partBase(part)), engine(partEngine), model(partEngine), partIndex(part),
      partBase(PartEditorIds::partBase(part)), partLevelTag(levelTag), libraryLookup(CustomPageStart::findIndexedLibrary), now(steadyMilliseconds)
{
    builtKinds.fill(-1);
    waveforms = std::make_unique<CustomWaveforms>(*this, partEngine, partBase);
    buildInspector();
    buildInfoPage();
    engine.setLearnListener(this);
    readSkin();
    layoutFramePages();
    rebuildPatchNamePane();
    showFramePages();
    rebuildPage(false);
}

CustomPane::~CustomPane()
{
    closing = true;
    engine.setLearnListener(nullptr);
    deleteControls();
    setSecondBackground(nullptr, 0, 0);
    setBackground(nullptr, kOriginX, kOriginY);
    skin.releaseImages();
    if (plainBackground != nullptr) plainBackground->forget();
    if (switchImage != nullptr) switchImage->forget();
    if (sidePageButtonImage != nullptr) sidePageButtonImage->forget();
}

void CustomPane::deleteControls()
{
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        if (!waveforms->owns(widgets[i])) retire(widgets[i]);
        retire(labels[i]);
        widgets[i] = labels[i] = nullptr;
        builtKinds[i] = -1;
    }
    for (GOTextDisplayOnOff* entry : pageBar) retire(entry);
    pageBar.clear();
    waveforms->retireAll();
    waveforms->trim(0);
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        for (CControl* c : retired) delete c;
        retired.clear();
    }
    if (routingArea != nullptr) sidePage->removePane(routingArea, true);
    delete routingArea;
    if (controlList != nullptr) removePane(controlList, true);
    delete controlList;
    routingArea = nullptr;
    controlList = nullptr;
    if (patchNamePane != nullptr) removePane(patchNamePane, true);
    delete patchNamePane;
    patchNamePane = nullptr;
    retiredPatchNamePanes.clear();
    settingsControls.reset(); // its view; its menus and lock are the page's controls
    if (sidePage != nullptr) inspectorFields.release(*sidePage);
    if (pageMenu != nullptr)
    {
        setContextMenu(nullptr, CRect());
        pageMenu->forget();
        pageMenu = nullptr;
    }
    GOPane::deleteControls();
    if (sidePage != nullptr) sidePage->deleteControls();
    sidePageButton = nullptr;
    closeButton = nullptr;
    listToggle = nullptr;
    copyButton = pasteButton = addPageButton = nullptr;
    learnMoreButton = nullptr;
    legalInfoButton = helpButton = nullptr;
    partImage = nullptr;
    settingsBackground = infoBackground = containerBackground = nullptr;
    settingsLinkArea = splashHotSpot = nullptr;
    overlays.fill(nullptr);
    infoPatchName = nullptr;
    infoText = nullptr;
    infoScrollBar = nullptr;
    imageInfoSettings = nullptr;
    gainMenu = nullptr;
    gainCarrier = nullptr;
    octaveMenu = nullptr;
    octaveCarriers.fill(nullptr);
    mlccButton = nullptr;
    pageNameField = nullptr;
    commandButtons.fill(nullptr);
    inspectorLines.fill(nullptr);
    fields.fill(nullptr);
    captureButtons.fill(nullptr);
    clearButtons.fill(nullptr);
    sceneTriggers.fill(nullptr);
    if (sceneMenu != nullptr) sceneMenu->forget();
    sceneMenu = nullptr;
    presetMenus.fill(nullptr);
    kindMenu = nullptr;
    backdrop = nullptr;
    backgroundStrip = nullptr;
    closing = true;
}

//==============================================================================
CControl* CustomPane::controlWidget(int i) const
{
    return i >= 0 && i < CustomPageModel::kSlotCount ? widgets[size_t(i)] : nullptr;
}

CControl* CustomPane::controlLabel(int i) const
{
    if (i < 0 || i >= CustomPageModel::kSlotCount) return nullptr;
    if (CustomStyledControls::carriesLabel(builtKinds[size_t(i)]))
        if (GOTextDisplay* label = CustomStyledControls::labelOf(widgets[size_t(i)])) return label;
    return labels[size_t(i)];
}

CRect CustomPane::controlArea(int i) const
{
    const CControl* w = controlWidget(i);
    if (w == nullptr) return CRect();
    // A labelled control is selected and moved by itself, not by its label.
    CRect area = CustomStyledControls::carriesLabel(builtKind(i)) ? CustomStyledControls::controlBoxOf(w)
                                                                   : w->getViewSize();
    if (area.getWidth() < 1 || area.getHeight() < 1) area = CRect(area.left, area.top, area.left + 60, area.top + 60);
    return area;
}

int CustomPane::builtKind(int i) const
{
    return i >= 0 && i < CustomPageModel::kSlotCount ? builtKinds[size_t(i)] : -1;
}

int CustomPane::slotOfTag(int tag) const
{
    const int i = tag - partBase - kControlValueId;
    return i >= 0 && i < CustomPageModel::kSlotCount ? i : -1;
}

int CustomPane::slotAt(const CPoint& where) const
{
    // Children later in the container lie above: search from the top.
    int best = -1;
    size_t bestOrder = 0;
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
    {
        CControl* w = widgets[size_t(i)];
        if (w == nullptr || !controlArea(i).pointInside(where)) continue;
        const auto it = std::find(getChildren().begin(), getChildren().end(), static_cast<CView*>(w));
        const size_t order = size_t(it - getChildren().begin());
        if (best < 0 || order > bestOrder) best = i, bestOrder = order;
    }
    return best;
}

int CustomPane::displayedParameter(const CustomControlInfo& record) const
{
    if (const int fixed = CustomPageModel::fixedTarget(record.kind); fixed >= 0) return fixed;
    if (!record.targets.empty()) return record.targets.front().parameterId;
    return -1;
}

void CustomPane::readSkin()
{
    skin.releaseImages();
    skin.resetDefaults(layout);
    SkinPatchIdentity patch;
    XjString library;
    engine.getPatchLibraryName(library);
    patch.engineLibraryName = library.getText() != nullptr ? library.getText() : "";
    CustomSkinLoader::Report report;
    CustomSkinLoader::load(skin, layout, patch, libraryLookup, report);
    framePlacedBySkin = report.fileStatus == SkinFileStatus::read;
    showBackgrounds(secondBackgroundPicture());
    placeBackgroundStrip();
    rebuildFrameMenus();
    if (settingsControls != nullptr)
    {
        settingsControls->setLockImage(skin.frameImages[kSkinLockButton]);
        settingsControls->setThinningImages(skin.frameImages[kSkinThinningButton], skin.frameImages[kSkinLockButton]);
        CBitmap* switchImages[CustomSettingsControls::kSwitchCount] = {
            skin.frameImages[kSkinArpButton], skin.frameImages[kSkinSoloButton], skin.frameImages[kSkinGlideButton]};
        settingsControls->setSwitchImages(switchImages);
        // The velocity view takes the skin's On colour, point image and the twelfth vertical-slider style.
        const int curveStyle = CustomSkin::kStylesPerFamily - 1;
        settingsControls->setCurveArt(toColour(skin.colours[kSkinOnColour]),
                                      skin.frameImages[kSkinVelocityCurvePoint],
                                      skin.styleImage(kSkinVertSliderHandle, curveStyle),
                                      skin.styleImage(kSkinVertSliderSlot, curveStyle),
                                      skin.styleImage(kSkinVertSliderSlotHighlight, curveStyle));
    }
    for (const std::string& warning : report.warnings) showNotice(warning.c_str());
    if (!report.message.empty()) showNotice(report.message.c_str());
}

//==============================================================================
void CustomPane::retire(CControl* widget)
{
    if (widget == nullptr) return;
    removeControl(widget, true);
    std::lock_guard<std::mutex> guard(retiredLock);
    retired.push_back(widget);
}

void CustomPane::trimRetired()
{
    std::lock_guard<std::mutex> guard(retiredLock);
    if (retired.size() <= kRetiredKept) return;
    const size_t drop = retired.size() - kRetiredKept;
    for (size_t i = 0; i < drop; ++i) delete retired[i];
    retired.erase(retired.begin(), retired.begin() + std::ptrdiff_t(drop));
}

CControl* CustomPane::buildWidget(int slot, const CustomControlInfo& record, int& kind)
{
    kind = record.kind;
    // A patch's record and a skin may hold any numbers: the sum is taken wide and held within the page.
    const SkinPoint shift = skin.positions[kSkinAllControls];
    const int x = kOriginX + CustomPageModel::withinPage(int64_t(record.x) + int64_t(shift.x));
    const int y = kOriginY + CustomPageModel::withinPage(int64_t(record.y) + int64_t(shift.y));
    int tag = tagOf(slot);
    if (const int fixed = CustomPageModel::fixedTarget(kind); fixed >= 0) tag = partBase + fixed;
    if (kind == 16 || kind == 34) tag = partLevelTag;
    const int width = std::min(record.width, CustomPageModel::kMaxWidth);
    const float rest = record.polarity == 1 ? 0.5f : 0.0f;

    switch (kind)
    {
    case 7:
    case 34:
    {
        CControl* knob = CustomStyledControls::knob(skin, record, x, y, this, tag);
        knob->setDefaultValue(kind == 34 ? 0.75f : rest);
        return knob;
    }
    case 8:
    case 16:
    {
        CControl* s = CustomStyledControls::horizSlider(skin, record, x, y, this, tag);
        s->setDefaultValue(kind == 16 ? 0.75f : rest);
        return s;
    }
    case 9:
    {
        CControl* s = CustomStyledControls::vertSlider(skin, record, x, y, this, tag);
        s->setDefaultValue(rest);
        return s;
    }
    case 5:
    {
        auto* t = makeInspectorText(x, y, std::max(width, 1), 14, record.showName ? record.label.getText() : "",
                           toColour(skin.colours[kSkinPlainTextColour]));
        t->setFont(skinFamilyFont(skin, kSkinPlainTextFont, record.labelSize));
        return t;
    }
    case 6:
    {
        // A text on/off button: the on/off text family, in the skin's On and Off colours on nothing.
        auto* b = makeInspectorButton(x, y, std::clamp(width, 20, CustomPageModel::kMaxWidth), this, tag, true,
                                      record.label.getText() != nullptr ? record.label.getText() : "");
        b->setColours(toColour(skin.colours[kSkinOnColour]), toColour(skin.colours[kSkinOffColour]), kTransparentCColor,
                      kTransparentCColor, kTransparentCColor, kTransparentCColor);
        b->setFont(skinFamilyFont(skin, kSkinOnOffTextFont, record.labelSize));
        return b;
    }
    case 4:
    case 32:
    case 33:
        return CustomStyledControls::onOffButton(skin, record, x, y, this, tag);
    case 13:
    case 15:
    case 22:
    case 30:
    case 31:
        return CustomMenuControl::build(record, x, y, tag, std::min(width < 0 ? 120 : width, CustomPageModel::kMaxWidth),
                                        this, skin);
    case 10:
    case 11:
    case 19:
    case 20:
    case 21:
    case 23:
        // Scene buttons show the scene parameter; choosing one sends its scene's trigger (the second tag + k).
        if (kind == 19 || kind == 20)
            return CustomRadioControl::build(record, x, y, partBase + kSceneId, width, this, skin,
                                             partBase + kSceneTriggerId);
        return CustomRadioControl::build(record, x, y, tag, width, this, skin);
    case 17:
    case 18:
    {
        const int length = std::clamp(width, 0, CustomPageModel::kMaxWidth), half = length / 2;
        auto* line = kind == 17 ? makeInspectorText(x - half, y, std::max(length, 1), 1, "", kInspectorText)
                                : makeInspectorText(x, y - half, 1, std::max(length, 1), "", kInspectorText);
        line->setBackColor(toColour(skin.colours[kSkinLineColour]));
        return line;
    }
    case 12:
    {
        // The skin's picture of the record's style; a skin without one shows nothing.
        CBitmap* picture = skin.styleImage(kSkinGraphic, record.style);
        if (picture == nullptr) break;
        return new GOCanvas(x, y, picture, this, -1);
    }
    case 14:
        // Two bars, the part's left and right output, fed at idle.
        return CustomStyledControls::meter(skin, x, y);
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
    case 29:
        if (CControl* display = waveforms->build(record, x, y, skinFontPoints(std::clamp(record.labelSize, 0, 5)),
                                                 toColour(skin.colours[kSkinOnColour])))
            return display;
        break;
    default:
        break;
    }
    kind = -1; // graphics without a picture, and waveforms past the limit, have no widget
    return nullptr;
}

void CustomPane::rebuildPage(bool rereadSkin)
{
    if (closing) return;
    rebuildPending = false;
    if (rereadSkin)
    {
        readSkin();
        // With pages, the bar reaches every page a control uses; without, page 0 is the page.
        int pages = 1;
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
        {
            CustomControlInfo r;
            if (model.copy(i, r) && r.kind != 0 && r.page != CustomPageModel::kMlccPage && r.page >= 0 &&
                r.page < CustomPageModel::kMaxBarPages)
                pages = std::max(pages, r.page + 1);
        }
        if (!pagesEnabled()) shownPageId = kFirstUserPage;
        buildPageBar(pagesEnabled() ? std::max(pages, barPages) : 0);
        if (shownPageId >= kFirstUserPage + barPages && pagesEnabled()) shownPageId = kFirstUserPage;
        layoutFramePages();
        rebuildPatchNamePane();
        showFramePages();
    }
    for (CControl* c : {static_cast<CControl*>(addPageButton), static_cast<CControl*>(pageNameField)})
        if (c != nullptr) c->setVisible(pagesEnabled());
    for (size_t i = 0; i < widgets.size(); ++i)
    {
        if (!waveforms->owns(widgets[i])) retire(widgets[i]);
        retire(labels[i]);
        widgets[i] = labels[i] = nullptr;
        builtKinds[i] = -1;
        detentSwitches[i] = -1;
        routedIds[i].clear();
    }
    waveforms->retireAll();

    // Stacking order: layer, then slot; a record the engine holds busy is built at a later idle.
    std::vector<std::pair<int, int>> order;
    std::array<CustomControlInfo, CustomPageModel::kSlotCount> records;
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
    {
        if (!model.copy(i, records[size_t(i)]))
        {
            rebuildPending = true;
            continue;
        }
        const CustomControlInfo& r = records[size_t(i)];
        // Only the shown page's controls are built.
        if (r.kind != 0 && r.layer >= 0 && r.layer < kLayerLimit &&
            CustomPageModel::pageShowing(r.page) == shownUserPage())
            order.emplace_back(r.layer, i);
    }
    std::sort(order.begin(), order.end());
    // One notice per rebuild: the last one a control gave.
    const char* message = nullptr;
    for (const auto& [layer, i] : order)
    {
        CustomControlInfo& r = records[size_t(i)];
        // A slider's or menu's natural width (its style's image's, else 120) becomes the width it is built with.
        if (r.width < 0 && (r.kind == 8 || r.kind == 9 || r.kind == 13 || r.kind == 15 || r.kind == 22 ||
                            r.kind == 30 || r.kind == 31))
        {
            r.width = CustomStyledControls::naturalWidth(skin, r.kind, r.style);
            model.store(i, r);
        }
        int kind = -1;
        CControl* w = buildWidget(i, r, kind);
        if (CustomRadioControl::lacksKnobLabels(r)) message = CustomRadioControl::kKnobLabelsMessage;
        if (waveforms->takeLimitReached()) message = CustomWaveforms::kLimitMessage;
        if (w == nullptr) continue;
        widgets[size_t(i)] = w;
        builtKinds[size_t(i)] = kind;
        if (CustomPageModel::isSceneKind(r.kind)) attachSceneMenu(w);
        for (const CustomParameterTarget& t : r.targets) routedIds[size_t(i)].push_back(t.parameterId);
        if (kind == 7 && r.getTargetCount() > 0)
            if (const int sync = lfoSyncSwitchOfRate(r.targets[size_t(displayedRoutingOf(r))].parameterId); sync >= 0)
            {
                detentSwitches[size_t(i)] = sync;
                showSyncDetents(w, r, engine.getParameter(sync) > 0.01f);
            }
        const bool waveform = waveforms->owns(w); // embedded with its own pane
        if (!waveform && w->getTag() >= 0)
            addControlAndRegister(w);
        else if (!waveform)
            addControl(w);
        // Buttons, knobs, sliders, radio groups and menus carry their label in their compound; texts, text
        // buttons, lines, graphics and meters have none; a waveform's label lies under its wave.
        if (waveform && r.showName && r.label.getLength() > 0)
        {
            // Its label gap is its wave height: the label lies right under the wave, in the label family at
            // the record's size and the skin's Label colour.
            const CRect box = w->getViewSize();
            const CFontDesc font = skinFamilyFont(skin, kSkinLabelFont, r.labelSize);
            const int points = int(font.getSize());
            GOTextDisplay* label = makeInspectorText(int(box.left), int(box.bottom),
                                                     std::max(int(box.getWidth()), int(r.label.getLength()) * points),
                                                     std::max(14, points + 4), r.label.getText(),
                                                     toColour(skin.colours[kSkinLabelColour]));
            label->setFont(font);
            labels[size_t(i)] = label;
            addControl(labels[size_t(i)]);
        }
    }
    trimRetired();
    waveforms->trim();
    pushValuesToControls();
    raiseControlList();
    setDirty();
    if (message != nullptr) showNotice(message);
}

void CustomPane::raiseControlList()
{
    // Shown, the list lies over every control of the page, the ones a rebuild adds included.
    if (controlList == nullptr || !controlList->isShown()) return;
    removeView(controlList, false);
    addView(controlList);
    controlList->setFrame(frame);
}

void CustomPane::pushValuesToControls()
{
    valuePushPending = false;
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
    {
        CControl* w = widgets[size_t(i)];
        if (w == nullptr) continue;
        CustomControlInfo record;
        if (!model.copy(i, record))
        {
            valuePushPending = true;
            continue;
        }
        // Meters show levels, waveforms their oscillator's values through their own pane.
        if (record.kind == 14 || CustomWaveforms::isWaveformKind(record.kind)) continue;
        float value = 0.0f;
        if (record.kind == 19 || record.kind == 20 || record.kind == 16 || record.kind == 34)
            value = engine.getParameter(w->getTag() - partBase);
        else if (const int fixed = CustomPageModel::fixedTarget(record.kind); fixed >= 0)
            value = engine.getParameter(fixed);
        else if (record.getTargetCount() > 0)
        {
            if (!engine.getControlValue(i, value)) value = engine.getParameter(kControlValueId + i);
        }
        else
            value = engine.getParameter(kControlValueId + i);
        if (w->getTag() >= 0 && (record.kind == 16 || record.kind == 34) && partLevelTag >= 0)
            continue; // the part level reaches its widgets through the editor's own values
        w->setValue(value);
        w->setDirty();
    }
}

void CustomPane::setParameterValue(int tag, float value)
{
    GOPane::setParameterValue(tag, value);
    const int local = tag - partBase;
    if (local == kPatchLoadedId)
    {
        // The curve's name comes with every patch; the trigger's value may stay the same from load to load.
        if (settingsControls != nullptr) settingsControls->showCurveName();
        // The editor's refreshes repeat the trigger: a new patch is a new trigger value or another patch.
        const std::string identity = patchIdentity();
        if (value == lastPatchTrigger && identity == lastPatchIdentity) return;
        lastPatchTrigger = value;
        lastPatchIdentity = identity;
        // A new patch: its page, its skin, no moves to undo, nothing selected, the MLCC page left.
        mlccShown = false;
        assignArmed = false;
        if (mlccButton != nullptr) mlccButton->setValue(0.0f);
        model.clearMoveHistory();
        // Right after a click on the selected scene control or a paste, the selection stays.
        if (selectionHold == 0) model.deselectAll();
        // With the preference "CustomPaneTabReset" at a number other than 0, the new patch opens on the first page.
        XjString reset;
        if (getPreference("XjEngine", "CustomPaneTabReset", reset) != 0 && reset.getLength() > 0 &&
            std::strtod(reset.getText(), nullptr) != 0.0)
            shownPageId = kFirstUserPage;
        rebuildPage(true);
        refreshInspector();
        if (settingsControls != nullptr) settingsControls->showTuningFile();
        return;
    }
    if (tag == CustomSettingsControls::kThinLockTag && settingsControls != nullptr) settingsControls->thinLockChanged(value);
    if (local == PartEditorIds::kPatchName)
    {
        showPatchPicture();
        showPatchName();
    }
    if (local == kSceneId && paramToInt(value) >= 0 && paramToInt(value) < XjSynthEngine::kSceneCount)
        currentScene = paramToInt(value);
    if (settingsControls != nullptr) settingsControls->parameterChanged(tag);
    if (local == kPartGainId && gainMenu != nullptr) gainMenu->setCurrentIndex(std::clamp(dbForFaderPosition(value) + 24, 0, 34), 0);
    if (local < 0 || local >= PartEditorIds::kPartStride) return;
    for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
        if (detentSwitches[size_t(i)] == local && widgets[size_t(i)] != nullptr)
        {
            CustomControlInfo record;
            if (model.copy(i, record)) showSyncDetents(widgets[size_t(i)], record, value > 0.01f);
        }
    // A routed parameter (or a control's own value) changed: the controls show the value computed back
    // from their routings, whatever order the editor hands the values down in.
    const int own = slotOfTag(tag);
    // The first routed update after an arm is the touch the learn waits for: it is not shown, and the part
    // editor goes back to the page the user touched it on.
    if (own < 0 && assignArmed &&
        std::any_of(routedIds.begin(), routedIds.end(), [local](const std::vector<int>& routed)
                    { return std::find(routed.begin(), routed.end(), local) != routed.end(); }))
    {
        assignArmed = false;
        restoreRequested = true;
        return;
    }
    for (int i = own >= 0 ? own : 0; i < (own >= 0 ? own + 1 : CustomPageModel::kSlotCount); ++i)
    {
        CControl* w = widgets[size_t(i)];
        const std::vector<int>& routed = routedIds[size_t(i)];
        if (w == nullptr || w->getTag() != tagOf(i) || routed.empty()) continue;
        if (own < 0 && std::find(routed.begin(), routed.end(), local) == routed.end()) continue;
        CustomControlInfo record;
        if (!model.copy(i, record))
        {
            valuePushPending = true;
            continue;
        }
        float shown = 0.0f;
        if ((own >= 0 || record.hasTargetParameter(local)) && record.getTargetCount() > 0 &&
            engine.getControlValue(i, shown))
        {
            w->setValue(shown);
            w->setDirty();
        }
    }
}

//==============================================================================
bool CustomPane::acceptsLearnTarget(int id)
{
    // Any parameter of the part but the first ids (patch triggers), the control values and the scene ids;
    // once the parameter menu is made, only what it lists.
    if (id <= 4 || (id >= kControlValueId && id <= kSceneId) || id >= PartEditorIds::kPartStride) return false;
    return !learnableKnown.load() || learnable[size_t(id)].load();
}

void CustomPane::learnCompleted(int control, int id, float)
{
    // May come from the thread that changed the parameter: the page shows it at its next idle.
    std::lock_guard<std::mutex> guard(retiredLock);
    learnedSlot = control;
    learnedId = id;
}

CBitmap* CustomPane::loadSkinFolderImage(const char* name)
{
    if (skin.folder.empty() || skin.folder == "uninitialized") return nullptr;
    CustomSkinLoader::Report report; // the page's own rebuild reports the skin file's faults
    const bool hiRes = CustomSkinLoader::readHiResFlag(skin, skin.folder, true, report);
    CBitmap* image = nullptr;
    CustomSkinLoader::readSkinImage(skin.folder, name, hiRes, image);
    return image;
}

void CustomPane::setCurrentRouting(int routing)
{
    if (routingArea == nullptr) return;
    routingArea->showControl(model.firstSelected());
    routingArea->selectTab(routing);
}
