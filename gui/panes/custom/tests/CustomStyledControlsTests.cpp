// The Custom page's knobs, sliders and VU meters drawn with the skin's images over a real part engine: a
// record's style picks the knob film strip and the slider handle, slot and slot highlight of its number,
// drawn where the control lies and following its value; a style the skin lacks, or an image wider than the
// page, draws the built-in look (styles 0, 1 and 2 each their own knob, the others one shared knob); a
// slider's natural width is its slot image's length (a menu's, its background's width). Buttons, knobs,
// sliders, radio groups, menus and multi-position knobs carry their label in a box of their kind's size,
// centred under them. The VU meter draws the skin's bar
// over its background, as long as the level; the container background lies behind the controls of the user
// pages. The Info text's scroll bar draws the skin's three images and scrolls the text.

#include "gui/panes/custom/tests/CustomPageTest.h"
#include "gui/panes/custom/tests/CustomSkinArt.h"
#include "gui/panes/tests/FilmStripPng.h"
#include "gui/panes/tests/PaneImages.h"

#include "gui/panes/custom/CustomStyledControls.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/controls/GOSliderWithLabel.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "platform/gui/CFrame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
const CColor kRed(220, 30, 30, 255), kGreen(30, 200, 30, 255), kBlue(30, 30, 220, 255);
const CColor kHandle(240, 220, 20, 255), kSlot(180, 20, 180, 255), kLit(20, 200, 200, 255);
const CColor kBar(60, 240, 60, 255), kMeterBack(70, 40, 20, 255), kContainer(10, 60, 120, 255);

/** The style 1 images of knobs and both sliders. */
void writeControlStyles(const std::string& skin)
{
    writeFilmStripPng(skin + "/KnobStack_1.png", 30, {kRed, kGreen, kBlue});
    writeArtPng(skin + "/HorizSliderHandle_1.png", 12, 20, kHandle);
    writeArtPng(skin + "/HorizSliderSlot_1.png", 200, 8, kSlot);
    writeArtPng(skin + "/HorizSliderSlotHighlight_1.png", 200, 8, kLit);
    writeArtPng(skin + "/VertSliderHandle_1.png", 20, 12, kHandle);
    writeArtPng(skin + "/VertSliderSlot_1.png", 8, 150, kSlot);
    writeArtPng(skin + "/VertSliderSlotHighlight_1.png", 8, 150, kLit);
    writeArtPng(skin + "/MenuBackground_1.png", 180, 20, kSlot);
    // Style 3: a knob strip wider than the page.
    writeFilmStripPng(skin + "/KnobStack_3.png", CustomPageModel::kMaxWidth + 100, {kRed});
}
} // namespace

class CustomStyledControlsTest : public CustomPage
{
protected:
    /** Moves slot i to (x, y) on the page, hides its label and sets its style; the page is rebuilt. */
    void place(int i, int x, int y, int style)
    {
        CustomControlInfo r = record(i);
        r.x = x;
        r.y = y;
        r.style = style;
        r.showName = 0;
        ASSERT_TRUE(page->getModel().store(i, r));
        page->rebuildPage(false);
    }
    /** Slot i's knob or slider inside its labelled compound (the widget itself for other kinds). */
    CControl* mainOf(int i)
    {
        auto* labelled = dynamic_cast<CompoundWithCaption*>(page->controlWidget(i));
        return labelled != nullptr ? labelled->getMainItem() : page->controlWidget(i);
    }
    GOKnob* knobOf(int i) { return dynamic_cast<GOKnob*>(mainOf(i)); }
    std::unique_ptr<CDrawContext> render()
    {
        CFrame::setMagnification(1.0);
        frame.setSize(1160, 670);
        return frame.renderToImage();
    }
    void SetUp() override
    {
        CustomPage::SetUp();
        frame.addView(page.get());
    }
    void TearDown() override
    {
        frame.removeView(page.get(), false);
        CustomPage::TearDown();
    }
    CFrame frame{CRect(0, 0, 1160, 670), nullptr};
};

