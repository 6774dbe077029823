// The part editor's side panel in the left column: which of its pages (blank, the part browser, the tall
// modulation editors, the custom page's inspector) shows after each page change and button (also while
// "Assign To Next Touched..." waits for a control and when its learn completes), the part browser
// keeping to the column except over the blank Browser page, the tall editors living in the panel, not in the
// layer pages, and the custom-page button shown where the column holds the part browser, with the image of
// the patch's skin when it has one.
// A tall editor's page buttons open their envelope on the layer's Env page; its preset menus, the Env
// page's and the envelope and LFO groups' show each other's choices, and the Env page reads the envelope
// presets. A tall editor's source naming an LFO or an envelope shows it in the layer's LFO or envelope group.

#include "gui/panes/part/tests/BrowserPaneFixture.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/tests/ControlTagged.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/panes/layer/EnvelopePresetFile.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextEdit.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/PresetMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <typeinfo>

namespace
{
using Side = SynthEnginePane::SidePage;

// Every test gets its own engine and an editor built over it, without a window: the tests call the
// editor's tab functions, feed its controls values and run idle() by hand, then read back which
// page each container is on. Nothing happens between those calls, so the order of steps in a test
// is the order the editor sees.
class SidePanel : public BrowserPaneFixture
{
protected:
    void SetUp() override
    {
        // The base set-up goes first because index, which the next line hands on, is inherited
        // from that fixture.
        BrowserPaneFixture::SetUp();
        // This pointer is set on the class, not on an object, so it has to be in place before the
        // editor builds its part browser, and it would outlive the test if TearDown did not clear
        // it.
        SynthPartBrowserPane::setPatchIndex(index.get());
        part = std::make_unique<SynthEngine>(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
        part->setUndoManager(&undo);
        // The editor comes last because it takes the engine as a raw pointer. The final null is
        // the place of the tab link manager, which only the last test in the file supplies.
        editor = std::make_unique<KestrinEnginePane>(kSidePart, part.get(), &top, nullptr);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the editor holds a plain pointer to the engine
        // and so must go before it, and the engine lets go of the undo manager before it is
        // destroyed.
        editor.reset();
        part->setUndoManager(nullptr);
        part.reset();
        SynthPartBrowserPane::setPatchIndex(nullptr);
        BrowserPaneFixture::TearDown();
    }
    SynthVoicePane* layerPane(int l) { return editor->getBuiltLayerPage(l); }
    // Hands the press straight to the editor, whatever listener the control has, so it suits
    // buttons whose presses the editor itself answers. The value returns to 0 without a second
    // call: the editor never hears of a release here, unlike with click().
    void press(CControl* control)
    {
        control->setValue(1.0f);
        editor->valueChanged(nullptr, control);
        control->setValue(0.0f);
    }

    /** A click as the control reports it to its pane: the press, then the release. */
    static void click(CControl* control)
    {
        // Both values are reported to the control's own listener, which may be a pane inside the
        // editor. A handler that acted on the release as well would act twice, and the page checks
        // after a click would show it.
        for (float v : {1.0f, 0.0f})
        {
            control->setValue(v);
            control->getListener()->valueChanged(nullptr, control);
        }
    }
    /** What a menu shows: its display text, else its entry's. */
    static std::string shownText(PresetMenu* menu)
    {
        // The display text wins over the selected entry when there is one; a null result means the
        // entry's text is what the user reads.
        if (const char* text = menu->getDisplayText()) return text;
        XjString current;
        menu->getCurrentText(current);
        // A menu with no current entry gives an empty string, because building a std::string from
        // a null pointer is undefined.
        return current.getText() != nullptr ? current.getText() : "";
    }
    /** Chooses the preset at path in menu as the user does. */
    static void choose(PresetMenu* menu, const std::filesystem::path& path)
    {
        // The presets are written during the test, after the menus were made, so the menu has to
        // read its folder again before it can find the path.
        menu->rebuild(true);
        // selectPath only marks the entry; loadLeaf on the next line is what loads it. A failed
        // ASSERT leaves just this helper and not the calling test, which goes on and fails its own
        // checks.
        ASSERT_TRUE(menu->selectPath(path.c_str())) << path;
        menu->loadLeaf(menu->getSelectedIndex());
    }
    /** The envelope's attack, decay, sustain and release as the engine sums its shape up. */
    std::string summary(int envelopeId)
    {
        // The hold time h is filled in by the engine but left out of the text. std::to_string
        // writes six decimals, so an attack of 0.2 reads "0.200000" and two summaries are equal
        // when their four values agree to that precision.
        float a = 0, h = 0, d = 0, s = 0, r = 0;
        part->summarizeEnvelope(envelopeId, a, h, d, s, r);
        return std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(s) + " " +
               std::to_string(r);
    }
    /** The undo steps recorded from step first on, by name. */
    std::vector<std::string> stepsSince(int first)
    {
        std::vector<std::string> steps;
        // Records of other kinds are passed over, so the result lists object edits alone, oldest
        // first. An index at or past the record count gives an empty list.
        for (int i = first; i < undo.getRecordCount(); ++i)
            if (undo.recordAt(i)->kind == UndoRecord::kObjectEdit)
                steps.emplace_back(undo.recordAt(i)->text.getText());
        return steps;
    }

    // The part number matters for tags only: a value sent to the editor carries
    // PartEditorIds::partBase(kSidePart) on top of the parameter's id, while ids given to the
    // engine directly go without it.
    static constexpr int kSidePart = 1;
    // Declared before the engine, so that it is destroyed after it: members go in reverse order,
    // and the engine holds this object's address.
    UndoManager undo;
    std::unique_ptr<SynthEngine> part;
    std::unique_ptr<KestrinEnginePane> editor;
};

} // namespace

// Two lookups of the same page index differ on purpose: getPage gives the blank page in the tab
// container, getBuiltPage gives the browser that lives in the side panel. The one browser object
// changes between its compact and full layout as pages change, so the test walks through a
// sequence instead of checking pages in isolation.
TEST_F(SidePanel, ThePartBrowserLivesInTheLeftColumnAndSpreadsOverTheBlankBrowserPageOnly)
{
    SynthPartBrowserPane* browser = editor->getPartBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(editor->getSidePanel()->getPage(Side::kSideBrowser), browser);
    EXPECT_NE(editor->getPage(SynthEnginePane::kBrowserPage), browser) << "the Browser page itself is blank";
    EXPECT_EQ(editor->getBuiltPage(SynthEnginePane::kBrowserPage), browser) << "callers still reach the browser";

    struct Case
    {
        // Page index in the editor's own tabs, with layer pages counted up from kLayerAPage.
        int page;
        // True when the browser must use its narrow column layout.
        bool compact;
    };
    // The Browser page is entered twice, from the Main page and from layer C's page, and left each
    // time for another page. That catches a layout which widens correctly but does not shrink
    // back, or which depends on the page it came from.
    for (const Case& c : {Case{SynthEnginePane::kMainPage, true}, Case{SynthEnginePane::kBrowserPage, false},
                          Case{SynthEnginePane::kOrbPage, true}, Case{SynthEnginePane::kArpPage, true},
                          Case{SynthEnginePane::kLayerAPage + 2, true}, Case{SynthEnginePane::kBrowserPage, false},
                          Case{SynthEnginePane::kEffectsPage, true}})
    {
        editor->selectTab(c.page, false);
        EXPECT_EQ(editor->getSidePage(), Side::kSideBrowser) << c.page;
        EXPECT_EQ(browser->isCompact(), c.compact) << c.page;
        // The panel lies in front of the page in the column.
        const auto& children = editor->getChildren();
        // Children are drawn in list order, so a later position means further in front. A page
        // missing from the list gives end(), which is not before the panel, and the check fails
        // for that too.
        const auto panelAt = std::find(children.begin(), children.end(), editor->getSidePanel());
        const auto pageAt = std::find(children.begin(), children.end(), editor->getPage(c.page));
        EXPECT_TRUE(panelAt != children.end() && pageAt < panelAt) << c.page;
        // What the panel holds is drawn and clicked inside its area: the left column, or the page area too over
        // the blank Browser page.
        const CRect area = editor->getSidePanel()->getViewSize();
        // The two rectangles have to change together. If the clickable one stayed wide after the
        // Browser page was left, the panel in front would take clicks meant for the page beside
        // it.
        EXPECT_EQ(area, editor->getSidePanel()->getMouseableArea()) << c.page;
        if (c.compact)
        {
            EXPECT_LE(area.right, MasterPaneTab::kPageAreaLeft) << "page " << c.page << ": the left column";
            for (const CView* view : {static_cast<const CView*>(browser->getSearchField()),
                                      static_cast<const CView*>(browser->getList()->getList())})
            {
                // bound() cuts a rectangle down to its overlap with another. A control that comes
                // through both cuts unchanged lies wholly inside the panel and the browser; one
                // reaching from 10 to 200 in an area ending at 180 would come out as 10 to 180 and
                // differ.
                CRect inside = view->getViewSize();
                inside.bound(area);
                inside.bound(browser->getViewSize()); // the browser draws its controls inside its own size
                EXPECT_EQ(inside, view->getViewSize()) << "page " << c.page << ": the column shows it whole";
            }
        }
        else
            EXPECT_GE(area.right, MasterPaneTab::kPageAreaRight) << "the full layout over the page area";
    }
}

// The steps form one continuous session: each starts from the state the one before it left, so
// moving or removing a step changes what the later ones prove. The rule they trace is that a blank
// column and the tall editor survive or give way depending on which kind of page change comes
// next.
TEST_F(SidePanel, TheSidePanelPageFollowsEachPageChangeAndButton)
{
    editor->selectTab(SynthEnginePane::kMainPage, false);
    ASSERT_EQ(editor->getSidePage(), Side::kSideBrowser) << "the part browser shows by default";

    struct Step
    {
        const char* what;
        std::function<void()> act;
        // The side panel page expected once act has run.
        int side;
        int tallLayer; // the tall editor shown on the modulation page, -1: not checked
    };
    const Step steps[] = {
        {"layer B's soundsource browser takes the column",
         [&] {
             // The column goes blank through two changes: the layer page by itself would show the
             // part browser, and it is the sub-page with the layer's own browser that needs the
             // space.
             editor->selectTab(SynthEnginePane::kLayerAPage + 1, false);
             layerPane(1)->selectTab(SynthVoicePane::kBrowserPage, false);
         },
         Side::kSideBlank, -1},
        {"the Main page brings the browser back", [&] { editor->selectTab(SynthEnginePane::kMainPage, false); },
         Side::kSideBrowser, -1},
        {"layer B's page still on its browser blanks the column",
         [&] { editor->selectTab(SynthEnginePane::kLayerAPage + 1, false); }, Side::kSideBlank, -1},
        {"its Edit page brings the browser back from blank",
         [&] { layerPane(1)->selectTab(SynthVoicePane::kEditPage, false); }, Side::kSideBrowser, -1},
        {"a modulation row shows the current layer's tall editor", [&] { editor->selectModulationRow(3); },
         Side::kSideModulation, 1},
        {"another sub-page keeps the tall editor", [&] { layerPane(1)->selectTab(SynthVoicePane::kFilterPage, false); },
         Side::kSideModulation, 1},
        {"another layer's page shows that layer's tall editor",
         [&] { editor->selectTab(SynthEnginePane::kLayerAPage + 3, false); }, Side::kSideModulation, 3},
        {"the tall editor's close button shows the browser", [&] { press(editor->getTallEditorCloseButton()); },
         Side::kSideBrowser, -1},
        {"a row edited on the Mod Matrix page shows the layer's tall editor",
         [&] {
             // The edit is reported to the matrix pane and not to the editor, so the tall editor
             // can appear only if the pane passes the news on. The step before closed the tall
             // editor, which makes its return visible.
             layerPane(3)->selectTab(SynthVoicePane::kModMatrixPage, false);
             ModMatrixPane* matrix = layerPane(3)->getModulationPage()->getMatrix();
             GOHorizSlider* value = matrix->getRow(5).value;
             // Moving the depth slider of a row is enough; the row need not be selected first.
             value->setValue(0.3f);
             matrix->valueChanged(nullptr, value);
         },
         Side::kSideModulation, 3},
        {"the Browser page shows the browser", [&] { editor->selectTab(SynthEnginePane::kBrowserPage, false); },
         Side::kSideBrowser, -1},
        {"the custom page: the panel follows the shown page",
         [&] {
             // The step before already left the part browser in the column, so it is blanked by
             // hand first. Otherwise the expected result would also come from showCustomPage()
             // doing nothing to the panel.
             editor->showSidePage(Side::kSideBlank);
             editor->showCustomPage();
         },
         Side::kSideBrowser, -1},
    };
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_EQ(editor->getSidePage(), step.side) << step.what;
        // The current page of the tall editors means something only while the modulation page
        // shows them, so the other steps carry -1 and skip this check.
        if (step.tallLayer >= 0)
        {
            EXPECT_EQ(editor->getTallEditorPages()->getCurrentIndex(), step.tallLayer) << step.what;
        }
    }
}

