// The details popup of part 1's patch browser in the real editor of an in-process instance: a patch found
// by a search typed with X key events and chosen, the details button pressed, and the patch's own picture
// (a JPEG beside the patch file) shown by the popup's picture. The file compiles alone: Xlib's macros would reach
// the sources after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <filesystem>
#include <memory>
#include <string>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

/** Hands part 1's browser an index of one library folder, kept until the instance is gone. */
class DetailsPictureEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        SynthPartBrowserPane::setPatchIndex(nullptr);
    }
    std::unique_ptr<SimpleProjectObjectIndex> index;
};

TEST_F(DetailsPictureEditorTest, TheDetailsOfAChosenPatchShowItsOwnPicture)
{
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-details-picture");
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path library = writeSineLibrary(part, folder);
    const fs::path picturePath = library / "Keys" / "Clean Sine Tone.jpg";
    ASSERT_TRUE(widgettest::writeJpegWithCjpeg(picturePath.string(), 80, 80, 40, 190, 60))
        << "cjpeg is needed (libjpeg-turbo-progs)";

    SimpleProjectObjectIndex::LibraryList libraries;
    LibraryIndexOptions options;
    options.libraryName = "Core Library";
    libraries.push_back(std::make_unique<SimpleLibraryObjectIndex>(library.c_str(), "prt_nbr", options));
    index = std::make_unique<SimpleProjectObjectIndex>(std::move(libraries), -1);
    SynthPartBrowserPane::setPatchIndex(index.get());

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthPartBrowserPane* browser = showPartOneBrowser(*editor);
    ASSERT_NE(browser, nullptr);
    CFrame* frame = editor->getFrame();

    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.searchAndChoose(*browser, "sine", "Clean Sine Tone");
    BrowserDetailsPane* details = browser->getDetailsPane();
    ASSERT_NE(details, nullptr);
    EXPECT_FALSE(details->isShown());

    // The details button's press: the popup opens over the window with the chosen patch's picture.
    GOKickButton* detailsButton = browser->getDetailsButton();
    detailsButton->setValue(1.0f);
    browser->valueChanged(nullptr, detailsButton);
    frame->idle();
    ASSERT_TRUE(details->isShown());
    EXPECT_STREQ(details->getNameDisplay()->getTextPointer(), "Clean Sine Tone");
    GOCanvasWithBitmapFromDiskFile* picture = details->getPicture();
    EXPECT_EQ(std::string(picture->getImagePath().getText()), picturePath.string());
    ASSERT_TRUE(picture->isLoaded());
    EXPECT_TRUE(details->getPictureButton()->isVisible());

    // The picture control of the open editor, drawn by itself.
    const auto image = widgettest::renderInPlace(*picture);
    const CRect& area = picture->getViewSize();
    const CColor green{40, 190, 60, 255};
    int matching = 0, probes = 0;
    for (double fy = 0.2; fy < 0.85; fy += 0.15)
        for (double fx = 0.2; fx < 0.85; fx += 0.15)
        {
            ++probes;
            const CColor seen =
                widgettest::pixelAt(*image, area.left + fx * area.width(), area.top + fy * area.height());
            matching += widgettest::near(seen, green, 12) ? 1 : 0;
        }
    EXPECT_EQ(matching, probes);
    writeEditorPng(*editor, "details-picture");

    window.close();
    fs::remove_all(folder);
}
