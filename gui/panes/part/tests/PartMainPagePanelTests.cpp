// The Main page's patch panel inside the part editor, drawn in an offscreen frame: after each patch load it
// shows the patch's title, "<library> Patch", the size and the description of the patch's index entry (checked
// in the texts and in the drawn pixels at both magnifications), and a click on the picture opens the browser.
// Its switch shows the panel or the layer overview; its details button shows the patch's details over the page.

#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/PaneImages.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "content/index/tests/IndexTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace
{
namespace ids = PartEditorIds;

class PanelChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    void valueChanged(CDrawContext*, CControl*) override {}
};

/** A part whose patch loads only set what a load leaves behind: identity, library, title, modified flag. */
class PanelPart : public SynthEngine
{
public:
    PanelPart() : SynthEngine(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4) {}
    void takePatch(const std::string& path, const char* library, const char* title)
    {
        setPatchIdentityFromPath(path.c_str());
        getEntryDescriptor().library = library;
        setSourceNames(library, title);
        setProgramName(0, title);
        setModified(0);
    }
};

class MainPagePanel : public indextest::IndexFolderTest
{
protected:
    static constexpr int kPart = 3;

    void SetUp() override
    {
        IndexFolderTest::SetUp();
        loadPreferences((root / "prefs.xml").c_str());
        patches = root / "Patches" / "Factory" / "Core Library";
        // 1.5 MB with two descriptions (the last one is shown); 20 KB without a description.
        writeObject("Keys/Glass Keys.prt_nbr",
                    "Type=Keys;Category=Keys;size=1572864;Description=Old words;Description=Bright glassy keys;", patches);
        writeObject("Pad/Warm Pad.prt_nbr", "Type=Pad;size=20480;", patches);
        writeObject("Pad/Huge Pad.prt_nbr", "Type=Pad;size=52428800;Description=Big;", patches);
        SimpleProjectObjectIndex::LibraryList libraries;
        LibraryIndexOptions options;
        options.libraryName = "Core Library";
        libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(patches.c_str(), "prt_nbr", options));
        index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
        SynthPartBrowserPane::setPatchIndex(index.get());

        editor = std::make_unique<KestrinEnginePane>(kPart, &part, &top, nullptr);
        frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &top);
        ASSERT_NE(frame->openWindow(0), nullptr);
        frame->addPane(editor.get());
        editor->selectTab(SynthEnginePane::kMainPage, false);
        page = dynamic_cast<PerPartMainPane*>(editor->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        if (frame != nullptr) frame->closeWindow();
        editor.reset();
        frame.reset();
        SynthPartBrowserPane::setPatchIndex(nullptr);
        index.reset();
        CFrame::setMagnification(1.0);
        IndexFolderTest::TearDown();
    }

    /** The part takes the patch and tells the editor, as the engine does after a load. */
    void load(const char* relative, const char* title)
    {
        part.takePatch((patches / relative).string(), "Core Library", title);
        editor->setParameterValue(ids::partBase(kPart) + ids::kPatchLoaded, 1.0f);
    }
    std::string text(GOTextDisplay* display) const
    {
        return display->getTextPointer() != nullptr ? display->getTextPointer() : "";
    }
    std::string descriptionText() const
    {
        XjString all;
        page->getDescriptionList()->getList()->getAllText(all);
        return all.getText() != nullptr ? all.getText() : "";
    }
    /** The view's area of the window at the present magnification. */
    CRect windowArea(const CRect& content) { return frame->getFrameWindow()->contentToWindow(content); }
    /** Pixels of area in image that are nearly white (the panel's name text). */
    static int whitePixels(CDrawContext& image, const CRect& area)
    {
        int count = 0;
        for (int y = int(area.top); y < int(area.bottom); ++y)
            for (int x = int(area.left); x < int(area.right); ++x)
            {
                const CColor c = image.getPixel(x, y);
                count += c.red > 215 && c.green > 215 && c.blue > 215 ? 1 : 0;
            }
        return count;
    }
    /** A click at a point of the page (content coordinates). */
    void clickAt(const CPoint& point)
    {
        CFrame& window = *frame->getFrameWindow();
        const CPoint at = window.contentToWindow(point);
        window.injectMouseDown(at, kLButton);
        window.injectMouseUp(at, kLButton);
    }
    void click(CView* view) { clickAt(view->getViewSize().getCenter()); }
    /** A click on cell n of the switch's bar. */
    void clickSwitch(int n)
    {
        const CRect bar = page->getInfoLayerSwitch()->getBar()->getViewSize();
        clickAt(CPoint(bar.left + PerPartMainPane::kSwitchCellWidth * (n + 0.5), bar.top + bar.getHeight() / 2));
    }
    std::unique_ptr<CDrawContext> render(double scale)
    {
        CFrame::setMagnification(scale);
        CFrame& window = *frame->getFrameWindow();
        window.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        editor->setDirty(true);
        return window.renderToImage();
    }

    fs::path patches;
    std::unique_ptr<SimpleProjectObjectIndex> index;
    PanelPart part;
    PanelChainEnd top;
    std::unique_ptr<KestrinEnginePane> editor;
    std::unique_ptr<GOFrame> frame;
    PerPartMainPane* page = nullptr;
};
} // namespace

