#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

/**
    The program's look and feel: dark window frames and title bars, dark
    translucent buttons with a thin grey outline, light popup menus with a blue
    highlight and thin flat scroll-bar thumbs. Each owner constructs its own
    instance; all but the session selector call applyHostColours() first.
*/
class HostLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Starts from the library's default dark scheme; the host colours come with applyHostColours(). */
    HostLookAndFeel() = default;

    /** Sets the host colour scheme and the host's widget colours. */
    void applyHostColours();

    /** A look and feel with the host colours applied, for the main window. */
    static std::unique_ptr<juce::LookAndFeel> createWithHostColours();

    /** The host's standard font: "Arial", height 14, "Regular". */
    static juce::Font getStandardFont();

    /** Outline colour of buttons. */
    static constexpr juce::uint32 kButtonOutline = 0xff60636b;

    //==============================================================================
    void drawScrollbar(juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                       int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;

    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
    void drawTickBox(juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool isEnabled,
                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    void drawPopupMenuBackground(juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem(juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                           bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                           const juce::Colour* textColour) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                   int& idealWidth, int& idealHeight) override;
    void drawMenuBarBackground(juce::Graphics&, int width, int height, bool isMouseOverBar,
                               juce::MenuBarComponent&) override;
    void drawMenuBarItem(juce::Graphics&, int width, int height, int itemIndex, const juce::String& itemText,
                         bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar, juce::MenuBarComponent&) override;

    void drawComboBox(juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                      int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont(juce::ComboBox&) override;

    void drawLabel(juce::Graphics&, juce::Label&) override;

    void drawLinearSlider(juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                          float maxSliderPos, const juce::Slider::SliderStyle, juce::Slider&) override;

    void fillResizableWindowBackground(juce::Graphics&, int w, int h, const juce::BorderSize<int>&,
                                       juce::ResizableWindow&) override;
    void drawResizableWindowBorder(juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                   juce::ResizableWindow&) override;

    void drawDocumentWindowTitleBar(juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                    int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton(int buttonType) override;
};

/** The session selector's look and feel: rounded buttons that join where they are connected. */
class HostLookAndFeel_SessionSelector : public HostLookAndFeel
{
public:
    void drawButtonBackground(juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont(juce::TextButton&, int buttonHeight) override;
};

/** A close, minimise or maximise button of a title bar drawn with the host look and feel. */
class HostLookAndFeel_DocumentWindowButton : public juce::Button
{
public:
    HostLookAndFeel_DocumentWindowButton(const juce::String& name, juce::Colour colour, const juce::Path& normal,
                                         const juce::Path& toggled);

    void paintButton(juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    juce::Colour shapeColour;
    juce::Path normalShape, toggledShape;
};
