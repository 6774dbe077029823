// The Custom page's scene commands over a real part engine: "Clear All Scenes" from its button and from the
// "Scenes" menu, "Capture Scene" on the scene control's right-click menu, the arrow keys that step the scenes
// (wrapping around the control's buttons, only while the preference lets them) and the once-only scene tip.

#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/custom/tests/CustomPageTest.h"

#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
const int kBase = PartEditorIds::partBase(1);
constexpr int kSceneTag = CustomPane::kSceneId;
/** The part-local parameter the knob drives: layer A's level. */
constexpr int kTarget = 8;
const char* const kTip =
    "To define your own Scenes, right-click any Scene button and select \"Capture Scene\". The FREE Scene is "
    "intentionally left blank for this purpose. Note that captured Scenes must be saved in a User Patch, or "
    "within a host project.";

VstKeyCode arrow(unsigned char virt, unsigned char modifier = 0)
{
    VstKeyCode key;
    key.virt = virt;
    key.modifier = modifier;
    return key;
}
} // namespace

class CustomScenes : public CustomPage
{
protected:
    void SetUp() override
    {
        CustomPage::SetUp();
        // A store read from a file of no preferences: nothing an earlier test set is left in it.
        std::ofstream(folder + "/empty-prefs.xml") << "<HalcyraPreferences></HalcyraPreferences>";
        ASSERT_TRUE(loadPreferences((folder + "/empty-prefs.xml").c_str()));
        knob = create(7);
        ASSERT_TRUE(page->assignParameter(0, kTarget));
        scenes = create(19);
        page->setQuestion([this](const char* text) {
            questions.push_back(text);
            return answer;
        });
    }
    /** Moves the knob as the engine does when its value parameter is set. */
    void turnKnob(float value) { part->setParameter(CustomPane::kControlValueId + knob, value); }
    /** Keeps only the first count scene buttons. */
    void keepSceneButtons(int count)
    {
        CustomControlInfo r = record(scenes);
        r.choices.removeAll();
        for (int k = 0; k < count; ++k) r.setChoiceText(k, std::to_string(k + 1).c_str());
        ASSERT_TRUE(part->storeCustomControl(scenes, r));
        page->rebuildPage(false);
    }
    /** A point of the page on scene button k (a menu shows the button of the current scene). */
    CPoint onSceneButton(int k)
    {
        CControl* widget = page->controlWidget(scenes);
        if (dynamic_cast<GOPopupMenu*>(widget) != nullptr)
        {
            page->setParameterValue(kBase + kSceneTag, intToParam(k));
            return inside(scenes);
        }
        const CRect box = page->controlArea(scenes);
        const double along = (k + 0.5) / record(scenes).getChoiceCount();
        return record(scenes).kind == 20 ? CPoint(box.getCenter().x, box.top + along * box.getHeight())
                                         : CPoint(box.left + along * box.getWidth(), box.getCenter().y);
    }
    /** Right-clicks scene button k and chooses "Capture Scene", as the frame's right-click menu does. */
    void captureOnSceneButton(int k)
    {
        GOContextualMenu* menu = page->getSceneMenu();
        const CPoint at = onSceneButton(k);
        menu->preprocess(0, at);
        menu->setContextView(page->controlWidget(scenes), at);
        menu->setCurrentIndex(0, 0);
        menu->valueChanged(nullptr, menu);
        menu->setContextView(nullptr, at);
    }
    /** Chooses scene button k on the scene control, as a click does. */
    void clickSceneButton(int k)
    {
        CControl* widget = page->controlWidget(scenes);
        widget->setValue(intToParam(k));
        page->valueChanged(nullptr, widget);
    }
    /** Clicks scene button k with the mouse; the scene whose trigger (value 1) went up the chain, -1 none. */
    int clickedTrigger(int k)
    {
        top.last.clear();
        CPoint at = onSceneButton(k);
        page->onMouseDown(at, kLButton);
        page->onMouseUp(at, kLButton);
        for (int s = 0; s < XjSynthEngine::kSceneCount; ++s)
            if (top.last.count(kBase + CustomPane::kSceneTriggerId + s) != 0 &&
                top.last[kBase + CustomPane::kSceneTriggerId + s] == 1.0f)
                return s;
        return -1;
    }
    float sentScene() { return top.last.count(kBase + kSceneTag) != 0 ? top.last[kBase + kSceneTag] : -1.0f; }
    float sentTrigger(int k)
    {
        const int tag = kBase + CustomPane::kSceneTriggerId + k;
        return top.last.count(tag) != 0 ? top.last[tag] : -1.0f;
    }

