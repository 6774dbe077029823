#pragma once

#include "foundation/XjString.h"
#include "platform/gui/CParamDisplay.h"

#include <optional>
#include <string>

/**
    The toolkit's one-line text control: a display with a tag, a listener, a
    font, colours and its own text. A click reports value 0 to the listener; a
    wheel turn reaches the listener as sharedWheelControl. It draws a square frame
    itself, or a filled frame with rounded corners when it has a corner radius.
*/
class GOTextDisplay : public CParamDisplay
{
public:
    /** The rectangle runs from (x, y) to (x + width, y + height), smaller coordinates first. */
    GOTextDisplay(int x, int y, int width, int height, CControlListener* listener, int32_t tag,
                  int frameLineWidth, double cornerRadius);
    ~GOTextDisplay() override;

    void draw(CDrawContext* context) override;
    /** Value 0, reported to the listener; always handled. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    /** Without a listener false; else the turn goes to the listener as sharedWheelControl. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** Draws the text abbreviated to the view's width. */
    void drawText(CDrawContext* context, const char* text, CBitmap* newBack = nullptr) override;

    /** Copies the text with line breaks made spaces and marks the display dirty. */
    virtual void setText(const XjString& text);
    virtual void setText(const char* text);
    virtual void getText(XjString& out) const;
    const char* getTextPointer() const { return text.getText() != nullptr ? text.getText() : ""; }

    double getCornerRadius() const { return cornerRadius; }
    void setCornerRadius(double radius)
    {
        cornerRadius = radius;
        setDirty();
    }
    int getFrameLineWidth() const { return frameLineWidth; }

    /** A pending size-to-text request, run at the next draw. */
    int resizePending = 0;
    int resizeMaxWidth = 0;

protected:
    XjString text;
    int frameLineWidth;
    double cornerRadius;
};

/**
    A text that works as a push or a toggle button, coloured by its state.
*/
class GOTextDisplayOnOff : public GOTextDisplay
{
public:
    GOTextDisplayOnOff(int x, int y, int width, int height, CControlListener* listener, int32_t tag,
                       bool toggles, bool swapsFrameColour, bool usesColourSets, const CColor& onText,
                       const CColor& offText, const CColor& onFrame, const CColor& offFrame,
                       const CColor& onBack, const CColor& offBack, bool thickFrameWhenOn, int frameLineWidth,
                       double cornerRadius, bool showsHintOnPress);
    ~GOTextDisplayOnOff() override;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    /** On above 0.01; applies the colours of the state. */
    void setValue(float v) override;

    /** Stores the six colours, turns colour sets on and re-applies the value. */
    void setColours(const CColor& onText, const CColor& offText, const CColor& onFrame,
                    const CColor& offFrame, const CColor& onBack, const CColor& offBack);
    /** The toolkit's standard on/off colours, without a frame. */
    virtual void applyDefaultColours();

    bool isOn() const { return getValue() > 0.01f; }

    int lastPressModifiers = 0;
    bool showsHintOnPress;
    bool toggles;
    bool swapsFrameColour;
    bool thickFrameWhenOn;
    bool usesColourSets;
    CColor onText, offText, onFrame, offFrame, onBack, offBack;
};

/** A static label: 12-point "ArialMT", left-aligned, transparent, without listener (tag -1). */
class GOSimpleTextLabel : public GOTextDisplay
{
public:
    /** A width below 0 means the estimated text width, a height below 0 the font size + 2. */
    GOSimpleTextLabel(int x, int y, const char* text, const CColor& textColour, int width, int height);
    ~GOSimpleTextLabel() override;

    /** Black text on a transparent background. */
    virtual void applyDefaultColours();
};

/**
    A control's name on a page: amber text, centred, on no plate, at (x, y), width x 14; no listener. Owned by
    whoever adds it.
*/
GOTextDisplay* makeNameCaption(int x, int y, int width, const char* text);

/** Width of a text in pixels (estimated as characters x size x 8 / 10 without a context); heightOut gets the
 * size. */
int measureTextWidth(const char* text, const CFontDesc& font, int size, CDrawContext* context,
                     int* heightOut);
/**
    A shortened copy of text that fits width with the context's font, its first
    three and last four characters around "..", or nothing when the text fits or
    has fewer than 10 characters.
*/
std::optional<std::string> abbreviateToWidth(CDrawContext* context, const char* text, CCoord width);
/** Resizes the display to its text (by estimate without a context, measured again at the next draw). */
void sizeToText(GOTextDisplay* display, CDrawContext* context, int maxWidth);
