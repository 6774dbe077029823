/*
 * Draws a groove as a row of small blocks along a time line. Both grid methods build a temporary
 * sequence and hand it to showSequence, which copies it, discards the old blocks and places new
 * ones at the x positions given by xOfTime. Blocks are rebuilt on every show rather than reused,
 * so pointers obtained from blockAt do not survive the next one.
 */
#include "gui/toolkit/panes/NoteSequenceDisplayPane.h"

#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <algorithm>
#include <cmath>

const CColor NoteSequenceDisplayPane::kPlayedColour(10, 150, 233, 255);
const CColor NoteSequenceDisplayPane::kGhostColour(192, 192, 192, 255);

NoteSequenceDisplayPane::NoteSequenceDisplayPane(GOControlListener* parentListener, int x, int y,
                                                 NoteSequenceTimeMapper* mapper, int blockWidthIn,
                                                 int rowHeightIn, const CColor* colourIn, bool centredIn,
                                                 int width, bool clip)
    : GORectangularPane(nullptr, parentListener, x, y, width, rowHeightIn + 2, false, -1, false),
      timeMapper(mapper), blockWidth(blockWidthIn), rowHeight(rowHeightIn), centred(centredIn),
      colour(colourIn != nullptr ? *colourIn : CColor(94, 182, 255, 255)), clipToView(clip)
{
    if (auto* area = dynamic_cast<CParamDisplay*>(textArea))
    {
        area->setTransparency(true);
        area->setBackColor(CColor(255, 255, 255, 0));
        area->setFrameColor(CColor(255, 255, 255, 0));
    }
    // The height of 10 is provisional, as showSequence stretches the area over the whole view.
    clickArea = new GOKickButtonInvisible(x, y, this, width, 10);
    clickArea->setMouseEnabled(false);
    addControlAndRegister(clickArea);
}

NoteSequenceDisplayPane::~NoteSequenceDisplayPane()
{
    clearBlocks();
    removeControl(clickArea, false);
    delete clickArea;
}

int NoteSequenceDisplayPane::xOfTime(double ticks, double ticksPerQuarter)
{
    if (timeMapper != nullptr) return timeMapper->timeToX(ticks, ticksPerQuarter);
    // Without a usable resolution every time falls on the origin, which avoids dividing by zero.
    if (ticksPerQuarter <= 0) return left() + 10;
    // At 64 pixels per beat and 120 ticks per quarter, tick 240 lands 128 pixels right of the
    // origin, which is itself 10 pixels inside the left edge.
    return int(ticks / ticksPerQuarter * pixelsPerBeat) + left() + 10;
}

GOTextDisplayOnOff* NoteSequenceDisplayPane::blockAt(int i)
{
    if (i < 0) return nullptr;
    const CColor white(255, 255, 255, 255), black(0, 0, 0, 255), blue(0, 0, 255, 255);
    while (int(blocks.size()) <= i)
    {
        // New blocks wait far outside the view until placeBlock gives them a rectangle.
        auto* block = new GOTextDisplayOnOff(-1000, -1000, 4, 4, this, 1, false, true, false, white, black, white,
                                             black, blue, white, false, 1, 0, false);
        block->setMouseEnabled(false);
        block->setBackColor(colour);
        block->setFrameColor(colour);
        block->setContextualMenuKind(4);
        addControlAndRegister(block);
        blocks.push_back(block);
    }
    return blocks[size_t(i)];
}

void NoteSequenceDisplayPane::clearBlocks()
{
    for (size_t i = blocks.size(); i-- > 0;)
    {
        removeControl(blocks[i], true);
        delete blocks[i];
    }
    blocks.clear();
}

void NoteSequenceDisplayPane::placeBlock(int l, int t, int r, int b, const CColor& c)
{
    // The index equals the current count, so this call appends exactly one block. That is why
    // showSequence has to clear the old blocks first.
    GOTextDisplayOnOff* block = blockAt(getBlockCount());
    const CRect rect(l, t, r, b);
    block->setViewSize(rect, true);
    block->setMouseableArea(rect);
    block->setBackColor(c);
    block->setFrameColor(c);
}

