// The part's Custom page in the real editor of an in-process instance on a private X display: a knob made
// with the "Create New Control" button, routed to layer A's cutoff with "Assign To Next Touched..." and to
// the layer's level, turned with the mouse wheel, darkens and softens the saw it plays; the page and its
// routings come back in a second instance that restored the first one's state, where the knob's parameter
// still moves both. The page is written as PNGs at magnification 1.0 and 1.2 into the build folder.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "gui/toolkit/text/GOTextDisplay.h"

#include <algorithm>
#include <iterator>
#include <string>

TEST_F(CustomPageEditorTest, AKnobRoutedToTwoParametersPlaysThemAndComesBackInAFreshInstance)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    const Heard open = listen(*plugin);
    ASSERT_GT(open.brightness, 0.02) << "the open saw has its overtones";
    int slot = -1;
    {
        CustomPane* page = showCustomPage(*editor);
        ASSERT_NE(page, nullptr) << "the Custom page stands in part 1's editor";

        // A knob made with the mouse, then routed: the next parameter touched, and the layer's level.
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        ASSERT_GE(slot, 0) << "the button made a control";
        clickOn(*editor, page->getCommandButton(CustomPane::kAssignNext));
        master().setParameter(kPart1 + kCutoffLocal, 1.0f);
        editor->editorTick();
        ASSERT_TRUE(page->assignParameter(1, kLevelLocal));
        CustomControlInfo record;
        ASSERT_TRUE(page->getModel().copy(slot, record));
        ASSERT_EQ(record.getTargetCount(), 2);
        EXPECT_EQ(record.getTargetParameter(0), kCutoffLocal) << "the touched cutoff became the first routing";
        EXPECT_EQ(record.getTargetParameter(1), kLevelLocal);
        master().setParameter(kPart1 + kLevelLocal, 1.0f);
        editor->editorTick();
        CControl* knob = page->controlWidget(slot);
        ASSERT_NE(knob, nullptr);
        EXPECT_EQ(knob->getTag(), kPart1 + CustomPane::kControlValueId + slot);
        EXPECT_EQ(writeEditorPng(*editor, "custom-page-editor-1.2.png"), 1392);

        // Turned down with the wheel: both routed parameters follow the knob, the saw darkens and softens.
        const Turned down = turnDownBothRouted(*editor, knob, slot);
        ASSERT_LT(down.value, 0.6f) << "the wheel moved the knob";
        const float turned = down.value;
        const Heard after = down.after;

        // The cutoff automated by the host: the knob shows the value its first routing gives back.
        {
            SlotBinding binding(master(), kPart1 + kCutoffLocal);
            plugin->getParameterChanges().set(3, 0, 0.8);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
        EXPECT_NEAR(knob->getValue(), 0.8f, 1e-3);
        master().setParameter(kPart1 + kCutoffLocal, turned);

        // A fresh instance restored from the state: the control, its routings and the sound come back.
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        CustomControlInfo back;
        ASSERT_TRUE(copyPartOneControl(restored, slot, back));
        EXPECT_EQ(back.kind, 7);
        ASSERT_EQ(back.getTargetCount(), 2);
        EXPECT_EQ(back.getTargetParameter(0), kCutoffLocal);
        EXPECT_EQ(back.getTargetParameter(1), kLevelLocal);
        const Heard again = listen(restored);
        EXPECT_NEAR(again.brightness, after.brightness, after.brightness * 0.1 + 1e-4);
        EXPECT_NEAR(toDecibels(again.level / after.level), 0.0, 0.5);
        // The restored knob's parameter, automated by the host, still moves both targets.
        masterOf(restored).setParameter(kPart1 + CustomPane::kControlValueId + slot, 1.0f);
        EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + kCutoffLocal), 1.0f, 1e-4);
        EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + kLevelLocal), 1.0f, 1e-4);
        const Heard reopened = listen(restored);
        EXPECT_GT(reopened.brightness, after.brightness * 2.0);
    }
    window.close();
}

TEST_F(CustomPageEditorTest, TheRestoredPageShowsItsKnobInTheEditor)
{
    // A control made and routed before the editor opens, then the state saved and restored into this one.
    ASSERT_TRUE(loadListeningSine());
    auto* part = dynamic_cast<XjSynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->storeCustomControl(3, toneKnob(kLevelLocal)));
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    ASSERT_TRUE(restoreInto(restored, *plugin));

    setPreference("General", "Scale", "1.00", false);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->controlWidget(3), nullptr) << "the restored control has its knob";
    EXPECT_EQ(page->builtKind(3), 7);
    EXPECT_EQ(writeEditorPng(*editor, "custom-page-editor-1.0.png"), 1160);
    window.close();
}

TEST_F(CustomPageEditorTest, APatchWithADamagedControlKeepsTheWorkingPageRoutedAndHeard)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    ASSERT_TRUE(part->storeCustomControl(3, toneKnob(kLevelLocal)));

    // The same patch saved, then one of its controls damaged: a kind no control has, under another label.
    char name[] = "/tmp/nimbra-damaged-controls-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
    const std::string saved = folder + "/Saw.prt_nbr";
    ASSERT_EQ(part->savePatchFile(saved.c_str(), "User"), 1);
    std::string text;
    {
        std::ifstream in(saved, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const size_t control = text.find("<Custom3");
    const size_t label = text.find("Label=\"Tone\"", control);
    const size_t kind = text.find("Kind=\"7\"", control);
    ASSERT_NE(control, std::string::npos) << "the saved patch holds the knob";
    ASSERT_LT(std::max(label, kind), text.find('>', control)) << text.substr(control, 200);
    text.replace(kind, 8, "Kind=\"999\"");
    text.replace(label, 12, "Label=\"Lost\"");
    const std::string damaged = folder + "/Damaged.prt_nbr";
    std::ofstream(damaged, std::ios::binary) << text;

    ASSERT_EQ(part->loadPatchFromFile(damaged.c_str(), "User", -1), 1) << "the rest of the patch loads";
    CustomControlInfo kept;
    ASSERT_TRUE(copyPartOneControl(*plugin, 3, kept));
    EXPECT_STREQ(kept.label.getText(), "Tone");
    EXPECT_EQ(kept.kind, 7);
    ASSERT_EQ(kept.getTargetCount(), 1);
    EXPECT_EQ(kept.getTargetParameter(0), kLevelLocal);

    // The page still shows the knob, and its parameter still sets the level the saw plays at.
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->controlWidget(3), nullptr) << "the kept knob is on the page";
    master().setParameter(kPart1 + CustomPane::kControlValueId + 3, 1.0f);
    const Heard loud = listen(*plugin);
    master().setParameter(kPart1 + CustomPane::kControlValueId + 3, 0.3f);
    EXPECT_NEAR(master().getParameter(kPart1 + kLevelLocal), 0.3f, 1e-4);
    const Heard soft = listen(*plugin);
    ASSERT_GT(loud.level, 0.0);
    EXPECT_LT(toDecibels(soft.level / loud.level), -3.0);

    // Saved and restored, the kept knob still drives the level.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    CustomControlInfo back;
    ASSERT_TRUE(copyPartOneControl(restored, 3, back));
    EXPECT_STREQ(back.label.getText(), "Tone");
    masterOf(restored).setParameter(kPart1 + CustomPane::kControlValueId + 3, 1.0f);
    EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + kLevelLocal), 1.0f, 1e-4);
    EXPECT_NEAR(toDecibels(listen(restored).level / loud.level), 0.0, 0.5);
    window.close();
}
