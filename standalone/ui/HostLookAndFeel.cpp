/*
 * Draws the host's widgets in its own flat, dark style on top of JUCE's LookAndFeel_V4. Colours
 * come from two places: the V4 colour scheme, which the menu bar, window background and title bar
 * read directly, and the per-widget colour ids, which the other drawing methods look up through
 * the component, so that a component can override them. applyHostColours() fills both. Title bar
 * buttons are built here as shapes and painted by their own button class, while the session
 * selector variant replaces the look and font of text buttons.
 */
#include "standalone/ui/HostLookAndFeel.h"

#include <algorithm>

namespace
{
using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;

// Takes the look-and-feel as an argument because the title bar buttons read the scheme of their
// window's look, which need not be a HostLookAndFeel.
juce::Colour schemeColour(juce::LookAndFeel_V4& lf, UI which)
{
    return lf.getCurrentColourScheme().getUIColour(which);
}

/** A rectangle with its width and height kept at zero or more. */
juce::Rectangle<float> nonNegative(float x, float y, float w, float h)
{
    return {x, y, std::max(0.0f, w), std::max(0.0f, h)};
}
} // namespace

void HostLookAndFeel::applyHostColours()
{
    // This is a copy of the scheme; the changes take effect when it is set back below.
    auto scheme = getCurrentColourScheme();
    scheme.setUIColour(UI::windowBackground, juce::Colour(0xff2d2e35));
    scheme.setUIColour(UI::widgetBackground, juce::Colour(0xff15161a));
    scheme.setUIColour(UI::menuBackground, juce::Colour(0xff1e1f25));
    scheme.setUIColour(UI::outline, juce::Colour(0xff2d2e35));
    scheme.setUIColour(UI::defaultText, juce::Colour(0xff73c7ff));
    scheme.setUIColour(UI::defaultFill, juce::Colour(0xff1e1f25));
    scheme.setUIColour(UI::highlightedText, juce::Colour(0xbfffffff));
    scheme.setUIColour(UI::menuText, juce::Colour(0xff73c7ff));
    // Setting the scheme makes V4 reset its widget colour ids from it, so this must come before
    // the table below is applied, or the table's colours would be lost.
    setColourScheme(scheme);

    // Values are ARGB with the alpha first: 0xbfffffff is white at about 75 percent (191 of 255)
    // and 0x33ffffff white at 20 percent. An id that is not listed keeps the colour that V4
    // derived from the scheme.
    static constexpr struct
    {
        int id;
        juce::uint32 argb;
    } kColours[] = {
        {juce::ScrollBar::thumbColourId, 0xff4b87c6},
        {juce::Slider::thumbColourId, 0xff2f5781},
        {juce::Slider::trackColourId, 0xff15161a},
        {juce::Label::textColourId, 0xbfffffff},
        {juce::ComboBox::arrowColourId, 0x33ffffff},
        {juce::PopupMenu::textColourId, 0xff000000},
        {juce::PopupMenu::highlightedTextColourId, 0xff000000},
        {juce::PopupMenu::backgroundColourId, 0xffefefef},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff4b87c6},
        {juce::ToggleButton::tickDisabledColourId, 0xff73c7ff},
        {juce::TextButton::buttonColourId, 0x662e2f33},
        {juce::TextButton::buttonOnColourId, 0xff333539},
        {juce::TextButton::textColourOffId, 0xbfffffff},
        {juce::TextButton::textColourOnId, 0xbfffffff},
        {juce::AlertWindow::backgroundColourId, 0xff2d2e35},
        {juce::AlertWindow::textColourId, 0xff73c7ff},
        {juce::AlertWindow::outlineColourId, 0xff18191f},
        {juce::TooltipWindow::backgroundColourId, 0xff2d2e35},
        {juce::TooltipWindow::textColourId, 0xff73c7ff},
        {juce::TooltipWindow::outlineColourId, 0xff18191f},
        {juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, 0xa673c7ff},
        {juce::MidiKeyboardComponent::keyDownOverlayColourId, 0xff73c7ff},
        {juce::DocumentWindow::textColourId, 0x00000000},
    };
    for (const auto& c : kColours)
        setColour(c.id, juce::Colour(c.argb));
}

