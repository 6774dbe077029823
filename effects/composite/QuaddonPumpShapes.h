#pragma once

class Stage8;

/** The pump unit's shape bank: 21 rows of four slots, one point list per compressor band. */
constexpr int kQuaddonShapeRows = 21;
constexpr int kQuaddonShapeSlots = 4;
/** Rows up to this one fill only slot 0 and drive all four bands together. */
constexpr int kQuaddonLastSingleRow = 12;

/**
    The archive text ("ENV" element) of slot (row, slot); "" for an empty slot or an index out of range.
    Every shape's loop ends at time 0.02 (two beats); a last point after it closes the list.
*/
const char* quaddonPumpShapeText(int row, int slot);

/**
    The parsed point list of slot (row, slot), read from its text once when the bank is first asked
    (off the audio thread: the pump unit asks in its constructor). An empty slot, a text that does not
    parse or an index out of range gives a default 4-segment list.
*/
const Stage8& quaddonPumpShapeList(int row, int slot);
