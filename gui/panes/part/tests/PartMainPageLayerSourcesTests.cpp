// The Main page's per-layer pages alone: each layer's oscillator type (reaching the page through its tag
// index) chooses its soundsource or synth page and the name shown there, and each layer's soundsource
// arrows report their layer and step and pass their presses up to the part editor, which steps that layer;
// the picture, name and mode button report their layer; the synth page's arrows step the waveform.
// Then the part editor in a window, clicked: what the rows' and the Edit page's controls open, and back.

#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/PartMainPageLayerSources.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "content/index/tests/IndexTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/ChoiceValues.h"
#include "foundation/PreferencesStore.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
namespace fs = std::filesystem;
namespace ids = PartEditorIds;

/** The part editor's place in the chain: every change that reached it, as (tag, value). */
class LayerSourcesChainEnd : public GOControlListener
{
public:
    void valueChanged(CDrawContext*, CControl* control) override { sent.emplace_back(control->getTag(), control->getValue()); }
    std::vector<std::pair<int, float>> sent;
};

class MainPageLayerSourcesTest : public ::testing::Test
{
protected:
    static constexpr int kPart = 5;
    MainPageLayerSources& sources() { return *page.getLayerSources(); }
    std::string shownName(int layer)
    {
        GOTextDisplay* name = sources().shownPage(layer) == MainPageLayerSources::kSoundsourcePage
                                  ? sources().getSoundsourceName(layer)
                                  : sources().getSynthName(layer);
        return name->getTextPointer() != nullptr ? name->getTextPointer() : "";
    }

    LayerSourcesChainEnd top;
    PerPartMainPane page{kPart, nullptr, &top};
};
} // namespace

TEST_F(MainPageLayerSourcesTest, EachLayersOscillatorTypeChoosesItsPageAndName)
{
    // The editor indexes its panes' tags: a value reaches the layer pages only through the page's ranges.
    page.rebuildTagIndex(true);
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        EXPECT_EQ(sources().shownPage(l), MainPageLayerSources::kSoundsourcePage) << l;
        EXPECT_EQ(shownName(l), "(empty)") << "a layer without a soundsource";
    }
    constexpr int kSound = MainPageLayerSources::kSoundsourcePage, kSynth = MainPageLayerSources::kSynthPage;
    const struct
    {
        int layer, type, page;
        const char* name;
    } cases[] = {{0, 5, kSynth, "SawSquare Fat"},  {1, 0, kSynth, "SawSquare Bright"}, {2, 3, kSynth, "Triangle"},
                 {3, 1, kSynth, "Sine"},           {3, 2, kSynth, "Noise"},            {1, 8000, kSynth, "Waveform File"},
                 {0, 10000, kSound, "(empty)"},    {1, 10000, kSound, "(empty)"}};
    std::array<int, 4> pages{kSound, kSound, kSound, kSound};
    for (const auto& c : cases)
    {
        page.setParameterValue(ids::layerBase(kPart, c.layer), intToParam(c.type));
        pages[size_t(c.layer)] = c.page;
        for (int l = 0; l < ids::kLayerCount; ++l)
            EXPECT_EQ(sources().shownPage(l), pages[size_t(l)]) << "layer " << c.layer << " type " << c.type << ", layer " << l;
        EXPECT_EQ(shownName(c.layer), c.name) << c.type;
    }
    // Another part's layer type (same layer-local id) changes nothing.
    page.setParameterValue(ids::layerBase(kPart - 1, 2), intToParam(10000));
    EXPECT_EQ(sources().shownPage(2), kSynth);
}