// Each layer has one tall editor, reached from the editor, from the layer's modulation page and
// from the panel's tab container. The pointers are compared because a second copy would show stale
// values: edits and engine updates would reach just one of them.
TEST_F(SidePanel, EachLayersTallEditorIsOneObjectInThePanelThatItsModMatrixPageUses)
{
    for (int l = 0; l < PartEditorIds::kLayerCount; ++l)
    {
        SingleModulationEditorTallPane* tall = editor->getTallEditor(l);
        ASSERT_NE(tall, nullptr);
        EXPECT_EQ(layerPane(l)->getModulationPage()->getTallEditor(), tall) << l;
        EXPECT_EQ(editor->getTallEditorPages()->getPage(l), tall) << l;
        // The layer's page may refer to the tall editor but must not contain it as a view, since a
        // view has a single place in the tree.
        EXPECT_FALSE(layerPane(l)->getModulationPage()->isChild(tall)) << "not a second place on the layer page";
        EXPECT_LE(tall->getViewSize().right, MasterPaneTab::kPageAreaLeft) << "inside the left column";
    }
    // An engine value reaches the panel's tall editor: its routing's depth slider shows it.
    const int cutoff = PartEditorIds::layerBase(kSidePart, 2) - PartEditorIds::partBase(kSidePart) + 303;
    // cutoff is an id within the part: the part's base is subtracted from the layer's base again,
    // because addModulation and the matrix search take engine ids, not tags. Layer C is index 2,
    // and its page is made current so that the new route belongs to the tall editor read below.
    editor->selectTab(SynthEnginePane::kLayerAPage + 2, false);
    ASSERT_TRUE(editor->addModulation(cutoff, 0));
    // Parameter changes made through the editor are deferred in the engine. The matrix is searched
    // on the next line, so they are applied first.
    part->applyDeferredParameters();
    const int slot = part->getModMatrix().findSlotForParam(cutoff, 0, true);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(editor->getSidePage(), Side::kSideModulation) << "a route added shows in the tall editor";
    SingleModulationEditorTallPane* tall = editor->getTallEditor(2);
    EXPECT_EQ(tall->getShownSlot(), slot);
    // The tag is read from the slider after the route is shown, so the value sent next is
    // addressed to the slot the tall editor displays at that moment.
    const int depthTag = tall->getDepthSlider()->getTag();
    // This is the engine-to-editor direction: the editor is told of a value and the engine is not
    // changed, so the slider can have it only from this call.
    editor->setParameterValue(depthTag, 0.8f);
    EXPECT_FLOAT_EQ(tall->getDepthSlider()->getValue(), 0.8f);
    // A route shown from the parameter menu selects it in the current layer's tall editor too.
    editor->showSidePage(Side::kSideBrowser);
    // The part browser was brought back just before, so the modulation page seen next is this
    // call's doing and not left over from adding the route.
    editor->showModulationRoute(cutoff, 0);
    EXPECT_EQ(editor->getSidePage(), Side::kSideModulation);
    EXPECT_EQ(editor->getTallEditorPages()->getCurrentIndex(), 2);
}

