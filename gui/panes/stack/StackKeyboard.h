#pragma once

#include "platform/gui/CControl.h"

#include <vector>

/**
    The keyboard under the stack page's rows: 128 keys of 6 pixels along the
    key axis, black keys over the upper part, and a marker over every note
    that selects a part through a note learn (at most 18, notes 1..119).
*/
class StackKeyboard : public CControl
{
public:
    static constexpr int kMaxMarkers = 18;
    static constexpr int kKeyWidth = 6;
    static constexpr int kMarkerWidth = 8;
    static constexpr int kBlackKeyHeight = 24;

    /** area: the keyboard, key 0 at its left. */
    explicit StackKeyboard (const CRect& area);

    /** Shows a marker over each of notes inside 1..119, the first 18 of them. */
    void setLearnedNotes (const std::vector<int>& notes);
    /** The markers shown, in frame coordinates. */
    const std::vector<CRect>& getLearnedMarkers() const { return markers; }
    static bool isBlackKey (int key);

    void draw (CDrawContext* context) override;

private:
    std::vector<CRect> markers;
};
