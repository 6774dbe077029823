// The browser's details popup and tag editor drawn without the image archive: each covers what lies
// under it with a drawn background, its texts stand out clearly from that background, its close, Save
// and Cancel areas are drawn where a click finds them, and the tag editor's cover leaves its controls
// showing. Rendered at both magnifications.

#include "BrowserTestSupport.h"

#include "gui/browser/BrowserDetailsPane.h"
#include "gui/browser/EditTagsPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/images/StandInPicture.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "platform/gui/CFrame.h"

#include <cmath>

using namespace browsertest;

namespace
{
double lightness(const CColor& c)
{
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

/** How the pixels of a content rectangle of an image rendered at scale stand against a blank spot in it. */
struct Contrast
{
    CColor background;
    /** Pixels whose lightness differs from the background's by more than 90 (of 255). */
    int clearPixels = 0;
};

Contrast contrastIn(const CDrawContext& image, const CRect& r, const CPoint& blank, double scale)
{
    Contrast out;
    out.background = widgettest::pixelAt(image, blank.x, blank.y, scale);
    for (int y = int(r.top * scale); y < int(r.bottom * scale); ++y)
        for (int x = int(r.left * scale); x < int(r.right * scale); ++x)
            if (std::abs(lightness(image.getPixel(x, y)) - lightness(out.background)) > 90.0)
                ++out.clearPixels;
    return out;
}

/** Of the pixels of r (at scale), how many are opaque and how many differ from the same pixel of before. */
struct Cover
{
    int pixels = 0;
    int opaque = 0;
    int changed = 0;
};

Cover coverOf(const CDrawContext& before, const CDrawContext& after, const CRect& r, double scale)
{
    Cover out;
    for (int y = int(r.top * scale); y < int(r.bottom * scale); y += 2)
        for (int x = int(r.left * scale); x < int(r.right * scale); x += 2)
        {
            ++out.pixels;
            const CColor now = after.getPixel(x, y);
            out.opaque += now.alpha == 255 ? 1 : 0;
            out.changed += widgettest::near(now, before.getPixel(x, y), 6) ? 0 : 1;
        }
    return out;
}

class PopupBackgrounds : public BrowserPaneInFrame<SimpleBrowserPane>
{
protected:
    SiblingSimpleBrowserListener* browserOwner() override { return &owner; }
    void TearDown() override
    {
        CFrame::setMagnification(1.0);
        browserShared().curationMode = false;
        BrowserPaneInFrame<SimpleBrowserPane>::TearDown();
    }
    std::unique_ptr<CDrawContext> render(double scale)
    {
        CFrame::setMagnification(scale);
        frame->setSize(std::lround(1200 * scale), std::lround(700 * scale));
        return frame->renderToImage();
    }
    void click(const CRect& area)
    {
        const CPoint at = area.getCenter();
        frame->injectMouseDown(at, kLButton);
        frame->injectMouseUp(at, kLButton);
    }

    SiblingSimpleBrowserListener owner;
    NoticeRecorder dialogs;
};
} // namespace

TEST_F(PopupBackgrounds, TheDetailsCoverTheBrowserWithADrawnBackgroundOnWhichTheirTextsStandOut)
{
    BrowserDetailsPane* details = browser->getDetailsPane();
    ASSERT_NE(details, nullptr);
    ASSERT_NE(details->getDrawnBackground(), nullptr) << "the tests run without the image archive";
    const CRect area = details->getDrawnBackground()->getViewSize();
    // The browser's entry name reaches into the pane's title band; the details button brings the pane in
    // front of it.
    browser->getEntryNameDisplay()->setText("A Rather Long Entry Name Here");
    GOKickButton* button = browser->getDetailsButton();
    button->setValue(1.0f);
    browser->valueChanged(nullptr, button);
    button->setValue(0.0f);
    ASSERT_TRUE(details->isShown());
    SimpleEntryDescriptor bell;
    bell.name = "FM Bell";
    bell.library = "Core Library";
    details->showEntry(&bell, index.get());
    details->getCreditDisplay()->setText("Image courtesy of A. Photographer");

    for (double scale : {1.0, 1.2})
    {
        details->setShown(false, nullptr);
        const auto before = render(scale);
        details->setShown(true, nullptr);
        const auto after = render(scale);
        widgettest::savePicture(*after, "browser-details-drawn-" + std::to_string(int(scale * 10)));

        // Opaque over all of its area, and what the browser showed there is gone.
        const Cover cover = coverOf(*before, *after, area, scale);
        EXPECT_EQ(cover.opaque, cover.pixels) << scale;
        EXPECT_GT(cover.changed, cover.pixels * 9 / 10) << scale;
        const CRect underName = CRect(browser->getEntryNameDisplay()->getViewSize())
                                    .bound(CRect(area.left + 4, area.top + 4, area.right - 4, area.top + 40));
        ASSERT_FALSE(underName.isEmpty());
        EXPECT_EQ(widgettest::countPixels(*after, underName, CColor(44, 48, 58, 255), scale, 4),
                  (int(underName.right * scale) - int(underName.left * scale)) *
                      (int(underName.bottom * scale) - int(underName.top * scale)))
            << "the title band, not the browser's entry name, at " << scale;

        // The name (white), the details (light blue), the credit (slate) and the close area's label each
        // stand out clearly from the background right around them.
        const struct
        {
            const char* what;
            CRect box;
            int minimum;
        } texts[] = {
            {"name", details->getNameDisplay()->getViewSize(), 30},
            {"details", details->getDetailsList()->getList()->getViewSize(), 100},
            {"credit", details->getCreditDisplay()->getViewSize(), 30},
            {"close", details->getCloseArea()->getViewSize(), 20},
        };
        for (const auto& t : texts)
        {
            const Contrast c = contrastIn(*after, t.box, CPoint(t.box.right - 3, t.box.top + 2), scale);
            EXPECT_EQ(c.background.alpha, 255) << t.what;
            EXPECT_GE(c.clearPixels, t.minimum * scale * scale) << t.what << " at " << scale;
        }
    }
    EXPECT_NE(details->getDetailsText().find("KEYWORDS: chime"), std::string::npos);

    // A press on the background stays on the pane; the drawn close area hides it.
    CFrame::setMagnification(1.0);
    frame->setSize(1200, 700);
    const CRect blank(area.left + 20, area.bottom - 30, area.left + 30, area.bottom - 20);
    EXPECT_EQ(frame->getViewAt(blank.getCenter(), true), details->getDrawnBackground());
    click(blank);
    EXPECT_TRUE(details->isShown());
    click(details->getCloseArea()->getViewSize());
    EXPECT_FALSE(details->isShown());
}

TEST_F(PopupBackgrounds,
       TheTagEditorCoversTheBrowserItsControlsShowThroughItsCoverAndItsDrawnSaveStoresTheTags)
{
    select("Deep Bass");
    browser->openTagEditor();
    EditTagsPane& tags = *browser->getEditTagsPane();
    ASSERT_TRUE(tags.isShown());
    ASSERT_NE(tags.getDrawnBackground(), nullptr) << "the tests run without the image archive";
    ASSERT_NE(tags.getCover(), nullptr);
    EXPECT_TRUE(tags.getCover()->isVisible());
    EXPECT_FALSE(tags.getCover()->getMouseEnabled());
    EXPECT_STREQ(tags.getDirectoryLabel()->getTextPointer(), "My Sounds");
    // Within the window the editor covers: its own size reaches past the window's right edge.
    const CRect area = CRect(tags.getDrawnBackground()->getViewSize()).bound(CRect(0, 0, 1200, 700));
    const CRect save = tags.getSaveArea()->getViewSize();
    const CRect cancel = tags.getCancelArea()->getViewSize();

    for (double scale : {1.0, 1.2})
    {
        tags.setShown(false, nullptr);
        const auto before = render(scale);
        tags.setShown(true, nullptr);
        const auto after = render(scale);
        widgettest::savePicture(*after, "tag-editor-drawn-" + std::to_string(int(scale * 10)));

        const Cover cover = coverOf(*before, *after, area, scale);
        EXPECT_EQ(cover.opaque, cover.pixels) << scale;
        EXPECT_GT(cover.changed, cover.pixels * 8 / 10) << scale;

        // Black labels, rows and fields over the light background, through the cover; the Save and
        // Cancel areas are drawn buttons with their words.
        const struct
        {
            const char* what;
            CRect box;
            int minimum;
        } texts[] = {
            {"type label", tags.getTypeLabel(0)->getViewSize(), 30},
            {"value row", tags.getValueRow(0)->getViewSize(), 30},
            {"category", tags.getCategoryLabel()->getViewSize(), 20},
            {"directory", tags.getDirectoryLabel()->getViewSize(), 30},
            {"save", save, 20},
            {"cancel", cancel, 20},
        };
        for (const auto& t : texts)
        {
            const Contrast c = contrastIn(*after, t.box, CPoint(t.box.right - 3, t.box.top + 3), scale);
            EXPECT_EQ(c.background.alpha, 255) << t.what;
            EXPECT_GE(c.clearPixels, t.minimum * scale * scale) << t.what << " at " << scale;
        }
        EXPECT_GT(lightness(widgettest::pixelAt(*after, 150, 140, scale)), 200.0)
            << "a light panel behind the labels";
    }

    // The cover draws the pane's edge; in curation mode it goes and the background shows there.
    CFrame::setMagnification(1.0);
    frame->setSize(1200, 700);
    const CColor edge = widgettest::pixelAt(*render(1.0), 1, 300);
    EXPECT_LT(lightness(edge), 100.0);
    tags.setCurationMode(true);
    EXPECT_FALSE(tags.getCover()->isVisible());
    EXPECT_GT(lightness(widgettest::pixelAt(*render(1.0), 1, 300)), 200.0);
    tags.setCurationMode(false);

    // A press on the background does not reach the browser under it; a value chosen with a click and the
    // drawn Save area store the tags.
    CPoint bare(600, 30);
    EXPECT_EQ(tags.getContentPage()->onMouseDown(bare, kLButton),
              kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    tags.selectType("Mood");
    GOTextDisplayOnOff* warm = nullptr;
    for (GOTextDisplayOnOff* button : tags.getValueButtons())
        if (std::string(button->getTextPointer()) == "Warm" && button->isVisible()) warm = button;
    ASSERT_NE(warm, nullptr);
    click(warm->getViewSize());
    ASSERT_TRUE(tags.getUserTags().contains("Mood", "Warm"));
    click(save);
    EXPECT_FALSE(tags.isShown());
    SimpleEntryDescriptor bass;
    bass.name = "Deep Bass";
    bass.library = "My Sounds";
    XjStringList moods;
    ASSERT_TRUE(makeIndex()->getEntryAttributeValues(bass, "Mood", moods));
    EXPECT_GE(moods.indexOfText("Warm", true), 0);
}
