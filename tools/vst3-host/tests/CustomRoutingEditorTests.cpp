// The Custom page's routing area in the real editor on a private X display: a knob routed through the
// parameter menu's popup to layer A's cutoff and turned with the wheel darkens the saw; the range menu's
// minimum, chosen in its popup, keeps the knob's low end bright (measured at both ends); a second knob
// routed to the layer's level gets a curve drawn with the mouse in the curve editor, and the level course
// it gives follows the curve at three knob positions. A fresh instance restored from the state plays the
// same at the same positions. A row of the control list dragged onto another moves the knob to that slot.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "gui/browser/GOParamHierMenu.h"
#include "gui/panes/CustomControlList.h"
#include "gui/panes/CustomRoutingArea.h"
#include "gui/toolkit/GOPopupMenu.h"
#include "gui/toolkit/GOTextDisplay.h"
#include "gui/toolkit/PolylineEditor.h"

#include <string>
#include <vector>

class CustomRoutingEditorTest : public CustomPageEditorTest
{
protected:
    /** The keys that take a popup of top down path (entry positions): End, Up to the entry, Right or Return. */
    static std::vector<PopupMenuUser::Key> keysFor(const COptionMenu& top, const std::vector<int>& path)
    {
        std::vector<PopupMenuUser::Key> keys;
        const COptionMenu* menu = &top;
        for (size_t depth = 0; depth < path.size() && menu != nullptr; ++depth)
        {
            keys.push_back(PopupMenuUser::Key::end);
            for (int i = menu->getNbEntries() - 1; i > path[depth]; --i)
                if (menu->getItem(i)->isSelectable()) keys.push_back(PopupMenuUser::Key::up);
            const bool last = depth + 1 == path.size();
            keys.push_back(last ? PopupMenuUser::Key::enter : PopupMenuUser::Key::right);
            if (!last) menu = menu->getItem(path[depth])->getSubmenu();
        }
        return keys;
    }
    /** Opens menu with a click in the window and walks path in its popup; whether the popup took the keys. */
    static bool chooseInPopup(KestrinVST3_Editor& editor, unsigned long window, GOPopupMenu* menu,
                              const std::vector<int>& path)
    {
        PopupMenuUser user(sharedDisplay().getName(), window, keysFor(*menu, path));
        const CPoint at = inWindow(editor, menu->getViewSize()).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        const bool done = user.finish();
        editor.getFrame()->idle();
        return done;
    }
    /** The position of the entry titled text in menu; -1 when none. */
    static int positionOf(const COptionMenu* menu, const std::string& text)
    {
        for (int i = 0; menu != nullptr && i < menu->getNbEntries(); ++i)
            if (menu->getItem(i)->getTitle() == text) return i;
        return -1;
    }
    /** The parameter menu's path to part-local id: section, layer A, the leaf named as the page names id. */
    static std::vector<int> pathTo(CustomPane& page, const char* section, int id)
    {
        GOParamHierMenu* menu = page.getRoutingArea()->getParameterMenu();
        const int top = positionOf(menu, section);
        if (top < 0) return {};
        const COptionMenu* layers = menu->getItem(top)->getSubmenu();
        const COptionMenu* layerA = layers != nullptr ? layers->getItem(0)->getSubmenu() : nullptr;
        const int leaf = positionOf(layerA, page.parameterName(id));
        return leaf < 0 ? std::vector<int>{} : std::vector<int>{top, 0, leaf};
    }
    /** Sets part 1's control slot to x as the host does, and listens. */
    static Heard heardAt(Vst3HostPlugin& instance, int slot, float x)
    {
        masterOf(instance).setParameter(kPart1 + CustomPane::kControlValueId + slot, x);
        return listen(instance);
    }
    /** The routing's curve at x, linear between its points (independent of the engine's evaluation). */
    static float curveAt(const CustomParameterTarget& t, float x)
    {
        for (int k = 1; k < t.count; ++k)
        {
            const Point2D a = *t.pointAt(k - 1), b = *t.pointAt(k);
            if (x <= b.x && b.x > a.x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
        return t.pointAt(t.count - 1)->y;
    }
    /** The saw's editor in window showing the Custom page with a knob made by "Create New Control"; false
        when a step failed. */
    bool openPageWithKnob(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor, CustomPane*& page, int& slot)
    {
        editor = openSawEditor(window);
        page = editor != nullptr ? showCustomPage(*editor) : nullptr;
        if (page == nullptr) return false;
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        return slot >= 0;
    }
};

TEST_F(CustomRoutingEditorTest, TheParameterMenuRangeMenuAndCurveEditorShapeWhatTheKnobsPlay)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = nullptr;
    int tone = -1;
    ASSERT_TRUE(openPageWithKnob(window, editor, page, tone));
    CustomRoutingArea* area = page->getRoutingArea();

    // A knob routed to the cutoff through the parameter menu, then turned down with the wheel.
    const std::vector<int> toCutoff = pathTo(*page, "Filter", kCutoffLocal);
    ASSERT_EQ(toCutoff.size(), 3u) << "the cutoff is in the Filter section's layer A";
    ASSERT_TRUE(chooseInPopup(*editor, window.getWindowId(), area->getParameterMenu(), toCutoff));
    CustomControlInfo record;
    ASSERT_TRUE(page->getModel().copy(tone, record));
    ASSERT_EQ(record.getTargetCount(), 1);
    EXPECT_EQ(record.getTargetParameter(0), kCutoffLocal);
    editor->editorTick();
    CControl* knob = page->controlWidget(tone);
    ASSERT_NE(knob, nullptr);
    master().setParameter(kPart1 + CustomPane::kControlValueId + tone, 1.0f);
    const Heard open = listen(*plugin);
    turnWithWheel(*editor, knob, -5.0f, 40);
    const float turned = master().getParameter(kPart1 + CustomPane::kControlValueId + tone);
    ASSERT_LT(turned, 0.6f) << "the wheel moved the knob";
    EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), turned, 1e-4);
    EXPECT_LT(listen(*plugin).brightness, open.brightness * 0.5) << "energy above 1 kHz at knob " << turned;

    // The knob's ends over the whole range, then with the current cutoff 0.5 made the minimum.
    const Heard low = heardAt(*plugin, tone, 0.0f), high = heardAt(*plugin, tone, 1.0f);
    heardAt(*plugin, tone, 0.5f);
    editor->editorTick();
    ASSERT_TRUE(chooseInPopup(*editor, window.getWindowId(), area->getRangeMenu(),
                              {int(CustomPageModel::RangeEntry::minimum)}));
    const Heard limitedLow = heardAt(*plugin, tone, 0.0f);
    EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), 0.5f, 1e-4);
    EXPECT_GT(limitedLow.brightness, low.brightness * 2.0) << "the knob's low end stays at the minimum";
    const Heard limitedHigh = heardAt(*plugin, tone, 1.0f);
    EXPECT_NEAR(limitedHigh.brightness, high.brightness, high.brightness * 0.1);

    // A second knob on the layer's level; its curve's first point dragged up with the mouse.
    clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
    const int volume = page->firstSelected();
    ASSERT_NE(volume, tone);
    ASSERT_TRUE(chooseInPopup(*editor, window.getWindowId(), area->getParameterMenu(), pathTo(*page, "Amp", kLevelLocal)));
    PolylineEditor* curve = area->getCurveEditor();
    ASSERT_TRUE(curve->isVisible());
    const CRect start = curve->pointRect(0);
    const CPoint from = inWindow(*editor, start).getCenter();
    const CPoint to = inWindow(*editor, CRect(start.getCenter().x, curve->getViewSize().getCenter().y,
                                              start.getCenter().x + 1, curve->getViewSize().getCenter().y + 1))
                          .getTopLeft();
    editor->getFrame()->injectMouseDown(from, kLButton);
    editor->getFrame()->injectMouseMoved(CPoint(from.x, (from.y + to.y) / 2), kLButton);
    editor->getFrame()->injectMouseMoved(to, kLButton);
    editor->getFrame()->injectMouseUp(to, kLButton);
    ASSERT_TRUE(page->getModel().copy(volume, record));
    ASSERT_EQ(record.getTargetCount(), 1);
    const CustomParameterTarget drawn = record.targets[0];
    ASSERT_EQ(drawn.count, 2);
    EXPECT_GT(drawn.pointAt(0)->y, 0.3f) << "the first point was dragged up";
    EXPECT_LT(drawn.pointAt(0)->y, 0.7f);
    EXPECT_EQ(writeEditorPng(*editor, "custom-routing-editor-1.2.png"), 1392);

    // The level course at three knob positions against the curve drawn, relative to the knob's top.
    const auto expectCourse = [&](Vst3HostPlugin& instance, const char* where) {
        const double top = heardAt(instance, volume, 1.0f).level;
        for (float x : {0.0f, 0.3f, 0.7f})
        {
            const double level = heardAt(instance, volume, x).level;
            const float y = curveAt(drawn, x);
            EXPECT_NEAR(masterOf(instance).getParameter(kPart1 + kLevelLocal), y, 1e-4) << where << " at " << x;
            EXPECT_NEAR(toDecibels(level / top), toDecibels(faderToGain(y) / faderToGain(curveAt(drawn, 1.0f))), 0.5)
                << where << " at " << x;
        }
    };
    expectCourse(*plugin, "this instance");

    // A fresh instance restored from the state: the routings, the range and the curve come back.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    auto* part = dynamic_cast<XjSynthEngine*>(masterOf(restored).getPart(0));
    ASSERT_NE(part, nullptr);
    CustomControlInfo back;
    ASSERT_TRUE(part->tryCopyCustomControl(tone, back));
    ASSERT_EQ(back.getTargetCount(), 1);
    EXPECT_NEAR(back.targets[0].pointAt(0)->y, 0.5f, 1e-4);
    masterOf(restored).setParameter(kPart1 + CustomPane::kControlValueId + volume, 1.0f);
    const Heard restoredLow = heardAt(restored, tone, 0.0f);
    EXPECT_NEAR(restoredLow.brightness, limitedLow.brightness, limitedLow.brightness * 0.1);
    expectCourse(restored, "the restored instance");
    window.close();
}

