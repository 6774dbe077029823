#pragma once

// The field a CTextEdit opens over itself while it has the keyboard focus:
// draws the text being edited with its selection and cursor, places the
// cursor by clicks and selects by dragging. It is the frame's modal view
// while open, so that a click outside it closes it.

#include "platform/gui/CColor.h"
#include "platform/gui/CView.h"

#include <string>

class CTextEdit;

class CTextEditField : public CView
{
public:
    /** The list selection colour, behind selected text. */
    static const CColor kSelectionColour;
    /** Space between the field's left edge and the text. */
    static constexpr CCoord kTextInset = 3;

    CTextEditField (CTextEdit& edit, const CRect& size);
    /** Tells its edit that it is gone (when something else removed it). */
    ~CTextEditField() override;
    /** Forgets the edit (it is closing the field or going away). */
    void detach() { edit = nullptr; }

    void draw (CDrawContext* context) override;
    /** Everywhere: a click outside the field closes it. */
    bool hitTest (const CPoint& where, const CButtonState& buttons = 0) override;
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

    /** The byte offset of the character boundary nearest to a point. */
    size_t positionAt (const CPoint& where) const;

private:
    /** The height of one line of text. */
    CCoord lineHeight() const;

    CTextEdit* edit;
    CCoord scroll = 0;
    bool selecting = false;
};
