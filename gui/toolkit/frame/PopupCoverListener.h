#pragma once

class CView;
struct CRect;

/**
    A view that hears when a popup shown somewhere inside it starts or stops covering part of the
    window, so that controls it draws after its content (and so over the popup) can step aside.
*/
class PopupCoverListener
{
public:
    virtual ~PopupCoverListener() = default;

    /** popup, drawn over area (content coordinates), was shown (covers true) or hidden (covers false). */
    virtual void popupCovers(const CView& popup, const CRect& area, bool covers) = 0;

    /** Tells every listening view among popup's parents, nearest first. */
    static void tellParents(const CView& popup, const CRect& area, bool covers);
};
