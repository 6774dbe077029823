// The Custom page's skinned knob in the real editor of an in-process instance on a private X display: the
// patch's library brings a skin whose knob film strip (five frames, one colour each) draws a knob routed to
// layer A's cutoff. Dragged down with the mouse in the window, the knob darkens the saw it plays and its
// drawn frame follows the value; the saved state, restored over a knob turned back up, brings back both the
// darker sound and the drawn frame.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "gui/panes/tests/FilmStripPng.h"

#include "gui/toolkit/controls/GOKnob.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
/** The strip's frames, from the knob's lowest value to its highest. */
const std::vector<CColor> kFrames = {{230, 40, 40, 255}, {230, 160, 30, 255}, {40, 200, 40, 255}, {30, 160, 220, 255},
                          {120, 40, 220, 255}};
constexpr int kFrameSide = 40;

/** The strip frame drawn at the knob's centre in the window, -1 when none of them. */
int drawnFrame(KestrinVST3_Editor& editor, CControl& knob)
{
    editor.getFrame()->idle();
    auto image = editor.getFrame()->renderToImage();
    const CPoint at = inWindow(editor, knob.getViewSize()).getCenter();
    const CColor p = image->getPixel(int(at.x), int(at.y));
    for (size_t f = 0; f < kFrames.size(); ++f)
        if (std::abs(p.red - kFrames[f].red) <= 3 && std::abs(p.green - kFrames[f].green) <= 3 &&
            std::abs(p.blue - kFrames[f].blue) <= 3)
            return int(f);
    return -1;
}

int frameOfValue(float value)
{
    return int(std::lround(value * float(kFrames.size() - 1)));
}
} // namespace

class CustomSkinArtEditorTest : public CustomPageEditorTest
{
protected:
    static constexpr int kSlot = 5;

    /** The patch's library "Knob Art" brings the skin with the knob strip as style 1 (written once); the page reads it. */
    void useKnobSkin(KestrinVST3_Editor& editor, CustomPane& page)
    {
        if (folder.empty())
        {
            char name[] = "/tmp/nimbra-custom-art-XXXXXX";
            ASSERT_NE(mkdtemp(name), nullptr);
            folder = name;
            std::filesystem::create_directories(folder + "/Knob Art/Custom Graphics");
            std::ofstream(folder + "/Knob Art/Custom Graphics/Graphics.xml") << "<CustomGraphics/>";
            writeFilmStripPng(folder + "/Knob Art/Custom Graphics/KnobStack_1.png", kFrameSide, kFrames);
        }
        readLibrarySkin(editor, page, "Knob Art", folder + "/Knob Art");
    }
    float knobValue() { return master().getParameter(kPart1 + CustomPane::kControlValueId + kSlot); }
};

TEST_F(CustomSkinArtEditorTest, ADraggedSkinnedKnobDarkensTheSawAndItsFrameFollowsAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    useKnobSkin(*editor, *page);

    // A knob of style 1 routed to the cutoff, turned fully up.
    auto* part = dynamic_cast<XjSynthEngine*>(master().getPart(0));
    ASSERT_TRUE(part->storeCustomControl(kSlot, toneKnob(kCutoffLocal)));
    page->rebuildPage(false);
    master().setParameter(kPart1 + CustomPane::kControlValueId + kSlot, 1.0f);
    editor->editorTick();
    CControl* widget = controlOf(*page, kSlot);
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->getViewSize().getWidth(), kFrameSide) << "the knob is the skin's strip";
    EXPECT_EQ(drawnFrame(*editor, *widget), 4) << "fully up: the strip's last frame";
    const Heard open = listen(*plugin);
    ASSERT_GT(open.brightness, 0.02);

    // Dragged down in the window (bounded): the value falls, the saw darkens, the frame follows.
    const CPoint from = inWindow(*editor, widget->getViewSize()).getCenter();
    editor->getFrame()->injectMouseDown(from, kLButton);
    for (int step = 1; step <= 40 && knobValue() > 0.3f; ++step)
        editor->getFrame()->injectMouseMoved(CPoint(from.x, from.y + 4 * step), kLButton);
    editor->getFrame()->injectMouseUp(CPoint(from.x, from.y), kLButton);
    editor->editorTick();
    const float turned = knobValue();
    ASSERT_LT(turned, 0.4f) << "the drag turned the knob down";
    ASSERT_GT(turned, 0.05f);
    EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), turned, 1e-4);
    widget = controlOf(*page, kSlot);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(drawnFrame(*editor, *widget), frameOfValue(turned)) << "knob at " << turned;
    EXPECT_EQ(writeEditorPng(*editor, "custom-skin-art-editor-1.2.png"), 1392);
    const Heard dark = listen(*plugin);
    EXPECT_LT(dark.brightness, open.brightness * 0.5) << "energy above 1 kHz at knob " << turned;

    // Restored into a fresh instance: the darker saw. Back into this one, over the knob turned up again, and
    // the editor opened anew: the knob shows the frame of the saved value.
    window.close();
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + CustomPane::kControlValueId + kSlot), turned, 1e-4);
    const Heard again = listen(restored);
    EXPECT_NEAR(again.brightness, dark.brightness, dark.brightness * 0.1 + 1e-4);
    master().setParameter(kPart1 + CustomPane::kControlValueId + kSlot, 1.0f);
    ASSERT_TRUE(restoreInto(restored, *plugin));
    EXPECT_NEAR(knobValue(), turned, 1e-4);
    Vst3HostEditorWindow reopened(*context);
    editor = openEditor(reopened);
    ASSERT_NE(editor, nullptr);
    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    useKnobSkin(*editor, *page);
    editor->editorTick();
    CControl* shown = controlOf(*page, kSlot);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getViewSize().getWidth(), kFrameSide);
    EXPECT_EQ(drawnFrame(*editor, *shown), frameOfValue(turned)) << "the restored knob's frame";
    reopened.close();
}