TEST_F(CustomStyledControlsTest, KnobsAndSlidersDrawTheirStylesImagesWhereTheyLieAndTheBuiltInLookWithout)
{
    useLibrarySkin("Styled Controls", "", writeControlStyles);
    const int knob = create(7), horiz = create(8), vert = create(9);
    ASSERT_NE(page->getSkin().styleImage(kSkinHorizSliderSlot, 0), nullptr);
    EXPECT_EQ(record(horiz).width, 200) << "a slider's natural width is its slot image's width";
    EXPECT_EQ(record(vert).width, 150) << "an upright slider's is its slot image's height";
    const int menu = create(13);
    EXPECT_EQ(record(menu).width, 180) << "a menu's is its background's width";
    place(menu, 40, 400, 0);
    place(knob, 40, 60, 0);
    place(horiz, 140, 60, 0);
    place(vert, 420, 60, 0);
    page->deselectAll();

    // The knob shows the strip's frame of its value: first, middle and last.
    auto* knobWidget = knobOf(knob);
    ASSERT_NE(knobWidget, nullptr);
    const CRect knobBox = knobWidget->getViewSize();
    EXPECT_EQ(knobBox.getWidth(), 30);
    const struct
    {
        float value;
        CColor colour;
    } frames[] = {{0.0f, kRed}, {0.5f, kGreen}, {1.0f, kBlue}};
    for (const auto& f : frames)
    {
        knobWidget->setValue(f.value);
        auto image = render();
        EXPECT_EQ(pixelsOf(*image, knobBox, f.colour), 30 * 30) << "knob at " << f.value;
    }

    // The sliders: handle, slot and highlight, the highlight growing with the value.
    for (int slot : {horiz, vert})
    {
        SCOPED_TRACE(slot == horiz ? "horizontal" : "vertical");
        CControl* slider = mainOf(slot);
        ASSERT_NE(slider, nullptr);
        const CRect box = slider->getViewSize();
        slider->setValue(0.0f);
        auto low = render();
        // The handle, within a line of its edge that the slider's own geometry may leave out.
        EXPECT_GE(pixelsOf(*low, box, kHandle), 12 * 19) << "the handle is drawn";
        const int slotLow = pixelsOf(*low, box, kSlot), litLow = pixelsOf(*low, box, kLit);
        EXPECT_GT(slotLow, 600) << "the slot is drawn";
        slider->setValue(1.0f);
        auto high = render();
        EXPECT_GE(pixelsOf(*high, box, kHandle), 12 * 19);
        EXPECT_GT(pixelsOf(*high, box, kLit), litLow + 600) << "the highlight follows the value";
        EXPECT_LT(pixelsOf(*high, box, kSlot), slotLow - 600);
    }

    // Style 2, which the skin lacks: the built-in knob and sliders, none of the skin's colours.
    for (int slot : {knob, horiz, vert}) place(slot, record(slot).x, record(slot).y, 1);
    auto builtIn = render();
    EXPECT_NE(knobOf(knob)->getFilmstrip(), nullptr);
    for (int slot : {knob, horiz, vert})
    {
        const CRect box = mainOf(slot)->getViewSize();
        for (const CColor& c : {kRed, kGreen, kBlue, kHandle, kSlot, kLit})
            EXPECT_EQ(pixelsOf(*builtIn, box, c), 0) << "slot " << slot;
    }
    const double builtInSide = mainOf(knob)->getViewSize().getWidth();
    EXPECT_NE(builtInSide, 30) << "the built-in knob's own size";
    // A strip wider than the page is left out: the built-in knob again.
    place(knob, record(knob).x, record(knob).y, 2);
    EXPECT_EQ(mainOf(knob)->getViewSize().getWidth(), builtInSide);
}