void NoteSequenceDisplayPane::showSequence(const SliceSequence* shown, bool drawLengths,
                                           std::optional<double> playPosition, bool markEnds)
{
    const CRect own = getViewSize();
    if (textArea != nullptr)
    {
        textArea->setViewSize(own, true);
        textArea->setMouseableArea(own);
    }
    clickArea->setViewSize(own, true);
    clickArea->setMouseableArea(own);
    clearBlocks();
    if (shown == nullptr)
    {
        sequence.reset(1);
        return;
    }
    // The guard lets a caller pass the result of getSequence to redraw the current pattern without
    // copying the object onto itself.
    if (shown != &sequence) sequence.copyFrom(shown);

    const double q = sequence.ticksPerQuarter;
    const double lengthBeats = sequence.getLengthInBeats();
    // One pattern length in pixels, the distance ghosts are shifted: 4 beats at 64 pixels give
    // 256.
    const int g = int(lengthBeats * pixelsPerBeat);
    clickArea->setDirty(true);
    // The end marker closes the pattern; the ghost rule counts the steps before it.
    const int count = std::max(0, sequence.getStepCount() - 1);
    // The view is two pixels taller than a row, so starting one pixel down leaves an equal margin
    // above and below.
    const int top = int(own.top) + 1;
    for (int j = 0; j < sequence.getStepCount(); ++j)
    {
        const SliceSequenceStep& step = sequence.steps[size_t(j)];
        // Skips empty steps, among them the zero-length end marker, and steps that are over by
        // time zero.
        if (step.end <= 0 || step.end == step.begin) continue;
        int x = xOfTime(step.begin, q);
        // Tests only the step's start, before centring. A skipped step gets no ghost either.
        if (clipToView && (x < own.left || x > own.right)) continue;
        int width = blockWidth;
        if (drawLengths)
            width = xOfTime(step.end, q) - x;
        else if (centred)
            x -= (blockWidth - 1) / 2;

        CColor c = colour;
        if (playPosition.has_value())
        {
            const int w = int(*playPosition * q);
            // A step counts as played once the position is more than 10 ticks past its start. A
            // negative position is measured back from the pattern's end: with 4 beats of 120
            // ticks, -1 beat gives w = -120 and highlights steps starting at tick 350 or later.
            if ((w >= 1 && step.begin + 10 < w) || (w < 0 && step.begin + 10 >= w + lengthBeats * q))
                c = kPlayedColour;
        }
        placeBlock(x, top, x + width, top + rowHeight, c);

        if (markEnds && (j < 10 || j > count - 10))
        {
            // Early steps reappear after the pattern and late ones before it. With 16 steps before
            // the marker all get a ghost: indices 0 to 10 move right, 11 to 15 left.
            const int shift = j < 11 ? g : -g;
            placeBlock(x + shift, top, x + shift + width, top + rowHeight, kGhostColour);
        }
    }
    setDirty(true);
}

namespace
{
/** A pattern at tempo 120, 120 ticks per quarter, 4/4, of the given steps and closed at length. */
SliceSequence gridSequence(const std::vector<std::pair<int, int>>& spans, int length)
{
    SliceSequence grid(1);
    grid.tempo = 120.0f;
    grid.ticksPerQuarter = 120.0f;
    grid.timeSigNum = 4;
    grid.timeSigDenom = 4;
    grid.steps.clear();
    for (const auto& [begin, end] : spans)
        grid.steps.emplace_back(begin, end, 0, 127, -1);
    SliceSequenceStep marker(length, length, -1, 127, -1);
    grid.steps.push_back(marker);
    return grid;
}

constexpr int kGridTicks = 12000;
constexpr int kGridStep = 120;
} // namespace

void NoteSequenceDisplayPane::showEvenGrid(double scale)
{
    std::vector<std::pair<int, int>> spans;
    for (int k = 0; k * kGridStep < kGridTicks; ++k)
        spans.emplace_back(int(kGridStep * k * scale), int(kGridStep * (k + 1) * scale));
    const SliceSequence grid = gridSequence(spans, int(kGridTicks * scale));
    showSequence(&grid, false, std::nullopt, false);
}

void NoteSequenceDisplayPane::showSwingGrid(double scale, double amount)
{
    const double a = std::clamp(amount, 0.0, 1.0);
    // Half the block width in ticks, growing with the distance from 0.5: amount 0.75 at scale 1
    // gives 30, so the block around beat 1 spans ticks 90 to 150. At exactly 0.5 it is zero, and
    // showSequence skips all the empty steps.
    const double c = std::fabs((a - 0.5) * scale * kGridStep);
    std::vector<std::pair<int, int>> spans;
    for (int k = 0; k * kGridStep < kGridTicks; ++k)
    {
        // With amount 0.25 the centres move to the half beats, so the first block spans ticks 30
        // to 90.
        const double d = amount > 0.5 ? kGridStep * k * scale : (k + 0.5) * scale * kGridStep;
        spans.emplace_back(int(d - c), int(d + c));
    }
    const SliceSequence grid = gridSequence(spans, int(kGridTicks * scale));
    showSequence(&grid, true, std::nullopt, false);
}
