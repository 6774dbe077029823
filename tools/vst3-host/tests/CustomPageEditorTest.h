#pragma once

// The fixture of the tests that work the part's Custom page in the real editor: part 1 plays an open saw,
// and the page is shown in part 1's editor; what a note sounds like is measured through the instance.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/CompoundWithCaption.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "plugin/vst3/Vst3Processor.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

/** Clicks a pair of step arrows in the window: their lower half (next entry) or upper half. */
inline void clickArrows(KestrinVST3_Editor& editor, CControl* arrows, bool next)
{
    ASSERT_NE(arrows, nullptr);
    const CRect box = arrows->getViewSize();
    const double y = next ? box.bottom - 3 : box.top + 3;
    const CPoint at = inWindow(editor, CRect(box.getCenter().x, y, box.getCenter().x + 1, y + 1)).getTopLeft();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    editor.getFrame()->idle();
}

class CustomPageEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
        InProcessEditorTest::TearDown();
    }
    /** The patch's library brings a skin that asks for pages; the page reads it. */
    void usePagedSkin(KestrinVST3_Editor& editor, CustomPane& page)
    {
        char name[] = "/tmp/nimbra-custom-pages-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        folder = name;
        const std::string library = folder + "/Paged";
        std::filesystem::create_directories(library + "/Custom Graphics");
        std::ofstream(library + "/Custom Graphics/Graphics.xml")
            << "<CustomGraphics ImageInfoSettings='FixedImageMultiPages'/>";
        readLibrarySkin(editor, page, "Paged", library);
    }
    /** Part 1's patch comes from the library name kept in folder library; the page reads its skin. */
    void readLibrarySkin(KestrinVST3_Editor& editor, CustomPane& page, const std::string& name, const std::string& library)
    {
        auto* part = dynamic_cast<XjSynthEngine*>(master().getPart(0));
        ASSERT_NE(part, nullptr);
        part->setSourceNames(name.c_str(), (name + " Patch").c_str());
        page.setSkinLibraryLookup([name, library](const std::string& lib, std::string& out) {
            if (lib != name) return false;
            out = library;
            return true;
        });
        page.rebuildPage(true);
        editor.getFrame()->idle();
    }

    /** Slot's knob or slider itself, inside its labelled compound (the widget itself for other kinds). */
    static CControl* controlOf(const CustomPane& page, int slot)
    {
        auto* labelled = dynamic_cast<CompoundWithCaption*>(page.controlWidget(slot));
        return labelled != nullptr ? labelled->getMainItem() : page.controlWidget(slot);
    }
    /** A knob labelled "Tone" at (200, 150) routed to part-local parameter target. */
    static CustomControlInfo toneKnob(int target)
    {
        CustomControlInfo knob;
        knob.kind = 7;
        knob.x = 200;
        knob.y = 150;
        knob.width = 130;
        knob.label = "Tone";
        knob.addTarget(target, false);
        return knob;
    }

    /** Part 1's first flat id, its layer A cutoff and level (part-local). */
    static constexpr int kPart1 = 662;
    static constexpr int kCutoffLocal = 7 + FilterModulePane::kLayerOffset + FilterModulePane::kCutoff;
    static constexpr int kLevelLocal = 7 + 1;

    /** Share of a saw note's (A3) energy above 1 kHz, and its level, where its steady part sounds. */
    struct Heard
    {
        double brightness = 0;
        double level = 0;
    };
    static Heard listen(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio =
            renderNotes(instance, {{0, framesAt(0.4), 57, 0.8f, 0}}, framesAt(0.5), kListenBlock);
        return {bandEnergyShare(audio.left, framesOf(0.15), framesOf(0.2), 1000.0, 20000.0),
                rmsLevel(audio.left, framesOf(0.15), framesOf(0.2))};
    }

    /** The knob's value after a turn, and what the saw sounded like before and after it. */
    struct Turned
    {
        float value = 1.0f;
        Heard before, after;
    };
    /**
        Turns the knob of slot (routed to the cutoff and the level) down with the wheel: both parameters
        follow it, and the saw darkens and softens.
    */
    Turned turnDownBothRouted(KestrinVST3_Editor& editor, CControl* knob, int slot)
    {
        Turned turned;
        turned.before = listen(*plugin);
        turnWithWheel(editor, knob, -5.0f, 40);
        turned.value = master().getParameter(kPart1 + CustomPane::kControlValueId + slot);
        EXPECT_LT(turned.value, 0.6f) << "the wheel moved the knob";
        EXPECT_NEAR(master().getParameter(kPart1 + kCutoffLocal), turned.value, 1e-4);
        EXPECT_NEAR(master().getParameter(kPart1 + kLevelLocal), turned.value, 1e-4);
        turned.after = listen(*plugin);
        EXPECT_LT(turned.after.brightness, turned.before.brightness * 0.5) << "energy above 1 kHz at knob " << turned.value;
        EXPECT_LT(toDecibels(turned.after.level / turned.before.level), -3.0);
        return turned;
    }

    /** The pitch of A4 (key 69) held for half a second, measured from 0.2 to 0.4 s. */
    static double pitchOfA4(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio =
            renderNotes(instance, {{0, framesAt(0.5), 69, 0.8f, 0}}, framesAt(0.7), kListenBlock);
        return dominantFrequency(audio.left, framesOf(0.2), framesOf(0.2));
    }

    static ZuzavUvivurEngine& masterOf(Vst3HostPlugin& instance)
    {
        return *dynamic_cast<ZuzavUvivurEngine*>(dynamic_cast<VST3_Processor*>(instance.getComponent())->getEngine());
    }

    /** Part 1's custom control of slot in instance, copied out. */
    static ::testing::AssertionResult copyPartOneControl(Vst3HostPlugin& instance, int slot, CustomControlInfo& out)
    {
        auto* part = dynamic_cast<XjSynthEngine*>(masterOf(instance).getPart(0));
        if (part == nullptr) return ::testing::AssertionFailure() << "part 1 is no custom-control part";
        if (!part->tryCopyCustomControl(slot, out)) return ::testing::AssertionFailure() << "slot " << slot << " busy";
        return ::testing::AssertionSuccess();
    }

    /**
        Part 1's editor showing its Custom page, opened with the custom-page button as a user does, so that the
        inspector shows in the left column; the page, null when it is not there.
    */
    static CustomPane* showCustomPage(KestrinVST3_Editor& editor)
    {
        KestrinMasterPane* top = editor.getMasterPane();
        top->selectTab(0);
        auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
        if (part == nullptr) return nullptr;
        // The refresh brings the patch-loaded trigger, on which the part editor leaves the Custom page for its
        // start page: the page is chosen after it, from the Main page, where the button shows.
        editor.refreshPaneControls(part);
        part->selectTab(SynthEnginePane::kMainPage, false);
        // Updates still queued (a restore's patch-loaded trigger among them) are shown first: arriving after
        // the click, the trigger would take the editor from the Custom page to its start page.
        editor.editorTick();
        GOKickButton* button = part->getCustomPageButton();
        if (button == nullptr || !button->isVisible()) return nullptr;
        clickOn(editor, button);
        if (part->getCurrentIndex() != SynthEnginePane::kCustomPage) return nullptr;
        return dynamic_cast<CustomPane*>(part->getBuiltPage(SynthEnginePane::kCustomPage));
    }

    /** Loads part 1's open saw ("LPF Crisp 12db", open), set further by more when given, and opens the editor in window. */
    KestrinVST3_Editor* openSawEditor(Vst3HostEditorWindow& window,
                                      const std::function<void(KestrinEngine&)>& more = {})
    {
        return openEditorWithMulti(window,
                                   [&more](KestrinMasterEngine& m)
                                   {
                                       auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                       makeListeningSaw(part);
                                       setLayerFilter(part, 23, 1.0f, 0.0f);
                                       if (more) more(part);
                                   });
    }

    /** The skin folder usePagedSkin made (removed after the test). */
    std::string folder;
};