TEST_F(MainPagePanel, EachPatchLoadShowsItsNameLibrarySizeAndDescription)
{
    EXPECT_EQ(text(page->getPatchLibraryLabel()), "Browser") << "a patch of no library";
    const struct
    {
        const char* file;
        const char* title;
        const char* size;
        const char* description;
    } loads[] = {{"Keys/Glass Keys.prt_nbr", "Glass Keys", "1.5mb", "Bright glassy keys"},
                 {"Pad/Warm Pad.prt_nbr", "Warm Pad", "20kb", ""},
                 {"Pad/Huge Pad.prt_nbr", "Huge Pad", "50mb", "Big"},
                 {"Keys/Gone.prt_nbr", "Gone", "", ""}}; // not in the index: no size, no description
    for (const auto& l : loads)
    {
        load(l.file, l.title);
        EXPECT_EQ(text(page->getPatchNameDisplay()), l.title);
        EXPECT_EQ(text(page->getPatchLibraryLabel()), "Core Library Patch");
        EXPECT_EQ(text(page->getPatchSizeDisplay()), l.size) << l.file;
        EXPECT_EQ(descriptionText(), l.description) << l.file;
    }
    // A rename (the engine's name notice) and a changed patch show in the title.
    part.setProgramName(0, "Renamed");
    part.setModified(1);
    editor->setParameterValue(ids::partBase(kPart) + ids::kPatchName, 1.0f);
    EXPECT_EQ(text(page->getPatchNameDisplay()), "Renamed*");
}

TEST_F(MainPagePanel, TheLoadedPatchsTextsAreDrawnAtBothMagnifications)
{
    const CRect nameArea = page->getPatchNameDisplay()->getViewSize();
    const CRect descriptionArea = page->getDescriptionList()->getList()->getViewSize();
    const CRect sizeArea = page->getPatchSizeDisplay()->getViewSize();
    for (double scale : {1.0, 1.2})
    {
        // A patch without a description: its name is drawn, the description area stays empty.
        load("Pad/Warm Pad.prt_nbr", "Warm Pad");
        auto plain = render(scale);
        ASSERT_NE(plain, nullptr);
        load("Keys/Glass Keys.prt_nbr", "Glass Keys");
        auto described = render(scale);
        ASSERT_NE(described, nullptr);
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/main-page-patch-panel-" +
                                 (scale == 1.0 ? "1.0" : "1.2") + ".png";
        ASSERT_TRUE(described->savePng(path));

        EXPECT_GT(whitePixels(*plain, windowArea(nameArea)), 20) << scale;
        EXPECT_GT(whitePixels(*described, windowArea(nameArea)), 20) << scale;
        EXPECT_GT(differingPixels(*plain, *described, windowArea(nameArea)), 20) << "another name, other pixels";
        EXPECT_GT(differingPixels(*plain, *described, windowArea(descriptionArea)), 30) << "the description drawn";
        EXPECT_GT(differingPixels(*plain, *described, windowArea(sizeArea)), 5) << "20kb against 1.5mb";

        // Back to the patch without a description: its area is drawn as before.
        load("Pad/Warm Pad.prt_nbr", "Warm Pad");
        auto again = render(scale);
        EXPECT_EQ(differingPixels(*plain, *again, windowArea(descriptionArea)), 0) << scale;
        EXPECT_EQ(differingPixels(*plain, *again, windowArea(nameArea)), 0) << scale;
    }
}

TEST_F(MainPagePanel, AClickOnThePatchPictureOpensThePatchBrowser)
{
    load("Keys/Glass Keys.prt_nbr", "Glass Keys");
    render(1.0);
    CFrame& window = *frame->getFrameWindow();
    const CPoint at = window.contentToWindow(page->getPatchImage()->getViewSize().getCenter());
    window.injectMouseDown(at, kLButton);
    window.injectMouseUp(at, kLButton);
    EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kBrowserPage);
}

