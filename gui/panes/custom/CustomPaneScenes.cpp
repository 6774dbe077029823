#include "gui/panes/custom/CustomPane.h"

#include "gui/panes/custom/CustomInspectorWidgets.h"
#include "gui/panes/custom/CustomRoutingArea.h"

#include "foundation/CLocaleNumbers.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/RadioButtonGroup.h"
#include "platform/gui/CViewContainer.h"

#include <algorithm>
#include <cmath>
#include <utility>

// The Custom page's scene commands: "Clear All Scenes", the scene control's right-click menu, the scene tip
// and the arrow keys that step the scenes.

namespace
{
const char* const kSceneTip =
    "To define your own Scenes, right-click any Scene button and select \"Capture Scene\". The FREE Scene is "
    "intentionally left blank for this purpose. Note that captured Scenes must be saved in a User Patch, or "
    "within a host project.";

void attachToViewAndChildren(GOPopupMenu* menu, CView* view)
{
    // Its own menu alone, told before it opens (the page notes the button under the mouse).
    attachContextualMenu(menu, view);
    view->setContextualMenuKind(2);
    if (CViewContainer* container = view->asViewContainer())
        for (CView* child : container->getChildren()) attachToViewAndChildren(menu, child);
}
} // namespace

void CustomPane::buildSceneTools()
{
    // "Clear All Scenes" stands where "Clear All Routings" does; a control shows one of the two.
    const CRect row = commandButtons[kClearRoutings]->getViewSize();
    commandButtons[kClearScenes] = makeInspectorButton(int(row.left), int(row.top), int(row.getWidth()), this, -1,
                                                       false, "Clear All Scenes");
    commandButtons[kClearScenes]->setVisible(false);
    sidePage->addControl(commandButtons[kClearScenes]);
    routingArea->setClearAllScenes([this] { clearAllScenes(); });
    XjStringList texts;
    texts.add("Capture Scene");
    sceneMenu = new GOContextualMenu(this, texts);
    sceneMenu->setPreprocessor(this);
    currentScene = std::clamp(paramToInt(engine.getParameter(kSceneId)), 0, XjSynthEngine::kSceneCount - 1);
}

void CustomPane::attachSceneMenu(CView* widget)
{
    if (sceneMenu != nullptr && widget != nullptr) attachToViewAndChildren(sceneMenu, widget);
}

void CustomPane::clearAllScenes()
{
    engine.clearAllScenes();
    const int i = model.firstSelected();
    CustomControlInfo record;
    refreshCaptureRows(model.copy(i, record) ? &record : nullptr, i);
}

int CustomPane::sceneButtonCount() const
{
    CustomControlInfo record;
    const int slot = sceneControlSlot();
    if (slot < 0 || !model.copy(slot, record)) return 0;
    return std::clamp(record.getChoiceCount(), 0, XjSynthEngine::kSceneCount);
}

int CustomPane::sceneButtonAt(const CPoint& where) const
{
    const int slot = sceneControlSlot(), count = sceneButtonCount();
    CControl* widget = controlWidget(slot);
    if (widget == nullptr || count == 0 || !controlArea(slot).pointInside(where)) return -1;
    // The scene button under the point, as the group places its buttons.
    auto* group = dynamic_cast<RadioButtonGroupWithLabelCompound*>(widget);
    return group != nullptr ? std::clamp(group->getGroup()->indexAt(where), 0, count - 1) : -1;
}

bool CustomPane::sceneGroupChanged(CControl* control)
{
    const int slot = sceneControlSlot();
    auto* compound = dynamic_cast<RadioButtonGroupWithLabelCompound*>(controlWidget(slot));
    if (compound == nullptr || control == nullptr || (control != compound && control != compound->getGroup()))
        return false;
    const int k = paramToInt(control->getValue());
    if (k < 0 || k >= XjSynthEngine::kSceneCount || compound->getTagBase() < 0) return true;
    chooseScene(k);
    return true;
}

void CustomPane::chooseScene(int k)
{
    // Scene k is recalled through its trigger (the scene group's second tag + k): what listens to the
    // triggers hears the choice, and the engine answers with the scene parameter, which the group then shows.
    sendSceneTrigger(partBase + kSceneTriggerId + k);
    if (model.isSelected(sceneControlSlot())) selectionHold = kSelectionHoldIdles;
    sceneButtonChosen(k);
}

void CustomPane::sendSceneTrigger(int tag)
{
    const int k = tag - (partBase + kSceneTriggerId);
    if (k < 0 || k >= XjSynthEngine::kSceneCount) return;
    CControl* trigger = sceneTriggers[size_t(k)];
    if (trigger == nullptr) return;
    trigger->beginEdit();
    trigger->setValue(1.0f);
    GOPane::valueChanged(nullptr, trigger);
    trigger->endEdit();
}

void CustomPane::sceneButtonChosen(int k)
{
    if (k >= 0 && k < XjSynthEngine::kSceneCount) currentScene = k;
    // The last button is the FREE scene, left for the user's own capture.
    if (k >= 0 && k == sceneButtonCount() - 1) showSceneTip();
}

void CustomPane::showSceneTip()
{
    XjString shown;
    if (getPreference("General", "SceneTip", shown) != 0 && shown.getLength() > 0) return;
    showNotice(kSceneTip);
    setPreference("General", "SceneTip", "T", true);
}

bool CustomPane::stepScene(int direction)
{
    XjString enabled;
    getPreference("XjEngine", "ScenesArrowKeys", enabled, "1");
    const int count = sceneButtonCount();
    if (std::fabs(parseDoubleC(enabled.getText()) - 1.0) > 1e-6 || count == 0 || sceneTriggers[0] == nullptr)
        return false;
    int k = currentScene;
    if (k < 0 || k >= count)
        k = direction > 0 ? 0 : count - 1;
    else
        k = (k + direction + count) % count;
    // Sent as a click on scene button k sends it, through the scene's trigger alone (the engine recalls the
    // scene once), and shown on the scene control at once.
    chooseScene(k);
    GOPane::setParameterValue(partBase + kSceneId, intToParam(k));
    return true;
}

void CustomPane::preprocessContextualMenu(GOContextualMenu* menu, int phase, const CPoint& where)
{
    if (menu != sceneMenu || phase != 0) return;
    sceneMenuButton = sceneButtonAt(where);
    if (sceneMenuButton >= 0 && sceneMenuButton == sceneButtonCount() - 1) showSceneTip();
}

void CustomPane::controlMenuChosen(CDrawContext* context, CControl* control, int32_t choice)
{
    // The scene menu's target is the scene control's widget or a view inside it.
    const CView* sceneWidget = controlWidget(sceneControlSlot());
    bool onSceneControl = false;
    for (const CView* v = control; v != nullptr && v != this && !onSceneControl; v = v->getParentView())
        onSceneControl = sceneWidget != nullptr && v == sceneWidget;
    if (!onSceneControl)
    {
        GOPane::controlMenuChosen(context, control, choice);
        return;
    }
    const int k = std::exchange(sceneMenuButton, -1);
    if (choice == 0 && k >= 0) captureScene(k, true);
}
