#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

/**
    The status text the groove converter leaves in its status file, as the
    program shows it. The converter is another program: its bytes are read as
    UTF-8 without trusting them to be any.
*/
namespace GrooveConverterStatus
{
/**
    The text of bytes up to the first NUL: each sequence that is no UTF-8 shows
    as U+FFFD, and a character cut short at the end is left out.
*/
juce::String decode(const char* bytes, size_t size);

/** Reads at most maxBytes of file (see decode) and deletes it; empty when there is none. */
juce::String take(const juce::File& file, int maxBytes);
} // namespace GrooveConverterStatus