TEST_F(MainPageLayerSourcesTest, EachLayersArrowsReportTheirLayerAndStepAndGoUp)
{
    for (int l = 0; l < ids::kLayerCount; ++l)
        for (const auto& [arrow, step] : {std::pair{sources().getPreviousArrow(l), -1}, std::pair{sources().getNextArrow(l), 1}})
        {
            ASSERT_NE(arrow, nullptr);
            int layer = -1;
            EXPECT_EQ(sources().soundsourceStep(arrow, layer), step) << l;
            EXPECT_EQ(layer, l);
            // The press goes up through the page to the part editor, which steps the layer's browser.
            top.sent.clear();
            arrow->setValue(1.0f);
            arrow->getListener()->valueChanged(nullptr, arrow);
            ASSERT_EQ(top.sent.size(), 1u);
            EXPECT_EQ(top.sent[0], (std::pair<int, float>{-1, 1.0f}));
        }
    // The rows stand 61 pixels apart, their arrows one above the other.
    EXPECT_EQ(sources().getNextArrow(0)->getViewSize().top - sources().getPreviousArrow(0)->getViewSize().top, 17);
    EXPECT_EQ(sources().getPreviousArrow(3)->getViewSize().top - sources().getPreviousArrow(0)->getViewSize().top,
              3 * MainPageLayerSources::kRowSpacing);
    int layer = -1;
    for (CControl* other : {static_cast<CControl*>(sources().getSoundsourceName(1)), static_cast<CControl*>(nullptr),
                            static_cast<CControl*>(page.getGainMenu())})
        EXPECT_EQ(sources().soundsourceStep(other, layer), 0);
    EXPECT_EQ(layer, -1);
}

TEST_F(MainPageLayerSourcesTest, EachRowsPictureNameAndModeButtonReportTheirLayerAndGoUp)
{
    page.rebuildTagIndex(true);
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const struct
        {
            CControl* control;
            int browser, mode;
            const char* what;
        } cases[] = {{sources().getSoundsourcePicture(l), l, -1, "picture"},
                     {sources().getSoundsourceName(l), l, -1, "name"},
                     {sources().getModeButton(l), -1, l, "mode button"},
                     {sources().getNextArrow(l), -1, -1, "arrow"},
                     {sources().getSynthName(l), -1, -1, "synth page's name"},
                     {page.getGainMenu(), -1, -1, "another control"}};
        for (const auto& c : cases)
        {
            ASSERT_NE(c.control, nullptr) << c.what;
            EXPECT_EQ(sources().browserLayerOf(c.control), c.browser) << l << " " << c.what;
            EXPECT_EQ(sources().modeLayerOf(c.control), c.mode) << l << " " << c.what;
        }
        // The picture and the name take the mouse and report to the chain, as the arrows do.
        for (CControl* c : {static_cast<CControl*>(sources().getSoundsourcePicture(l)),
                            static_cast<CControl*>(sources().getSoundsourceName(l)),
                            static_cast<CControl*>(sources().getModeButton(l))})
        {
            EXPECT_TRUE(c->getMouseEnabled()) << l;
            top.sent.clear();
            c->getListener()->valueChanged(nullptr, c);
            EXPECT_EQ(top.sent.size(), 1u) << l;
        }
    }
    // A layer on its synth page opens no browser from its (hidden) soundsource page.
    page.setParameterValue(ids::layerBase(kPart, 2), intToParam(1));
    EXPECT_EQ(sources().browserLayerOf(sources().getSoundsourceName(2)), -1);
    EXPECT_EQ(sources().browserLayerOf(sources().getSoundsourcePicture(2)), -1);
    EXPECT_EQ(sources().browserLayerOf(sources().getSoundsourceName(1)), 1);
}