    int knob = -1, scenes = -1;
    std::vector<std::string> questions;
    bool answer = false;
};

TEST_F(CustomScenes, ClearAllScenesFromItsButtonAndTheScenesMenuClearsEveryScene)
{
    CustomRoutingArea& routing = *page->getRoutingArea();
    GOTextDisplayOnOff* clearScenes = page->getCommandButton(CustomPane::kClearScenes);
    GOTextDisplayOnOff* clearRoutings = page->getCommandButton(CustomPane::kClearRoutings);
    ASSERT_NE(clearScenes, nullptr);
    EXPECT_STREQ(clearScenes->getTextPointer(), "Clear All Scenes");
    EXPECT_EQ(clearScenes->getViewSize(), clearRoutings->getViewSize()) << "the two share one place";

    // The scene control shows the scene commands, the knob the routing ones.
    page->selectOnly(scenes);
    EXPECT_TRUE(clearScenes->isVisible());
    EXPECT_FALSE(clearRoutings->isVisible());
    EXPECT_TRUE(routing.getScenesMenu()->isVisible());
    EXPECT_FALSE(routing.getRoutingsMenu()->isVisible());
    ASSERT_EQ(routing.getScenesMenu()->getNbEntries(), 1);
    page->selectOnly(knob);
    EXPECT_FALSE(clearScenes->isVisible());
    EXPECT_TRUE(clearRoutings->isVisible());
    EXPECT_FALSE(routing.getScenesMenu()->isVisible());
    EXPECT_TRUE(routing.getRoutingsMenu()->isVisible());

    const auto captureTwo = [&] {
        page->selectOnly(scenes);
        turnKnob(0.2f);
        page->captureRow(0, false);
        turnKnob(0.7f);
        page->captureRow(5, false);
        ASSERT_EQ(part->countUsedScenes(), 2);
    };
    const auto expectAllCleared = [&](const char* how) {
        for (int s = 0; s < XjSynthEngine::kSceneCount; ++s) EXPECT_FALSE(part->isSceneUsed(s)) << how << " scene " << s;
        EXPECT_EQ(page->getCaptureButton(5)->offText, CColor(255, 255, 255, 255)) << how << ": the rows are white again";
        EXPECT_TRUE(questions.empty()) << how << " asks nothing";
        EXPECT_NEAR(part->getParameter(kTarget), 0.7f, 1e-5) << how << " leaves what plays as it is";
        EXPECT_NEAR(part->getParameter(CustomPane::kControlValueId + knob), 0.7f, 1e-5);
    };

    captureTwo();
    EXPECT_EQ(page->getCaptureButton(5)->offText, CustomPane::kHighlightColour);
    clearScenes->setValue(1.0f);
    page->valueChanged(nullptr, clearScenes);
    expectAllCleared("the button");

    captureTwo();
    GOPopupMenu* menu = routing.getScenesMenu();
    menu->setCurrentIndex(0, 0);
    routing.valueChanged(nullptr, menu);
    expectAllCleared("the Scenes menu");
    EXPECT_STREQ(menu->getDisplayText(), "Scenes") << "the menu keeps its title";

    // A recall of a cleared scene changes nothing.
    part->setParameter(2681 + 5, 1.0f);
    EXPECT_NEAR(part->getParameter(kTarget), 0.7f, 1e-5);
}

