#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class MainHostWindow;

/**
    Turns loop files into groove libraries by running the separate TESSEL
    converter program, then reports its outcome. The converter is started with
    an argument vector (never through a shell), so chosen paths reach it intact
    whatever characters they hold. It leaves its status text in a folder made
    for the run (only the user may enter it), so no other local user can plant
    the text shown. The message thread waits for it to end.
*/
class GrooveLibraryImport
{
public:
    /** Shows one alert: title, message, and whether it is a warning. */
    using AlertSink = std::function<void(const juce::String& title, const juce::String& message, bool warning)>;

    /** The TESSEL folder as built: the common application-data folder + "/Halcyra/TESSEL/". */
    static juce::String getTesselFolderPath();
    /** The TESSEL folder in use: the built path, or a link's absolute target. */
    static juce::String getTesselFolderInUse();
    /** The converter program: common application-data folder + "/Halcyra/TESSEL Converter/TESSELConverter_v2.exe". */
    static juce::String getConverterPath();
    /** The name of the converter's status file inside the folder made for one run. */
    static constexpr const char* kStatusFileName = "TC_status.txt";

    /**
        The converter's arguments, program first: the converter, statusFile,
        the user libraries folder, "Miscellaneous", then each chosen path, one
        argument each.
    */
    static juce::StringArray buildArguments(const juce::String& statusFile, const juce::String& userLibrariesFolder,
                                            const juce::StringArray& chosenPaths);

    /** Runs the conversion for these paths and reports the outcome through alert. */
    static void importGrooveLibraries(const juce::StringArray& chosenPaths, const AlertSink& alert);
    /** The same, reporting through the main window's alerts. */
    static void importGrooveLibraries(MainHostWindow& owner, const juce::StringArray& chosenPaths);

    /**
        The "Import REX Files" command: lets the user choose files and folders
        (starting where the last import started), imports them and remembers the
        first one under "TesselConverterFolder".
    */
    static void chooseAndImport(MainHostWindow& owner);

    /** Most bytes of status text that are shown. */
    static constexpr int kMaxStatusBytes = 4999;
};
