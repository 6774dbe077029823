#pragma once

class Stage8;

/** Factory envelope shapes of the pump unit: 21 presets (rows) of up to 4 envelopes (slots). */
constexpr int kPumpShapeRows = 21;
constexpr int kPumpShapeSlots = 4;

/** The archive text of a pump preset's envelope; "" for an unused slot or an index out of range. */
const char* pumpEnvelopeShapeText(int row, int slot);
/** The archive text of the channel unit's envelope. */
const char* channelEnvelopeShapeText();

/**
    Reads a factory shape text (root "ENV" or "MODENV") into list. An empty text, a
    failed parse or another root resets the list to 4 segments; returns false then.
*/
bool readFactoryEnvelopeShape(const char* text, Stage8& list);