TEST_F(CustomStyledControlsTest, TheVuMeterDrawsTheSkinsBarAsLongAsTheLevelAndTheContainerLiesBehindThePage)
{
    useLibrarySkin("Metered", "ContainerBGX='50' ContainerBGY='80'", [](const std::string& skin) {
        writeArtPng(skin + "/VUmeter120.png", 100, 6, kBar);
        writeArtPng(skin + "/VUmeterBackground.png", 110, 20, kMeterBack);
        writeArtPng(skin + "/ContainerBackground.png", 300, 200, kContainer);
    });
    const int meter = create(14);
    place(meter, 400, 300, 0);
    float level = 0.0f;
    page->setLevelSource([&level](float& left, float& right) {
        left = right = level;
        return true;
    });
    CControl* widget = page->controlWidget(meter);
    ASSERT_NE(dynamic_cast<GOHorizMeterStereo*>(widget), nullptr);
    const CRect box = widget->getViewSize();
    EXPECT_EQ(box.getWidth(), 110) << "as large as the skin's background";
    EXPECT_EQ(box.getHeight(), 20);
    for (float at : {0.25f, 0.5f, 1.0f})
    {
        level = at;
        page->idle();
        auto image = render();
        // Two bars 6 high, as long as the level of the 100-pixel bar image.
        EXPECT_NEAR(pixelsOf(*image, box, kBar), 2 * 6 * 100 * at, 2 * 6 * 2) << "level " << at;
        EXPECT_GT(pixelsOf(*image, box, kMeterBack), 110 * 20 - 2 * 6 * 100 - 1);
    }

    // The container background: at its skin position, behind the meter, shown on the user pages only.
    GOCanvas* container = page->getContainerBackground();
    ASSERT_NE(container, nullptr);
    const CRect back = container->getViewSize();
    EXPECT_EQ(back, CRect(CustomPane::kOriginX + 50, CustomPane::kOriginY + 80, CustomPane::kOriginX + 350,
                          CustomPane::kOriginY + 280));
    auto shown = render();
    const CRect corner(back.left, back.top, back.left + 40, back.top + 40);
    EXPECT_EQ(pixelsOf(*shown, corner, kContainer), 40 * 40) << "the container is drawn";
    page->setMlcc(true);
    EXPECT_FALSE(container->isVisible()) << "the MLCC page has no container background";
    page->setMlcc(false);
    EXPECT_TRUE(container->isVisible());

    // A skin without the meter's images: the meter's own bar, no background.
    useLibrarySkin("Plain", "");
    EXPECT_EQ(page->getContainerBackground(), nullptr);
    widget = page->controlWidget(meter);
    ASSERT_NE(widget, nullptr);
    EXPECT_NE(widget->getViewSize().getWidth(), 110);
    auto plain = render();
    EXPECT_EQ(pixelsOf(*plain, widget->getViewSize(), kMeterBack), 0);
}

TEST_F(CustomStyledControlsTest, TheInfoTextsScrollBarDrawsTheSkinsImagesAndScrollsTheText)
{
    const CColor top(200, 60, 60, 255), middle(60, 200, 60, 255), bottom(60, 60, 200, 255);
    useLibrarySkin("Scrolled", "", [&](const std::string& skin) {
        writeArtPng(skin + "/ScrollBarTop.png", 12, 6, top);
        writeArtPng(skin + "/ScrollBarMiddle.png", 12, 6, middle);
        writeArtPng(skin + "/ScrollBarBottom.png", 12, 6, bottom);
    });
    std::string description;
    for (int k = 0; k < 40; ++k) description += "A long description of the patch, sentence " + std::to_string(k) + ". ";
    page->setPatchDescriptionLookup([&] { return description; });
    page->showPage(CustomPane::kInfoPage);
    GOTextList* text = page->getInfoText();
    GOScroll* bar = page->getInfoScrollBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    const CRect box = bar->getViewSize(), textBox = text->getViewSize();
    EXPECT_EQ(box.getWidth(), 12) << "as wide as the skin's top image";
    EXPECT_EQ(box.top, textBox.top);
    EXPECT_EQ(box.bottom, textBox.bottom);
    EXPECT_LE(box.right, CustomPane::kPageRight);

    // The thumb at the top, drawn with the skin's three images.
    auto before = render();
    EXPECT_GE(pixelsOf(*before, box, top), 10 * 5);
    EXPECT_GT(pixelsOf(*before, box, middle), 0);
    EXPECT_GE(pixelsOf(*before, box, bottom), 10 * 5);
    const CRect thumbBefore = bar->getThumbRect();
    const CRect topEndBefore(thumbBefore.left, thumbBefore.top, thumbBefore.right, thumbBefore.top + 6);
    EXPECT_EQ(pixelsOf(*before, topEndBefore, top), int(topEndBefore.getWidth()) * 6) << "the top end";

    // A press under the thumb pages the text down; the thumb's top end follows.
    ASSERT_EQ(text->getFirstVisible(), 0);
    CPoint under(box.getCenter().x, box.bottom - 2);
    bar->onMouseDown(under, kLButton);
    bar->onMouseUp(under, 0);
    EXPECT_GT(text->getFirstVisible(), 0) << "the text scrolled";
    const CRect thumbAfter = bar->getThumbRect();
    ASSERT_GT(thumbAfter.top, thumbBefore.top + 6);
    auto after = render();
    EXPECT_EQ(pixelsOf(*after, topEndBefore, top), 0);
    EXPECT_EQ(pixelsOf(*after, CRect(thumbAfter.left, thumbAfter.top, thumbAfter.right, thumbAfter.top + 6), top),
              int(thumbAfter.getWidth()) * 6);

    // The text turned back with the wheel: the bar follows it.
    for (int k = 0; k < 100 && text->getFirstVisible() > 0; ++k) text->onWheel(textBox.getCenter(), 1.0f, 0);
    ASSERT_EQ(text->getFirstVisible(), 0);
    float total = 0, visible = 0, position = -1;
    bar->getScrollMetrics(total, visible, position);
    EXPECT_FLOAT_EQ(position, 0.0f);
    EXPECT_GT(total, visible);

    // A skin without the top image: the toolkit's own bar.
    useLibrarySkin("Unscrolled", "", [&](const std::string& skin) {
        writeArtPng(skin + "/ScrollBarMiddle.png", 12, 6, middle);
    });
    page->showPage(CustomPane::kInfoPage);
    auto plain = render();
    for (const CColor& c : {top, middle, bottom}) EXPECT_EQ(pixelsOf(*plain, bar->getViewSize(), c), 0);
}