TEST_F(MainPageLayerSourcesTest, TheSynthPagesArrowsStepTheLayersWaveformThroughTheChooser)
{
    page.rebuildTagIndex(true);
    // Engine values of the main oscillator's built-in waveforms in menu order: SawSquare Fat, SawSquare Bright,
    // Triangle, Sine, Noise.
    const struct
    {
        int layer, from;
        bool forward;
        int sent; // -1: nothing sent
    } cases[] = {{0, 1, true, 2},  {0, 1, false, 3}, {1, 5, false, -1}, {1, 5, true, 0},
                 {2, 3, false, 0}, {3, 2, true, 5},  {3, 0, false, 5}};
    for (const auto& c : cases)
    {
        const int tag = ids::layerBase(kPart, c.layer);
        page.setParameterValue(tag, intToParam(c.from));
        ASSERT_EQ(sources().shownPage(c.layer), MainPageLayerSources::kSynthPage);
        WaveformDisplayPane* waveform = sources().getWaveformPane(c.layer);
        ASSERT_NE(waveform, nullptr);
        EXPECT_EQ(waveform->getDisplay()->getMenu()->getSelectedIndex(),
                  PartWaveformMenus::positionOfValue(WaveformDisplayPane::kMainOscillator, c.from))
            << "the chooser shows the layer's waveform";
        GOKickButton* arrow = c.forward ? sources().getNextWaveformArrow(c.layer) : sources().getPreviousWaveformArrow(c.layer);
        top.sent.clear();
        for (float v : {1.0f, 0.0f})
        {
            arrow->setValue(v);
            arrow->getListener()->valueChanged(nullptr, arrow);
        }
        if (c.sent < 0)
            EXPECT_TRUE(top.sent.empty()) << c.from;
        else
        {
            ASSERT_EQ(top.sent.size(), 1u) << c.from << (c.forward ? " forward" : " back");
            EXPECT_EQ(top.sent[0].first, tag);
            EXPECT_EQ(paramToInt(top.sent[0].second), c.sent) << c.from << (c.forward ? " forward" : " back");
            // The engine's answer names the new waveform on the page.
            static const char* const names[] = {"SawSquare Fat", "SawSquare Bright", "Triangle", "Sine", "Noise"};
            page.setParameterValue(tag, top.sent[0].second);
            EXPECT_EQ(shownName(c.layer),
                      names[PartWaveformMenus::positionOfValue(WaveformDisplayPane::kMainOscillator, c.sent)]);
        }
        int layer = -1;
        EXPECT_EQ(sources().soundsourceStep(arrow, layer), 0) << "not a soundsource arrow";
    }
    // The synth arrows stand where the soundsource arrows do.
    EXPECT_EQ(sources().getNextWaveformArrow(1)->getViewSize(), sources().getNextArrow(1)->getViewSize());
}

//==============================================================================
namespace
{
SimpleProjectObjectIndex* clickSoundsourceIndex = nullptr;

class ClicksChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    explicit ClicksChainEnd(UndoManager& u) : undo(u) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        if (control == nullptr) return;
        last[control->getTag()] = control->getValue();
        suppressed[control->getTag()] = undo.isSuppressed();
    }
    UndoManager& undo;
    std::map<int, float> last;
    std::map<int, bool> suppressed;
};

/** The part editor in a window over a part and an (empty) soundsource index: its layer panes have browsers. */
class LayerSourceClicks : public indextest::IndexFolderTest
{
protected:
    static constexpr int kPart = 1;

    void SetUp() override
    {
        IndexFolderTest::SetUp();
        loadPreferences((root / "prefs.xml").c_str());
        const fs::path soundsources = root / "SoundSources" / "Core Library";
        fs::create_directories(soundsources);
        SimpleProjectObjectIndex::LibraryList libraries;
        LibraryIndexOptions options;
        options.libraryName = "Core Library";
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(soundsources.c_str(), "ms_nbr", options));
        index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
        clickSoundsourceIndex = index.get();
        SoundsourceBrowserPane::setIndexSource([]() { return clickSoundsourceIndex; });

