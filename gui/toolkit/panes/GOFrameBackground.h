#pragma once

#include "platform/gui/CControl.h"

/**
    The editor's background, the first view of its frame: the background
    bitmap over the whole content, or a plain panel while there is none.
*/
class GOFrameBackground : public CControl
{
public:
    /** Over rect with bitmap (a reference is held; may be null). */
    GOFrameBackground(const CRect& rect, CBitmap* bitmap);

    void draw(CDrawContext* context) override;
};
