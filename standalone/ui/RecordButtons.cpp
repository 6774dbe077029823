/*
 * Draws the record and metronome buttons and keeps the state they show. The pictures are made once
 * and shared by the buttons; resized() works out the scaled layout and paintButton() only uses it,
 * so a new scale takes effect with the next resized(). The record button moves between idle, armed
 * and recording, and its single timer serves either the blinking or the elapsed time. The
 * metronome button swings its pendulum on request and passes menu choices to the transport or the
 * learn handler.
 */
#include "standalone/ui/RecordButtons.h"

#include "standalone/ui/TransportBar.h"

#include <cmath>

namespace
{
// Halves go up for either sign: 28.5 gives 29 and -2.5 gives -2.
int roundHalfUp(double x)
{
    return static_cast<int>(std::floor(x + 0.5));
}

/** The pictures are drawn once at twice their display size and kept for the program's run. */
juce::Image makeRecordPicture(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 58, 58, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillEllipse(9.0f, 9.0f, 40.0f, 40.0f);
    return image;
}

// The pendulum turns about (23, 36); its tip lies 13 pixels left or right of the centre line, so
// the two pictures mirror each other.
juce::Image makeMetronomePicture(juce::Colour colour, bool pendulumLeft)
{
    juce::Image image(juce::Image::ARGB, 46, 46, true);
    juce::Graphics g(image);
    g.setColour(colour);
    juce::Path body;
    body.addTriangle(23.0f, 4.0f, 8.0f, 42.0f, 38.0f, 42.0f);
    g.strokePath(body, juce::PathStrokeType(3.0f));
    const float tipX = pendulumLeft ? 10.0f : 36.0f;
    g.drawLine(23.0f, 36.0f, tipX, 8.0f, 3.0f);
    return image;
}

const juce::Image& recordPicture(bool on)
{
    // Built on first use. juce::Image shares its pixels between copies, so the members of each
    // button cost no second drawing.
    static const juce::Image off = makeRecordPicture(juce::Colour(0xff7a1f1f));
    static const juce::Image lit = makeRecordPicture(juce::Colour(0xffff3b3b));
    return on ? lit : off;
}

// The left flag counts only when on; the unlit picture has the pendulum on the left in both cases.
const juce::Image& metronomePicture(bool on, bool left)
{
    static const juce::Image off = makeMetronomePicture(juce::Colour(0xff8a8d96), true);
    static const juce::Image onLeft = makeMetronomePicture(juce::Colours::white, true);
    static const juce::Image onRight = makeMetronomePicture(juce::Colours::white, false);
    return on ? (left ? onLeft : onRight) : off;
}

juce::AffineTransform placePicture(const juce::Image& image, int x, int y, float s)
{
    // Halving undoes the double-size drawing: 58 pixels become 29 at scale 1, and at scale 1.5 the
    // 43.5 is cut to 43. The picture is stretched to exactly this rectangle.
    const int w = static_cast<int>(static_cast<float>(image.getWidth()) * s / 2.0f);
    const int h = static_cast<int>(static_cast<float>(image.getHeight()) * s / 2.0f);
    return juce::RectanglePlacement(juce::RectanglePlacement::stretchToFit)
        .getTransformToFit(image.getBounds().toFloat(), juce::Rectangle<int>(x, y, w, h).toFloat());
}
} // namespace

//==============================================================================
RecordImageButton::RecordImageButton(const juce::String& name)
    : MIDILearnComponent<juce::Button>(name), offImage(recordPicture(false)), onImage(recordPicture(true))
{
}

void RecordImageButton::arm()
{
    armed = true;
    blinkOn = false;
    // On its own timer the button lights at once and flips after 500 ms. When synced it stays dark
    // until the first click, so that the light comes on with the beat.
    if (!syncedToMetronome)
    {
        startTimer(500);
        blinkOn = true;
        repaint();
    }
}

void RecordImageButton::startRecordingDisplay()
{
    armed = false;
    recording = true;
    startTime = juce::Time::getMillisecondCounter();
    // This replaces the 500 ms blink interval. The first callback lights the button and writes the
    // time, at most a few milliseconds later.
    startTimer(5);
}

void RecordImageButton::stopDisplay()
{
    armed = false;
    recording = false;
    blinkOn = false;
    stopTimer();
    timeText = "00:00:00";
    repaint();
}

