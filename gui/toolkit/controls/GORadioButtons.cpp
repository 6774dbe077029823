/*
 * Implements switches that pick one of several positions from a bitmap of stacked frames: a
 * horizontal bar, a vertical column and an animated on/off button built on the column. The
 * selection lives in the control's float value, either as a fraction of the range or in the
 * integer encoding of paramToInt and intToParam, and the helpers below convert between value and
 * index. The mouse handlers turn a point into an index, store it through setSelectedIndex and then
 * notify the listener. Drawing in integer encoding swaps in a fractional value for the duration of
 * the base class's draw.
 */
#include "gui/toolkit/controls/GORadioButtons.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"
#include "gui/toolkit/core/BitmapFrames.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cmath>

namespace
{
// Inverse of valueOfIndex. With 4 positions the fractions 0, 0.333, 0.667 and 1 scale to 0, 1.33,
// 2.67 and 4, which truncate and clamp to 0, 1, 2 and 3. The integer encoding is returned without
// a clamp to positions.
int selectedIndexOf(float v, int positions, bool integerEncoding)
{
    if (integerEncoding) return paramToInt(v);
    return std::clamp(static_cast<int>(v * float(positions)), 0, positions - 1);
}

float valueOfIndex(int index, int positions, bool integerEncoding)
{
    // A single position has no range to divide, so it maps to 0 instead of dividing by zero.
    const float v =
        integerEncoding ? intToParam(index) : (positions > 1 ? float(index) / float(positions - 1) : 0.0f);
    return std::clamp(v, 0.0f, 1.0f);
}

/** The value that makes the switch draw the frame of the index held in integer encoding. */
float drawnValueOfInteger(float v, int positions)
{
    if (positions <= 1) return 0.0f;
    // Index 2 of 5 positions becomes 2 / 4 = 0.5. An index beyond the last position draws the last
    // frame.
    return float(std::clamp(paramToInt(v), 0, positions - 1)) / float(positions - 1);
}
} // namespace

//==============================================================================
GORadioButtonBar::GORadioButtonBar(int x, int y, int n, CBitmap* bitmap, CControlListener* listenerIn,
                                   int32_t tagIn, const XjIntArray* widths, int rowsIn,
                                   bool integerEncodingIn, bool showValueIn)
    : CHorizontalSwitch(bitmapFrameRect(x, y, bitmap, n), listenerIn, tagIn, n, bitmap), rows(rowsIn),
      integerEncoding(integerEncodingIn), showValue(showValueIn)
{
    // The widths are copied, so the bar does not need the caller's array after construction.
    if (widths != nullptr)
        for (int i = 0; i < widths->count; ++i)
            segmentWidths.push_back(widths->get(i));
    setContextualMenuKind(5);
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

int GORadioButtonBar::getSelectedIndex() const
{
    return selectedIndexOf(value, positions, integerEncoding);
}

void GORadioButtonBar::setSelectedIndex(int index)
{
    value = valueOfIndex(index, positions, integerEncoding);
    setDirty();
}

// Maps a point to a position, by the segment widths when given and otherwise by an even grid whose
// cell size comes from the bitmap.
int GORadioButtonBar::indexAt(const CPoint& where) const
{
    const int x = static_cast<int>(where.x - size.left);
    const int y = static_cast<int>(where.y - size.top);
    if (!segmentWidths.empty())
    {
        if (rows >= 2) return 0;
        int right = 0;
        for (size_t i = 0; i < segmentWidths.size(); ++i)
        {
            // right is the running right edge of segment i. With widths 40, 60 and 30, x = 70
            // passes 40 and stops at 100, giving index 1; x = 40 also belongs to segment 1. A
            // point past the last edge gives 0.
            right += segmentWidths[i];
            if (right > x) return std::min(static_cast<int>(i), positions - 1);
        }
        return 0;
    }
    const int rowCount = std::max(1, rows);
    const int columns = std::max(1, positions / rowCount);
    const CBitmap* bitmap = getBackground();
    const int columnWidth = bitmap != nullptr ? static_cast<int>(bitmap->getWidth() / columns) : 0;
    // The bitmap stacks one frame per position and each frame holds all rows, hence the division
    // by both. With 6 positions in 2 rows and a 90 by 240 bitmap, a cell is 30 by 20, so the point
    // (65, 25) is column 2, row 1 and index 2 + 3 * 1 = 5.
    const int rowHeight =
        bitmap != nullptr ? static_cast<int>(bitmap->getHeight() / (positions * rowCount)) : 0;
    const int column = columnWidth > 0 ? x / columnWidth : 0;
    const int row = rowHeight > 0 ? y / rowHeight : 0;
    const int index = std::clamp(column, 0, columns - 1) + columns * std::clamp(row, 0, rowCount - 1);
    return std::clamp(index, 0, positions - 1);
}

void GORadioButtonBar::draw(CDrawContext* context)
{
    // The stored value is put back after drawing, so getSelectedIndex still decodes the integer
    // encoding correctly.
    const float stored = value;
    if (integerEncoding) value = drawnValueOfInteger(value, positions);
    CHorizontalSwitch::draw(context);
    value = stored;
    setDirty(false);
}

CMouseEventResult GORadioButtonBar::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    setDirty();
    // Only a left click with Control and no other listed modifier goes to the base class; adding
    // Shift, for example, makes it an ordinary click.
    if ((buttons & (kLButton | kControl | kShift | kAlt | kApple)) == (kLButton | kControl))
        return CHorizontalSwitch::onMouseDown(where, buttons);
    beginEdit();
    const int index = indexAt(where);
    if ((buttons & kLButton) != 0)
    {
        setSelectedIndex(index);
        if (isDirty())
        {
            notifyValueChanged();
            if (showValue) showValueHintOf(this, false);
        }
    }
    // Runs for any button, though only the left one changes the selection, and after the listener
    // has been notified. The last argument gives the phase: 0 press, 1 move, 2 release.
    if (clickCallback) clickCallback(index, where, buttons, 0);
    doIdleStuff();
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult GORadioButtonBar::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    // Moving does not change the selection; the callback gets -1 in place of an index.
    if (clickCallback) clickCallback(-1, where, buttons, 1);
    return kMouseEventHandled;
}

