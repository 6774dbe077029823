#include "gui/panes/CustomPane.h"

#include "gui/panes/ButtonStrip.h"
#include "gui/panes/CustomControlList.h"
#include "gui/panes/CustomCurveFile.h"
#include "gui/panes/CustomInspectorWidgets.h"
#include "gui/panes/CustomMenuControl.h"
#include "gui/panes/CustomPageStart.h"
#include "gui/panes/CustomRadioControl.h"
#include "gui/panes/CustomRoutingArea.h"
#include "gui/panes/CustomSettingsControls.h"
#include "gui/panes/CustomStyledControls.h"
#include "gui/panes/CustomWaveforms.h"
#include "gui/browser/GOParamHierMenu.h"
#include "gui/panes/PartBrowserPanes.h"
#include "gui/panes/PartEditorIds.h"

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
#include "gui/toolkit/CompoundControl.h"
#include "gui/toolkit/ControlDetents.h"
#include "gui/toolkit/GOCanvas.h"
#include "gui/toolkit/GOKnob.h"
#include "gui/toolkit/GOKnobWithLabel.h"
#include "gui/toolkit/GOMeter.h"
#include "gui/toolkit/GOOnOffButton.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOSlider.h"
#include "gui/toolkit/GOSliderWithLabel.h"
#include "gui/toolkit/GOTextEdit.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/NotificationAlert.h"
#include "gui/toolkit/PatchNameWithSteppersPane.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
constexpr CColor kInspectorText = CustomInspectorStyle::kText;
constexpr CColor kInspectorBack = CustomPane::kInspectorBackColour;
constexpr CColor kInspectorOn = CustomPane::kHighlightColour;
/** The toolkit's popup style flag of menus drawn over background art. */
constexpr int32_t kMenuArtStyleFlag = 0x800;
constexpr int kButtonWidth = 165, kButtonHeight = 17, kButtonPitch = 21;
/** The column right of the command buttons: the page tools, wide enough for their names. */
constexpr int kToolsX = CustomPane::kInspectorX + 178;
const char* const kCommandTexts[CustomPane::kCommandCount] = {
    "Create New Control", "Delete Control", "Clear All Routings", "Assign To Next Touched...",
    "Undo Last Move",     "Restore Orig Params", "Send To Back", "Lock (prevent changes)", "Clear All Scenes"};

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

