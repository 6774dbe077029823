/*
 * Plays one looping level envelope per band from point lists timed to the tempo. Loading a row
 * copies its lists and sets their segment lengths in samples; starting a band hands its list to
 * its envelope, so a row has to be loaded first. Rendering then reduces each short run to one
 * level per band.
 */
#include "effects/composite/QuaddonPumpBands.h"

#include "effects/composite/QuaddonPumpShapes.h"
#include "engine/modulation/Stage8.h"
#include "engine/modulation/Stage8Envelope.h"

#include <algorithm>

namespace
{
constexpr int kMaxRun = 32;
}

struct QuaddonPumpBands::State
{
    struct Band
    {
        Stage8 list{8};
        Stage8Envelope envelope;
        int shapeLength = 0;
        int valueIndex = 0;
    };

    Band bands[kBands];
};

QuaddonPumpBands::QuaddonPumpBands() : state(std::make_unique<State>()) {}

// Defined here because destroying the unique_ptr needs the complete State.
QuaddonPumpBands::~QuaddonPumpBands() = default;

void QuaddonPumpBands::loadRow(int row, float rate, float bpm)
{
    // A one-slot row replaces band 0's list only; the other bands keep their old points but are
    // still retimed below.
    const int loaded = row <= kQuaddonLastSingleRow ? 1 : kBands;
    for (int b = 0; b < loaded; ++b)
        state->bands[b].list.copyFrom(quaddonPumpShapeList(row, b));

    // At 48000 Hz and 120 bpm this is 2400000, so a time of 0.01 gives about 24000 samples, one
    // beat.
    const double samplesPerTime = double(rate) * 6000.0 / double(bpm);
    for (State::Band& band : state->bands)
    {
        Stage8& list = band.list;
        const int n = list.segmentCount;
        list.times[0] = 0.0f;
        int before = 0;
        for (int i = 0; i < n; ++i)
        {
            // Lengths are differences of truncated end positions, so rounding doesn't add up, and
            // the max keeps them from going negative.
            const int end = std::max(int(samplesPerTime * double(list.getTime(i + 1))), before);
            list.lengths[i] = end - before;
            before = end;
            // The loop ends at point n - 1: its position is the length of one cycle.
            if (i == n - 2) band.shapeLength = end;
        }
    }
}

int QuaddonPumpBands::shapeLength(int b) const
{
    return b >= 0 && b < kBands ? state->bands[b].shapeLength : 0;
}

void QuaddonPumpBands::start(int b, int offset, int flag, bool loop, float bpm, float speedKnob)
{
    if (b < 0 || b >= kBands) return;
    State::Band& band = state->bands[b];
    band.envelope.load(band.list, loop ? 1 : 0, 0, float(offset), 0, 0, bpm, flag);
    band.envelope.setSpeed(speedKnob, false);
}

void QuaddonPumpBands::setSpeed(float knob)
{
    for (State::Band& band : state->bands)
        band.envelope.setSpeed(knob, false);
}

float QuaddonPumpBands::position(int b) const
{
    return b >= 0 && b < kBands ? state->bands[b].envelope.position : 0.0f;
}

QuaddonPumpBands::Run QuaddonPumpBands::render(int b, int frames)
{
    State::Band& band = state->bands[std::clamp(b, 0, kBands - 1)];
    frames = std::clamp(frames, 1, kMaxRun);
    float levels[kMaxRun];
    int ends[kMaxRun];
    int event = 0, firstEvent = 0, resting = 0;
    band.envelope.renderBlock(frames, 0, levels, ends, event, firstEvent, resting);
    // Without an event the index of an earlier run stays; the clamp below makes index 20 read
    // sample 7 in an 8-frame run.
    if (event != 0) band.valueIndex = band.envelope.eventIndex;
    return {levels[std::clamp(band.valueIndex, 0, frames - 1)], event != 0, resting != 0 || ends[frames - 1] != 0};
}

void QuaddonPumpBands::clearValueIndexes()
{
    for (State::Band& band : state->bands)
        band.valueIndex = 0;
}
