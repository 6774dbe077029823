#include "gui/panes/custom/CustomPane.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjPath.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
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
#include "gui/panes/common/PartPatchIndex.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/frame/NotificationAlert.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
constexpr CColor kInspectorText = CustomInspectorStyle::kText;
/** The toolkit's popup style flag of menus drawn over background art. */
constexpr int32_t kMenuArtStyleFlag = 0x800;
constexpr int kButtonWidth = 165, kButtonHeight = 17, kButtonPitch = 21;
/** The column right of the command buttons: the page tools, wide enough for their names, ending where the
    editor's left column does. */
constexpr int kToolsX = CustomPane::kInspectorX + 177;
const char* const kCommandTexts[CustomPane::kCommandCount] = {
    "Create New Control", "Delete Control", "Clear All Routings", "Assign To Next Touched...",
    "Undo Last Move",     "Restore Orig Params", "Send To Back", "Lock (prevent changes)", "Clear All Scenes"};

} // namespace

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