TEST_F(CustomStyledControlsTest, LabelledControlsCarryTheirLabelInABoxOfTheirKindsSizeCentredUnderThem)
{
    // The label box of each kind, from the name's bytes times the label's points (p), the record's width (w)
    // and label gap (g): on/off buttons max(button width, name) x 30 at g + 8; knobs max(knob width, name)
    // x 30 at g; horizontal sliders max(name, w) x p at g + 8; upright sliders max(name, 20) x (p + 4) at
    // g + 6; radio groups max(name, 20) x p at g + 8; menus max(name, 20) x 30 at g; multi-position knobs
    // max(knob width, name) x 30 at g. The built-in button is 16 wide, the built-in knob 40, the built-in
    // multi-position knob 32.
    struct Case
    {
        int kind;
        const char* name;
        int size, gap, width;
        bool shown;
        int boxWidth, boxHeight, boxGap;
    };
    const Case cases[] = {
        {7, "Q", 0, 4, 0, true, 40, 30, 4},              // the knob is wider than "Q" at 9 points
        {7, "Cutoff", 5, 0, 0, true, 6 * 18, 30, 0},     // the name is wider than the knob
        {34, "Level", 2, -60, 0, true, 5 * 11, 30, -60}, // a negative gap puts the label above
        {7, "Cutoff", 3, 10, 0, false, 6 * 12, 30, 10},  // a hidden name still sizes the box
        {8, "Cutoff", 2, 5, 200, true, 200, 11, 13},
        {16, "Resonance", 5, 0, 60, true, 9 * 18, 18, 8},
        {9, "Q", 0, 2, 100, true, 20, 13, 8},
        {9, "Cutoff", 3, -4, 100, true, 6 * 12, 16, 2},
        {4, "A", 0, 2, 0, true, 16, 30, 10},              // the button is wider than "A" at 9 points
        {32, "Ignore", 3, 0, 0, true, 6 * 12, 30, 8},
        {33, "Ignore", 1, -40, 0, false, 6 * 10, 30, -32}, // hidden, above the button
        {10, "Wave", 4, 2, 0, true, 4 * 14, 14, 10},
        {11, "Q", 1, 0, 0, true, 20, 10, 8},              // the least width of a group's label
        {19, "Scenes", 0, 5, 0, true, 6 * 9, 9, 13},
        {20, "Scenes", 2, 0, 0, false, 6 * 11, 11, 8},
        {23, "Filter", 5, -10, 0, true, 6 * 18, 18, -2},
        {13, "Mode", 2, 3, 120, true, 4 * 11, 30, 3},
        {15, "Mode", 5, 0, 60, true, 4 * 18, 30, 0},
        {22, "Q", 0, -5, 0, true, 20, 30, -5},            // the least width of a menu's label
        {30, "Transpose", 3, 6, 0, true, 9 * 12, 30, 6},
        {31, "Up", 1, 0, 0, false, 20, 30, 0},
        {21, "Q", 0, 0, 0, true, 32, 30, 0},              // the knob is wider than "Q"
        {21, "Shape", 3, 4, 0, true, 5 * 12, 30, 4},
    };
    const SkinColour& labelColour = page->getSkin().colours[kSkinLabelColour];
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.name << " size " << c.size);
        const int slot = create(c.kind);
        CustomControlInfo r = record(slot);
        r.x = 200;
        r.y = 150;
        r.label = c.name;
        r.showName = c.shown ? 1 : 0;
        r.labelSize = c.size;
        r.labelOffset = c.gap;
        r.width = c.width;
        ASSERT_TRUE(page->getModel().store(slot, r));
        page->rebuildPage(false);
        const GOTextDisplay* label = CustomStyledControls::labelOf(page->controlWidget(slot));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(page->controlLabel(slot), label) << "the page's label is the compound's";
        const CRect control = CustomStyledControls::controlBoxOf(page->controlWidget(slot));
        if (control.getWidth() >= 1 && control.getHeight() >= 1) // sliders without the editor's images are 0 wide
        {
            EXPECT_EQ(page->controlArea(slot), control) << "the control is selected without its label";
        }
        const CRect box = label->getViewSize();
        EXPECT_EQ(box.getWidth(), c.boxWidth);
        EXPECT_EQ(box.getHeight(), c.boxHeight);
        EXPECT_EQ(box.top, control.bottom + c.boxGap);
        EXPECT_NEAR(box.getCenter().x, control.getCenter().x, 1.0) << "centred on the control";
        EXPECT_STREQ(label->getTextPointer(), c.shown ? c.name : "");
        EXPECT_EQ(label->getFont().getSize(), skinFontPoints(c.size)) << "the label family at the record's size";
        EXPECT_EQ(label->getFontColor(), CColor(labelColour.red, labelColour.green, labelColour.blue, 255));
    }
}

