/*
 * Builds the top pane of the editor and runs its status display, width toggle and output meter.
 * Changes of the controls pass through valueChanged(), which turns the toggle into a resize signal
 * and hands the rest on unchanged. A hint starts in showValueHint(), gets its text through
 * hintSuffix() and is counted down by idle(), the three sharing the kept flag and the tick
 * counter. The same idle() moves levels from the meter source to the meter.
 */
#include "gui/panes/KestrinMasterPane.h"

#include "foundation/XjString.h"
#include "gui/toolkit/GuiBitmapCache.h"
#include "gui/toolkit/GuiFonts.h"
#include "gui/toolkit/SignalControl.h"
#include "platform/gui/CBitmap.h"
#include "gui/toolkit/GOKnob.h"
#include "gui/toolkit/GOMeter.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CParamDisplay.h"

namespace
{
// The header's status display; the width toggle follows it on the right.
constexpr int kStatusWidth = 200;
constexpr int kStatusHeight = 18;
constexpr int kToggleGap = 8;
// The master knob, inside the amplifier panel, in view in both layouts.
constexpr int kKnobX = 980;
constexpr int kKnobY = 100;
// The output meter below the knob: its distance from the knob and between its two bars.
constexpr int kMeterGap = 6;
constexpr int kMeterBarGap = 2;
// The knob's size when its image is missing.
constexpr CCoord kKnobFallbackSide = 40;

/** A number that rounds to zero, written with a minus sign ("-0.00 dB" just below unity), reads without it. */
const char* withoutNegativeZero (const char* text)
{
    // Text without a leading minus, and null, come back as they are. Otherwise the result may
    // point one character into the caller's text, so it lives only as long as that text.
    if (text == nullptr || text[0] != '-')
        return text;
    // "-0.00 dB" is read up to the space without meeting 1 to 9, so "0.00 dB" is returned. "-0.05
    // dB" stops at the 5 and keeps its sign. "-inf" has no digit at all, which is what the digits
    // flag catches, and stays whole too.
    const char* p = text + 1;
    bool digits = false;
    for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p)
    {
        if (*p >= '1' && *p <= '9')
            return text;
        digits = digits || *p == '0';
    }
    return digits ? text + 1 : text;
}
} // namespace

KestrinMasterPane::KestrinMasterPane (GOControlListener* editor, XjEngine* masterEngine, CBitmap* background,
                                      GOFrame* frame)
    : GOPane (editor, -1), engine (masterEngine), windowBackground (background), goFrame (frame)
{
    // This reference is given back by the destructor.
    if (windowBackground != nullptr)
        windowBackground->remember();
    setViewSize (CRect (0, 0, kFullWidth, kContentHeight), false);
    setMouseableArea (getViewSize());

    header = new GOPane (this, -1);
    statusDisplay = new CTextLabel (CRect (0, 0, kStatusWidth, kStatusHeight));
    statusDisplay->setTag (-1);
    statusDisplay->setFont (kBoldFont12);
    statusDisplay->setFontColor (CColor (94, 182, 255, 255));
    statusDisplay->setBackColor (CColor (16, 18, 22, 255));
    statusDisplay->setFrameColor (CColor (70, 73, 86, 255));
    statusDisplay->setHoriAlign (kLeftText);
    statusDisplay->setMouseEnabled (false);
    header->addControl (statusDisplay);

    CBitmap* toggleStrip = getBitmap (kWidthToggleImage);
    // The strip holds two states one above the other, so the button is half as high: a 22 by 36
    // strip gives 22 by 18, the same size used when the image has no extent.
    const CCoord toggleWidth = toggleStrip->getWidth() > 0 ? toggleStrip->getWidth() : 22;
    const CCoord toggleHeight = toggleStrip->getHeight() > 0 ? toggleStrip->getHeight() / 2 : 18;
    widthToggle = new COnOffButton (CRect (kStatusWidth + kToggleGap, 0, kStatusWidth + kToggleGap + toggleWidth, toggleHeight),
                                    header, -1, toggleStrip);
    header->addControl (widthToggle);
    addPane (header);
    // The header's controls were placed from (0, 0), so the header moves only once both are inside
    // it.
    header->moveTo (kHeaderFullX, kHeaderFullY, true, true);

    CBitmap* knobStrip = getBitmap (kKnobImage);
    masterKnob = new GOKnob (kKnobX, kKnobY, this, kMasterGainTag, nullptr, knobStrip, nullptr, 0, 0);
    // This has to come before the knob's rectangle is read below, because the meter is placed from
    // it. With the fallback side of 40 the knob ends at y 140 and the meter starts at (980, 146).
    if (knobStrip->getWidth() <= 0)
        masterKnob->setViewSize (CRect (kKnobX, kKnobY, kKnobX + kKnobFallbackSide, kKnobY + kKnobFallbackSide));
    masterKnob->setDefaultValue (0.75f);
    addControlAndRegister (masterKnob);

    const CRect knobRect = masterKnob->getViewSize();
    outputMeter = new GOHorizMeterStereo ((int) knobRect.left, (int) knobRect.bottom + kMeterGap, -1, 0, nullptr,
                                          nullptr, 0, 0, kMeterBarGap);
    addView (outputMeter);
    rebuildTagIndex (true);
}