// A page button has to change three containers at once: the editor's tabs, the layer's sub-pages
// and the envelope pages inside them. Each is set to something else before the click, so none of
// the checks can pass by standing still.
TEST_F(SidePanel, ATallEditorsPageButtonOpensItsEnvelopeOnTheLayersEnvPage)
{
    struct Case
    {
        int layer;
        int page; // 0 amplitude, 1 filter, 2..5 modulation envelopes 1 to 4
    };
    for (const Case& c : {Case{0, 0}, Case{0, 5}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{3, 4}})
    {
        SCOPED_TRACE("layer " + std::to_string(c.layer) + ", page " + std::to_string(c.page));
        editor->selectTab(SynthEnginePane::kMainPage, false);
        SynthVoicePane* layer = layerPane(c.layer);
        layer->selectTab(SynthVoicePane::kEditPage, false);
        // The neighbour of the wanted page, wrapping round at the end: page 0 starts from 1, and
        // the last page starts from 0. It therefore never equals the page the button should open.
        const int elsewhere = (c.page + 1) % SynthEditEnvelopePaneGroup::kPageCount;
        layer->getEnvelopeGroup()->selectTab(elsewhere, false);
        layer->getEnvelopePage()->selectTab(elsewhere, false);
        SingleModulationEditorTallPane* tall = editor->getTallEditor(c.layer);
        // The Main page is current, so no layer page picks the tall editor; the test chooses the
        // layer's own before it shows the panel's modulation page.
        editor->getTallEditorPages()->selectTab(c.layer, false);
        editor->showSidePage(Side::kSideModulation);
        CControl* button = tall->getPageButton(c.page);
        ASSERT_NE(button, nullptr);
        // The lookup from button back to page must agree with the one from page to button, since
        // the click is resolved through the button that was hit.
        EXPECT_EQ(tall->pageButtonOf(button), c.page);

        // The release alone does nothing: kick buttons act on their press.
        button->setValue(0.0f);
        button->getListener()->valueChanged(nullptr, button);
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage);

        // The full click ends with another release, which has to leave the page just opened alone.
        click(button);
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kLayerAPage + c.layer) << "the layer's page";
        EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEnvelopePage) << "its Env page";
        EXPECT_EQ(layer->getEnvelopeGroup()->getCurrentIndex(), c.page);
        EXPECT_EQ(layer->getEnvelopePage()->getCurrentIndex(), c.page) << "the Env page shows that envelope";
        EXPECT_EQ(editor->getSidePage(), Side::kSideModulation) << "the tall editor stays";
        EXPECT_EQ(editor->getTallEditorPages()->getCurrentIndex(), c.layer);
    }
}

