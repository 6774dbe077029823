// The host look and feel: its colours, fonts and the drawing of scroll bars, buttons, combo boxes, labels,
// bar sliders, title bars and title-bar buttons, checked on the pixels of a software image.

#include "standalone/ui/HostLookAndFeel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{

/** JUCE for the test and a look and feel with the host colours. */
class HostLookAndFeelDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Components need JUCE's message manager. The tests create theirs as locals of the test
        // body, so they live entirely between this line and the reset in TearDown.
        juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel.applyHostColours();
    }
    void TearDown() override { juceRuntime.reset(); }

    /** A transparent image of this size to draw into. */
    static juce::Image blank(int w, int h) { return juce::Image(juce::Image::ARGB, w, h, true); }
    // The colour comes back unpremultiplied as 0xAARRGGBB, so expected values can be written as
    // plain colours. In an image from blank(), 0 means that nothing was painted at that pixel.
    static juce::uint32 argbAt(const juce::Image& image, int x, int y) { return image.getPixelAt(x, y).getARGB(); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    // As a member it outlives the components a test body creates. Those that attach it still
    // detach with setLookAndFeel(nullptr) at the end, because JUCE expects no component to refer
    // to a look and feel when it is destroyed.
    HostLookAndFeel lookAndFeel;
};

TEST_F(HostLookAndFeelDrawing, HostColoursReplaceTheSchemeAndTheWidgetColours)
{
    // This second instance never gets applyHostColours, which shows that the host colours come
    // from that call and not from the constructor.
    HostLookAndFeel plain;
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // Before applyHostColours the library's dark scheme is in force.
    EXPECT_EQ(plain.getCurrentColourScheme().getUIColour(UI::windowBackground).getARGB(),
              juce::LookAndFeel_V4::getDarkColourScheme().getUIColour(UI::windowBackground).getARGB());

    const auto scheme = lookAndFeel.getCurrentColourScheme();
    const struct
    {
        UI which;
        // Alpha is the top byte: 0xbfffffff is white at 191/255, about 75 percent.
        juce::uint32 argb;
    } schemeCases[] = {{UI::windowBackground, 0xff2d2e35}, {UI::widgetBackground, 0xff15161a},
                       {UI::menuBackground, 0xff1e1f25},   {UI::outline, 0xff2d2e35},
                       {UI::defaultText, 0xff73c7ff},      {UI::defaultFill, 0xff1e1f25},
                       {UI::highlightedText, 0xbfffffff},  {UI::highlightedFill, 0xff181f22},
                       {UI::menuText, 0xff73c7ff}};
    for (const auto& c : schemeCases)
        EXPECT_EQ(scheme.getUIColour(c.which).getARGB(), c.argb) << static_cast<int>(c.which);

    // Colour ids by number, as the settings of other programs and tools name them.
    const struct
    {
        // The ids are written as numbers, so the test also fails if a colour id gets another
        // value, which the enum names would hide.
        int id;
        juce::uint32 argb;
    } idCases[] = {{0x1000400, 0xff4b87c6}, {0x1001300, 0xff2f5781}, {0x1001310, 0xff15161a}, {0x1000281, 0xbfffffff},
                   {0x1000e00, 0x33ffffff}, {0x1000600, 0xff000000}, {0x1000800, 0xff000000}, {0x1000700, 0xffefefef},
                   {0x1000900, 0xff4b87c6}, {0x1006503, 0xff73c7ff}, {0x1000100, 0x662e2f33}, {0x1000101, 0xff333539},
                   {0x1000102, 0xbfffffff}, {0x1000103, 0xbfffffff}, {0x1001800, 0xff2d2e35}, {0x1001810, 0xff73c7ff},
                   {0x1001820, 0xff18191f}, {0x1001b00, 0xff2d2e35}, {0x1001c00, 0xff73c7ff}, {0x1001c10, 0xff18191f},
                   {0x1005003, 0xa673c7ff}, {0x1005004, 0xff73c7ff}, {0x1005701, 0x00000000},
                   // derived from the scheme: the window background
                   {0x1005700, 0xff2d2e35}};
    // std::hex prints a failing id in the form the table uses, without the 0x, so the row can be
    // found by searching.
    for (const auto& c : idCases)
        EXPECT_EQ(lookAndFeel.findColour(c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST_F(HostLookAndFeelDrawing, FontsAreTheStandardFontAtTheirHeights)
{
    const auto standard = HostLookAndFeel::getStandardFont();
    // This is the name the font was asked for, not the typeface the system found, so the check
    // does not depend on Arial being installed.
    EXPECT_EQ(standard.getTypefaceName(), "Arial");
    EXPECT_FLOAT_EQ(standard.getHeight(), 14.0f);
    EXPECT_EQ(standard.getTypefaceStyle(), "Regular");
    juce::TextButton button("b");
    juce::ComboBox box;
    // JUCE's own V4 font is the smaller of 16 and 0.6 times the button height, which gives 16
    // here. A height of 13, or 30 for the session selector below, therefore shows that the
    // override is in use.
    EXPECT_FLOAT_EQ(lookAndFeel.getTextButtonFont(button, 40).getHeight(), 13.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getComboBoxFont(box).getHeight(), 14.0f);
    EXPECT_FLOAT_EQ(lookAndFeel.getPopupMenuFont().getHeight(), 14.0f);
    HostLookAndFeel_SessionSelector selector;
    EXPECT_FLOAT_EQ(selector.getTextButtonFont(button, 50).getHeight(), 30.0f);
}

TEST_F(HostLookAndFeelDrawing, ScrollBarThumbsAreThinAndBrightenUnderTheMouse)
{
    juce::ScrollBar bar(true);
    bar.setLookAndFeel(&lookAndFeel);
    // A vertical bar 20 wide: the thumb is 5 pixels wide at its left edge (7 less 1 on each side).
    auto image = blank(20, 100);
    {
        juce::Graphics g(image);
        // The thumb starts at 10 and is 50 long, so it covers rows 10 to 59. Row 30 lies well
        // inside it, away from its ends, and row 5 lies above it, where the track must stay
        // unpainted.
        lookAndFeel.drawScrollbar(g, bar, 0, 0, 20, 100, true, 10, 50, false, false);
    }
    EXPECT_EQ(argbAt(image, 0, 30), 0u);
    for (int x = 1; x <= 5; ++x)
        EXPECT_EQ(argbAt(image, x, 30), 0xff4b87c6u) << x;
    EXPECT_EQ(argbAt(image, 6, 30), 0u);
    EXPECT_EQ(argbAt(image, 3, 5), 0u);

    // A horizontal one: as high as the bar less 2; brightened by 0.25 while the mouse is over it.
    auto wide = blank(100, 12);
    {
        juce::Graphics g(wide);
        // The bar object is still the vertical one; the false after the size asks for a horizontal
        // drawing. The thumb covers columns 20 to 59, and of the 12 rows it fills 1 to 10.
        lookAndFeel.drawScrollbar(g, bar, 0, 0, 100, 12, false, 20, 40, true, false);
    }
    const auto brighter = juce::Colour(0xff4b87c6).brighter(0.25f);
    // brighter(0.25) scales the distance to 255 by 1 / 1.25 = 0.8. For red 0x4b = 75 that distance
    // is 180, which becomes 144, so the result is 255 - 144 = 111.
    EXPECT_EQ(brighter.getRed(), 255 - (int) (0.8 * (255 - 0x4b)));
    EXPECT_EQ(argbAt(wide, 40, 0), 0u);
    EXPECT_EQ(argbAt(wide, 40, 1), brighter.getARGB());
    EXPECT_EQ(argbAt(wide, 40, 10), brighter.getARGB());
    EXPECT_EQ(argbAt(wide, 40, 11), 0u);
    bar.setLookAndFeel(nullptr);
}

TEST_F(HostLookAndFeelDrawing, PressedButtonsAreContrastedOnlyWhereTheVariantSaysSo)
{
    juce::TextButton button("b");
    // drawButtonBackground takes no size, so the button's own bounds must match the 40 by 20
    // image.
    button.setSize(40, 20);
    const juce::Colour background(0xff333539);
    // The parameter is the common base class, so the virtual call reaches the variant under test.
    // The pixel read is the centre of the button, clear of the outline and the corners.
    auto centreAfter = [&](juce::LookAndFeel_V4& lf, bool highlighted, bool down) {
        auto image = blank(40, 20);
        juce::Graphics g(image);
        lf.drawButtonBackground(g, button, background, highlighted, down);
        return image.getPixelAt(20, 10).getARGB();
    };
    HostLookAndFeel_SessionSelector selector;
    // Held down without the mouse over it: the base contrasts by 0.2, the session selector keeps the colour.
    EXPECT_EQ(centreAfter(lookAndFeel, false, true), background.contrasting(0.2f).getARGB());
    EXPECT_EQ(centreAfter(lookAndFeel, true, false), background.getARGB());
    EXPECT_EQ(centreAfter(selector, false, true), background.getARGB());
    EXPECT_EQ(centreAfter(selector, true, false), background.contrasting(0.05f).getARGB());
    // Over the session selector, pressing wins over hovering: 0.2 and not 0.05. Together with the
    // two cases above, its pressed look needs the mouse over the button as well.
    EXPECT_EQ(centreAfter(selector, true, true), background.contrasting(0.2f).getARGB());

    // The base outline: 0xff60636b along the edge, half a pixel in.
    auto image = blank(40, 20);
    {
        juce::Graphics g(image);
        lookAndFeel.drawButtonBackground(g, button, background, false, false);
    }
    // A one-pixel line centred at 0.5 covers row 0 completely, so the outline colour appears
    // unblended. Column 20 is the middle of the edge, away from the corners.
    EXPECT_EQ(argbAt(image, 20, 0), 0xff60636bu);
}

TEST_F(HostLookAndFeelDrawing, ComboBoxesLoseTheirArrowWhenDisabledAndTheirCornersInAPropertyRow)
{
    juce::ComboBox box;
    box.setLookAndFeel(&lookAndFeel);
    // Black background and outline with a white arrow make a single pixel enough to tell whether
    // the arrow was drawn.
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colours::black);
    box.setColour(juce::ComboBox::outlineColourId, juce::Colours::black);
    box.setColour(juce::ComboBox::arrowColourId, juce::Colours::white);
    auto draw = [&](juce::ComboBox& b) {
        auto image = blank(100, 24);
        juce::Graphics g(image);
        lookAndFeel.drawComboBox(g, 100, 24, false, 0, 0, 100, 24, b);
        return image;
    };
    // The arrow's centre lies about (100 - 17, 12 - 1).
    auto enabled = draw(box);
    EXPECT_EQ(argbAt(enabled, 83, 11), 0xffffffffu);
    EXPECT_LT(enabled.getPixelAt(0, 0).getAlpha(), 64); // rounded corner
    box.setEnabled(false);
    EXPECT_EQ(argbAt(draw(box), 83, 11), 0xff000000u);

    // One choice and one value: JUCE expects both lists to have the same length.
    juce::StringArray choices{"a"};
    juce::Array<juce::var> values{juce::var(1)};
    juce::Value value;
    juce::ChoicePropertyComponent row(value, "row", choices, values);
    juce::ComboBox inside;
    row.addAndMakeVisible(inside);
    inside.setColour(juce::ComboBox::backgroundColourId, juce::Colours::black);
    // Being a descendant of the property row is what squares the corner. Only alpha is compared,
    // since this box has no outline colour of its own set.
    EXPECT_EQ(draw(inside).getPixelAt(0, 0).getAlpha(), 255); // square corner
    row.removeChildComponent(&inside);
    box.setLookAndFeel(nullptr);
}

TEST_F(HostLookAndFeelDrawing, DisabledLabelsDrawAtThreeQuartersOfTheirAlpha)
{
    juce::Label label("l", juce::String(juce::CharPointer_UTF8("\xe2\x96\x88\xe2\x96\x88\xe2\x96\x88")));
    label.setLookAndFeel(&lookAndFeel);
    label.setBounds(0, 0, 60, 30);
    label.setColour(juce::Label::textColourId, juce::Colours::white);
    label.setColour(juce::Label::outlineColourId, juce::Colours::red);
    label.setFont(juce::Font(24.0f));
    // The most frequent alpha of the text's pixels: the glyphs' solid inside.
    auto textAlpha = [&] {
        auto image = blank(60, 30);
        {
            juce::Graphics g(image);
            lookAndFeel.drawLabel(g, label);
        }
        // A histogram of alpha values, indexed by alpha. The loops leave out a margin of two
        // pixels so that the outline is not counted as text.
        int counts[256] = {};
        for (int y = 2; y < 28; ++y)
            for (int x = 2; x < 58; ++x)
                ++counts[image.getPixelAt(x, y).getAlpha()];
        // Red stays near 255 even when the outline is drawn with less alpha, as the pixel is read
        // unpremultiplied. The tolerance covers the rounding of that conversion.
        EXPECT_NEAR(image.getPixelAt(30, 0).getRed(), 255, 2); // the outline
        // The search starts at alpha 1, because the empty background has alpha 0 and could
        // outnumber the text. Subtracting the start of the array turns the position found back
        // into an alpha value.
        return (int) (std::max_element(counts + 1, counts + 256) - counts);
    };
    const int enabled = textAlpha();
    label.setEnabled(false);
    const int disabled = textAlpha();
    EXPECT_EQ(enabled, 255);
    // 0.75 * 255 = 191.25, with one step allowed for rounding.
    EXPECT_NEAR(disabled, 191, 1);
    label.setLookAndFeel(nullptr);
}

TEST_F(HostLookAndFeelDrawing, BarSlidersShowTheValueOnTheTrackColour)
{
    juce::Slider slider(juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&lookAndFeel);
    auto draw = [&](float position) {
        auto image = blank(100, 20);
        juce::Graphics g(image);
        // The position is a pixel coordinate between the two limits 0 and 100, not the slider's
        // value, so 50 means column 50 whatever value the slider holds.
        lookAndFeel.drawLinearSlider(g, 0, 0, 100, 20, position, 0.0f, 100.0f, juce::Slider::LinearBar, slider);
        return image;
    };
    // At the minimum only the track colour shows.
    const auto empty = draw(0.0f);
    for (int x : {0, 1, 50, 99})
        EXPECT_EQ(argbAt(empty, x, 10), 0xff15161au) << x;
    // Half way: the bar from x + 1 to the position less 1, inside one pixel of frame.
    const auto half = draw(50.0f);
    EXPECT_EQ(argbAt(half, 0, 10), 0xff15161au);
    EXPECT_EQ(argbAt(half, 1, 10), 0xff2f5781u);
    // The fill ends before column 49 (50 less 1), so 48 is its last column and 49 shows the track
    // again.
    EXPECT_EQ(argbAt(half, 48, 10), 0xff2f5781u);
    EXPECT_EQ(argbAt(half, 49, 10), 0xff15161au);
    EXPECT_EQ(argbAt(half, 10, 0), 0xff15161au);
    slider.setLookAndFeel(nullptr);
}

TEST_F(HostLookAndFeelDrawing, TitleBarsShowNoNameAndOnlyThreeButtonTypesExist)
{
    // The last argument keeps the window off the desktop, so no native window is opened.
    juce::DocumentWindow window("A window name", juce::Colours::black, juce::DocumentWindow::closeButton, false);
    window.setLookAndFeel(&lookAndFeel);
    // Zero width or height: nothing drawn.
    auto untouched = blank(10, 10);
    {
        juce::Graphics g(untouched);
        // One call has no width and the next no height, so each dimension is tested as zero on its
        // own.
        lookAndFeel.drawDocumentWindowTitleBar(window, g, 0, 22, 0, 0, nullptr, true);
        lookAndFeel.drawDocumentWindowTitleBar(window, g, 10, 0, 0, 10, nullptr, true);
    }
    EXPECT_EQ(argbAt(untouched, 5, 5), 0u);
    // With the host colours the name is transparent: the bar is plain menu background.
    auto bar = blank(300, 22);
    {
        juce::Graphics g(bar);
        lookAndFeel.drawDocumentWindowTitleBar(window, g, 300, 22, 0, 300, nullptr, false);
    }
    // Every pixel is compared, so a single visible glyph pixel would fail. ASSERT stops at the
    // first mismatch instead of reporting up to 6600.
    for (int y = 0; y < 22; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(argbAt(bar, x, y), 0xff1e1f25u) << x << "," << y;
    window.setLookAndFeel(nullptr);

    const struct
    {
        int type;
        const char* name;
    } cases[] = {{juce::DocumentWindow::closeButton, "close"},
                 {juce::DocumentWindow::minimiseButton, "minimise"},
                 {juce::DocumentWindow::maximiseButton, "maximise"}};
    for (const auto& c : cases)
    {
        // The function returns a raw pointer that the caller must delete, hence the unique_ptr
        // here and around the calls below.
        std::unique_ptr<juce::Button> button(lookAndFeel.createDocumentWindowButton(c.type));
        ASSERT_NE(button, nullptr) << c.name;
        EXPECT_EQ(button->getName(), c.name);
    }
    // JUCE's button types are bit flags (1, 2 and 4). 3, 5 and 7 are combinations of them, so a
    // combined value yields no button, and neither does 0 or the unassigned 8.
    for (int other : {0, 3, 5, 7, 8})
        EXPECT_EQ(std::unique_ptr<juce::Button>(lookAndFeel.createDocumentWindowButton(other)), nullptr) << other;
}

TEST_F(HostLookAndFeelDrawing, TitleBarButtonsTakeTheirWindowsMenuBackground)
{
    std::unique_ptr<juce::Button> loose(lookAndFeel.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    loose->setSize(30, 20);
    // At scale 1 the snapshot's pixels match the button's own coordinates. Without a parent window
    // the background is the grey checked next.
    auto outside = loose->createComponentSnapshot(loose->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(argbAt(outside, 1, 1), 0xff808080u);
    // The cross in the middle is in the shape colour.
    EXPECT_EQ(argbAt(outside, 15, 10), 0xffbfbfbfu);

    juce::DocumentWindow window("w", juce::Colours::black, 0, false);
    window.setLookAndFeel(&lookAndFeel);
    std::unique_ptr<juce::Button> inside(lookAndFeel.createDocumentWindowButton(juce::DocumentWindow::closeButton));
    inside->setSize(30, 20);
    // The call names Component explicitly because JUCE's window classes replace this method in
    // debug builds to warn against adding children directly. The button was created before it had
    // a parent, so its background has to follow from the window it is in now.
    window.Component::addAndMakeVisible(inside.get());
    auto drawn = inside->createComponentSnapshot(inside->getLocalBounds(), true, 1.0f);
    EXPECT_EQ(argbAt(drawn, 1, 1), 0xff1e1f25u);
    window.Component::removeChildComponent(inside.get());
    window.setLookAndFeel(nullptr);
}

} // namespace
