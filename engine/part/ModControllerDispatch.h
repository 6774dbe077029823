#pragma once

class ModControllerMap;
class ModSource;

/** The mod wheel's glide: it reaches a new position in 30 steps of one render pass each. */
struct WheelGlide
{
    float target = 0.0f;
    float step = 0.001f;
    float current = 0.0f;
    float stepMagnitude = 0.001f;
};

/**
    Feeds one MIDI event (kind = status & 0xF0, two data bytes) into the eleven
    controller sources, in slot order: every slot whose current kind (and, for
    control changes, number) matches acts by its own role. voice is the voice slot
    of per-note pressure, -1 otherwise.
*/
void dispatchControllerEvent(const ModControllerMap& map, ModSource* const sources[11], WheelGlide& glide, int kind,
                             int data1, int data2, int voice);

/** One glide step of the mod wheel (once per render pass). */
void stepWheelGlide(ModSource& wheel, WheelGlide& glide);
