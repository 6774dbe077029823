/*
 * Shows one image of a stack and steps through them with two buttons. The movie bitmap's value
 * holds the shown index: setValue() writes it as a fraction, and getIndex() turns that back for
 * getValue() and for stepping. A press travels from onMouseDown() through buttonAt() to a button,
 * whose report returns to valueChanged(), which steps and notifies the listener.
 */
#include "gui/toolkit/controls/StepperDisplay.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CMovieBitmap.h"

#include <algorithm>

namespace
{
// A null image measures 0, here and in heightOf(), so the constructor's layout sums work without
// it.
CCoord widthOf(const CBitmap* b)
{
    return b != nullptr ? b->getWidth() : 0;
}
CCoord heightOf(const CBitmap* b)
{
    return b != nullptr ? b->getHeight() : 0;
}
} // namespace

StepperDisplay::StepperDisplay(int x, int y, CControlListener* listenerIn, int32_t tagIn, CBitmap* images,
                               int n, CBitmap* firstImage, CBitmap* secondImage)
    : CompoundControl(
          CRect(x, y - 10, x + widthOf(images) + widthOf(firstImage) + 13, y + heightOf(secondImage) + 20),
          listenerIn, tagIn),
      count(std::max(1, n))
{
    setMouseableArea(size);
    const int imageWidth = static_cast<int>(widthOf(images));
    // The images are stacked vertically; count is at least 1, so the division holds.
    const int imageHeight = static_cast<int>(heightOf(images) / count);
    movie =
        new CMovieBitmap(CRect(x, y + 3, x + imageWidth, y + 3 + imageHeight), nullptr, -1, count, images);
    movie->setMouseEnabled(false);
    firstButton = new GOKickButton(x + imageWidth + 2, y + 1, this, -1, firstImage, false);
    secondButton = new GOKickButton(x + imageWidth + 2, y + 1 + static_cast<int>(heightOf(firstImage) / 2),
                                    this, -1, secondImage, false);
    // The clickable areas grow by 10 pixels to the right and away from each other, the first
    // upward and the second downward, so the extra space adds no overlap.
    CRect area = firstButton->getViewSize();
    area.top -= 10;
    area.right += 10;
    firstButton->setMouseableArea(area);
    area = secondButton->getViewSize();
    area.bottom += 10;
    area.right += 10;
    secondButton->setMouseableArea(area);
    addItem(movie);
    addItem(firstButton);
    addItem(secondButton);
}

void StepperDisplay::setValue(float v)
{
    const int index = paramToInt(v);
    // The divisor lies just above count - 1, so that getIndex() truncates back to the same index.
    // With 4 images, index 3 becomes 3 / 3.01 = 0.997, and 4 * 0.997 = 3.99 gives 3. With one
    // image it is 0.01 and not zero.
    movie->setValue(float(index) / (float(count) - 0.99f));
    value = v;
    movie->setDirty();
    setDirty();
}

float StepperDisplay::getValue() const
{
    return intToParam(getIndex());
}

int StepperDisplay::getIndex() const
{
    int index = static_cast<int>(float(count) * movie->getValue());
    // A movie value of 1 would give count itself, one past the last image.
    if (index >= count) index = count - 1;
    return std::max(0, index);
}

void StepperDisplay::draw(CDrawContext* context)
{
    movie->draw(context);
    firstButton->draw(context);
    secondButton->draw(context);
    setDirty(false);
}

GOKickButton* StepperDisplay::buttonAt(CPoint& where, const CButtonState& buttons)
{
    for (GOKickButton* button : {firstButton, secondButton})
    {
        button->setParentFrame(getFrame());
        if (button->hitTest(where, buttons)) return button;
    }
    return nullptr;
}

CMouseEventResult StepperDisplay::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    pressedButton = buttonAt(where, buttons);
    if (pressedButton != nullptr) return pressedButton->onMouseDown(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult StepperDisplay::onMouseMoved(CPoint&, const CButtonState&)
{
    return kMouseEventHandled;
}

CMouseEventResult StepperDisplay::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // The release goes to the button that took the press, wherever the mouse is now.
    GOKickButton* button = pressedButton;
    pressedButton = nullptr;
    if (button != nullptr) return button->onMouseUp(where, buttons);
    return kMouseEventHandled;
}

void StepperDisplay::valueChanged(CDrawContext*, CControl* control)
{
    // Only a report above 0.5 steps, so a button returning to 0 changes nothing.
    if (control == nullptr || control->getValue() <= 0.5f) return;
    // Both directions wrap. With 4 images, forward from 3 gives 4 % 4 = 0 and back from 0 gives (0
    // - 1 + 4) % 4 = 3; adding count keeps the remainder from going negative.
    int index = getIndex();
    if (control == secondButton)
        index = (index + 1) % count;
    else if (control == firstButton)
        index = (index - 1 + count) % count;
    else
        return;
    setValue(intToParam(index));
    notifyValueChanged();
    setDirty();
}
