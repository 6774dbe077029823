// The Custom page's routing area in the real editor on a private X display: a knob routed through the
// parameter menu's popup to layer A's cutoff and turned with the wheel darkens the saw; the range menu's
// minimum, chosen in its popup, keeps the knob's low end bright (measured at both ends); a second knob
// routed to the layer's level gets a curve drawn with the mouse in the curve editor, and the level course
// it gives follows the curve at three knob positions. A fresh instance restored from the state plays the
// same at the same positions. A row of the control list dragged onto another moves the knob to that slot.

#include "tools/vst3-host/tests/CustomRoutingEditorTest.h"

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
    // Bright first, dark last: the knob rests at 0 for the check below.
    const Heard restoredBright = heardAt(restored, 7, 1.0f), restoredDark = heardAt(restored, 7, 0.0f);
    EXPECT_LT(restoredDark.brightness, restoredBright.brightness * 0.5);
    EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + kCutoffLocal), 0.0f, 1e-4);
    window.close();
}