void CustomPane::buildInspector()
{
    backdrop = makeInspectorText(kOriginX, kOriginY, kPageRight - kOriginX, 660 - kOriginY, "", kInspectorText);
    backdrop->setBackColor(kBackdropColour);
    addControl(backdrop);
    // The strip under a short skin background lies right in front of the backdrop; hidden until a skin's
    // background places it.
    backgroundStrip = makeInspectorText(kOriginX, kOriginY, 1, 1, "", kInspectorText);
    backgroundStrip->setBackColor(kBackgroundStripColour);
    backgroundStrip->setMouseEnabled(false);
    backgroundStrip->setVisible(false);
    addControl(backgroundStrip);
    // The inspector lies on the side page, which the part editor shows in its left column; its widgets report
    // to the page. The page's Close button takes the editor back to the page it showed before.
    closeButton = makeInspectorButton(kCloseX, kCloseY, 50, this, -1, false, "Close");
    addControl(closeButton);
    sidePage = std::make_unique<GOPane>(this, partBase);
    GOPane& side = *sidePage;
    const CRect column(kInspectorX, 0, kInspectorX + kInspectorWidth, kDefaultHeight);
    side.setViewSize(column, false);
    side.setMouseableArea(column);
    auto* panel = makeInspectorText(kInspectorX, kInspectorY - 8, kInspectorWidth, 600, "", kInspectorText);
    panel->setBackColor(CColor(44, 47, 55, 255));
    side.addControl(panel);
    // Its on/off button at the top left hands the column back to the part browser (the editor does that).
    const char* const sideButtonText[] = {"<"};
    sidePageButtonImage = makeStrip(kButtonHeight, kButtonHeight, 2, 1, sideButtonText);
    sidePageButton = new GOOnOffButton(kInspectorX + 10, kInspectorY, this, -1, sidePageButtonImage, false);
    side.addControl(sidePageButton);
    int y = kInspectorY;
    // The preset menus right of the side page's on/off button, each as wide as its name, in the column's width.
    struct MenuKind
    {
        PresetKind kind;
        const char *folder, *extension, *name, *prompt;
        int width;
    };
    const MenuKind menus[] = {{kPagePresets, "Custom", "ccp_nbr", "Pane", "Pane Presets", 74},
                              {kClusterPresets, "Custom Cluster", "ccc_nbr", "Cluster", "Cluster Presets", 90},
                              {kCurvePresets, "Custom Curve", CustomCurveFile::kExtension, "Curve", "Curves", 54}};
    int x = kInspectorX + 15 + kButtonHeight;
    for (const MenuKind& m : menus)
    {
        XjString folder;
        engine.getDataFolder(folder);
        for (const char* name : {"Settings Library", "Presets", "Factory", m.folder}) appendPathComponent(folder, name);
        auto* menu = new PresetMenuForFactoryAndUserFolders(x, y, this, this, folder.getText(), m.extension, true, false,
                                                            false, m.name, 1, m.kind, m.width);
        // No background art names the menus: they show their own text.
        menu->setViewSize(CRect(x, y, x + m.width, y + kButtonHeight), false);
        menu->setMouseableArea(menu->getViewSize());
        menu->setStyle(menu->getStyle() & ~kMenuArtStyleFlag);
        menu->setFontColor(kInspectorText);
        menu->setDisplayText(m.prompt);
        presetMenus[size_t(m.kind)] = menu;
        side.addControl(menu);
        x += m.width + 4;
    }
    y += 30;
    // "Clear All Scenes" shares its row with "Clear All Routings" (buildSceneTools).
    for (int c = 0; c < kClearScenes; ++c, y += kButtonPitch)
    {
        commandButtons[size_t(c)] = makeInspectorButton(kInspectorX + 10, y, kButtonWidth, this, -1, c == kLock, kCommandTexts[c]);
        side.addControl(commandButtons[size_t(c)]);
    }
    // The list's toggle has a row of its own below the commands: its name is longer than the tools' column.
    listToggle = makeInspectorButton(kInspectorX + 10, y, kButtonWidth, this, -1, true, "MIDI Sequence GUI");
    side.addControl(listToggle);
    y += kButtonPitch;
    buildPageTools(kToolsX, kInspectorY + 30);
    y += 6;
    side.addControl(makeInspectorText(kInspectorX + 10, y, 40, kButtonHeight, "Kind", kInspectorText));
    kindMenu = new GOPopupMenu(kInspectorX + 55, y, this, -1, false, false, 0, 160);
    for (int pos = 0; pos < CustomPageModel::kKindMenuCount; ++pos) kindMenu->addEntry(CustomPageModel::kindMenuText(pos));
    kindMenu->setCurrent(0);
    side.addControl(kindMenu);
    y += kButtonPitch + 4;
    // Style and polarity, Label and "HIDE", Label gap and Font size, then Width, X and Y.
    y = inspectorFields.buildRows(side, this, kInspectorX + 10, y) + 4;
    for (int f = 0; f < kFieldCount; ++f) fields[size_t(f)] = inspectorFields.getTextField(CustomInspectorFields::TextField(f));
    for (size_t line = 0; line < inspectorLines.size(); ++line, y += kButtonPitch)
    {
        inspectorLines[line] = makeInspectorText(kInspectorX + 10, y, kInspectorWidth - 20, kButtonHeight, "", kInspectorText);
        side.addControl(inspectorLines[line]);
    }
    // The routing area, then the capture rows where its curve editor lies (a control shows one or the other).
    routingArea = new CustomRoutingArea(kInspectorX + 10, y, this, engine, model);
    routingArea->setAlert([this](const char* text) { showNotice(text); });
    routingArea->setParameterNamer([this](int id) { return parameterName(id); });
    routingArea->setRoutingsChanged([this](int) {
        rebuildPending = true;
        refreshInspector();
    });
    side.addPane(routingArea);
    y += 2 * kButtonPitch;
    // Capture rows, each with its "X" and the label of its position.
    for (int k = 0; k < 8; ++k)
    {
        const int x = kInspectorX + 10, rowY = y + kButtonPitch * k;
        XjString text;
        text.appendFormat("Capture %d", k + 1);
        captureButtons[size_t(k)] = makeInspectorButton(x, rowY, 70, this, -1, false, text.getText());
        clearButtons[size_t(k)] = makeInspectorButton(x + 75, rowY, 20, this, -1, false, "X");
        side.addControl(captureButtons[size_t(k)]);
        side.addControl(clearButtons[size_t(k)]);
        inspectorFields.buildChoiceField(side, this, k, x + 100, rowY, 145);
        sceneTriggers[size_t(k)] = makeInspectorText(-1000, -1000, 1, 1, "", kInspectorText);
        sceneTriggers[size_t(k)]->setTag(partBase + kSceneTriggerId + k);
        sceneTriggers[size_t(k)]->setVisible(false);
        addControl(sceneTriggers[size_t(k)]);
    }
    buildSceneTools();
    refreshCaptureRows(nullptr, -1);
    configureInspectorForKind(CustomPageModel::kindOfMenuPosition(kindMenu->getCurrentIndex()));
    // The page's right-click menu: its one entry locks and unlocks the page.
    XjStringList lockEntry;
    lockEntry.add("Lock (prevent changes)");
    pageMenu = new CustomChoiceMenu(lockEntry, [this](int entry) {
        if (entry == 0) setLocked(!model.isLocked());
    });
    setContextMenu(pageMenu, CRect(kOriginX, kOriginY, kOriginX + kPageMenuWidth, kOriginY + kPageMenuHeight));
    controlList = new CustomControlList(kOriginX + 10, kOriginY + 40, this, engine, model);
    controlList->setParameterNamer([this](int id) { return parameterName(id); });
    controlList->setSelected([this](int slot) {
        rebuildPage(false);
        selectOnly(slot);
    });
    addPane(controlList);
    // Any parameter of the part may be routed, and the patch-loaded trigger edits nothing here: two hidden
    // carriers at the ends of the part's ids let every part value reach the page.
    for (int local : {kPatchLoadedId, PartEditorIds::kPartStride - 1})
    {
        CControl* carrier = makeInspectorText(-1000, -1000, 1, 1, "", kInspectorText);
        carrier->setTag(partBase + local);
        carrier->setVisible(false);
        addControlAndRegister(carrier);
    }
}

