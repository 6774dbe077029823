#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CView.h"

#include <vector>

class CControlListener;

/**
    An on-screen piano keyboard of 768 x 39 pixels drawn from octave images,
    with coloured marks on keys (a dot or the whole key) and optional octave
    numbers.
*/
class PianoKeyboard : public CView
{
public:
    /** Kinds of key marks. */
    enum MarkKind
    {
        kMarkDot = 0,
        kMarkWholeKey = 1
    };

    PianoKeyboard(int x, int y, int32_t tag, int ignored1, int keyCount, int ignored2, bool showOctaveNumbers,
                  int octaveOffset, CControlListener* listener);

    /** On: appends a mark; off: removes the marks of that key and kind. Redraws. */
    void setKeyMark(int key, const CColor& colour, bool on, int kind);
    /** Removes every mark of the key. Redraws. */
    void removeKeyMarks(int key);
    /** The key's rectangle: black keys in the upper 23 pixels, white keys from 25 to 39. */
    CRect keyRect(int key) const;
    /** The bitmap id of octave image i. */
    static int octaveImageId(int octave);
    /** Number of octave images drawn. */
    int octaveCount() const { return (keyCount + 11) / 12; }
    int getMarkCount() const { return static_cast<int>(marks.size()); }

    void draw(CDrawContext* context) override;

    int32_t getTag() const { return tag; }
    CControlListener* getListener() const { return listener; }

private:
    struct KeyMark
    {
        int key;
        CColor colour;
        int kind;
    };

    int32_t tag;
    int keyCount;
    bool showOctaveNumbers;
    int octaveOffset;
    CControlListener* listener;
    std::vector<KeyMark> marks;
};
