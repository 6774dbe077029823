#pragma once

#include "gui/toolkit/controls/CompoundWithCaption.h"

class GOControlListener;
class GOHorizSlider;
class GOVertSlider;

/** What the labelled slider compounds share: a caption under the slider, centred on it. */
class GOSliderWithLabel : public CompoundWithCaption
{
protected:
    using CompoundWithCaption::CompoundWithCaption;
    /**
        Adds the slider (the main control) and a caption gap pixels below it;
        the compound becomes as wide as the wider of the two, centred on the
        slider, and reaches to the caption's bottom.
    */
    void place (CControl* slider, int captionWidth, int captionHeight, const char* captionText, int gap);
};

/** A GOHorizSlider without caps, its fill starting half a handle in, with a caption under it. */
class GOHorizSliderWithLabel : public GOSliderWithLabel
{
public:
    /** The slider's first 19 arguments, then the caption's size and text and its gap below the slider. */
    GOHorizSliderWithLabel (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style,
                            int ignored2, CBitmap* background, int handleId, int trackId, int ignored3,
                            int backgroundOffsetX, int backgroundOffsetY, int trackLength, CBitmap* highlightHandle,
                            CBitmap* fill, CBitmap* handle, CBitmap* track, bool centred, int captionWidth,
                            int captionHeight, const char* captionText, int gap);

    GOHorizSlider* getSlider() const { return slider; }

private:
    GOHorizSlider* slider;
};

/** A GOVertSlider without caps, with a caption under it. */
class GOVertSliderWithLabel : public GOSliderWithLabel
{
public:
    /** The slider's first 19 arguments, then the caption's size and text and its gap below the slider. */
    GOVertSliderWithLabel (int x, int y, GOControlListener* owner, int32_t tag, int ignored1, int32_t style,
                           int ignored2, CBitmap* background, int handleId, int trackId, int ignored3,
                           int backgroundOffsetX, int backgroundOffsetY, int trackLength, CBitmap* highlightHandle,
                           CBitmap* handle, CBitmap* track, CBitmap* fill, bool centred, int captionWidth,
                           int captionHeight, const char* captionText, int gap);

    GOVertSlider* getSlider() const { return slider; }

private:
    GOVertSlider* slider;
};