//==============================================================================
void CustomPane::showNotice(const char* text)
{
    if (notice)
        notice(text);
    else
        NotificationAlert(nullptr).notice(text);
}

void CustomPane::createControl()
{
    const int kind = CustomPageModel::kindOfMenuPosition(kindMenu->getCurrentIndex());
    int slot = -1;
    switch (model.createControl(kind, model.isLocked() ? -1 : shownUserPage(), inspectorFields.isBipolar(),
                                skin.fonts[size_t(CustomPageModel::fontFamilyOfKind(kind))].defaultSize, slot))
    {
    case CustomPageModel::CreateResult::created:
        rebuildPage(false);
        selectOnly(slot);
        break;
    case CustomPageModel::CreateResult::secondSceneControl:
        showNotice("Cannot have two or more scene controls");
        break;
    case CustomPageModel::CreateResult::full:
        showNotice("Cannot create new control: maximum number reached");
        break;
    case CustomPageModel::CreateResult::noPage:
    case CustomPageModel::CreateResult::busy:
        break;
    }
}

void CustomPane::deleteSelectedControls()
{
    model.deleteSelected();
    rebuildPage(false);
    refreshInspector();
}

void CustomPane::sendSelectedToBack()
{
    model.sendSelectedToBack();
    rebuildPage(false);
}

void CustomPane::undoLastMove()
{
    if (!model.undoLastMove()) return;
    rebuildPage(false);
    refreshInspector();
}

void CustomPane::restoreOriginalParameters()
{
    // Every section of the patch comes back but the two groups of custom controls, which stay as they are.
    constexpr int kAllButCustomControls =
        static_cast<int>(0xffffffffu & ~unsigned(XjSynthEngine::kPatchControlsBit | XjSynthEngine::kMultiControlsBit));
    auto* synth = dynamic_cast<SynthEngine*>(&engine);
    if (synth == nullptr || !synth->reloadCurrentPatch(kAllButCustomControls))
        showNotice("Unable to find original patch data to restore.");
}

void CustomPane::setLocked(bool locked)
{
    model.setLocked(locked);
    if (GOTextDisplayOnOff* lock = commandButtons[kLock])
    {
        lock->setValue(locked ? 1.0f : 0.0f);
        lock->setText(locked ? "Unlock (permit changes)" : "Lock (prevent changes)");
    }
    if (pageMenu != nullptr) pageMenu->setEntryText(0, locked ? "Unlock (permit changes)" : "Lock (prevent changes)", false);
    refreshInspector();
}

void CustomPane::selectOnly(int index)
{
    // With pages, a control chosen elsewhere (the control list) brings its page up.
    CustomControlInfo record;
    if (pagesEnabled() && model.copy(index, record) && record.kind != 0 &&
        CustomPageModel::pageShowing(record.page) != shownUserPage() && record.page >= 0 && record.page < barPages)
        showPage(kFirstUserPage + record.page);
    model.selectOnly(index);
    if (routingArea != nullptr) routingArea->selectTab(0);
    showControlInInspector(index);
}

