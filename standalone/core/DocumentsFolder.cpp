/*
 * Finds the documents folder in the desktop's user-dirs.dirs file and falls back to a fixed name
 * under home. getOrCreate builds on get and also makes the folder.
 */
#include "standalone/core/DocumentsFolder.h"

namespace DocumentsFolder
{
juce::File get()
{
    const juce::File home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const juce::String configHome = juce::SystemStats::getEnvironmentVariable("XDG_CONFIG_HOME", {});
    // An unset or relative XDG_CONFIG_HOME counts as absent.
    const juce::File config = juce::File::isAbsolutePath(configHome) ? juce::File(configHome) : home.getChildFile(".config");
    juce::StringArray lines;
    config.getChildFile("user-dirs.dirs").readLines(lines);
    for (const auto& line : lines)
    {
        const juce::String entry = line.trim();
        if (!entry.startsWith("XDG_DOCUMENTS_DIR=")) continue;
        // The value is "$HOME/<folder>" or an absolute path; "$HOME/" alone means the home folder itself.
        const juce::String value = entry.fromFirstOccurrenceOf("=", false, false).trim().unquoted();
        // With home /home/u, "$HOME/Docs" loses its first five characters and becomes
        // "/home/u/Docs".
        const juce::String path = value.startsWith("$HOME") ? home.getFullPathName() + value.substring(5) : value;
        // A relative path is passed over and the search goes on with the later lines.
        if (juce::File::isAbsolutePath(path)) return juce::File(path);
    }
    return home.getChildFile("Documents");
}

juce::File getOrCreate()
{
    const juce::File documents = get();
    if (documents.isDirectory() || documents.createDirectory().wasOk()) return documents;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}
} // namespace DocumentsFolder