// The caller owns the result and must keep it alive while components use it, since JUCE components
// do not own their look-and-feel.
std::unique_ptr<juce::LookAndFeel> HostLookAndFeel::createWithHostColours()
{
    auto lookAndFeel = std::make_unique<HostLookAndFeel>();
    lookAndFeel->applyHostColours();
    return lookAndFeel;
}

// The base of the button, menu, menu bar and combo box fonts in this code; changing it here
// changes the typeface of them all, while some callers replace the height.
juce::Font HostLookAndFeel::getStandardFont()
{
    return juce::Font("Arial", 14.0f, juce::Font::plain).withTypefaceStyle("Regular");
}

//==============================================================================
void HostLookAndFeel::drawScrollbar(juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int /*width*/, int height,
                                    bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                                    bool /*isMouseDown*/)
{
    // A vertical thumb is 7 pixels wide from x whatever the width of the bar, a horizontal one
    // takes the full height. The later inset of 1 pixel on each side leaves 5 visible pixels of
    // the 7. No track is drawn behind the thumb.
    const juce::Rectangle<int> thumb = isScrollbarVertical ? juce::Rectangle<int>(x, thumbStartPosition, 7, thumbSize)
                                                           : juce::Rectangle<int>(thumbStartPosition, y, thumbSize, height);
    auto colour = bar.findColour(juce::ScrollBar::thumbColourId);
    if (isMouseOver) colour = colour.brighter(0.25f);
    g.setColour(colour);
    g.fillRoundedRectangle(thumb.toFloat().reduced(1.0f), 3.0f);
}

void HostLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                           bool /*shouldDrawButtonAsHighlighted*/, bool shouldDrawButtonAsDown)
{
    // The half-pixel inset centres the 1 pixel outline within the outermost pixels; without it
    // half the line would fall outside the button and be clipped.
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f);
    // Pressing shifts the fill towards a contrasting colour, while hovering has no look of its own
    // here.
    g.setColour(shouldDrawButtonAsDown ? backgroundColour.contrasting(0.2f) : backgroundColour);
    g.fillRoundedRectangle(bounds, 3.0f);
    g.setColour(juce::Colour(kButtonOutline));
    g.drawRoundedRectangle(bounds, 3.0f, 1.0f);
}

juce::Font HostLookAndFeel::getTextButtonFont(juce::TextButton&, int)
{
    // The height is 13 for a button of whatever size, unlike the session selector's font, which
    // scales with the button.
    return getStandardFont().withHeight(13.0f);
}

void HostLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                  bool ticked, bool, bool, bool)
{
    // The outline takes the tickDisabled colour whether or not the box is ticked; the tick itself
    // uses tickColourId.
    g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle(x, y, w, h, 3.0f, 1.0f);
    if (!ticked) return;
    const auto tick = getTickShape(0.75f);
    g.setColour(component.findColour(juce::ToggleButton::tickColourId));
    // The tick is stretched to the inner area without keeping its proportions. A box of 20 by 20
    // gives it 12 by 10, starting 4 in and 5 down; for a box under 8 wide or 10 high, nonNegative
    // keeps the size at zero instead of letting it turn negative.
    g.fillPath(tick, tick.getTransformToScaleToFit(nonNegative(x + 4.0f, y + 5.0f, w - 8.0f, h - 10.0f), false));
}

//==============================================================================
void HostLookAndFeel::drawPopupMenuBackground(juce::Graphics& g, int, int)
{
    // The host's light menu background goes together with the black item text set in
    // applyHostColours(); change the two as a pair or the items become hard to read.
    g.fillAll(findColour(juce::PopupMenu::backgroundColourId));
}

void HostLookAndFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                        bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                        const juce::String& text, const juce::String& shortcutKeyText,
                                        const juce::Drawable* icon, const juce::Colour* textColour)
{
    // Items are drawn by V4, which takes its colours from the PopupMenu ids and its font from
    // getPopupMenuFont().
    juce::LookAndFeel_V4::drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, hasSubMenu, text,
                                            shortcutKeyText, icon, textColour);
}