void CustomPane::deselectAll()
{
    model.deselectAll();
    refreshInspector();
}

bool CustomPane::assignToNextTouched()
{
    if (model.selectedCount() != 1)
    {
        showNotice("Select a single control");
        return false;
    }
    const bool armed = engine.beginCustomControlLearn(model.firstSelected());
    assignArmed = assignArmed || armed;
    return armed;
}

bool CustomPane::assignParameter(int tab, int localId)
{
    if (routingArea == nullptr) return false;
    routingArea->showControl(model.firstSelected());
    routingArea->selectTab(tab);
    if (!routingArea->chooseParameter(localId)) return false;
    rebuildPage(false);
    refreshInspector();
    return true;
}

std::string CustomPane::parameterName(int localId)
{
    XjString name;
    const char* text = engine.getParameterName(localId, name);
    if (text != nullptr && *text != 0) return text;
    char shortName[64] = {};
    if (localId >= 0 && localId < engine.getParameterCount()) engine.getParameterShortName(localId, shortName);
    if (shortName[0] != 0) return shortName;
    // Most part parameters are named by the part's layout rather than by the engine.
    getPartParameterBlockName(localId, name);
    return name.getText() != nullptr ? name.getText() : "";
}

void CustomPane::setInspectorKind(int kind)
{
    if (closing) return;
    kindMenu->setCurrent(CustomPageModel::menuPositionOfKind(kind));
    kindMenu->setDirty();
}

void CustomPane::configureInspectorForKind(int kind)
{
    if (closing) return;
    inspectorFields.configureForKind(kind, skin);
    const CustomInspectorRows rows = CustomInspectorRows::forKind(kind);
    if (GOTextDisplayOnOff* assign = commandButtons[kAssignNext]) assign->setVisible(rows.assign);
    if (GOTextDisplayOnOff* clear = commandButtons[kClearRoutings]) clear->setVisible(rows.clearRoutings);
    if (GOTextDisplayOnOff* clear = commandButtons[kClearScenes]) clear->setVisible(rows.clearScenes);
}

void CustomPane::showControlInInspector(int index)
{
    CustomControlInfo record;
    if (model.copy(index, record) && record.kind != 0) setInspectorKind(record.kind);
    refreshInspector();
    // The inspector comes to the front: the part editor shows the side page at its next idle.
    sidePageRequested = true;
    if (sidePageButton != nullptr)
    {
        sidePageButton->setValue(1.0f);
        sidePageButton->setDirty();
    }
}

bool CustomPane::takeSidePageRequest()
{
    return std::exchange(sidePageRequested, false);
}

