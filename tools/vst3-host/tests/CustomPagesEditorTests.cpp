// The Custom page's pages and routing clipboard in the real editor of an in-process instance on a private X
// display: under a library skin that splits the page into pages, a knob routed to layer A's cutoff is copied
// with "Copy targets", a page is added and chosen on the page bar, and a knob made there takes the routing
// with "Paste targets". Turned with the wheel it darkens the saw as the original does at the same value; the
// bar switches back; a fresh instance restored from the state has both knobs on their pages, the renamed
// page's title and the same sound. The Settings page's Gain menu lowers the part by its table's dB and its
// Octave menu raises it an octave. A VU meter made on the page moves while a note plays.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "foundation/XjString.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "dsp/FaderTaper.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class CustomPagesEditorTest : public CustomPageEditorTest
{
protected:
    /** The open saw's editor in window, showing part 1's Custom page; the page, null when it is not there. */
    CustomPane* openSawPage(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor)
    {
        editor = openSawEditor(window);
        return editor != nullptr ? showCustomPage(*editor) : nullptr;
    }
};

TEST_F(CustomPagesEditorTest, AKnobPastedOntoASecondPagePlaysAsTheOriginalAndComesBackWithItsPage)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = openSawPage(window, editor);
    ASSERT_NE(page, nullptr);

    usePagedSkin(*editor, *page);
    ASSERT_TRUE(page->pagesEnabled());
    ASSERT_NE(page->getPageBarEntry(0), nullptr);

    // The original knob on page 1, routed to the cutoff and copied.
    clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
    const int original = page->firstSelected();
    ASSERT_GE(original, 0);
    ASSERT_TRUE(page->assignParameter(0, kCutoffLocal));
    clickOn(*editor, page->getCopyButton());

    // A second page from the bar, a knob made there, the routing pasted onto it.
    clickOn(*editor, page->getAddPageButton());
    ASSERT_EQ(page->getPageBarPageCount(), 2);
    clickOn(*editor, page->getPageBarEntry(1));
    EXPECT_EQ(page->getShownPage(), CustomPane::kFirstUserPage + 1);
    EXPECT_EQ(page->controlWidget(original), nullptr) << "the first page's knob is not on the second";
    clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
    const int copy = page->firstSelected();
    ASSERT_GE(copy, 0);
    ASSERT_NE(copy, original);
    clickOn(*editor, page->getPasteButton());
    CustomControlInfo pasted;
    ASSERT_TRUE(page->getModel().copy(copy, pasted));
    EXPECT_EQ(pasted.page, 1);
    ASSERT_EQ(pasted.getTargetCount(), 1);
    EXPECT_EQ(pasted.getTargetParameter(0), kCutoffLocal);
    EXPECT_EQ(writeEditorPng(*editor, "custom-pages-editor.png") > 0, true);

    // Turned down with the wheel, the pasted knob darkens the saw...
    master().setParameter(kPart1 + kCutoffLocal, 1.0f);
    editor->editorTick();
    const Heard open = listen(*plugin);
    CControl* knob = page->controlWidget(copy);
    ASSERT_NE(knob, nullptr);
    turnWithWheel(*editor, knob, -5.0f, 40);
    const float turned = master().getParameter(kPart1 + CustomPane::kControlValueId + copy);
    ASSERT_LT(turned, 0.6f) << "the wheel moved the knob";
    EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), turned, 1e-4);
    const Heard dark = listen(*plugin);
    EXPECT_LT(dark.brightness, open.brightness * 0.5) << "energy above 1 kHz at knob " << turned;
    // ...as the original does at the same value.
    master().setParameter(kPart1 + kCutoffLocal, 1.0f);
    master().setParameter(kPart1 + CustomPane::kControlValueId + original, turned);
    EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), turned, 1e-4);
    const Heard byOriginal = listen(*plugin);
    EXPECT_NEAR(byOriginal.brightness, dark.brightness, dark.brightness * 0.1 + 1e-4);
    master().setParameter(kPart1 + CustomPane::kControlValueId + copy, turned);

    // The bar switches back; the second page is renamed from the page-name field.
    clickOn(*editor, page->getPageBarEntry(0));
    EXPECT_NE(page->controlWidget(original), nullptr);
    EXPECT_EQ(page->controlWidget(copy), nullptr);
    clickOn(*editor, page->getPageBarEntry(1));
    page->getPageNameField()->setText("Tone");
    page->valueChanged(nullptr, page->getPageNameField());
    EXPECT_STREQ(page->getPageBarEntry(1)->getTextPointer(), "Tone");

    // A fresh instance restored from the state: both knobs on their pages, the title and the sound.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    auto* back = dynamic_cast<XjSynthEngine*>(masterOf(restored).getPart(0));
    ASSERT_NE(back, nullptr);
    CustomControlInfo first, second;
    ASSERT_TRUE(back->tryCopyCustomControl(original, first));
    ASSERT_TRUE(back->tryCopyCustomControl(copy, second));
    EXPECT_EQ(first.page, 0);
    EXPECT_EQ(second.page, 1);
    ASSERT_EQ(second.getTargetCount(), 1);
    EXPECT_EQ(second.getTargetParameter(0), kCutoffLocal);
    XjString title;
    ASSERT_TRUE(back->getPageTitle(1, title));
    EXPECT_STREQ(title.getText(), "Tone");
    const Heard again = listen(restored);
    EXPECT_NEAR(again.brightness, dark.brightness, dark.brightness * 0.1 + 1e-4);
    masterOf(restored).setParameter(kPart1 + CustomPane::kControlValueId + copy, 1.0f);
    EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + kCutoffLocal), 1.0f, 1e-4);
    EXPECT_GT(listen(restored).brightness, dark.brightness * 2.0) << "the restored pasted knob opens the filter";
    window.close();
}