// The same envelope has a preset menu in three places. All of them hand the load to the Env page,
// so a choice in any menu takes one path into the engine, makes one undo step and renames the
// entry shown in the other two. The test goes through the menus in turn, once for the amplitude
// envelope and once for a modulation envelope.
TEST_F(SidePanel, AnEnvelopePresetChosenInAnyOfItsMenusIsReadByTheEnvPageAndShowsInThePeerMenus)
{
    constexpr int kLayer = 2;
    SynthVoicePane* layer = layerPane(kLayer);
    StepEnvelopePane* envPage = layer->getEnvelopePage();
    SingleModulationEditorTallPane* tall = editor->getTallEditor(kLayer);
    for (int kind : {SynthEditEnvelopePane::kAmplitudeKind, 3})
    {
        SCOPED_TRACE("kind " + std::to_string(kind));
        SynthEditEnvelopePane* compact = tall->getEnvelopePage(kind);
        const int id = compact->getEnvelopeId();
        // The kind must mean the same envelope in the tall editor and on the Env page; if the ids
        // differed, the comparisons below would concern two envelopes.
        ASSERT_EQ(envPage->getEnvPage(kind)->getEnvelopeId(), id);
        struct Menu
        {
            const char* name;
            PresetMenu* menu;
        };
        const Menu menus[] = {
            {"tall editor", compact->getPresetMenu()},
            {"Env page", envPage->getEnvPage(kind)->getPresetMenu()},
            {"envelope group", layer->getEnvelopeGroup()->getEnvelopePane(kind)->getPresetMenu()}};
        for (const Menu& m : menus)
            EXPECT_EQ(m.menu->getHandler(), envPage) << m.name << ": the Env page reads it";

        // One preset of its own attack for each menu.
        const std::filesystem::path folder = menus[0].menu->getPresetFolder().getText();
        // Succeeds without complaint when the folder is already there, as it may be on the second
        // round of the kind loop.
        std::filesystem::create_directories(folder);
        // Three different attacks make the presets distinguishable: after a load, the summary
        // tells which file was read and not merely that one was.
        const float attacks[] = {0.2f, 0.45f, 0.7f};
        std::string saved[3];
        for (int i = 0; i < 3; ++i)
        {
            part->setParameter(id + SynthEditEnvelopePane::kAttack, attacks[i]);
            // Both the summary and the preset file are taken from the engine's envelope, so the
            // new attack has to be applied before either is made.
            part->applyDeferredParameters();
            saved[i] = summary(id);
            EnvelopePresetFile::save(part.get(), id,
                                     (folder / ("Rise" + std::to_string(i) + ".env")).c_str());
        }
        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(std::string("chosen in the ") + menus[i].name);
            // None of the three presets has this attack, so a load that did nothing leaves a
            // summary that matches no saved one.
            part->setParameter(id + SynthEditEnvelopePane::kAttack, 0.05f);
            part->applyDeferredParameters();
            undo.clearHistory(-1); // a step like the last would merge with it
            // Counted after the clearing, and used as the start index, so that whatever the
            // history still holds is left out of the comparison.
            const int first = undo.getRecordCount();
            choose(menus[i].menu, folder / ("Rise" + std::to_string(i) + ".env"));
            EXPECT_EQ(summary(id), saved[i]);
            // Comparing the whole list checks the number as well as the name: a load that recorded
            // a step for each changed parameter would give a longer list and fail.
            EXPECT_EQ(stepsSince(first), std::vector<std::string>{"Envelope Preset"}) << "one undo step";
            for (const Menu& m : menus)
                EXPECT_EQ(shownText(m.menu), "Rise" + std::to_string(i)) << m.name;
        }
    }
}

// The LFO menus are linked in a star and not a ring. A choice in a tall editor reaches the layers'
// LFO groups, and a choice in a group reaches the other groups and the tall editors, but a tall
// editor's choice does not travel on to another tall editor.
TEST_F(SidePanel, AnLfoPresetChosenInATallEditorShowsInTheLfoGroupsAndTheirChoicesInEveryTallEditor)
{
    // Fetching the layer pages up front makes sure that the groups to be compared exist before the
    // first preset is chosen.
    for (int l = 0; l < PartEditorIds::kLayerCount; ++l)
        ASSERT_NE(layerPane(l), nullptr);
    // Counted from 0, so this is the LFO that the modulation sources call LFO3.
    constexpr int kLfo = 2;
    PresetMenu* tallA = editor->getTallEditor(0)->getLfoPage(kLfo)->getPresetMenu();
    PresetMenu* tallC = editor->getTallEditor(2)->getLfoPage(kLfo)->getPresetMenu();
    PresetMenu* groupA = layerPane(0)->getLfoGroup()->getLfoPage(kLfo)->getPresetMenu();
    PresetMenu* groupD = layerPane(3)->getLfoGroup()->getLfoPage(kLfo)->getPresetMenu();
    PresetMenu* otherLfo = layerPane(0)->getLfoGroup()->getLfoPage(kLfo + 1)->getPresetMenu();
    const std::filesystem::path folder = tallA->getPresetFolder().getText();
    std::filesystem::create_directories(folder);
    // The id holds no layer number: the LFOs belong to the part, and this is why the groups of
    // layers A and D must show the same choice. For index 2 it lies two strides past the first
    // LFO's rate.
    const int rate =
        SynthEditLFOPane::kFirstLfoId + kLfo * SynthEditLFOPane::kLfoStride + SynthEditLFOPane::kRate;
    for (const char* name : {"Slow", "Fast"})
    {
        // "Slow" is saved with a rate of 0.2 and "Fast" with 0.8, told apart by the first letter.
        part->setParameter(rate, name[0] == 'S' ? 0.2f : 0.8f);
        editor->getTallEditor(0)->getLfoPage(kLfo)->savePreset(
            XjString((folder / (std::string(name) + ".lfo")).c_str()), kLfo);
    }
    // Halfway between the two saved rates, so that loading either preset has to move the
    // parameter.
    part->setParameter(rate, 0.5f);

    choose(tallA, folder / "Slow.lfo");
    EXPECT_NEAR(part->getParameter(rate), 0.2f, 1e-4f);
    EXPECT_EQ(shownText(groupA), "Slow") << "layer A's group";
    EXPECT_EQ(shownText(groupD), "Slow") << "the other layers' groups show the same LFOs";
    EXPECT_NE(shownText(tallC), "Slow") << "the tall editors follow the groups, not each other";
    EXPECT_NE(shownText(otherLfo), "Slow") << "another LFO's menu";

    // Choosing from layer D's group also replaces "Slow" in layer A's menus, which shows that the
    // link overwrites an earlier choice and does not just fill an empty display.
    choose(groupD, folder / "Fast.lfo");
    EXPECT_NEAR(part->getParameter(rate), 0.8f, 1e-4f);
    for (PresetMenu* menu : {tallA, tallC, groupA})
        EXPECT_EQ(shownText(menu), "Fast");
}

