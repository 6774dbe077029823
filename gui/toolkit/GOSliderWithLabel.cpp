/*
 * Puts a caption below a slider and makes the pair one control. A derived constructor creates its
 * slider in the initialiser list and then calls place, which measures the slider, adds both items
 * and sets the compound's bounds. The horizontal and the vertical variant differ only in the
 * slider they build.
 */
#include "gui/toolkit/GOSliderWithLabel.h"

#include "gui/toolkit/CompoundCaption.h"
#include "gui/toolkit/GOControlListener.h"
#include "gui/toolkit/GOSlider.h"
#include "gui/toolkit/GOTextDisplay.h"

#include <algorithm>

// The 1 x 1 rectangle is a placeholder until place sets the real one; place cannot run here
// because the derived class has not made its slider yet.
GOSliderWithLabel::GOSliderWithLabel (CControlListener* listenerIn, int32_t tagIn)
    : CompoundControl (CRect (0, 0, 1, 1), listenerIn, tagIn)
{
}

void GOSliderWithLabel::place (CControl* slider, int captionWidth, int captionHeight, const char* captionText, int gap)
{
    // Positions come from the slider's own rectangle, not from the constructor's x and y, so the
    // caption follows whatever size the slider gave itself.
    const CRect s = slider->getViewSize();
    const int x = (int) s.left, y = (int) s.top;
    const int sliderWidth = (int) s.width(), sliderHeight = (int) s.height();
    const int captionX = x + sliderWidth / 2 - captionWidth / 2;
    const int captionY = y + sliderHeight + gap;
    caption = makeCompoundCaption (captionX, captionY, captionWidth, captionHeight, captionText);
    addItem (slider);
    addItem (caption);
    setMainItem (slider);
    // The bounds take the wider of the two, centred on the slider. For a slider at left 20, 100
    // wide, a caption of 60 starts at 40 and the compound spans 20 to 120; a caption of 140 starts
    // at 0 and the compound spans 0 to 140.
    const int width = std::max (sliderWidth, captionWidth);
    const int left = x + sliderWidth / 2 - width / 2;
    const CRect r (left, y, left + width, captionY + captionHeight);
    CControl::setViewSize (r, false);
    setMouseableArea (r);
}

//==============================================================================
GOHorizSliderWithLabel::GOHorizSliderWithLabel (int x, int y, GOControlListener* owner, int32_t tagIn, int,
                                                int32_t style, int, CBitmap* background, int handleId, int trackId,
                                                int, int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                                                CBitmap* highlightHandle, CBitmap* fill, CBitmap* handle,
                                                CBitmap* track, bool centred, int captionWidth, int captionHeight,
                                                const char* captionText, int gap)
    : GOSliderWithLabel (owner, tagIn),
      slider (new GOHorizSlider (x, y, owner, tagIn, 0, style, 0, background, handleId, trackId, 0, backgroundOffsetX,
                                 backgroundOffsetY, trackLength, highlightHandle, fill, handle, track, centred, nullptr,
                                 nullptr, true))
{
    // The three unnamed int arguments are ignored; the slider gets 0 in their places.
    place (slider, captionWidth, captionHeight, captionText, gap);
}

//==============================================================================
GOVertSliderWithLabel::GOVertSliderWithLabel (int x, int y, GOControlListener* owner, int32_t tagIn, int,
                                              int32_t style, int, CBitmap* background, int handleId, int trackId, int,
                                              int backgroundOffsetX, int backgroundOffsetY, int trackLength,
                                              CBitmap* highlightHandle, CBitmap* handle, CBitmap* track,
                                              CBitmap* fill, bool centred, int captionWidth, int captionHeight,
                                              const char* captionText, int gap)
    : GOSliderWithLabel (owner, tagIn),
      slider (new GOVertSlider (x, y, owner, tagIn, 0, style, 0, background, handleId, trackId, 0, backgroundOffsetX,
                                backgroundOffsetY, trackLength, highlightHandle, handle, track, fill, centred, nullptr,
                                nullptr))
{
    // The bitmap order differs from the horizontal variant: here handle, track, fill follow the
    // highlight handle, there fill, handle, track. All are CBitmap pointers, so the compiler does
    // not notice a swap.
    place (slider, captionWidth, captionHeight, captionText, gap);
}
