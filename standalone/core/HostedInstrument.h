#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The one instrument the program hosts, never searched for: its identity,
    location and shape are fixed. The library is the instrument's installed
    bundle at a fixed path, else the bundle in the user's ~/.vst3; the
    environment variable NIMBRA_INSTRUMENT_LIBRARY names another library in
    their place (tests point it at the built bundle).
*/
namespace HostedInstrument
{
/** The fixed path of the instrument's library. */
extern const char* const kLibraryPath;
/** The environment variable that overrides the path. */
extern const char* const kPathVariable;

/** The library in the user's VST 3 folder: ~/.vst3/Nimbra.vst3/Contents/x86_64-linux/Nimbra.so. */
juce::String getUserLibraryPath();
/**
    The library path in use: the variable's value when set and not empty, else the fixed path when the library
    is there or not in the user's VST 3 folder either, else the user's one.
*/
juce::String getLibraryPath();

/** Fills the instrument's description and decodes its icon (the program's own picture; an empty image when the data cannot be decoded). */
void createInstrumentDescription(juce::PluginDescription& description, juce::Image& icon);

/** The title of the message shown when the instrument cannot be created. */
juce::String getMissingTitle();
/** The text of that message, naming the library path of the description (and the user's one after the fixed path). */
juce::String getMissingMessage(const juce::PluginDescription& description);
} // namespace HostedInstrument