void CustomPane::refreshInspector()
{
    if (closing) return;
    const int i = model.firstSelected();
    CustomControlInfo record;
    if (controlList != nullptr) controlList->refresh();
    if (i < 0 || !model.copy(i, record) || record.kind == 0)
    {
        inspectorLines[0]->setText("Not Yet Assigned");
        for (size_t line = 1; line < inspectorLines.size(); ++line) inspectorLines[line]->setText("");
        const int shownKind = CustomPageModel::kindOfMenuPosition(kindMenu->getCurrentIndex());
        configureInspectorForKind(shownKind);
        inspectorFields.show(nullptr);
        refreshCaptureRows(nullptr, -1);
        routingArea->showControl(-1);
        return;
    }
    routingArea->showControl(i);
    configureInspectorForKind(record.kind);
    inspectorFields.show(&record);
    refreshCaptureRows(&record, i);
    XjString text;
    text.appendFormat("%d %s", i + 1, record.label.getText() != nullptr ? record.label.getText() : "");
    inspectorLines[0]->setText(text);
    text = "";
    text.appendFormat("X %d  Y %d  %s %d", record.x, record.y, record.kind == 9 || record.kind == 18 ? "Height" : "Width",
                      record.width);
    inspectorLines[1]->setText(text);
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

//==============================================================================
void CustomPane::handleCommand(int command)
{
    switch (command)
    {
    case kCreate: createControl(); break;
    case kDelete: deleteSelectedControls(); break;
    case kClearRoutings:
        model.clearSelectedRoutings();
        rebuildPage(false);
        refreshInspector();
        break;
    case kUndoMove: undoLastMove(); break;
    case kRestoreParams: restoreOriginalParameters(); break;
    case kSendToBack: sendSelectedToBack(); break;
    case kLock: setLocked(!model.isLocked()); break;
    case kClearScenes: clearAllScenes(); break;
    default: break;
    }
}

bool CustomPane::applyField(CControl* control)
{
    switch (inspectorFields.apply(control, model))
    {
    case CustomInspectorFields::Edit::notMine: break;
    case CustomInspectorFields::Edit::rebuildLater:
        rebuildPending = true;
        refreshInspector();
        return true;
    case CustomInspectorFields::Edit::rebuildNow:
        rebuildPage(false);
        refreshInspector();
        return true;
    }
    const auto it = std::find(fields.begin(), fields.end(), control);
    if (it == fields.end()) return false;
    const int i = model.firstSelected();
    const char* text = (*it)->getText();
    // Numbers are read as whole numbers; anything else counts as 0, as a number field's text does.
    const int number = int(std::strtol(text, nullptr, 10));
    CustomControlInfo record;
    if (i >= 0 && model.copy(i, record))
    {
        switch (int(it - fields.begin()))
        {
        case kLabelField: model.setName(i, text); break;
        case kWidthField: model.setWidth(i, number); break;
        case kXField: model.setPosition(i, number, record.y); break;
        default: model.setPosition(i, record.x, number); break;
        }
        rebuildPending = true;
    }
    refreshInspector();
    return true;
}

void CustomPane::valueChanged(CDrawContext* context, CControl* control)
{
    if (applyField(control) || pageToolChanged(control)) return;
    if (settingsControls != nullptr && settingsControls->valueChanged(control)) return;
    if (control == commandButtons[kAssignNext])
    {
        // Armed, the learn waits for a control on another page: the part editor goes back to it.
        if (control->getValue() > 0.5f && assignToNextTouched()) GOPane::valueChanged(context, control);
        return;
    }
    for (int c = 0; c < kCommandCount; ++c)
        if (control == commandButtons[size_t(c)])
        {
            // Push buttons act on the press; the lock acts on each toggle.
            if (c == kLock || control->getValue() > 0.5f) handleCommand(c);
            return;
        }
    for (int k = 0; k < 8; ++k)
        if (control == captureButtons[size_t(k)] || control == clearButtons[size_t(k)])
        {
            if (control->getValue() > 0.5f)
            {
                if (control == clearButtons[size_t(k)])
                    clearRow(k);
                else
                    captureRow(k, captureButtons[size_t(k)]->lastPressModifiers != 0);
            }
            return;
        }
    if (control == listToggle)
    {
        controlList->toggle(listToggle->getValue() > 0.5f);
        controlList->refresh();
        raiseControlList();
        return;
    }
    if (control == kindMenu)
    {
        const int kind = CustomPageModel::kindOfMenuPosition(kindMenu->getCurrentIndex());
        const int i = model.firstSelected();
        if (i >= 0 && model.setKind(i, kind, skin.fonts[size_t(CustomPageModel::fontFamilyOfKind(kind))].defaultSize))
        {
            rebuildPage(false);
            refreshInspector();
        }
        else if (i < 0)
            configureInspectorForKind(kind); // the rows a new control of the kind will use
        return;
    }
    if (sceneGroupChanged(control)) return;
    // A control's own value goes on up the chain: the editor sets the control value parameter, which the
    // engine passes on to the control's routings.
    GOPane::valueChanged(context, control);
    if (control->getTag() == partBase + kSceneId) sceneButtonChosen(paramToInt(control->getValue()));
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

int CustomPane::idle()
{
    if (routingArea == nullptr) return GOPane::idle(); // the widgets are gone
    // The parameter menu is made at the first idle that has a description; a learn then takes what it lists.
    if (!learnableKnown.load())
        if (const GOParamHierMenu* menu = routingArea->getParameterMenu(); menu != nullptr && menu->getParamIdCount() > 0)
        {
            for (int leaf = 0; leaf < menu->getParamIdCount(); ++leaf)
                if (const int id = menu->getParamIdAt(leaf); id >= 0 && id < PartEditorIds::kPartStride)
                    learnable[size_t(id)].store(true);
            learnableKnown.store(true);
        }
    int learned = -1, id = -1;
    {
        std::lock_guard<std::mutex> guard(retiredLock);
        std::swap(learned, learnedSlot);
        std::swap(id, learnedId);
    }
    if (learned >= 0)
    {
        // The learn the mark waited for is done: later updates of its parameter show again.
        assignArmed = false;
        // The learned parameter's routing tab becomes the current one.
        model.selectOnly(learned);
        CustomControlInfo record;
        int tab = 0;
        if (model.copy(learned, record))
            for (int k = 0; k < record.getTargetCount() && k < CustomPageModel::kRoutingTabs; ++k)
                if (record.getTargetParameter(k) == id) tab = k;
        routingArea->selectTab(tab);
        rebuildPage(false);
        showControlInInspector(learned);
        // The part editor shows the page again, with the learned routing in the inspector.
        showRequested = true;
    }
    if (selectionHold > 0) --selectionHold;
    if (rebuildPending) rebuildPage(false);
    if (valuePushPending) pushValuesToControls();
    waveforms->idle();
    if (settingsControls != nullptr) settingsControls->idle();
    updateSecondBackground();
    // The first VU meter shows the part's output.
    if (levelSource)
        for (int i = 0; i < CustomPageModel::kSlotCount; ++i)
            if (auto* meter = builtKinds[size_t(i)] == 14 ? dynamic_cast<GOHorizMeterStereo*>(widgets[size_t(i)]) : nullptr)
            {
                float left = 0.0f, right = 0.0f;
                if (levelSource(left, right)) meter->setLevels(left, right);
                break;
            }
    return GOPane::idle();
}

//==============================================================================
CMouseEventResult CustomPane::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kAlt) == 0) return GOPane::onMouseDown(where, buttons);
    const int slot = slotAt(where);
    if (slot < 0 && startMarquee(where, buttons)) return kMouseEventHandled;
    if (slot < 0 || model.isLocked()) return model.isLocked() && slot >= 0 ? kMouseEventHandled : GOPane::onMouseDown(where, buttons);
    model.pushMoveSnapshot();
    if (buttons & kShift)
        model.toggleSelection(slot);
    else if (!model.isSelected(slot))
        model.selectOnly(slot);
    showControlInInspector(slot);
    dragArmed = true;
    dragging = false;
    pressTime = now();
    lastPoint = where;
    return kMouseEventHandled;
}