TEST_F(CustomPagesEditorTest, TheSettingsPagesGainAndOctaveMenusAreHeardAndComeBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = openSawPage(window, editor);
    ASSERT_NE(page, nullptr);
    usePagedSkin(*editor, *page);
    clickOn(*editor, page->getPageBarEntry(page->getPageBarPageCount()));
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    GOPopupMenu* gain = page->getGainMenu();
    ASSERT_TRUE(gain->isVisible());

    const float before = master().getParameter(kPart1 + CustomPane::kPartGainId);
    const Heard loud = listen(*plugin);
    gain->setCurrent(14); // " -10 db"
    page->valueChanged(nullptr, gain);
    const float after = master().getParameter(kPart1 + CustomPane::kPartGainId);
    EXPECT_NEAR(after, faderPositionForDb(-10), 1e-5) << "the editor set the part gain";
    const Heard soft = listen(*plugin);
    const double expected = toDecibels(faderToGain(after) / faderToGain(before));
    EXPECT_LT(expected, -5.0);
    EXPECT_NEAR(toDecibels(soft.level / loud.level), expected, 0.5) << "the part's level follows the gain law";

    // "+1" on the Octave menu: the saw's A3 sounds an octave higher.
    const auto pitchOf = [](Vst3HostPlugin& instance) {
        const Vst3HostRenderResult audio =
            renderNotes(instance, {{0, framesAt(0.4), 57, 0.8f, 0}}, framesAt(0.5), kListenBlock);
        return dominantFrequency(audio.left, framesOf(0.15), framesOf(0.2));
    };
    const double low = pitchOf(*plugin);
    EXPECT_NEAR(low, 220.0, 220.0 * 0.03);
    GOPopupMenu* octave = page->getOctaveMenu();
    ASSERT_TRUE(octave->isVisible());
    octave->setCurrentIndex(1, 1);
    page->valueChanged(nullptr, octave);
    const double high = pitchOf(*plugin);
    EXPECT_NEAR(high / low, 2.0, 0.06) << low << " Hz became " << high << " Hz";

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_NEAR(masterOf(restored).getParameter(kPart1 + CustomPane::kPartGainId), after, 1e-5);
    EXPECT_NEAR(toDecibels(listen(restored).level / soft.level), 0.0, 0.5);
    EXPECT_NEAR(pitchOf(restored), high, high * 0.03);
    window.close();
}

TEST_F(CustomPagesEditorTest, AVuMeterMovesWhileANotePlaysAndComesBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    CustomPane* page = openSawPage(window, editor);
    ASSERT_NE(page, nullptr);
    page->setInspectorKind(14);
    clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
    const int slot = page->firstSelected();
    ASSERT_GE(slot, 0);
    ASSERT_EQ(page->builtKind(slot), 14);
    CControl* meter = page->controlWidget(slot);
    ASSERT_NE(meter, nullptr);

    editor->editorTick();
    EXPECT_LT(meter->getValue(), 0.01f) << "silence before the note";
    const Heard playing = listen(*plugin);
    ASSERT_GT(playing.level, 0.01);
    editor->editorTick();
    EXPECT_GT(meter->getValue(), 0.05f) << "the note's peak reached the meter";
    editor->editorTick();
    EXPECT_LT(meter->getValue(), 0.01f) << "nothing played since: the meter falls";

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    CustomControlInfo back;
    ASSERT_TRUE(copyPartOneControl(restored, slot, back));
    EXPECT_EQ(back.kind, 14) << "the meter is kept with the part";
    window.close();
}