juce::Font HostLookAndFeel::getPopupMenuFont()
{
    // V4 uses this font both to measure and to draw items, so a larger one widens the menu as well
    // as the text.
    return getStandardFont();
}

void HostLookAndFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                                int& idealWidth, int& idealHeight)
{
    // Measuring stays with V4 as long as drawing does; replacing just one of the two could cut
    // item texts short.
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize(text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
}

void HostLookAndFeel::drawMenuBarBackground(juce::Graphics& g, int width, int height, bool, juce::MenuBarComponent&)
{
    const auto background = schemeColour(*this, UI::menuBackground);
    // One row at the top is a contrasting line and the rest is background: a height of 24 gives
    // row 0 and rows 1 to 23. With a height of 0 the line is 0 too, so the second fill cannot get
    // a negative height.
    const int line = std::min(1, height);
    g.setColour(background.contrasting(0.15f));
    g.fillRect(0, 0, width, line);
    g.setColour(background);
    g.fillRect(0, line, width, height - line);
}

void HostLookAndFeel::drawMenuBarItem(juce::Graphics& g, int width, int height, int, const juce::String& itemText, bool,
                                      bool, bool, juce::MenuBarComponent& menuBar)
{
    // The item looks the same when hovered, open or disabled, since those flags are not used. Its
    // colour is the text button's "on" text colour, so changing that id changes the menu bar too.
    g.setColour(menuBar.findColour(juce::TextButton::textColourOnId));
    g.setFont(getStandardFont());
    g.drawFittedText(itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

//==============================================================================
void HostLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    // Inside a property panel's choice row the box gets square corners, elsewhere a radius of 3.
    const float corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    g.setColour(box.findColour(juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, corner);
    g.setColour(box.findColour(juce::ComboBox::outlineColourId));
    // Insetting by half a pixel keeps the 1 pixel outline inside the box; nonNegative covers boxes
    // less than 1 pixel wide or high.
    g.drawRoundedRectangle(nonNegative(0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f), corner, 1.0f);

    // The missing arrow is what marks a disabled box here.
    if (!box.isEnabled()) return;
    // Integer division puts the centre line on a whole pixel: a height of 25 gives 12.
    const float c = (float) (height / 2);
    const float w = (float) width;
    juce::Path arrow;
    // A downward triangle 12 wide and 6 high that ends 11 pixels before the right edge. In a box
    // 100 wide it spans x from 77 to 89 with its tip at 83.
    arrow.addTriangle(w - 23.0f, c - 3.0f, w - 17.0f, c + 3.0f, w - 11.0f, c - 3.0f);
    g.setColour(box.findColour(juce::ComboBox::arrowColourId));
    g.fillPath(arrow);
}

juce::Font HostLookAndFeel::getComboBoxFont(juce::ComboBox&)
{
    return getStandardFont();
}

void HostLookAndFeel::drawLabel(juce::Graphics& g, juce::Label& label)
{
    g.fillAll(label.findColour(juce::Label::backgroundColourId));

    // While the label is being edited its text editor shows the text, so drawing it here as well
    // would show it twice.
    if (!label.isBeingEdited())
    {
        // The factor multiplies the colour's own alpha: the host's label text at about 0.75 drops
        // to about 0.56 when disabled.
        const float alpha = label.isEnabled() ? 1.0f : 0.75f;
        const auto font = getLabelFont(label);
        const auto colour = label.findColour(juce::Label::textColourId);
        g.setColour(colour.withMultipliedAlpha(alpha));
        g.setFont(font);
        const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
        // Allows as many lines as fit whole, but at least one: an area 30 high with a font 14 high
        // gives 2. Text that is still too long is squeezed down to the label's minimum horizontal
        // scale.
        g.drawFittedText(label.getText(), area, label.getJustificationType(),
                         std::max(1, (int) ((float) area.getHeight() / font.getHeight())),
                         label.getMinimumHorizontalScale());
        // Picks the colour for the frame that is drawn after the branches.
        g.setColour(label.findColour(juce::Label::outlineColourId).withMultipliedAlpha(alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour(label.findColour(juce::Label::outlineColourId));
    }
    g.drawRect(label.getLocalBounds());
}

// Slider positions arrive as pixel coordinates along the slider, not as values. Bar styles are
// filled rectangles and return early; the other styles get a background track, a coloured value
// part, and then a round thumb, pointers or both.
void HostLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, const juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    const float fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    if (slider.isBar())
    {
        g.setColour(slider.findColour(juce::Slider::trackColourId));
        g.fillAll();
        // The bar keeps a 1 pixel margin. A horizontal one with x 0 and sliderPos 50 covers 1 to
        // 49. A vertical one grows from the bottom: with y 0, height 100 and sliderPos 30 it
        // covers 31 to 99.
        const auto bar = slider.isHorizontal() ? juce::Rectangle<float>(fx + 1.0f, fy + 1.0f, sliderPos - fx - 2.0f, fh - 2.0f)
                                               : juce::Rectangle<float>(fx + 1.0f, sliderPos + 1.0f, fw - 2.0f,
                                                                        fy + fh - sliderPos - 2.0f);
        // Near the minimum the margins use up the whole bar: with sliderPos equal to x the width
        // is -2, so just the track stays visible.
        if (bar.getWidth() <= 0.0f || bar.getHeight() <= 0.0f) return;
        g.setColour(slider.findColour(juce::Slider::thumbColourId));
        g.fillRect(bar);
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const bool twoValues = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool threeValues = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    // A quarter of the space across the slider, at most 6: a horizontal slider 20 high gets 5, and
    // from 24 on it stays at 6.
    const float trackWidth = std::min(6.0f, (horizontal ? fh : fw) * 0.25f);
    const juce::PathStrokeType stroke(trackWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    const float midX = fx + fw * 0.5f, midY = fy + fh * 0.5f;
    // The start is the low end of the range: the left, or the bottom for a vertical slider because
    // y grows downwards.
    const juce::Point<float> start = horizontal ? juce::Point<float>(fx, midY) : juce::Point<float>(midX, fy + fh);
    const juce::Point<float> end = horizontal ? juce::Point<float>(fx + fw, midY) : juce::Point<float>(midX, fy);
    auto along = [&](float pos) { return horizontal ? juce::Point<float>(pos, midY) : juce::Point<float>(midX, pos); };

    juce::Path background;
    background.startNewSubPath(start);
    background.lineTo(end);
    g.setColour(slider.findColour(juce::Slider::backgroundColourId));
    g.strokePath(background, stroke);

    // The coloured part runs from the low end to the value for one value, from minimum to maximum
    // for two, and from minimum to the current value for three, where the maximum shows by its
    // pointer alone.
    const auto from = (twoValues || threeValues) ? along(minSliderPos) : start;
    const auto to = threeValues ? along(sliderPos) : (twoValues ? along(maxSliderPos) : along(sliderPos));
    juce::Path value;
    value.startNewSubPath(from);
    value.lineTo(to);
    g.setColour(slider.findColour(juce::Slider::trackColourId));
    g.strokePath(value, stroke);

    const auto thumbColour = slider.findColour(juce::Slider::thumbColourId);
    // The circle marks the current value. Two-value styles have none, and there the end point is
    // the maximum, which gets a pointer instead.
    if (!twoValues)
    {
        g.setColour(thumbColour);
        const float diameter = 2.0f * trackWidth;
        g.fillEllipse(juce::Rectangle<float>(diameter, diameter).withCentre(to));
    }
    if (twoValues || threeValues)
    {
        const float size = trackWidth * 2.0f;
        // The track width is at most a quarter of the same space, so it is the smaller one here
        // and sr equals it, which centres the pointers on their positions: with a track of 5 the
        // pointer is 10 wide and starts 5 before the position.
        const float sr = std::min(trackWidth, (horizontal ? fh : fw) * 0.4f);
        if (horizontal)
        {
            // The last argument counts clockwise quarter turns of a pointer that points up: 2
            // points down from above the track, 4 up from below it. The minimum and maximum thus
            // sit on opposite sides and stay apart when their values meet. The limits on y keep
            // the pointers inside the slider when it is low.
            drawPointer(g, minSliderPos - sr, std::max(0.0f, midY - size), size, thumbColour, 2);
            drawPointer(g, maxSliderPos - trackWidth, std::min(fy + fh - size, midY), size, thumbColour, 4);
        }
        else
        {
            // The same turned upright: the minimum sits left of the track pointing right (1), the
            // maximum right of it pointing left (3).
            drawPointer(g, std::max(0.0f, midX - size), minSliderPos - trackWidth, size, thumbColour, 1);
            drawPointer(g, std::min(fx + fw - size, midX), maxSliderPos - sr, size, thumbColour, 3);
        }
    }
}

//==============================================================================
void HostLookAndFeel::fillResizableWindowBackground(juce::Graphics&, int, int, const juce::BorderSize<int>&,
                                                    juce::ResizableWindow&)
{
}

void HostLookAndFeel::drawResizableWindowBorder(juce::Graphics& g, int, int, const juce::BorderSize<int>&,
                                                juce::ResizableWindow&)
{
    // Fills the whole window, not just its border, because the background method above draws
    // nothing. The colour comes from the scheme, so a background colour set on the window itself
    // has no effect here.
    const auto background = schemeColour(*this, UI::windowBackground);
    if (!background.isTransparent()) g.fillAll(background);
}

void HostLookAndFeel::drawDocumentWindowTitleBar(juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                 bool drawTitleTextOnLeft)
{
    // With no width or height there is nothing to draw, and the font below would have a height of
    // 0.
    if (w * h == 0) return;
    g.fillAll(schemeColour(*this, UI::menuBackground));

    const juce::Font font((float) h * 0.6f, juce::Font::plain);
    const auto name = window.getName();
    // Rounded up so that the last character is not cut off, and limited to the space between the
    // title bar's buttons and edges.
    const int textW = std::min(titleSpaceW, (int) std::ceil(font.getStringWidthFloat(name)));
    // The title is centred in the whole bar and then pushed back into its space. With a bar 400
    // wide, a space from 10 to 310 and text 280 wide, it would start at 60 and end at 340, so the
    // next line moves the start to 30.
    int textX = drawTitleTextOnLeft ? titleSpaceX : std::max(titleSpaceX, (w - textW) / 2);
    if (textX + textW > titleSpaceX + titleSpaceW) textX = titleSpaceX + titleSpaceW - textW;

    g.setFont(font);
    // The host colours make this id fully transparent, so the title is invisible unless a window
    // sets its own colour.
    g.setColour(window.findColour(juce::DocumentWindow::textColourId));
    g.drawText(name, textX, 0, textW, h, juce::Justification::centredLeft, true);
}

// Builds a new button that the caller takes over, or null for an unknown type. The shapes may use
// whatever units suit them, because paintButton scales them to the button; the second shape is
// shown while the button is toggled on.
juce::Button* HostLookAndFeel::createDocumentWindowButton(int buttonType)
{
    constexpr float kThickness = 0.15f;
    juce::Path shape;
    switch (buttonType)
    {
        case juce::DocumentWindow::closeButton:
            shape.addLineSegment({0.0f, 0.0f, 1.0f, 1.0f}, kThickness);
            shape.addLineSegment({1.0f, 0.0f, 0.0f, 1.0f}, kThickness);
            return new HostLookAndFeel_DocumentWindowButton("close", juce::Colour(0xffbfbfbf), shape, shape);
        case juce::DocumentWindow::minimiseButton:
            shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, kThickness);
            return new HostLookAndFeel_DocumentWindowButton("minimise", juce::Colour(0xbfffffff), shape, shape);
        case juce::DocumentWindow::maximiseButton:
        {
            // A plus sign for the normal state.
            shape.addLineSegment({0.5f, 0.0f, 0.5f, 1.0f}, kThickness);
            shape.addLineSegment({0.0f, 0.5f, 1.0f, 0.5f}, kThickness);
            juce::Path frames;
            // The toggled shape is two overlapping frames: an open outline of the rear one, broken
            // off at 45 where the front one begins, and a full square from 45 to 145.
            frames.startNewSubPath(45.0f, 100.0f);
            frames.lineTo(0.0f, 100.0f);
            frames.lineTo(0.0f, 0.0f);
            frames.lineTo(100.0f, 0.0f);
            frames.lineTo(100.0f, 45.0f);
            frames.addRectangle(45.0f, 45.0f, 100.0f, 100.0f);
            juce::Path toggled;
            // paintButton fills shapes, so the lines are first turned into an outline 30 units
            // thick; filling the bare path would give solid blocks.
            juce::PathStrokeType(30.0f).createStrokedPath(toggled, frames);
            return new HostLookAndFeel_DocumentWindowButton("maximise", juce::Colour(0xbfffffff), shape, toggled);
        }
        default:
            return nullptr;
    }
}

//==============================================================================
void HostLookAndFeel_SessionSelector::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                                           const juce::Colour& backgroundColour,
                                                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f);
    auto colour = backgroundColour;
    // Hovering shifts the fill slightly (0.05) and pressing more strongly (0.2).
    if (shouldDrawButtonAsHighlighted) colour = colour.contrasting(shouldDrawButtonAsDown ? 0.2f : 0.05f);
    g.setColour(colour);

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    constexpr float kCorner = 6.0f;
    // A button joined to no neighbour is a plain rounded rectangle with the fixed outline colour.
    if (!left && !right)
    {
        g.fillRoundedRectangle(bounds, kCorner);
        g.setColour(juce::Colour(kButtonOutline));
        g.drawRoundedRectangle(bounds, kCorner, 1.0f);
        return;
    }
    juce::Path path;
    // The flags are top left, top right, bottom left and bottom right. A side that touches a
    // neighbour gets square corners, so a row of buttons reads as one strip, rounded at its two
    // ends.
    path.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), kCorner, kCorner,
                             !left, !right, !left, !right);
    g.fillPath(path);
    g.setColour(button.findColour(juce::ComboBox::outlineColourId));
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

juce::Font HostLookAndFeel_SessionSelector::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    // Scales with the button: a height of 30 gives a font of 18.
    return getStandardFont().withHeight(0.6f * (float) buttonHeight);
}

//==============================================================================
HostLookAndFeel_DocumentWindowButton::HostLookAndFeel_DocumentWindowButton(const juce::String& name, juce::Colour colour,
                                                                           const juce::Path& normal,
                                                                           const juce::Path& toggled)
    : juce::Button(name), shapeColour(colour), normalShape(normal), toggledShape(toggled)
{
}

// Draws the shape over the title bar's colour and swaps the two colours while the mouse is over
// the button.
void HostLookAndFeel_DocumentWindowButton::paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    // This grey is used when the button is in no window or the window's look is not a V4 one;
    // otherwise the title bar's own colour makes the button blend in.
    juce::Colour background(0xff808080);
    if (auto* window = findParentComponentOfClass<juce::ResizableWindow>())
        if (auto* v4 = dynamic_cast<juce::LookAndFeel_V4*>(&window->getLookAndFeel()))
            background = schemeColour(*v4, UI::menuBackground);

    g.fillAll(shouldDrawButtonAsHighlighted ? shapeColour : background);
    g.setColour(shouldDrawButtonAsHighlighted ? background : shapeColour);

    const int w = getWidth(), h = getHeight();
    // JUCE toggles the maximise button on while the window is full screen, which brings up the
    // second shape.
    const auto& shape = getToggleState() ? toggledShape : normalShape;
    // A centred square of 0.4 of the height. For a button 46 by 30 it starts at x 8 + 9 = 17 and y
    // 9 and is 12 wide, which puts its centre at 23, 15.
    const juce::Rectangle<float> square((float) ((w - h) / 2) + 0.3f * (float) h, 0.3f * (float) h,
                                        std::max(0.0f, 0.4f * (float) h), std::max(0.0f, 0.4f * (float) h));
    // Passing true keeps the shape's proportions, so a cross or plus is not distorted.
    g.fillPath(shape, shape.getTransformToScaleToFit(square, true));
}