        part.setUndoManager(&undo);
        editor = std::make_unique<KestrinEnginePane>(kPart, &part, &top, nullptr);
        frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &top);
        ASSERT_NE(frame->openWindow(0), nullptr);
        frame->addPane(editor.get());
        editor->selectTab(SynthEnginePane::kMainPage, false);
        main = dynamic_cast<PerPartMainPane*>(editor->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(main, nullptr);
        main->showInfoOrLayers(PerPartMainPane::kLayerOverviewPosition);
        for (int l = 0; l < ids::kLayerCount; ++l)
        {
            const float sampled = intToParam(MainPageLayerSources::kSampledType);
            part.setParameter(ids::layerBase(kPart, l) - ids::partBase(kPart), sampled);
            editor->setParameterValue(ids::layerBase(kPart, l), sampled);
        }
    }
    void TearDown() override
    {
        if (frame != nullptr) frame->closeWindow();
        editor.reset();
        frame.reset();
        part.setUndoManager(nullptr);
        SoundsourceBrowserPane::setIndexSource(nullptr);
        clickSoundsourceIndex = nullptr;
        index.reset();
        IndexFolderTest::TearDown();
    }

    SynthVoicePane* layerPane(int l) const
    {
        return dynamic_cast<SynthVoicePane*>(editor->getPage(SynthEnginePane::kLayerAPage + l));
    }
    /** A click in the window on view's middle (it must be on screen). */
    void click(CView* view)
    {
        CFrame& window = *frame->getFrameWindow();
        const CPoint at = window.contentToWindow(view->getViewSize().getCenter());
        window.injectMouseDown(at, kLButton);
        window.injectMouseUp(at, kLButton);
    }

    std::unique_ptr<SimpleProjectObjectIndex> index;
    UndoManager undo;
    ClicksChainEnd top{undo};
    SynthEngine part{nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4};
    std::unique_ptr<KestrinEnginePane> editor;
    std::unique_ptr<GOFrame> frame;
    PerPartMainPane* main = nullptr;
};
} // namespace

TEST_F(LayerSourceClicks, ARowsPictureOrNameOpensItsLayersBrowserAndItsBackButtonReturnsToTheMainPage)
{
    MainPageLayerSources& sources = *main->getLayerSources();
    const struct
    {
        int layer;
        bool picture;
    } cases[] = {{1, false}, {3, true}, {0, true}, {2, false}};
    for (const auto& c : cases)
    {
        const int onTag = ids::layerBase(kPart, c.layer) + ids::kLayerOnOff;
        top.last.erase(onTag);
        ASSERT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage);
        click(c.picture ? static_cast<CView*>(sources.getSoundsourcePicture(c.layer))
                        : static_cast<CView*>(sources.getSoundsourceName(c.layer)));
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kLayerAPage + c.layer) << c.layer;
        SynthVoicePane* pane = layerPane(c.layer);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kBrowserPage) << c.layer;
        ASSERT_NE(pane->getSoundsourceBrowser(), nullptr);
        EXPECT_EQ(pane->getSoundsourceBrowser()->getLayer(), c.layer) << "the browser of the row's layer";
        // The layer was switched on, with no undo step of its own.
        ASSERT_EQ(top.last.count(onTag), 1u) << c.layer;
        EXPECT_EQ(top.last[onTag], 1.0f);
        EXPECT_TRUE(top.suppressed[onTag]);
        EXPECT_FALSE(undo.isSuppressed());
        // Back: the layer pane on its Edit page, the editor on the Main page where the browser was opened.
        ASSERT_NE(pane->getBrowserBackButton(), nullptr);
        click(pane->getBrowserBackButton());
        EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kEditPage) << c.layer;
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage) << c.layer;
    }
    // A layer playing a waveform shows its synth page: its name opens nothing.
    editor->setParameterValue(ids::layerBase(kPart, 2), intToParam(1));
    click(sources.getSynthName(2));
    EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage);
    // Its display is drawn on the page's idle, and again after a change of the waveform's shape or sync.
    WaveformDisplayPane* waveform = sources.getWaveformPane(2);
    for (int offset : {14, 18})
    {
        for (int i = 0; i < 3 && waveform->isPreviewMarked(); ++i) main->idle();
        ASSERT_FALSE(waveform->isPreviewMarked()) << "rendered on the idle";
        editor->setParameterValue(ids::layerBase(kPart, 2) + offset, 0.4f);
        EXPECT_TRUE(waveform->isPreviewMarked()) << offset;
    }
}

