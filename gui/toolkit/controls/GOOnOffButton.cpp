/*
 * Implements switch buttons drawn from strips of frames, alone or inside compounds that add a
 * caption, or a text and an animation. The compounds create a GOOnOffButton with their own
 * listener and tag, and ask it for the number of discrete values. Which frame is shown is worked
 * out from the value at each draw, so a value between the states is kept as it is. A press changes
 * the value, and the release closes what the press opened: the value hint or the edit.
 */
#include "gui/toolkit/controls/GOOnOffButton.h"

#include "gui/toolkit/core/BitmapFrames.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

//==============================================================================
GOOnOffButton::GOOnOffButton(int x, int y, CControlListener* listenerIn, int32_t tagIn, CBitmap* bitmap,
                             bool showValueIn)
    : COnOffButton(bitmapFrameRect(x, y, bitmap, 2), listenerIn, tagIn, bitmap), showValue(showValueIn)
{
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

bool GOOnOffButton::showsOn() const
{
    // A value of 0.3 shows on in mode 0 but off in mode 1; a mode other than 1 counts as 0.
    return value >= (thresholdMode == 1 ? 0.5f : 0.01f);
}

void GOOnOffButton::draw(CDrawContext* context)
{
    // The value is replaced by a plain 0 or 1 while the base class draws, so that it picks the
    // frame of the shown state. It must be put back afterwards, or painting alone would turn 0.3
    // into 1.
    const float stored = value;
    value = showsOn() ? 1.0f : 0.0f;
    if (fixedBitmap != nullptr)
    {
        // The base class's draw is not called on this path, so the dirty flag is cleared here.
        fixedBitmap->draw(context, size, CPoint(0, 0));
        setDirty(false);
    }
    else
        COnOffButton::draw(context);
    value = stored;
}

CMouseEventResult GOOnOffButton::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    lastButtons = buttons;
    // The base class toggles and reports first, so the hint comes after the change, and only for a
    // press it accepted.
    const CMouseEventResult result = COnOffButton::onMouseDown(where, buttons);
    if (result != kMouseEventNotHandled && result != kMouseEventNotImplemented && showValue)
        showValueHintOf(this, false);
    return result;
}

CMouseEventResult GOOnOffButton::onMouseUp(CPoint&, const CButtonState&)
{
    lastButtons = 0;
    if (showValue) hideValueHintOf(this);
    return kMouseEventHandled;
}

void GOOnOffButton::setFixedBitmap(CBitmap* bitmap)
{
    // Only the pointer is kept and no reference is taken, so the bitmap has to live as long as it
    // is set here. Null brings the strip back.
    fixedBitmap = bitmap;
    setDirty();
}

//==============================================================================
GOOnOffButton3State::GOOnOffButton3State(int x, int y, CControlListener* listenerIn, int32_t tagIn,
                                         CBitmap* bitmap)
    : CControl(bitmapFrameRect(x, y, bitmap, 3), listenerIn, tagIn, bitmap)
{
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

int GOOnOffButton3State::frameIndex() const
{
    if (value == 0.0f) return 0;
    // 0.25 gives frame 1 and 0.5 gives frame 2.
    return value >= 0.5f ? 2 : 1;
}

void GOOnOffButton3State::draw(CDrawContext* context)
{
    // For a strip 60 pixels high, frame 2 starts at 2 * 60 / 3 = 40.
    if (CBitmap* strip = getBackground())
        strip->draw(context, size, CPoint(0, frameIndex() * strip->getHeight() / 3));
    setDirty(false);
}

CMouseEventResult GOOnOffButton3State::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!getMouseEnabled() || (buttons & kLButton) == 0) return kMouseEventNotHandled;
    // The edit opened here is closed by onMouseUp; a press that is declined above opens none.
    beginEdit();
    // The cast cuts off the fraction, so the middle state at 0.5 counts as 0 and a click takes it
    // to 1; from 1 a click goes to 0.
    value = static_cast<int>(value) != 0 ? 0.0f : 1.0f;
    setDirty();
    notifyValueChanged();
    return kMouseEventHandled;
}