CMouseEventResult CustomPane::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if (marqueeArmed)
    {
        dragMarquee(where);
        return kMouseEventHandled;
    }
    if (!dragArmed) return GOPane::onMouseMoved(where, buttons);
    if (!dragging && now() - pressTime <= kDragDelayMs) return kMouseEventHandled;
    dragging = true;
    const int dx = int(where.x - lastPoint.x), dy = int(where.y - lastPoint.y);
    if (dx == 0 && dy == 0) return kMouseEventHandled;
    lastPoint = where;
    model.moveSelected(dx, dy);
    rebuildPage(false);
    refreshInspector();
    return kMouseEventHandled;
}

CMouseEventResult CustomPane::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    if (marqueeArmed)
    {
        marqueeArmed = false;
        if (model.firstSelected() >= 0)
            showControlInInspector(model.firstSelected());
        else
            refreshInspector();
        return kMouseEventHandled;
    }
    if (!dragArmed) return GOPane::onMouseUp(where, buttons);
    dragArmed = dragging = false;
    return kMouseEventHandled;
}

bool CustomPane::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    if ((buttons & kAlt) == 0 || slotAt(where) < 0 || distance == 0.0f) return GOPane::onWheel(where, distance, buttons);
    model.changeSelectedWidths(distance > 0.0f ? 1 : -1);
    refreshInspector();
    rebuildPending = true;
    return true;
}

int32_t CustomPane::onKeyDown(VstKeyCode& key)
{
    if ((key.modifier & MODIFIER_ALTERNATE) == 0 && (key.virt == VKEY_LEFT || key.virt == VKEY_RIGHT))
        return stepScene(key.virt == VKEY_LEFT ? -1 : 1) ? 1 : GOPane::onKeyDown(key);
    if ((key.modifier & MODIFIER_ALTERNATE) == 0 || model.selectedCount() == 0)
        return GOPane::onKeyDown(key);
    const int step = (key.modifier & MODIFIER_SHIFT) ? 10 : 1;
    int dx = 0, dy = 0;
    switch (key.virt)
    {
    case VKEY_LEFT: dx = -step; break;
    case VKEY_RIGHT: dx = step; break;
    case VKEY_UP: dy = -step; break;
    case VKEY_DOWN: dy = step; break;
    default: return GOPane::onKeyDown(key);
    }
    model.pushMoveSnapshot();
    model.moveSelected(dx, dy);
    rebuildPage(false);
    refreshInspector();
    return 1;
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
