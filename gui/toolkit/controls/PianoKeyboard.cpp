/*
 * Draws a piano keyboard as a row of octave bitmaps and lays key marks and octave numbers over it.
 * Marks are kept in a list that the setters change and draw reads, each setter requesting a
 * redraw. Mark positions and number positions both come from keyRect, so they move together with
 * the view.
 */
#include "gui/toolkit/controls/PianoKeyboard.h"

#include "foundation/MusicNames.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cstdio>

namespace
{
constexpr int kKeyboardWidth = 768;
constexpr int kKeyboardHeight = 39;
constexpr int kOctaveImage = 8315;
constexpr int kEleventhOctaveImage = 8317;

bool isBlackKey(int key)
{
    // Adding 12 before the second remainder keeps negative keys in range: -1 gives 11, where a
    // plain % would give -1.
    const int pitchClass = ((key % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}
} // namespace

PianoKeyboard::PianoKeyboard(int x, int y, int32_t tagIn, int, int keyCountIn, int, bool showOctaveNumbersIn,
                             int octaveOffsetIn, CControlListener* listenerIn)
    : CView(CRect(x, y, x + kKeyboardWidth, y + kKeyboardHeight)), tag(tagIn),
      keyCount(std::max(0, keyCountIn)), showOctaveNumbers(showOctaveNumbersIn), octaveOffset(octaveOffsetIn),
      listener(listenerIn)
{
}

int PianoKeyboard::octaveImageId(int octave)
{
    return octave == 10 ? kEleventhOctaveImage : kOctaveImage;
}

// Switching on does not look for an existing mark, so repeated calls stack up, and one call to
// switch off removes them all.
void PianoKeyboard::setKeyMark(int key, const CColor& colour, bool on, int kind)
{
    if (on)
        marks.push_back({key, colour, kind});
    else
        std::erase_if(marks, [&](const KeyMark& m) { return m.key == key && m.kind == kind; });
    setDirty();
}

void PianoKeyboard::removeKeyMarks(int key)
{
    std::erase_if(marks, [&](const KeyMark& m) { return m.key == key; });
    setDirty();
}

CRect PianoKeyboard::keyRect(int key) const
{
    int width = 0;
    // The call returns the horizontal offset and also fills in width.
    const int offset = keyboardKeyGeometry(key, width);
    const CCoord left = size.left + offset;
    if (isBlackKey(key)) return CRect(left, size.top, left + width, size.top + 23);
    return CRect(left, size.top + 25, left + width, size.top + 39);
}

void PianoKeyboard::draw(CDrawContext* context)
{
    // The octave count rounds up: 128 keys give (128 + 11) / 12 = 11 images, the last of which,
    // index 10, uses its own bitmap.
    for (int i = 0; i < octaveCount(); ++i)
    {
        const CBitmap* image = getBitmap(octaveImageId(i));
        const CCoord w = image->getWidth();
        // The position uses this image's own width, so the octaves join up only if the two bitmaps
        // are equally wide.
        const CCoord left = size.left + i * w;
        image->draw(context, CRect(left, size.top, left + w, size.top + image->getHeight() / 2));
    }
    // Marks are painted in the order they were added, so the latest one on a key ends up on top. A
    // mark of an unknown kind stays in the list but paints nothing.
    for (const KeyMark& mark : marks)
    {
        const CRect r = keyRect(mark.key);
        context->setFillColor(mark.colour);
        if (mark.kind == kMarkDot)
        {
            const CPoint c = r.getCenter();
            context->drawEllipse(CRect(c.x - 5, c.y - 5, c.x + 5, c.y + 5), kDrawFilled);
        }
        else if (mark.kind == kMarkWholeKey)
            context->drawRect(r, kDrawFilled);
    }
    if (showOctaveNumbers)
    {
        context->setFont(CFontDesc("ArialMT", 9));
        context->setFontColor(kBlackCColor);
        char text[16];
        for (int i = 0; i < octaveCount(); ++i)
        {
            // With an offset of 3 the first octave is labelled -2. Sixteen characters hold any
            // 32-bit int with its sign and terminator.
            std::snprintf(text, sizeof(text), "%d", octaveOffset + i - 5);
            // Key 12 * i is the first key of its octave and a white one, so the number sits in the
            // lower strip, above any mark.
            context->drawString(text, keyRect(12 * i), kCenterText);
        }
    }
    setDirty(false);
}