// The custom page and its inspector are separate views in separate places: the page sits in the
// editor's tabs, the inspector in the side panel. The test first checks where the widgets live,
// then walks through the ways of opening and closing the two, including the return to the page
// shown before.
TEST_F(SidePanel, TheCustomPagesInspectorIsTheSidePanelsCustomPageShownByItsButtonsAndRequests)
{
    CustomPane* custom = dynamic_cast<CustomPane*>(editor->getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(custom, nullptr);
    GOPane* side = custom->getSidePage();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(editor->getSidePanel()->getPage(Side::kSideCustom), side);
    // The inspector's widgets lie on the side page, inside the left column.
    for (CControl* c : {static_cast<CControl*>(custom->getCommandButton(CustomPane::kCreate)),
                        static_cast<CControl*>(custom->getKindMenu()), custom->getSidePageButton(),
                        static_cast<CControl*>(custom->getField(CustomPane::kYField)),
                        static_cast<CControl*>(custom->getCaptureButton(7))})
    {
        // The widgets are reached through the custom pane although their parent view is the side
        // page, so code that looks for them among the pane's children does not find them.
        EXPECT_TRUE(side->isChild(c));
        EXPECT_FALSE(custom->isChild(c)) << "not on the page itself";
        EXPECT_LE(c->getViewSize().right, MasterPaneTab::kPageAreaLeft);
        EXPECT_GE(c->getViewSize().top, MasterPaneTab::kPageAreaTop);
    }
    EXPECT_TRUE(side->isChild(custom->getRoutingArea()));
    GOKickButton* button = editor->getCustomPageButton();
    ASSERT_NE(button, nullptr);

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int page;
        int side;
    };
    const int layerC = SynthEnginePane::kLayerAPage + 2;
    // Two rules run through these steps. The button opens the page together with its inspector,
    // while showCustomPage() alone leaves the column to the part browser. And Close returns to the
    // page that was current when the custom page opened, so the same press leads to Main in one
    // step and to layer C in another.
    const Step steps[] = {
        {"the Main page", [&] { editor->selectTab(SynthEnginePane::kMainPage, false); }, SynthEnginePane::kMainPage,
         Side::kSideBrowser},
        {"the custom-page button shows the page and its inspector", [&] { press(button); },
         SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"the inspector's on/off button brings the part browser back", [&] { press(custom->getSidePageButton()); },
         SynthEnginePane::kCustomPage, Side::kSideBrowser},
        {"a control made is shown in the inspector, which asks for the side page at the next idle",
         [&] {
             // Creating the control only leaves a request behind. The editor collects it in
             // idle(), so without that call the part browser would still be in the column.
             custom->createControl();
             editor->idle();
         },
         SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"Close goes back to the Main page, the browser with it", [&] { press(custom->getCloseButton()); },
         SynthEnginePane::kMainPage, Side::kSideBrowser},
        {"layer C's Filter page", [&] {
             editor->selectTab(layerC, false);
             layerPane(2)->selectTab(SynthVoicePane::kFilterPage, false);
         },
         layerC, Side::kSideBrowser},
        {"the button again", [&] { press(button); }, SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"Close returns to layer C", [&] { press(custom->getCloseButton()); }, layerC, Side::kSideBrowser},
        {"layer C's soundsource browser takes the column",
         [&] { layerPane(2)->selectTab(SynthVoicePane::kBrowserPage, false); }, layerC, Side::kSideBlank},
        {"the custom page shown from there keeps the column with the browser",
         [&] { editor->showCustomPage(); }, SynthEnginePane::kCustomPage, Side::kSideBrowser},
        {"Close returns to layer C's soundsource browser, the column blank again",
         [&] {
             press(custom->getCloseButton());
             // Checked inside the step because it holds for this moment only: going back restores
             // the layer's sub-page too, and that sub-page is what blanks the column again.
             EXPECT_EQ(layerPane(2)->getCurrentIndex(), SynthVoicePane::kBrowserPage) << "its sub-page came back";
         },
         layerC, Side::kSideBlank},
        {"the button from the Orb page", [&] {
             editor->selectTab(SynthEnginePane::kOrbPage, false);
             press(button);
         },
         SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"another page chosen by the editor (a new patch's start page) takes the inspector away",
         [&] { editor->chooseStartPage(); }, SynthEnginePane::kMainPage, Side::kSideBrowser},
    };
    for (const Step& step : steps)
    {
        // The session runs on without a reset, so the first failing step can cause the later ones
        // to fail as well.
        step.act();
        EXPECT_EQ(editor->getCurrentIndex(), step.page) << step.what;
        EXPECT_EQ(editor->getSidePage(), step.side) << step.what;
    }
    // Taking a request also clears it. A request left standing would pull the inspector back at a
    // later idle, after the user had closed it.
    EXPECT_FALSE(custom->takeSidePageRequest()) << "the idle took the request";
}

