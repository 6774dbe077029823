#pragma once

// Text displays: CParamDisplay shows its value as text ("%2.2f" unless a
// converter is set), CTextLabel a text of its own. Both fill their background
// unless transparent and frame it unless the style says kNoFrame.

#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

#include <string>

class CParamDisplay : public CControl
{
public:
    /** Style flags. */
    enum Style : int32_t
    {
        kNoFrame = 0x100
    };
    /** Writes the text for a value into text. */
    using StringConvert = void (*) (float value, std::string& text);

    CParamDisplay (const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

    /** Background (unless transparent), the text, then the frame (unless kNoFrame). */
    void draw (CDrawContext* context) override;
    /** Draws text into the view with the display's font, colour and alignment; newBack, when
        given, is drawn first in place of the background. */
    virtual void drawText (CDrawContext* context, const char* text, CBitmap* newBack = nullptr);

    void setFont (const CFontDesc& f) { font = f; setDirty(); }
    const CFontDesc& getFont() const { return font; }
    void setFontColor (const CColor& c) { fontColor = c; setDirty(); }
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor (const CColor& c) { backColor = c; setDirty(); }
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor (const CColor& c) { frameColor = c; setDirty(); }
    const CColor& getFrameColor() const { return frameColor; }
    void setHoriAlign (CHoriTxtAlign a) { horiAlign = a; setDirty(); }
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    void setStyle (int32_t s) { style = s; setDirty(); }
    int32_t getStyle() const { return style; }
    /** Transparent: nothing is drawn behind the text. */
    void setTransparency (bool t) { transparent = t; setDirty(); }
    bool getTransparency() const { return transparent; }
    void setStringConvert (StringConvert convert) { stringConvert = convert; }

protected:
    /** The text of the value. */
    virtual std::string valueText() const;

    CFontDesc font { "ArialMT", 12 };
    CColor fontColor { 255, 255, 255, 255 };
    CColor backColor { 0, 0, 0, 255 };
    CColor frameColor { 0, 0, 0, 255 };
    CHoriTxtAlign horiAlign = kCenterText;
    int32_t style = 0;
    bool transparent = false;
    StringConvert stringConvert = nullptr;
};

/** A display of a text of its own instead of its value. */
class CTextLabel : public CParamDisplay
{
public:
    CTextLabel (const CRect& size, const char* text = nullptr, CBitmap* background = nullptr, int32_t style = 0);

    /** Replaces the text (null clears it) and marks the label dirty. */
    virtual void setText (const char* text);
    const char* getText() const { return text.c_str(); }

protected:
    std::string valueText() const override { return text; }

private:
    std::string text;
};