void RecordImageButton::setSyncedToMetronome(bool on)
{
    if (on == syncedToMetronome) return;
    syncedToMetronome = on;
    // Only the armed state chooses between timer and clicks. While recording, the timer drives the
    // time display and must keep running.
    if (!armed) return;
    if (on)
        stopTimer();
    else
        startTimer(500);
}

void RecordImageButton::metronomeTick()
{
    // Clicks outside the armed state are ignored. The sync flag is not tested, so clicks passed on
    // while unsynced would flip the phase in addition to the timer.
    if (!armed) return;
    blinkOn = !blinkOn;
    repaint();
}

juce::String RecordImageButton::formatElapsed(juce::uint32 e)
{
    auto two = [](juce::uint32 v) { return juce::String(static_cast<int>(v)).paddedLeft('0', 2); };
    // 3725000 ms gives 1 hour, 62 % 60 = 2 minutes and 3725 % 60 = 5 seconds: "01:02:05". After 25
    // hours the hour reads "01" again.
    return two(e / 3600000u % 24u) + ":" + two(e / 60000u % 60u) + ":" + two(e / 1000u % 60u);
}

void RecordImageButton::timerCallback()
{
    // The timer runs either for blinking or for recording, so not armed means recording here.
    if (armed)
        blinkOn = !blinkOn;
    else
    {
        blinkOn = true;
        // The time comes from the clock, not from counting callbacks, so late timer calls add no
        // error. The unsigned subtraction stays right when the millisecond counter wraps to 0.
        timeText = formatElapsed(juce::Time::getMillisecondCounter() - startTime);
    }
    repaint();
}

void RecordImageButton::resized()
{
    const double s = scale;
    // The divider is cut, the areas are rounded: at scale 1.5 the divider lies at 127 (from 127.5)
    // and the time area starts at 29 (from 28.5).
    dividerX = static_cast<int>(85.0 * s);
    captionArea = {roundHalfUp(140 * s), roundHalfUp(15 * s), roundHalfUp(97 * s), roundHalfUp(16 * s)};
    timeArea = {roundHalfUp(19 * s), roundHalfUp(13 * s), roundHalfUp(50 * s), roundHalfUp(20 * s)};
    font = juce::Font("Arial", 14.0f * scale, juce::Font::plain);
    // Both record pictures are 58 x 58, so one transform serves the lit and the unlit one.
    imageTransform = placePicture(offImage, roundHalfUp(105 * s), roundHalfUp(8 * s), scale);
}

void RecordImageButton::paintButton(juce::Graphics& g, bool, bool isButtonDown)
{
    const float s = scale;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    // The picture follows the press and the toggle state, while the colours follow blinkOn, so an
    // armed button can blink without its picture changing.
    const juce::Image& picture = (isButtonDown || getToggleState()) ? onImage : offImage;
    juce::Colour fill, divider, outline, text;
    if (blinkOn)
    {
        fill = juce::Colour(0xff4f2c2c);
        divider = juce::Colour(0x33fea5a5);
        outline = juce::Colour(0xffc76363);
        text = juce::Colour(0xfffea5a5);
    }
    else
    {
        fill = findColour(juce::TextButton::buttonColourId);
        outline = juce::Colour(0xff60636b);
        divider = outline.withBrightness(0.3f);
        text = findColour(juce::TextButton::textColourOffId);
    }
    g.setColour(fill);
    g.fillRoundedRectangle(1.5f * s, 1.5f * s, w - 3.0f * s, h - 3.0f * s, 6.0f * s);
    g.setColour(divider);
    g.drawLine(static_cast<float>(dividerX), 0.0f, static_cast<float>(dividerX), h);
    g.setColour(outline);
    // Inset by half its 1.5 pixel thickness, the outline stays inside the bounds and ends where
    // the fill begins.
    g.drawRoundedRectangle(0.75f * s, 0.75f * s, w - 1.5f * s, h - 1.5f * s, 6.0f * s, 1.5f * s);
    g.setFont(font);
    g.setColour(text);
    g.drawFittedText(getButtonText(), captionArea, juce::Justification::centredLeft, 1);
    g.drawImageTransformed(picture, imageTransform);
    g.setColour(getToggleState() ? text : text.withBrightness(0.4f));
    g.drawFittedText(timeText, timeArea, juce::Justification::centredLeft, 1);
}