KestrinMasterPane::~KestrinMasterPane()
{
    // The pane made these; the containers only hold them.
    header->removeView (statusDisplay, false);
    header->removeView (widthToggle, false);
    removePane (header, true);
    removeView (masterKnob, false);
    removeView (outputMeter, false);
    // References are dropped only after the containers have let go of the views, so none of them
    // is left holding a released one.
    outputMeter->forget();
    statusDisplay->forget();
    widthToggle->forget();
    masterKnob->forget();
    header->forget();
    if (windowBackground != nullptr)
        windowBackground->forget();
}

void KestrinMasterPane::getCurrentPartAndLayer (int& part, int& layer) const
{
    part = -1;
    layer = -1;
}

void KestrinMasterPane::valueChanged (CDrawContext* context, CControl* control)
{
    // The toggle is recognised by its pointer, since its tag of -1 is shared with the header and
    // the status display.
    if (control != nullptr && control == widthToggle)
    {
        // On is the compact layout; the editor moves the header and sets the toggle back from the signal.
        ResizeSignal resize (widthToggle->getValue() > 0.5f ? kCompactWidth : kFullWidth, kContentHeight);
        // The signal lives on the stack and is valid only during this call, so a receiver must
        // read the size at once and not keep the pointer.
        GOPane::valueChanged (context, &resize);
        return;
    }
    GOPane::valueChanged (context, control);
}

void KestrinMasterPane::showValueHint (CControl* control, int32_t keepWhileDragging, void* owner, int32_t first,
                                       int32_t showName)
{
    // No control ends the hint immediately. With the counter at zero, idle() has nothing left to
    // clear.
    if (control == nullptr)
    {
        statusDisplay->setText (nullptr);
        hintKept = false;
        hintTicksLeft = 0;
    }
    else
        hintKept = keepWhileDragging != 0;
    GOPane::showValueHint (control, keepWhileDragging, owner, first, showName);
}

// Each new text restarts the full count, so a hint whose value keeps changing does not run out.
int KestrinMasterPane::hintSuffix (int, XjString& text, int)
{
    statusDisplay->setText (withoutNegativeZero (text.getText()));
    hintTicksLeft = kHintTicks;
    return 1;
}

int KestrinMasterPane::idle()
{
    int changed = 0;
    if (meterSource != nullptr)
    {
        float left = 0.0f, right = 0.0f;
        meterSource->takeMasterLevels (left, right);
        outputMeter->setLevels (left, right);
        changed = outputMeter->isDirty() ? 1 : 0;
    }
    // While a hint is kept, the counter stands still instead of running down; the remaining ticks
    // are used up once the flag drops.
    if (hintTicksLeft <= 0 || hintKept)
        return changed;
    // From 50, the fiftieth counted tick reaches zero and clears the text. Ticks that count report
    // 1 even if the meter did not change.
    if (--hintTicksLeft == 0)
        statusDisplay->setText (nullptr);
    return 1;
}