TEST_F(CustomRoutingEditorTest, AControlListRowDroppedOnAnotherMovesTheControlAndItsRoutings)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = nullptr;
    int slot = -1;
    ASSERT_TRUE(openPageWithKnob(window, editor, page, slot));
    ASSERT_EQ(slot, 0);
    ASSERT_TRUE(page->assignParameter(0, kCutoffLocal));

    // "MIDI Sequence GUI" shows the list; row 1 dragged onto row 8 with the mouse.
    clickOn(*editor, page->getControlListToggle());
    CustomControlList* list = page->getControlList();
    ASSERT_TRUE(list->isShown());
    const CPoint from = inWindow(*editor, list->getRow(slot)->getViewSize()).getCenter();
    const CPoint to = inWindow(*editor, list->getRow(7)->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(from, kLButton);
    editor->getFrame()->injectMouseMoved(to, kLButton);
    editor->getFrame()->injectMouseUp(to, kLButton);
    editor->getFrame()->idle();
    EXPECT_EQ(page->firstSelected(), 7);
    EXPECT_EQ(page->builtKind(7), 7) << "the knob stands in slot 8";
    EXPECT_EQ(page->builtKind(slot), -1);

    // The moved knob's own parameter now drives the cutoff: the saw darkens at 0, also after a restore.
    const Heard bright = heardAt(*plugin, 7, 1.0f), dark = heardAt(*plugin, 7, 0.0f);
    EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), 0.0f, 1e-4);
    EXPECT_LT(dark.brightness, bright.brightness * 0.5);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_LT(heardAt(restored, 7, 0.0f).brightness, heardAt(restored, 7, 1.0f).brightness * 0.5);
    EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + kCutoffLocal), 0.0f, 1e-4);
    window.close();
}
