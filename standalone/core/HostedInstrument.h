#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The one instrument the program hosts, never searched for: its identity,
    location and shape are fixed. The library is the instrument's installed
    bundle at a fixed path; the environment variable NIMBRA_INSTRUMENT_LIBRARY
    names another library in its place (tests point it at the built bundle).
*/
namespace HostedInstrument
{
/** The fixed path of the instrument's library. */
extern const char* const kLibraryPath;
/** The environment variable that overrides the path. */
extern const char* const kPathVariable;

/** The library path in use: the variable's value when set and not empty, else the fixed path. */
juce::String getLibraryPath();

/** Fills the instrument's description and decodes its icon (the program's own picture; an empty image when the data cannot be decoded). */
void createInstrumentDescription(juce::PluginDescription& description, juce::Image& icon);

/** The title of the message shown when the instrument cannot be created. */
juce::String getMissingTitle();
/** The text of that message, naming the library path of the description. */
juce::String getMissingMessage(const juce::PluginDescription& description);
} // namespace HostedInstrument