TEST_F(CustomScenes, CaptureSceneOnTheSceneMenuCapturesTheButtonUnderTheMouse)
{
    CControl* widget = page->controlWidget(scenes);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->getContextualMenu(), page->getSceneMenu()) << "the scene control has the scene menu";
    EXPECT_EQ(widget->getContextualMenuKind(), 2) << "its own menu alone, told before it opens";
    ASSERT_EQ(page->getSceneMenu()->getOwnCount(), 1);
    EXPECT_EQ(page->controlWidget(knob)->getContextualMenu(), nullptr);
    setPreference("General", "SceneTip", "T", false);

    turnKnob(0.3f);
    captureOnSceneButton(2);
    EXPECT_TRUE(part->isSceneUsed(2));
    EXPECT_EQ(part->countUsedScenes(), 1) << "only the button under the mouse";
    EXPECT_NEAR(part->getSceneValue(2, knob), 0.3f, 1e-5);
    EXPECT_EQ(top.last[kBase + 2681 + 2], 1.0f) << "the captured scene becomes the current one";
    EXPECT_TRUE(questions.empty());

    // Over a captured scene it asks first; no keeps the scene.
    turnKnob(0.8f);
    captureOnSceneButton(2);
    EXPECT_EQ(questions, std::vector<std::string>{"Overwrite 3 scene?"});
    EXPECT_NEAR(part->getSceneValue(2, knob), 0.3f, 1e-5);
    answer = true;
    captureOnSceneButton(2);
    EXPECT_NEAR(part->getSceneValue(2, knob), 0.8f, 1e-5);

    // A menu choice reported for another control captures nothing.
    page->controlMenuChosen(nullptr, page->controlWidget(knob), 0);
    EXPECT_EQ(part->countUsedScenes(), 1);
    EXPECT_TRUE(notices.empty());
}

TEST_F(CustomScenes, ArrowKeysStepTheScenesAroundTheButtonsWhileThePreferenceLetsThem)
{
    setPreference("General", "SceneTip", "T", false);
    keepSceneButtons(3);
    VstKeyCode right = arrow(VKEY_RIGHT), left = arrow(VKEY_LEFT);

    // Each step goes up the chain as a click does, as the scene's trigger alone, and is shown on the scene
    // control; the last wraps to the first and back.
    struct Step
    {
        bool toRight;
        int scene;
    };
    const Step steps[] = {{true, 1}, {true, 2}, {true, 0}, {false, 2}, {false, 1}, {false, 0}, {false, 2}};
    for (const Step& s : steps)
    {
        top.last.clear();
        EXPECT_EQ(page->onKeyDown(s.toRight ? right : left), 1) << "the key is taken";
        EXPECT_EQ(sentTrigger(s.scene), 1.0f) << s.scene;
        EXPECT_EQ(sentScene(), -1.0f) << "the scene parameter is the engine's answer, not sent as well";
        EXPECT_EQ(page->controlWidget(scenes)->getValue(), intToParam(s.scene));
    }

    // The engine's scene, reported back, is where the next step starts.
    page->setParameterValue(kBase + kSceneTag, intToParam(0));
    top.last.clear();
    page->onKeyDown(right);
    EXPECT_EQ(sentTrigger(1), 1.0f);

    // A stepped scene recalls what was captured in it, once: the trigger makes it the scene parameter.
    turnKnob(0.25f);
    part->storeScene(2);
    turnKnob(0.9f);
    top.last.clear();
    page->onKeyDown(right);
    ASSERT_EQ(sentTrigger(2), 1.0f);
    part->setParameter(CustomPane::kSceneTriggerId + 2, sentTrigger(2));
    EXPECT_NEAR(part->getParameter(kTarget), 0.25f, 1e-5);
    EXPECT_EQ(part->getParameter(kSceneTag), intToParam(2));

    // Alt arrows move selected controls instead, and nothing selected leaves them to others.
    page->deselectAll();
    top.last.clear();
    VstKeyCode altRight = arrow(VKEY_RIGHT, MODIFIER_ALTERNATE), up = arrow(VKEY_UP);
    EXPECT_EQ(page->onKeyDown(altRight), -1);
    EXPECT_EQ(page->onKeyDown(up), -1);
    EXPECT_TRUE(top.last.empty());

    // With the preference off (the engine writes its setting as a number) the keys are left to others.
    setPreference("XjEngine", "ScenesArrowKeys", "0.000000000", false);
    EXPECT_EQ(page->onKeyDown(right), -1);
    EXPECT_TRUE(top.last.empty());
    setPreference("XjEngine", "ScenesArrowKeys", "1.000000000", false);
    EXPECT_EQ(page->onKeyDown(right), 1);

    // Without a scene control they are left to others too.
    page->selectOnly(scenes);
    page->deleteSelectedControls();
    top.last.clear();
    EXPECT_EQ(page->onKeyDown(right), -1);
    EXPECT_TRUE(top.last.empty());
}