// Arming has to leave the custom page, because the control to be touched is on another one. The
// test follows the whole round trip: open, fail to arm with no selection, create and arm, return
// to layer C, touch its pan, and come back with the routing made.
TEST_F(SidePanel, AssignToNextTouchedGoesBackToThePageShownBeforeAndTheLearnBringsTheCustomPageBack)
{
    CustomPane* custom = dynamic_cast<CustomPane*>(editor->getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(custom, nullptr);
    std::vector<std::string> alerts;
    // The texts are collected and compared as a whole at the end, so an alert raised in any other
    // step fails the test too.
    custom->setAlert([&](const char* text) { alerts.emplace_back(text); });
    CControl* assign = custom->getCommandButton(CustomPane::kAssignNext);
    ASSERT_NE(assign, nullptr);
    const int layerC = SynthEnginePane::kLayerAPage + 2;
    // Layer C is two strides past the first layer. No part base is added, since the id is given to
    // the engine and compared with the routing's stored parameter.
    const int panC = PartEditorIds::kLayerOffset + 2 * PartEditorIds::kLayerStride + 11;
    // Set by the step that creates the control; still -1 if nothing was selected there, which the
    // check after the loop catches before the index is used.
    int knob = -1;

    struct Step
    {
        const char* what;
        std::function<void()> act;
        int page;
        int side;
    };
    const Step steps[] = {
        {"layer C's Filter page", [&] {
             editor->selectTab(layerC, false);
             layerPane(2)->selectTab(SynthVoicePane::kFilterPage, false);
         },
         layerC, Side::kSideBrowser},
        {"the custom-page button", [&] { press(editor->getCustomPageButton()); }, SynthEnginePane::kCustomPage,
         Side::kSideCustom},
        {"with nothing selected nothing is armed and the page stays", [&] { click(assign); },
         SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"a control made and selected",
         [&] {
             custom->createControl();
             // A newly made control is the selection, which is what Assign needs: it works on one
             // selected control.
             knob = custom->firstSelected();
             // Uses up the inspector request left by createControl() before arming, so that the
             // page changes in the next steps come from the assignment alone.
             editor->idle();
         },
         SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"armed, the page shown before comes back with its sub-page, the part browser with it",
         [&] {
             click(assign);
             EXPECT_EQ(layerPane(2)->getCurrentIndex(), SynthVoicePane::kFilterPage);
         },
         layerC, Side::kSideBrowser},
        {"an idle before anything is touched changes nothing", [&] { editor->idle(); }, layerC, Side::kSideBrowser},
        {"touching layer C's pan completes the learn: the next idle shows the custom page with its inspector",
         [&] {
             // The engine's parameter is changed directly and no control in the editor is
             // involved, as when a value comes from outside the interface. The page follows at the
             // idle, not within this call.
             part->setParameter(panC, 0.3f);
             editor->idle();
         },
         SynthEnginePane::kCustomPage, Side::kSideCustom},
        {"Close returns to the page where the control was touched", [&] { press(custom->getCloseButton()); }, layerC,
         Side::kSideBrowser},
    };
    for (const Step& step : steps)
    {
        step.act();
        EXPECT_EQ(editor->getCurrentIndex(), step.page) << step.what;
        EXPECT_EQ(editor->getSidePage(), step.side) << step.what;
    }
    // Exactly one alert, from the click on Assign before a control existed.
    EXPECT_EQ(alerts, std::vector<std::string>{"Select a single control"});
    ASSERT_GE(knob, 0);
    CustomControlInfo record;
    ASSERT_TRUE(custom->getModel().copy(knob, record));
    // One target and no more: the learn must stop at the first touched parameter.
    ASSERT_EQ(record.getTargetCount(), 1);
    EXPECT_EQ(record.getTargetParameter(0), panC) << "the touched parameter is the control's routing";
    EXPECT_FALSE(custom->takeShowRequest()) << "the idle took the request";
}

// Covers a control that already has the touched parameter as its routing. The same change then
// completes the learn and is also an ordinary update for the widget, and the page skips that
// update once. The test follows the widget's value, the armed state and the current page
// separately, since each changes at its own moment.
TEST_F(SidePanel, ARoutedUpdateWhileAssignIsArmedIsSkippedOnceAndBringsBackThePageShownBefore)
{
    CustomPane* custom = dynamic_cast<CustomPane*>(editor->getBuiltPage(SynthEnginePane::kCustomPage));
    ASSERT_NE(custom, nullptr);
    CControl* assign = custom->getCommandButton(CustomPane::kAssignNext);
    const int layerB = SynthEnginePane::kLayerAPage + 1, layerC = layerB + 1;
    const int panC = PartEditorIds::kLayerOffset + 2 * PartEditorIds::kLayerStride + 11;
    // The same pan in two forms: panC for the engine, and panTag, with the editor's base added,
    // for the value sent to the editor.
    const int panTag = editor->getTagBase() + panC;
    // A knob learned to layer C's pan: its learn clears the page's mark, so later updates of the pan show.
    editor->selectTab(layerC, false);
    press(editor->getCustomPageButton());
    custom->createControl();
    const int knob = custom->firstSelected();
    editor->idle();
    // The click arms the learn and takes the editor back to layer C's page, from which the custom
    // page was opened.
    click(assign);
    EXPECT_TRUE(custom->isAssignArmed());
    part->setParameter(panC, 0.3f);
    editor->idle();
    ASSERT_EQ(editor->getCurrentIndex(), SynthEnginePane::kCustomPage);
    EXPECT_FALSE(custom->isAssignArmed());
    // The widget is used without further checks below, so its existence is settled here.
    ASSERT_NE(custom->controlWidget(knob), nullptr);
    // Stands for one change as the interface meets it: the engine takes the new value first, then
    // the editor is told of it under its tag. Sending just one half would either leave the widget
    // uninformed or complete no learn.
    const auto changePan = [&](float value)
    {
        part->setParameter(panC, value);
        editor->setParameterValue(panTag, value);
    };
    changePan(0.4f);
    // The widget's own reading is kept, so that the later check can ask for exactly this value and
    // not for something near 0.4.
    const float shown = custom->controlWidget(knob)->getValue();
    EXPECT_NEAR(shown, 0.4f, 0.01f);

    // Armed again from layer B's page: the editor shows layer B; the user looks at layer C meanwhile.
    press(custom->getCloseButton());
    editor->selectTab(layerB, false);
    press(editor->getCustomPageButton());
    click(assign);
    ASSERT_EQ(editor->getCurrentIndex(), layerB);
    // The page remembered at arming is now layer B while the current one is layer C. Only because
    // they differ can the last checks tell which of the two the editor goes back to.
    editor->selectTab(layerC, false);
    // Touching the routed pan there completes the learn again, and its first update is not shown: the next
    // idle shows the custom page for the learn, then the page the pan was touched on again.
    changePan(0.9f);
    // The pan is at 0.9 in the engine, yet the widget still shows about 0.4: this is the one
    // skipped update.
    EXPECT_FLOAT_EQ(custom->controlWidget(knob)->getValue(), shown);
    // The learn is already complete before any idle has run; what waits for the idle is the change
    // of page.
    EXPECT_FALSE(custom->isAssignArmed());
    // A single idle handles both page changes, so the custom page is not the current one when it
    // returns.
    editor->idle();
    EXPECT_EQ(editor->getCurrentIndex(), layerC);
    // The mark is gone: the next update shows, and the page stays.
    changePan(0.6f);
    EXPECT_NEAR(custom->controlWidget(knob)->getValue(), 0.6f, 0.01f);
    editor->idle();
    EXPECT_EQ(editor->getCurrentIndex(), layerC);
}

// The cases run on one button in sequence, so those without an image also prove that the previous
// skin's image and size are dropped again. The bitmap made without a skin is remembered by pointer
// and serves as the mark for the fallback.
TEST_F(SidePanel, TheCustomPageButtonTakesItsImageFromThePatchsSkinFolderWhenItHasOne)
{
    CustomPane* custom = dynamic_cast<CustomPane*>(editor->getBuiltPage(SynthEnginePane::kCustomPage));
    GOKickButton* button = editor->getCustomPageButton();
    ASSERT_NE(custom, nullptr);
    ASSERT_NE(button, nullptr);
    CBitmap* drawn = button->getBackground();
    ASSERT_NE(drawn, nullptr);
    const CRect drawnArea = button->getViewSize();
    struct Case
    {
        const char* library;
        const char* skinFile; // Graphics.xml's text, null: none
        // A width of 0 still makes the skin folder, but puts no image in it; -1 makes no folder at
        // all.
        int imageWidth, imageHeight; // 0: no button image
        int width, height; // the button's area: the image's, halved for a high-resolution skin, in two frames
    };
    // An image holds two frames one above the other, so 80 by 50 gives a button of 80 by 25. With
    // HiRes set, 160 by 100 is first halved to 80 by 50 and then split, giving 80 by 25 again. The
    // unreadable XML counts as not high-resolution, so its 70 by 40 image is only split, to 70 by
    // 20.
    const Case cases[] = {
        {"Skinned", nullptr, 80, 50, 80, 25},
        {"No Button", "<CustomGraphics/>", 0, 0, int(drawnArea.getWidth()), int(drawnArea.getHeight())},
        {"Broken Skin", "<CustomGraphics HiRes=", 70, 40, 70, 20},
        {"Hi Res", "<CustomGraphics HiRes='Yes'/>", 160, 100, 80, 25},
        {"No Skin Folder", nullptr, -1, 0, int(drawnArea.getWidth()), int(drawnArea.getHeight())},
    };
    // Raised by one for each case, so that every patch-loaded notice carries a value different
    // from the last.
    float trigger = 0.0f;
    for (const Case& c : cases)
    {
        const std::filesystem::path library = root / "Skins" / c.library;
        if (c.imageWidth >= 0) std::filesystem::create_directories(library / "Custom Graphics");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before the editor looks for it.
        if (c.skinFile != nullptr) std::ofstream(library / "Custom Graphics" / "Graphics.xml") << c.skinFile;
        if (c.imageWidth > 0)
            writeArtPng((library / "Custom Graphics" / "PopupCustomPaneButton.png").string(), c.imageWidth,
                        c.imageHeight, CColor(200, 90, 40, 255));
        // The path is captured by copy because the pane keeps the function beyond this round of
        // the loop. It reports success even for the case without a folder, so there the missing
        // folder itself has to lead to the fallback.
        custom->setSkinLibraryLookup([library](const std::string&, std::string& out) {
            out = library.string();
            return true;
        });
        // The library name is set before the notice below, because the notice is what makes the
        // editor look up the skin for the current patch.
        part->setSourceNames(c.library, "Patch");
        trigger += 1.0f;
        editor->setParameterValue(editor->getPartBase() + PartEditorIds::kPatchLoaded, trigger);
        const CRect area = button->getViewSize();
        // Both directions in one check: the default bitmap must be back when the case has no
        // image, and must be gone when it has one.
        EXPECT_EQ(button->getBackground() == drawn, c.imageWidth <= 0) << c.library;
        EXPECT_EQ(int(area.getWidth()), c.width) << c.library;
        EXPECT_EQ(int(area.getHeight()), c.height) << c.library;
        // The size may change with the image, but the upper left corner stays, so the button grows
        // or shrinks from a fixed point.
        EXPECT_EQ(area.left, drawnArea.left) << c.library;
        EXPECT_EQ(area.top, drawnArea.top) << c.library;
    }
}

// The button shares the window with the side panel, so three things are checked: that it lies in
// the page area, that it overlaps no control of the compact browser, and that it hides on pages
// where the column is not the part browser's or the custom page is already open.
TEST_F(SidePanel, TheCustomPageButtonShowsOnlyWhereTheLeftColumnIsThePartBrowsers)
{
    GOKickButton* button = editor->getCustomPageButton();
    ASSERT_NE(button, nullptr);
    const CRect area = button->getViewSize();
    // In the page area beside the page tabs: the left column below the header is the part browser's.
    EXPECT_GE(area.left, MasterPaneTab::kPageAreaLeft) << "in the page area";
    EXPECT_GE(area.top, MasterPaneTab::kPageAreaTop) << "in the page area";
    // It covers none of the part browser's controls.
    editor->selectTab(SynthEnginePane::kMainPage, false);
    ASSERT_NE(editor->getPartBrowser(), nullptr);
    // A std::function, because the lambda calls itself to go down into nested containers. Only the
    // innermost views are compared: a container may overlap the button as long as no control
    // inside it does.
    std::function<void(const CViewContainer&)> clear = [&](const CViewContainer& container) {
        for (const CView* view : container.getChildren())
        {
            // A hidden container is skipped with its contents, since nothing in it can be seen or
            // clicked.
            if (!view->isVisible()) continue;
            if (const auto* inner = dynamic_cast<const CViewContainer*>(view))
                clear(*inner);
            else if (view->getMouseEnabled())
            {
                // Views that ignore the mouse, such as plain labels, may lie under the button; one
                // that takes clicks would lose part of its area to it.
                EXPECT_FALSE(view->getViewSize().rectOverlap(area)) << typeid(*view).name();
            }
        }
    };
    clear(*editor->getPartBrowser());
    struct Case
    {
        int page;
        int layerSubPage; // of the page's layer pane, -1: none
        bool shown;
    };
    // Layer B comes twice, with the layer's own browser and then with its Edit page, so the button
    // has to follow a change of sub-page while the editor's page stays the same.
    for (const Case& c : {Case{SynthEnginePane::kMainPage, -1, true}, Case{SynthEnginePane::kBrowserPage, -1, false},
                          Case{SynthEnginePane::kOrbPage, -1, true}, Case{SynthEnginePane::kCustomPage, -1, false},
                          Case{SynthEnginePane::kEffectsPage, -1, true},
                          Case{SynthEnginePane::kLayerAPage + 1, SynthVoicePane::kBrowserPage, false},
                          Case{SynthEnginePane::kLayerAPage + 1, SynthVoicePane::kEditPage, true},
                          Case{SynthEnginePane::kArpPage, -1, true}})
    {
        editor->selectTab(c.page, false);
        // The sub-page is chosen after the layer's page is current, as a user would do it, so the
        // button is first set by the page and then corrected by the sub-page.
        if (c.layerSubPage >= 0) layerPane(c.page - SynthEnginePane::kLayerAPage)->selectTab(c.layerSubPage, false);
        EXPECT_EQ(button->isVisible(), c.shown) << c.page << " " << c.layerSubPage;
        // Shown, it lies in front of the side panel.
        const auto& children = editor->getChildren();
        EXPECT_GT(std::find(children.begin(), children.end(), button),
                  std::find(children.begin(), children.end(), editor->getSidePanel()))
            << c.page;
    }
}

// A source's name decides which group moves: an LFO turns the LFO group, an envelope the envelope
// group, and other sources neither. The value arrives through setParameterValue, the way
// automation does, so this works without the menu being used.
TEST_F(SidePanel, ATallEditorsSourceNamingAnLfoOrAnEnvelopeShowsItInTheLayersLfoOrEnvelopeGroup)
{
    // Page 4 is the expected result of no LFO or envelope case, so a group that should move cannot
    // already be there, and a group that should stay is recognised by it.
    constexpr int kLayer = 1, kSlot = 3, kStart = 4; // page kStart of both groups before each case
    SynthVoicePane* layer = layerPane(kLayer);
    SynthVoicePane* other = layerPane(2);
    SingleModulationEditorTallPane* tall = editor->getTallEditor(kLayer);
    // The tall editor has to show the routing first, because its source menu takes the tag of the
    // slot on display; the tag check below confirms it before any case relies on it.
    tall->showRoutingWithSource(RoutingIds::base(kSlot));
    const int sourceTag = PartEditorIds::partBase(kSidePart) + RoutingIds::base(kSlot);
    ASSERT_EQ(tall->getSourceMenu()->getTag(), sourceTag);
    struct Case
    {
        const char* source;
        int lfoPage;      // the LFO group's page after the change
        int envelopePage; // the envelope group's: 0 amplitude, 1 filter, 2..5 modulation envelopes 1 to 4
    };
    const Case cases[] = {
        {"LFO1", 0, kStart},         {"LFO3", 2, kStart},         {"LFO8", 7, kStart},
        {"Layer B AENV", kStart, 0}, {"Layer B FENV", kStart, 1}, {"ModEnv1", kStart, 2},
        {"ModEnv4", kStart, 5},      {"Velo", kStart, kStart},    {"Random", kStart, kStart}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.source);
        // Both layers start each case from the same page, so a move left over from the case before
        // cannot count.
        for (SynthVoicePane* pane : {layer, other})
        {
            pane->getLfoGroup()->selectTab(kStart, false);
            pane->getEnvelopeGroup()->selectTab(kStart, false);
        }
        // The parameter holds the source's index plus one, so one is taken off again to look up
        // the name. The round trip also proves that the name was found, before its number is used.
        const int number = part->getModMatrix().indexOfSourceName(c.source) + 1;
        ASSERT_STREQ(part->getModMatrix().getSourceName(number - 1), c.source);
        // The engine gets the value before the editor is told, so anything the editor reads back
        // from the engine agrees with the notice.
        part->setParameter(RoutingIds::base(kSlot), intToParam(number));
        editor->setParameterValue(sourceTag, intToParam(number));
        EXPECT_EQ(layer->getLfoGroup()->getCurrentIndex(), c.lfoPage);
        EXPECT_EQ(layer->getEnvelopeGroup()->getCurrentIndex(), c.envelopePage);
        EXPECT_EQ(other->getLfoGroup()->getCurrentIndex(), kStart) << "another layer's group stays";
        // The same value under the routing's depth tag moves nothing.
        layer->getLfoGroup()->selectTab(kStart, false);
        layer->getEnvelopeGroup()->selectTab(kStart, false);
        // The number stays the same and only the tag differs, so a group that moved here would be
        // reacting to the value without checking which parameter it belongs to.
        editor->setParameterValue(sourceTag + RoutingIds::kDepth, intToParam(number));
        EXPECT_EQ(layer->getLfoGroup()->getCurrentIndex(), kStart);
        EXPECT_EQ(layer->getEnvelopeGroup()->getCurrentIndex(), kStart);
    }
}

