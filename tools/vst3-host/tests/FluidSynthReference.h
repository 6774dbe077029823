#pragma once

// Held notes rendered by Debian's fluidsynth program, the independent reference player: one run over one
// MIDI file that plays the notes one after another, each in a slot of its own, streamed back through a
// pipe so that long runs need neither a large file nor much memory.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

/** A note held on a preset of a SoundFont; bank 128 is percussion, played on MIDI channel 10. */
struct ReferenceNote
{
    int bank = 0, program = 0, key = 60, velocity = 100;
    /** Further keys held with key, as a chord. */
    std::vector<int> chord = {};
};

/** Receives note n's slot as mono, (L + R) / 2, from its note-on. */
using ReferenceListener = std::function<void(size_t n, const std::vector<float>& slot)>;

/**
    Renders the notes with fluidsynth at rate (no reverb, no chorus): note n starts at n x slotSeconds,
    is held holdSeconds and is then cut (all sound off), so no note rings into the next. Fails when the
    program is missing, fails, or renders fewer frames than the notes need.
*/
::testing::AssertionResult renderWithFluidSynth(const std::string& font, const std::vector<ReferenceNote>& notes,
                                                double rate, double holdSeconds, double slotSeconds,
                                                const ReferenceListener& listener);