CMouseEventResult GORadioButtonBar::onMouseUp(CPoint& where, const CButtonState& buttons)
{
    // The index is that of the release point, which can differ from the one pressed.
    if (clickCallback) clickCallback(indexAt(where), where, buttons, 2);
    if (showValue) hideValueHintOf(this);
    return CHorizontalSwitch::onMouseUp(where, buttons);
}

//==============================================================================
GORadioButtonColumn::GORadioButtonColumn(int x, int y, int n, CBitmap* bitmap, CControlListener* listenerIn,
                                         int32_t tagIn, bool integerEncodingIn)
    : CVerticalSwitch(bitmapFrameRect(x, y, bitmap, n), listenerIn, tagIn, n, bitmap),
      integerEncoding(integerEncodingIn)
{
    setContextualMenuKind(5);
    setAttribute(kAttrSwitchLike, 0, nullptr);
}

int GORadioButtonColumn::getSelectedIndex() const
{
    return selectedIndexOf(value, positions, integerEncoding);
}

void GORadioButtonColumn::setSelectedIndex(int index)
{
    value = valueOfIndex(index, positions, integerEncoding);
    setDirty();
}

void GORadioButtonColumn::draw(CDrawContext* context)
{
    const float stored = value;
    if (integerEncoding) value = drawnValueOfInteger(value, positions);
    CVerticalSwitch::draw(context);
    value = stored;
    setDirty(false);
}

CMouseEventResult GORadioButtonColumn::onMouseMoved(CPoint& where, const CButtonState& buttons)
{
    if ((buttons & kLButton) == 0) return kMouseEventHandled;
    // The integer encoding needs its own drag handling so that the value is written through
    // setSelectedIndex.
    if (!integerEncoding) return CVerticalSwitch::onMouseMoved(where, buttons);
    const CCoord height = size.height();
    // With 4 positions over a height of 80, a point 50 below the top gives 50 * 4 / 80 = 2.5, so
    // index 2. Dragging beyond either end is clamped to the first or last position below.
    const int index = height > 0 ? static_cast<int>((where.y - size.top) * positions / height) : 0;
    const float before = value;
    setSelectedIndex(std::clamp(index, 0, positions - 1));
    if (value != before || isDirty()) notifyValueChanged();
    return kMouseEventHandled;
}

//==============================================================================
GOAnimatedOnOffButton::GOAnimatedOnOffButton(int x, int y, int frames, CBitmap* bitmap,
                                             CControlListener* listenerIn, int32_t tagIn)
    : GORadioButtonColumn(x, y, frames, bitmap, listenerIn, tagIn, false)
{
}

// Frame 0 means off and any later frame means on, so the animation's intermediate values are
// reported as a plain 1.
float GOAnimatedOnOffButton::getValue() const
{
    return value <= 0.001f ? 0.0f : 1.0f;
}

CMouseEventResult GOAnimatedOnOffButton::onMouseDown(CPoint&, const CButtonState&)
{
    // Turning on stores 1, which is the last frame; the next animate call wraps from there to
    // frame 1.
    value = value <= 0.001f ? 1.0f : 0.0f;
    setDirty();
    notifyValueChanged();
    return kMouseEventHandled;
}

// Ignores drags, which in the column would select a frame by position.
CMouseEventResult GOAnimatedOnOffButton::onMouseMoved(CPoint&, const CButtonState&)
{
    return kMouseEventHandled;
}

// Advances one frame while the button is on and does nothing while it is off. Frame 0 is skipped
// on wrapping because it would read as off: with 5 frames the cycle is 1, 2, 3, 4, 1. The listener
// is not notified, since the on state does not change.
void GOAnimatedOnOffButton::animate()
{
    const int index = getSelectedIndex();
    if (index <= 0) return;
    int next = (index + 1) % positions;
    if (next == 0) next = 1;
    setSelectedIndex(next);
    setDirty();
}
