#pragma once

#include <juce_data_structures/juce_data_structures.h>

/**
    The program's settings file: a JUCE properties file in XML named after the
    application ("Nimbra.settings" in ~/.Nimbra), saved 3000 ms after the last
    change. Only the user settings are used.
*/
namespace HostSettingsFile
{

/** The properties-file options of the settings file. */
juce::PropertiesFile::Options createOptions();

/**
    Gives the application its settings file and opens it. A file that exists but
    cannot be read is never overwritten with defaults: it is moved aside (a
    sibling named "<name>.damaged") and the program starts with empty settings;
    when it cannot be moved, nothing is saved during this run. A file that JUCE's
    XML code cannot read safely (itself or a value read as XML: a processing
    instruction past the declaration, on which the reader may never end; text
    followed by an element inside an element, which makes the writer crash;
    elements nested deeper than 256 levels, which overflow the reader's stack)
    counts as one that cannot be read, and is not read at all. Nothing the
    program writes holds either. Returns the message for the user in that case,
    empty when the file was read or absent.
*/
juce::String open(juce::ApplicationProperties& properties);

/** The title of the message that open returns. */
juce::String getDamagedTitle();

/**
    Saves the user settings when they have changed. Returns the message for the
    user when the file cannot be written (the file on disk stays as it was); empty
    when saved, unchanged, or not to be saved during this run.
*/
juce::String save(juce::ApplicationProperties& properties);

/** The title of the message that save returns. */
juce::String getSaveFailedTitle();

} // namespace HostSettingsFile
