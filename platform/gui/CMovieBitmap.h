#pragma once

#include "platform/gui/CControl.h"

/**
    Shows one frame of a strip of frames stacked vertically, each as high as the
    view: frame round (value x (frames - 1)), the value taken within 0 to 1. It
    takes no mouse events.
*/
class CMovieBitmap : public CControl
{
public:
    CMovieBitmap (const CRect& size, CControlListener* listener, int32_t tag, int32_t frames, CBitmap* strip);

    void draw (CDrawContext* context) override;
    int32_t getNumSubPixmaps() const { return frames; }
    /** The frame shown for a value. */
    int32_t frameOf (float v) const;

private:
    int32_t frames;
};