TEST_F(CustomScenes, TheSceneTipShowsOnceOnTheFreeScene)
{
    XjString stored;
    EXPECT_EQ(getPreference("General", "SceneTip", stored), 0) << "a fresh user has not seen the tip";
    // Other scenes, by a click or on the right-click menu, say nothing.
    clickSceneButton(3);
    page->getSceneMenu()->preprocess(0, onSceneButton(4));
    EXPECT_TRUE(notices.empty());

    // The FREE scene (the last button) on the right-click menu: the tip, and its preference is set.
    page->getSceneMenu()->preprocess(0, onSceneButton(7));
    EXPECT_EQ(notices, std::vector<std::string>{kTip});
    ASSERT_EQ(getPreference("General", "SceneTip", stored), 1);
    EXPECT_STREQ(stored.getText(), "T");

    // Once set, it stays set: a click on the FREE scene goes up the chain (as its trigger) without the tip.
    clickSceneButton(7);
    EXPECT_EQ(sentTrigger(7), 1.0f);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(CustomScenes, AClickOnTheFreeSceneShowsTheTipToAFreshUser)
{
    keepSceneButtons(4);
    clickSceneButton(2);
    EXPECT_TRUE(notices.empty());
    clickSceneButton(3);
    EXPECT_EQ(notices, std::vector<std::string>{kTip}) << "the fourth of four buttons is the FREE scene";
    EXPECT_EQ(sentTrigger(3), 1.0f);
}

TEST_F(CustomScenes, AnArrowKeyOntoTheFreeSceneShowsTheTipToAFreshUserAsAClickDoes)
{
    keepSceneButtons(4);
    page->setParameterValue(kBase + kSceneTag, intToParam(1));
    VstKeyCode right = arrow(VKEY_RIGHT);
    page->onKeyDown(right);
    EXPECT_TRUE(notices.empty());
    page->onKeyDown(right);
    EXPECT_EQ(notices, std::vector<std::string>{kTip}) << "the fourth of four buttons is the FREE scene";
    EXPECT_EQ(sentTrigger(3), 1.0f);
}

TEST_F(CustomScenes, AClickOnASceneButtonRecallsItsSceneThroughItsTrigger)
{
    setPreference("General", "SceneTip", "T", false);
    turnKnob(0.25f);
    part->storeScene(1);
    turnKnob(0.75f);
    part->storeScene(4);
    // Each click sends the clicked scene's trigger alone; the engine, given it, recalls that scene and makes it
    // the scene parameter, which the scene control then shows.
    for (int k : {1, 4, 1})
    {
        ASSERT_EQ(clickedTrigger(k), k);
        EXPECT_EQ(sentScene(), -1.0f) << "nothing else is sent";
        part->setParameter(CustomPane::kSceneTriggerId + k, sentTrigger(k));
        EXPECT_NEAR(part->getParameter(kTarget), k == 1 ? 0.25f : 0.75f, 1e-5) << "scene " << k;
        EXPECT_EQ(part->getParameter(kSceneTag), intToParam(k));
        page->setParameterValue(kBase + kSceneTag, part->getParameter(kSceneTag));
        EXPECT_EQ(page->controlWidget(scenes)->getValue(), intToParam(k));
    }
    // A scene never captured changes nothing.
    ASSERT_EQ(clickedTrigger(6), 6);
    part->setParameter(CustomPane::kSceneTriggerId + 6, sentTrigger(6));
    EXPECT_NEAR(part->getParameter(kTarget), 0.25f, 1e-5);
}

TEST_F(CustomScenes, AClickOnTheSelectedSceneControlKeepsTheSelectionThroughANewPatchFor20Idles)
{
    setPreference("General", "SceneTip", "T", false);
    float trigger = 0.1f;
    const auto newPatch = [&] { page->setParameterValue(kBase + CustomPane::kPatchLoadedId, trigger += 0.1f); };

    // Unselected, a click holds nothing: the new patch clears the selection as usual.
    page->selectOnly(knob);
    ASSERT_EQ(clickedTrigger(2), 2);
    newPatch();
    EXPECT_EQ(page->selectedCount(), 0) << "the knob was selected, not the scene control";

    // Selected, a click holds the selection for 20 idles.
    page->selectOnly(scenes);
    ASSERT_EQ(clickedTrigger(3), 3);
    for (int idle = 0; idle < CustomPane::kSelectionHoldIdles - 1; ++idle) page->idle();
    newPatch();
    EXPECT_EQ(page->firstSelected(), scenes) << "within the hold";
    EXPECT_EQ(page->selectedCount(), 1);
    page->idle();
    newPatch();
    EXPECT_EQ(page->selectedCount(), 0) << "the hold is over after 20 idles";
}
