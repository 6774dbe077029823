#pragma once

#include <cstdint>
#include <vector>

/** Variable-length quantities of MIDI files: 7 bits per byte, most significant first. */
namespace MidiVarLength
{
/** Largest value a four-byte quantity holds. */
constexpr uint32_t kMaxValue = 0x0FFFFFFF;

/** Appends value (at most kMaxValue, larger values are cut to it) in its shortest form. */
void append(std::vector<uint8_t>& out, uint32_t value);

/** Appends value in its shortest form of up to five bytes (no upper limit). */
void appendLong(std::vector<uint8_t>& out, uint32_t value);
} // namespace MidiVarLength