TEST_F(MainPagePanel, TheSwitchShowsEitherThePanelOrTheLayerOverviewAtBothMagnifications)
{
    load("Keys/Glass Keys.prt_nbr", "Glass Keys");
    ASSERT_EQ(page->getInfoOrLayersPosition(), PerPartMainPane::kInfoPosition) << "the panel shows first";
    GOHorizSlider* level = page->getLayerLevelSlider(0);
    GOOnOffButton* layerOn = page->getLayerOnButton(0);
    const CRect nameArea = page->getPatchNameDisplay()->getViewSize();
    // The overview's lamps are drawn (its sliders' images are not there without the product's archive).
    const CRect levelArea = layerOn->getViewSize();
    for (double scale : {1.0, 1.2})
    {
        auto info = render(scale);
        ASSERT_NE(info, nullptr);
        EXPECT_GT(whitePixels(*info, windowArea(nameArea)), 20) << scale;
        // The overview's controls are off the page: a click where layer A's button lies changes nothing.
        const float on = layerOn->getValue();
        click(layerOn);
        EXPECT_FLOAT_EQ(layerOn->getValue(), on) << scale;

        clickSwitch(1);
        EXPECT_EQ(page->getInfoOrLayersPosition(), PerPartMainPane::kLayerOverviewPosition) << scale;
        auto layers = render(scale);
        EXPECT_EQ(whitePixels(*layers, windowArea(nameArea)), 0) << "the patch's name is gone at " << scale;
        EXPECT_GT(differingPixels(*info, *layers, windowArea(levelArea)), 20) << "layer A's lamp is drawn";
        click(layerOn);
        EXPECT_NE(layerOn->getValue(), on) << "the overview takes clicks at " << scale;
        click(layerOn);
        EXPECT_FLOAT_EQ(layerOn->getValue(), on);

        // Back to the panel: drawn as before, and the overview's values kept while it was hidden.
        page->setParameterValue(level->getTag(), 0.3f);
        clickSwitch(0);
        EXPECT_EQ(page->getInfoOrLayersPosition(), PerPartMainPane::kInfoPosition);
        auto again = render(scale);
        EXPECT_EQ(differingPixels(*info, *again, windowArea(nameArea)), 0) << scale;
        EXPECT_EQ(differingPixels(*info, *again, windowArea(levelArea)), 0) << scale;
        EXPECT_FLOAT_EQ(level->getValue(), 0.3f) << "a hidden overview follows the engine";
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/main-page-layer-overview-" +
                                 (scale == 1.0 ? "1.0" : "1.2") + ".png";
        EXPECT_TRUE(layers->savePng(path));
    }
    // Out of range positions are refused.
    page->showInfoOrLayers(5);
    EXPECT_EQ(page->getInfoOrLayersPosition(), PerPartMainPane::kInfoPosition);
}

TEST_F(MainPagePanel, TheDetailsButtonShowsTheLoadedPatchsDetailsOverTheMainPage)
{
    auto* browser = dynamic_cast<SimpleBrowserPane*>(editor->getBuiltPage(SynthEnginePane::kBrowserPage));
    ASSERT_NE(browser, nullptr);
    BrowserDetailsPane* details = browser->getDetailsPane();
    ASSERT_NE(details, nullptr);
    const CRect home = details->getNameDisplay()->getViewSize();
    const CRect buttonArea = page->getDetailsButton()->getViewSize();

    const struct
    {
        const char* file;
        const char* title;
        const char* inDetails;
    } loads[] = {{"Keys/Glass Keys.prt_nbr", "Glass Keys", "Bright glassy keys"}, {"Pad/Warm Pad.prt_nbr", "Warm Pad", ""}};
    for (const auto& l : loads)
    {
        load(l.file, l.title);
        auto before = render(1.0);
        click(page->getDetailsButton());
        ASSERT_EQ(editor->getLentPatchDetails(), details) << l.file;
        EXPECT_TRUE(details->isShown());
        EXPECT_EQ(editor->getCurrentIndex(), SynthEnginePane::kMainPage) << "the page stays";
        EXPECT_STREQ(details->getNameDisplay()->getTextPointer(), l.title);
        XjString described;
        details->getDetailsList()->getList()->getAllText(described);
        EXPECT_NE(std::string(described.getText() != nullptr ? described.getText() : "").find(l.inDetails),
                  std::string::npos)
            << l.file;
        // Two pixels left of where the browser shows it: 6 right of the editor's origin, not 8.
        const CRect shown = details->getNameDisplay()->getViewSize();
        EXPECT_EQ(shown.left, home.left - 2);
        EXPECT_EQ(shown.top, home.top);
        // Over the page: a click there reaches the details, not the Main page (the pane's drawn pixels over
        // the page are checked in the browser's tests and the real editor's).
        EXPECT_EQ(editor->getViewAt(shown.getCenter(), true), details->getNameDisplay());
        // Another page closes the details and gives them back to the browser, at the browser's place.
        editor->selectTab(SynthEnginePane::kLayerAPage, false);
        EXPECT_EQ(editor->getLentPatchDetails(), nullptr);
        EXPECT_FALSE(details->isShown());
        EXPECT_EQ(details->getNameDisplay()->getViewSize(), home);
        EXPECT_NE(editor->getViewAt(shown.getCenter(), true), details->getNameDisplay());
        editor->selectTab(SynthEnginePane::kMainPage, false);
        EXPECT_EQ(differingPixels(*before, *render(1.0), windowArea(buttonArea)), 0);
    }
    // A second click while shown keeps one lent pane; the editor closes with it shown.
    click(page->getDetailsButton());
    click(page->getDetailsButton());
    EXPECT_EQ(editor->getLentPatchDetails(), details);
    EXPECT_TRUE(details->isShown());
}