TEST_F(LayerSourceClicks, TheModeButtonShowsItsLayersOverlayAndTheEditPagesAreasOpenTheBrowserAndTheMainZoomPage)
{
    MainPageLayerSources& sources = *main->getLayerSources();
    LayerSoundsourceOverlays* overlays = editor->getSoundsourceOverlays();
    ASSERT_NE(overlays, nullptr);
    for (int l : {2, 0})
    {
        // An overlay (with the details beside it) covers the rows: its "Close" uncovers them.
        if (SoundsourceDetailsWithEditControlsPane* open = l == 0 ? overlays->getOverlay(2) : nullptr) click(open->getCloseArea());
        click(sources.getModeButton(l));
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage);
        for (int other = 0; other < ids::kLayerCount; ++other)
            EXPECT_EQ(overlays->getOverlay(other)->isShown(), other == l) << "mode " << l << ", overlay " << other;
        EXPECT_EQ(overlays->getOverlay(l)->getPosition(), 0) << "on its first radio position";
    }
    overlays->hideAll();

    // Layer C's Edit page: the area over the soundsource's name opens the browser; back stays on the layer.
    editor->selectTab(SynthEnginePane::kLayerAPage + 2, false);
    SynthVoicePane* pane = layerPane(2);
    ASSERT_NE(pane, nullptr);
    pane->selectTab(SynthVoicePane::kEditPage, false);
    SynthEditOscillatorPaneGroup* group = pane->getOscillatorGroup();
    click(group->getBrowserArea());
    EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kBrowserPage);
    EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kLayerAPage + 2);
    EXPECT_EQ(top.last[ids::layerBase(kPart, 2) + ids::kLayerOnOff], 1.0f);
    click(pane->getBrowserBackButton());
    EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kEditPage);
    EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kLayerAPage + 2);

    // The area over "MAIN" opens the MAIN zoom page, on either variant.
    for (int type : {MainPageLayerSources::kSampledType, 3})
    {
        editor->setParameterValue(ids::layerBase(kPart, 2), intToParam(type));
        pane->selectTab(SynthVoicePane::kEditPage, false);
        click(group->getZoomArea());
        EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kZoomPage) << type;
        EXPECT_EQ(pane->getZoomBar()->getCurrentIndex(), 0) << type;
    }
}

TEST_F(LayerSourceClicks, TheEditPagesSynthVariantShowsTheWaveformWhoseArrowsStepIt)
{
    editor->selectTab(SynthEnginePane::kLayerAPage + 1, false);
    SynthVoicePane* pane = layerPane(1);
    ASSERT_NE(pane, nullptr);
    pane->selectTab(SynthVoicePane::kEditPage, false);
    SynthEditOscillatorPaneGroup* group = pane->getOscillatorGroup();
    const int tag = ids::layerBase(kPart, 1);
    // Sine (1); next is Noise (2), and back from Noise is Sine again; back from Triangle (3) is SawSquare Bright (0).
    const struct
    {
        int from;
        bool forward;
        int sent;
    } cases[] = {{1, true, 2}, {2, false, 1}, {3, false, 0}};
    for (const auto& c : cases)
    {
        part.setParameter(tag - ids::partBase(kPart), intToParam(c.from));
        editor->setParameterValue(tag, intToParam(c.from));
        ASSERT_EQ(group->getVariantSwitch()->getCurrentIndex(), 1);
        EXPECT_EQ(group->getWaveformPane()->getDisplay()->getMenu()->getSelectedIndex(),
                  PartWaveformMenus::positionOfValue(WaveformDisplayPane::kMainOscillator, c.from));
        top.last.erase(tag);
        click(c.forward ? group->getNextWaveformArrow() : group->getPreviousWaveformArrow());
        ASSERT_EQ(top.last.count(tag), 1u) << c.from;
        EXPECT_EQ(paramToInt(top.last[tag]), c.sent) << c.from;
        EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kEditPage);
    }
    // A change of the waveform's shape, symmetry or sync redraws the display shown.
    for (int offset : {14, 15, 18})
    {
        for (int i = 0; i < 3 && group->getWaveformPane()->isPreviewMarked(); ++i) pane->idle();
        ASSERT_FALSE(group->getWaveformPane()->isPreviewMarked()) << "rendered on the idle";
        editor->setParameterValue(tag + offset, 0.3f);
        EXPECT_TRUE(group->getWaveformPane()->isPreviewMarked()) << offset;
    }
    // The arrows stand where the soundsource arrows do, the chooser 14 pixels above the name's place.
    EXPECT_EQ(group->getNextWaveformArrow()->getViewSize(), group->getNextArrow()->getViewSize());
    EXPECT_EQ(group->getWaveformPane()->getDisplay()->getMenu()->getViewSize().top,
              group->getSoundsourceName()->getViewSize().top - 14);
}

