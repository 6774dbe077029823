#pragma once

class EffModule;

/** A composite parameter whose value text and label come from an inner unit: that unit and its index there. */
struct InnerText
{
    int index;
    EffModule* unit;
    int innerIndex;
};

/** Writes the inner unit's display of its index for parameter index; false when index is not in the table. */
bool innerDisplay(const InnerText* table, int count, int index, char* text, float value);
/** Writes the inner unit's label of its index for parameter index; false when index is not in the table. */
bool innerLabel(const InnerText* table, int count, int index, char* text);