//==============================================================================
MetronomeImageButton::MetronomeImageButton(const juce::String& name, TransportComponent* owner)
    : MIDILearnComponent<juce::Button>(name),
      transport(owner),
      offImageLeft(metronomePicture(false, true)),
      offImageRight(metronomePicture(false, true)),
      onImageLeft(metronomePicture(true, true)),
      onImageRight(metronomePicture(true, false))
{
}

void MetronomeImageButton::togglePendulum()
{
    pendulumLeft = !pendulumLeft;
    repaint();
}

void MetronomeImageButton::setVolumePercent(float volume)
{
    // The fraction is cut: 0.755 gives 75, which matches no menu entry, so nothing is ticked.
    volumePercent = static_cast<int>(volume * 100.0f);
}

juce::PopupMenu MetronomeImageButton::createMenuWithVolume()
{
    juce::PopupMenu menu = createLearnMenu();
    if (auto* parent = getParentComponent()) menu.setLookAndFeel(&parent->getLookAndFeel());
    menu.addSeparator();
    juce::PopupMenu volume;
    // Counting down puts 100% at the top. These ids share one menu with the learn entries, whose
    // ids must stay outside 1 to 10, since handleMenuResult() claims that range first.
    for (int id = kVolumeIdCount; id >= 1; --id)
        volume.addItem(id, juce::String(id * 10) + "%", true, id * 10 == volumePercent);
    menu.addSubMenu(juce::translate("Volume"), volume);
    return menu;
}

void MetronomeImageButton::handleMenuResult(int result)
{
    // Id 7 gives a volume of 0.7. A result of 0, from a menu closed without a choice, goes on to
    // the learn handler.
    if (result >= 1 && result <= kVolumeIdCount)
    {
        const float volume = static_cast<float>(result * 10) / 100.0f;
        // Without a transport only the ticked percentage changes.
        if (transport != nullptr) transport->setMetronomeVolume(volume);
        setVolumePercent(volume);
        return;
    }
    handleLearnMenuResult(result);
}

void MetronomeImageButton::showLearnMenu()
{
    // The menu is asynchronous, so the button may be deleted while it is open; forComponent() then
    // passes null to menuFinished().
    createMenuWithVolume().showMenuAsync(juce::PopupMenu::Options(),
                                         juce::ModalCallbackFunction::forComponent(menuFinished, this));
}

void MetronomeImageButton::menuFinished(int result, MetronomeImageButton* button)
{
    if (button != nullptr) button->handleMenuResult(result);
}

void MetronomeImageButton::resized()
{
    // All four pictures are 46 x 46, so one transform fits them all.
    imageTransform = placePicture(offImageLeft, roundHalfUp(8 * scale), roundHalfUp(6 * scale), scale);
}

void MetronomeImageButton::paintButton(juce::Graphics& g, bool, bool isButtonDown)
{
    const float s = scale;
    const float w = static_cast<float>(getWidth());
    const float h = static_cast<float>(getHeight());
    const bool on = isButtonDown || getToggleState();
    // Both unlit pictures are the same, so the swing shows only while the button is on or pressed.
    const juce::Image& picture = on ? (pendulumLeft ? onImageLeft : onImageRight)
                                    : (pendulumLeft ? offImageLeft : offImageRight);
    // Inset by half the line width s, the outline does not get clipped at the button's edge.
    const juce::Rectangle<float> r(s / 2.0f, s / 2.0f, w - s, h - s);
    if (getToggleState())
    {
        g.setColour(findColour(juce::Slider::thumbColourId));
        g.drawRoundedRectangle(r, 3.0f * s, s);
        g.fillRoundedRectangle(r, 3.0f * s);
    }
    else
    {
        g.setColour(juce::Colour(0xff60636b));
        g.drawRoundedRectangle(r, 3.0f * s, s);
        g.setColour(findColour(juce::TextButton::buttonColourId));
        g.fillRoundedRectangle(1.5f * s, 1.5f * s, w - 3.0f * s, h - 3.0f * s, 3.0f * s);
    }
    g.drawImageTransformed(picture, imageTransform);
}