CMouseEventResult GOOnOffButton3State::onMouseUp(CPoint&, const CButtonState&)
{
    doIdleStuff();
    endEdit();
    return kMouseEventHandled;
}

//==============================================================================
GOOnOffButtonWithLabel::GOOnOffButtonWithLabel(int x, int y, CControlListener* listenerIn, int32_t tagIn,
                                               CBitmap* bitmap, int captionWidth, int captionHeight,
                                               const char* captionText, int gap)
    : CompoundWithCaption(listenerIn, tagIn)
{
    const bool noCaption = captionText == nullptr || captionText[0] == 0;
    // The button shows its value hint only when there is no caption.
    button = new GOOnOffButton(x, y, listenerIn, tagIn, bitmap, noCaption);
    // The caption's top lies the bitmap's width below the button's.
    const int w = bitmap != nullptr ? int(bitmap->getWidth()) : 0;
    placeCaption(button, y + w + gap, captionWidth, captionHeight, captionText, centredOn(button, captionWidth),
                 captionWidth);
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

int32_t GOOnOffButtonWithLabel::getNumDiscreteValues() const
{
    return button->getNumDiscreteValues();
}

//==============================================================================
GOOnOffButtonWithTextAndAnimation::GOOnOffButtonWithTextAndAnimation(
    int x, int y, CControlListener* listenerIn, int32_t tagIn, CBitmap* bitmap, int textWidth, int textHeight,
    const char* text, int textDx, int textDy, CBitmap* animationBitmap, int animationFrames)
    : CompoundControl(bitmapFrameRect(x, y, bitmap, 2), listenerIn, tagIn)
{
    button = new GOOnOffButton(x, y, listenerIn, tagIn, bitmap, false);
    addItem(button);
    setMainItem(button);
    if (animationBitmap != nullptr && animationFrames > 0)
    {
        animation = new GOAnimatedOnOffButton(x, y, animationFrames, animationBitmap, listenerIn, -1);
        // The animation starts hidden and takes no mouse events, so that clicks on it are left to
        // the button in the same place.
        animation->setVisible(false);
        animation->setMouseEnabled(false);
        addItem(animation);
        // Only a listener that is also a GOControlListener can run the animation; the compound
        // registers itself along with it.
        if (auto* pane = dynamic_cast<GOControlListener*>(listenerIn))
        {
            pane->addAnimatedControl(animation);
            pane->addAnimatedControl(this);
        }
    }
    const int w = bitmap != nullptr ? int(bitmap->getWidth()) : 0;
    const int h = bitmap != nullptr ? int(bitmap->getHeight()) : 0;
    // The text is centred on the upper frame, whose middle lies at a quarter of the strip: with h
    // 40 and textHeight 12 its top is y + 10 - 6 = y + 4, before textDy.
    textDisplay = new GOTextDisplay(x + w / 2 - textWidth / 2 + textDx, y + h / 4 - textHeight / 2 + textDy,
                                    textWidth, textHeight, nullptr, -1, 1, 0);
    textDisplay->setTransparency(true);
    textDisplay->setText(text);
    textDisplay->setMouseEnabled(false);
    addItem(textDisplay);
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

GOOnOffButtonWithTextAndAnimation::~GOOnOffButtonWithTextAndAnimation()
{
    // Undoes the constructor's two registrations. They were made only together with an animation,
    // so without one there is nothing to take back.
    if (animation != nullptr)
        if (auto* pane = dynamic_cast<GOControlListener*>(animation->getListener()))
        {
            pane->removeAnimatedControl(animation);
            pane->removeAnimatedControl(this);
        }
}

void GOOnOffButtonWithTextAndAnimation::animate()
{
    setDirty();
}

int32_t GOOnOffButtonWithTextAndAnimation::getNumDiscreteValues() const
{
    return button->getNumDiscreteValues();
}
