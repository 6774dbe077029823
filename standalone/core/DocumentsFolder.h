#pragma once

#include <juce_core/juce_core.h>

namespace DocumentsFolder
{
/**
    The desktop's documents folder: XDG_DOCUMENTS_DIR of the user's user-dirs.dirs (in XDG_CONFIG_HOME,
    else ~/.config) when it names one, else ~/Documents. The folder need not exist.
*/
juce::File get();
/** The folder that save dialogs propose: the documents folder, made when missing; home when it cannot be made. */
juce::File getOrCreate();
} // namespace DocumentsFolder