//==============================================================================
TEST_F(LayerSourceClicks, TheOverlaysNameAreaDrawsOneNameOnEachOfItsPositions)
{
    SoundsourceDetailsWithEditControlsPane* overlay = editor->getSoundsourceOverlays()->getOverlay(1);
    ASSERT_NE(overlay, nullptr);
    editor->selectLayerSource(1, 0);
    ASSERT_TRUE(overlay->isShown());
    // An entry the (empty) index does not know, but whose name, library and folder are given: it is described.
    SimpleEntryDescriptor entry;
    entry.name = "Alpha Tone";
    entry.library = "Core Library";
    entry.folderPath = (root / "SoundSources" / "Core Library").c_str();
    overlay->showSoundsource(MainPageLayerSources::kSampledType, &entry, index.get());
    GOTextDisplay* editName = overlay->getEditPage()->getNameDisplay();
    GOTextDisplay* descriptionName = overlay->getNameDisplay();
    const CRect area = descriptionName->getViewSize();
    ASSERT_EQ(editName->getViewSize(), area) << "the two names share one place";
    for (int position : {0, 1, 2, 0})
    {
        overlay->selectPosition(position);
        GOTextDisplay* shown = position == 2 ? descriptionName : editName;
        EXPECT_STREQ(shown->getTextPointer(), "Alpha Tone") << position;
        const auto drawn = widgettest::renderInPlace(*overlay);
        shown->setVisible(false);
        const auto withoutIt = widgettest::renderInPlace(*overlay);
        shown->setVisible(true);
        EXPECT_GT(differingPixels(*drawn, *withoutIt, area), 40) << "the name is drawn on position " << position;
        // Without that name the area is plain: no second text ("(empty)" or the name again) lies under it.
        const CColor plain = withoutIt->getPixel(int(area.left) + 1, int(area.top) + 1);
        EXPECT_EQ(widgettest::countPixels(*withoutIt, area, plain, 1.0, 0), int(area.getWidth() * area.getHeight()))
            << "one text in the name area on position " << position;
    }
    if (HasFailure()) widgettest::savePicture(*widgettest::renderInPlace(*overlay), "soundsource-overlay-name-area");
}

