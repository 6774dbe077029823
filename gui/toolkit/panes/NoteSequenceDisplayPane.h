#pragma once

#include "content/groove/SliceSequence.h"
#include "gui/toolkit/controls/GODraggableControl.h"
#include "gui/toolkit/text/GOScrollablePane.h"

#include <optional>
#include <vector>

class GOKickButtonInvisible;
class GOTextDisplayOnOff;

/** Places times of a pattern on the x axis instead of the display's own scale. */
class NoteSequenceTimeMapper
{
public:
    virtual ~NoteSequenceTimeMapper() = default;
    /** The x of a time in ticks at a resolution of ticksPerQuarter. */
    virtual int timeToX(double ticks, double ticksPerQuarter) = 0;
};

/**
    Shows the timing of a groove: the steps of a slice sequence as small blocks
    along a time line, optionally with their lengths, a play position and grey
    ghost copies of the first and last steps; or an even or a swing grid.
*/
class NoteSequenceDisplayPane : public GORectangularPane, public DraggableControlCallbackHandler
{
public:
    /**
        A row width wide and rowHeight + 2 high at (x, y). timeMapper (not owned) may be
        null; colour null takes the toolkit blue. centred: a fixed-width block is
        centred on its step's start. clipToView: steps starting outside are skipped.
    */
    NoteSequenceDisplayPane(GOControlListener* parent, int x, int y, NoteSequenceTimeMapper* timeMapper,
                            int blockWidth, int rowHeight, const CColor* colour, bool centred, int width,
                            bool clipToView);
    /** Deletes the blocks and the click area. */
    ~NoteSequenceDisplayPane() override;

    /**
        Shows sequence (copied; null clears the display). drawLengths: blocks span
        their steps; playPosition (beats): steps already played are highlighted;
        markEnds: the first and last steps are repeated in grey one length later
        and earlier.
    */
    void showSequence(const SliceSequence* sequence, bool drawLengths, std::optional<double> playPosition,
                      bool markEnds);
    /** Steps every beat (120 ticks) over 100 beats, scaled by scale. */
    void showEvenGrid(double scale);
    /** A swing grid: blocks centred on the beats (amount above 0.5) or between them, as wide as the swing. */
    void showSwingGrid(double scale, double amount);

    /** The x of a time in ticks. */
    int xOfTime(double ticks, double ticksPerQuarter);
    /** Block i, made (with every block before it) when missing. */
    GOTextDisplayOnOff* blockAt(int i);
    /** Removes and deletes every block. */
    void clearBlocks();

    int draggableControlEvent(bool, GODraggableControl*, int, int, int, CView*, int, int) override { return 0; }

    /** The number of blocks shown (a show clears the earlier blocks). */
    int getBlockCount() const { return int(blocks.size()); }
    const SliceSequence& getSequence() const { return sequence; }
    GOKickButtonInvisible* getClickArea() const { return clickArea; }

    float pixelsPerBeat = 64.0f;

    /** Colours of played steps and of ghost steps. */
    static const CColor kPlayedColour;
    static const CColor kGhostColour;

private:
    /** Places the next block over (left, top) .. (right, bottom) in colour. */
    void placeBlock(int left, int top, int right, int bottom, const CColor& colour);

    std::vector<GOTextDisplayOnOff*> blocks;
    SliceSequence sequence{1};
    NoteSequenceTimeMapper* timeMapper;
    GOKickButtonInvisible* clickArea;
    int blockWidth;
    int rowHeight;
    bool centred;
    CColor colour;
    bool clipToView;
};