// The envelope panes are built late, so a value that arrives before then has no control to go to.
// The test reaches them in four ways, each time with a new editor, and checks that the panes come
// up with the engine's current values, on the right page and joined to the tall editor's menus.
TEST_F(SidePanel, ALayersEnvelopeGroupAndEnvPageWaitUntilReachedAndEachWayMakesThemWithThePartsValues)
{
    constexpr int kLayer = 1, kKind = 4, kSlot = 5; // modulation envelope 3
    const int id = layerPane(kLayer)->getEnvelopeGroup()->getEnvelopePane(kKind)->getEnvelopeId();
    // The attack's tag in the editor, with the part's base added; id alone is used for the engine.
    const int attackTag = PartEditorIds::partBase(kSidePart) + id + SynthEditEnvelopePane::kAttack;
    const std::filesystem::path folder =
        editor->getTallEditor(kLayer)->getEnvelopePage(kKind)->getPresetMenu()->getPresetFolder().getText();
    std::filesystem::create_directories(folder);
    part->setParameter(id + SynthEditEnvelopePane::kAttack, 0.6f);
    part->applyDeferredParameters();
    const std::filesystem::path preset = folder / "Slow.env";
    // Saved while the attack is 0.6. The loop later sets 0.33, so the two values tell whether a
    // pane shows the preset or the automated value.
    EnvelopePresetFile::save(part.get(), id, preset.c_str());

    using Fresh = KestrinEnginePane;
    struct Way
    {
        const char* name;
        std::function<void(Fresh&)> reach;
        // The group and the Env page have separate expectations because the ways differ: a page
        // button moves both, while a source named by automation moves the group and leaves the Env
        // page on its first envelope.
        int envelope; // the group's envelope after it
        int envPage;  // the Env page's
        float attack; // the attack the group's envelope pane shows then
    };
    // Only the preset way ends with an attack of 0.6, as its load comes after the automated 0.33.
    // In the others the pane is made late and has to take 0.33 from the engine.
    const Way ways[] = {
        {"the layer's tab, then its Env tab",
         [](Fresh& e)
         {
             e.selectTab(SynthEnginePane::kLayerAPage + kLayer, false);
             e.getBuiltLayerPage(kLayer)->selectTab(SynthVoicePane::kEnvelopePage, false);
         },
         0, 0, 0.33f},
        {"a tall editor's page button", [](Fresh& e) { click(e.getTallEditor(kLayer)->getPageButton(kKind)); }, kKind,
         kKind, 0.33f},
        {"an envelope preset chosen in the tall editor",
         [&](Fresh& e) { choose(e.getTallEditor(kLayer)->getEnvelopePage(kKind)->getPresetMenu(), preset); }, 0, 0, 0.6f},
        {"a tall editor's source set to the envelope by automation",
         [&](Fresh& e)
         {
             // The routing is shown first so that the tall editor's source menu stands for this
             // slot; the notice sent below is then recognised as a change of its source.
             e.getTallEditor(kLayer)->showRoutingWithSource(RoutingIds::base(kSlot));
             const int number = part->getModMatrix().indexOfSourceName("ModEnv3") + 1;
             part->setParameter(RoutingIds::base(kSlot), intToParam(number));
             e.setParameterValue(PartEditorIds::partBase(kSidePart) + RoutingIds::base(kSlot), intToParam(number));
         },
         kKind, 0, 0.33f},
    };
    for (const Way& way : ways)
    {
        SCOPED_TRACE(way.name);
        // A new manager for each way lets the entries be counted from zero. It is declared before
        // the editor that holds its address, and is therefore destroyed after it.
        TabbedPaneSyncManager links;
        Fresh fresh(kSidePart, part.get(), &top, &links);
        // Every envelope container that is built registers under this link id, so the number of
        // entries tells how many exist without asking for them, which could itself build them.
        const auto envelopeEntries = [&links]
        {
            return std::count_if(links.getEntries().begin(), links.getEntries().end(),
                                 [](const auto& e) { return e.linkId == SynthEditEnvelopePaneGroup::kLinkGroup; });
        };
        EXPECT_EQ(envelopeEntries(), 0) << "a fresh editor makes no layer's envelope group or Env page";
        // An automated value while they wait.
        part->setParameter(id + SynthEditEnvelopePane::kAttack, 0.33f);
        part->applyDeferredParameters();
        // Sent again for every way, because the preset way leaves 0.6 in the engine. The new
        // editor has no envelope group yet, so the value must be found later and not just handed
        // on now.
        fresh.setParameterValue(attackTag, 0.33f);

        way.reach(fresh);
        // Counted before the layer's panes are fetched below, so the two entries are due to the
        // way itself. A higher number would mean that other layers had been built along with this
        // one.
        EXPECT_EQ(envelopeEntries(), 2) << "the reached layer's group and Env page, linked";
        SynthVoicePane* layer = fresh.getBuiltLayerPage(kLayer);
        EXPECT_EQ(layer->getEnvelopeGroup()->getCurrentIndex(), way.envelope);
        EXPECT_EQ(layer->getEnvelopePage()->getCurrentIndex(), way.envPage);
        // The tall editor exists before the Env page does, so its menu has to be given the handler
        // when that page is made.
        EXPECT_EQ(fresh.getTallEditor(kLayer)->getEnvelopePage(kKind)->getPresetMenu()->getHandler(),
                  layer->getEnvelopePage())
            << "the tall editor's presets load through the Env page";
        CControl* attack = controlTagged(layer->getEnvelopeGroup()->getEnvelopePane(kKind), attackTag);
        ASSERT_NE(attack, nullptr);
        // The pane is compared with the value expected from the engine, which shows that building
        // it late loses no earlier change.
        EXPECT_FLOAT_EQ(attack->getValue(), way.attack);
    }
}