TEST_F(LayerSourceClicks, TheModeButtonShowsTheLayersDetailsBehindItsOverlayAndTheOverlaysCloseUncoversTheRows)
{
    MainPageLayerSources& sources = *main->getLayerSources();
    LayerSoundsourceOverlays* overlays = editor->getSoundsourceOverlays();
    for (int l : {1, 3, 0})
    {
        ASSERT_EQ(editor->getLentPatchDetails(), nullptr);
        click(sources.getModeButton(l));
        SoundsourceDetailsWithEditControlsPane* overlay = overlays->getOverlay(l);
        for (int other = 0; other < ids::kLayerCount; ++other)
            EXPECT_EQ(overlays->getOverlay(other)->isShown(), other == l) << "mode " << l << ", overlay " << other;
        // The layer's browser lends its details pane, shown at (273, 234) of the editor, under the overlay.
        SoundsourceBrowserPane* browser = layerPane(l)->getSoundsourceBrowser();
        ASSERT_NE(browser, nullptr);
        BrowserDetailsPane* details = browser->getDetailsPane();
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(editor->getLentPatchDetails(), details) << l;
        EXPECT_TRUE(details->isShown());
        EXPECT_EQ(details->getCloseArea()->getViewSize().getTopLeft(), CPoint(273 + 505, 234 + 11));
        const std::vector<CView*>& inEditor = editor->getChildren();
        const auto place = [&](const CView* view) { return std::find(inEditor.begin(), inEditor.end(), view) - inEditor.begin(); };
        EXPECT_LT(place(details), place(overlay)) << "the overlay is in front of the details";
        EXPECT_LT(place(overlay), std::ssize(inEditor));
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage);

        // The overlay's "Close" closes both: the next row's mode button can be clicked again.
        click(overlay->getCloseArea());
        EXPECT_FALSE(overlay->isShown()) << l;
        EXPECT_EQ(editor->getLentPatchDetails(), nullptr);
        EXPECT_FALSE(details->isShown());
        EXPECT_EQ(details->getCloseArea()->getViewSize().getTopLeft(), CPoint(8 + 505, 150 + 11)) << "back in its browser";
    }
    // Another page, or another page of a layer pane, closes them too.
    for (const bool layerPage : {false, true})
    {
        click(sources.getModeButton(2));
        ASSERT_TRUE(overlays->getOverlay(2)->isShown());
        if (layerPage)
            layerPane(0)->selectTab(SynthVoicePane::kFilterPage, false);
        else
            editor->selectTab(SynthEnginePane::kOrbPage, false);
        EXPECT_FALSE(overlays->getOverlay(2)->isShown()) << layerPage;
        EXPECT_EQ(editor->getLentPatchDetails(), nullptr) << layerPage;
        editor->selectTab(SynthEnginePane::kMainPage, false);
    }
}

TEST_F(LayerSourceClicks, TheTabBarHidesWhileALayerPaneShowsItsBrowserOrBlankPage)
{
    editor->selectTab(SynthEnginePane::kLayerAPage + 1, false);
    const struct
    {
        int page;
        bool tabBar, strip;
    } cases[] = {{SynthVoicePane::kBrowserPage, false, false}, {SynthVoicePane::kEditPage, true, true},
                 {SynthVoicePane::kEnvelopePage, true, true},  {SynthVoicePane::kBlankPage, false, false},
                 {SynthVoicePane::kFilterPage, true, true},    {SynthVoicePane::kModMatrixPage, true, false},
                 {SynthVoicePane::kZoomPage, true, false}};
    for (const auto& c : cases)
    {
        layerPane(1)->selectTab(c.page, false);
        ASSERT_EQ(layerPane(1)->getCurrentIndex(), c.page);
        EXPECT_EQ(editor->isTabBarShown(), c.tabBar) << c.page;
        for (int i = 0; i < SynthEnginePane::kTabBarPositions; ++i)
            EXPECT_EQ(editor->getTabBarButton(i)->isVisible(), c.tabBar) << c.page << " button " << i;
        EXPECT_EQ(editor->getLayerStrip()->isShown(), c.strip) << c.page;
    }
    // Another layer's pane (not shown) changes nothing; leaving the browser's layer page shows the bar again.
    layerPane(1)->selectTab(SynthVoicePane::kBrowserPage, false);
    layerPane(2)->selectTab(SynthVoicePane::kEditPage, false);
    EXPECT_FALSE(editor->isTabBarShown());
    editor->selectTab(SynthEnginePane::kMainPage, false);
    EXPECT_TRUE(editor->isTabBarShown());
    editor->selectTab(SynthEnginePane::kLayerAPage + 1, false);
    EXPECT_FALSE(editor->isTabBarShown()) << "its pane still shows the browser";

    // A browser opened from a Main page row hides the bar; its back button returns to the Main page with it.
    layerPane(1)->selectTab(SynthVoicePane::kEditPage, false);
    editor->selectTab(SynthEnginePane::kMainPage, false);
    click(main->getLayerSources()->getSoundsourceName(3));
    ASSERT_EQ(layerPane(3)->getCurrentIndex(), SynthVoicePane::kBrowserPage);
    EXPECT_FALSE(editor->isTabBarShown());
    click(layerPane(3)->getBrowserBackButton());
    EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage);
    EXPECT_TRUE(editor->isTabBarShown());
}