TEST_F(CustomStyledControlsTest, AnOnOffButtonDrawsItsStylesImageTogglesWithAClickAndSendsItsValue)
{
    // Style 0's image: off above (red), on below (green); style 1 the skin lacks.
    useLibrarySkin("Buttons", "", [](const std::string& skin) {
        writeFilmStripPng(skin + "/OnOffButton_1.png", 20, {kRed, kGreen});
    });
    for (int kind : {4, 32, 33})
    {
        SCOPED_TRACE(kind);
        const int button = create(kind);
        place(button, 100, 100, 0);
        page->deselectAll();
        CControl* widget = page->controlWidget(button);
        const CRect box = mainOf(button)->getViewSize();
        EXPECT_EQ(box, CRect(CustomPane::kOriginX + 100, CustomPane::kOriginY + 100, CustomPane::kOriginX + 120,
                             CustomPane::kOriginY + 120))
            << "one frame of the image at the record's place";
        auto off = render();
        EXPECT_EQ(pixelsOf(*off, box, kRed), 20 * 20);
        CPoint at = box.getCenter();
        top.last.clear();
        widget->onMouseDown(at, kLButton);
        widget->onMouseUp(at, 0);
        ASSERT_EQ(top.last.count(widget->getTag()), 1u) << "the click goes up the chain";
        EXPECT_EQ(top.last[widget->getTag()], 1.0f);
        auto on = render();
        EXPECT_EQ(pixelsOf(*on, box, kGreen), 20 * 20);
        widget->onMouseDown(at, kLButton);
        widget->onMouseUp(at, 0);
        EXPECT_EQ(top.last[widget->getTag()], 0.0f) << "a second click turns it off";
        // A style the skin lacks: the built-in button.
        place(button, 100, 100, 1);
        EXPECT_EQ(mainOf(button)->getViewSize().getWidth(), CustomStyledControls::kBuiltInButtonSize);
        page->selectOnly(button);
        page->deleteSelectedControls();
    }
}

TEST_F(CustomStyledControlsTest, StylesZeroOneAndTwoHaveTheirOwnBuiltInKnobAndEveryOtherStyleShareOne)
{
    // A skin without knob strips: each style draws the built-in knob of its own, at one place and value.
    useLibrarySkin("Plain Knobs", "");
    const int knob = create(7);
    std::vector<std::unique_ptr<CDrawContext>> looks;
    CRect box;
    for (int style : {0, 1, 2, 3, 9})
    {
        place(knob, 100, 100, style);
        knobOf(knob)->setValue(0.3f);
        box = mainOf(knob)->getViewSize();
        looks.push_back(render());
    }
    EXPECT_EQ(box.getWidth(), 40);
    for (size_t a = 0; a < 4; ++a)
        for (size_t b = a + 1; b < 4; ++b)
            EXPECT_GT(differingPixels(*looks[a], *looks[b], box), 200) << "styles " << a << " and " << b;
    EXPECT_EQ(differingPixels(*looks[3], *looks[4], box), 0) << "styles 3 and 9 share the other styles' knob";
    // The knob turns with its value in every look.
    for (int style : {0, 1, 2, 3})
    {
        place(knob, 100, 100, style);
        knobOf(knob)->setValue(0.0f);
        auto low = render();
        knobOf(knob)->setValue(1.0f);
        auto high = render();
        EXPECT_GT(differingPixels(*low, *high, box), 20) << "style " << style;
    }
}
