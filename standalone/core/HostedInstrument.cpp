/*
 * Settles where the instrument's library lies and builds the fixed description that goes with it.
 * createInstrumentDescription stores the result of getLibraryPath in fileOrIdentifier, and
 * getMissingMessage later reads the path back from there, so the message names the path chosen at
 * that time even if the files have changed since.
 */
#include "standalone/core/HostedInstrument.h"

#include "standalone/core/InstrumentIconData.h"

#include <cstdlib>

namespace HostedInstrument
{

const char* const kLibraryPath = "/usr/local/lib/vst3/Nimbra.vst3/Contents/x86_64-linux/Nimbra.so";
const char* const kPathVariable = "NIMBRA_INSTRUMENT_LIBRARY";

juce::String getUserLibraryPath()
{
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory)
        .getChildFile(".vst3/Nimbra.vst3/Contents/x86_64-linux/Nimbra.so")
        .getFullPathName();
}

juce::String getLibraryPath()
{
    const char* overridden = std::getenv(kPathVariable);
    // The override is returned without checking that the file exists, so a wrong path does not
    // fall back to an installed bundle. A variable set to an empty text counts as unset.
    if (overridden != nullptr && overridden[0] != 0) return juce::String::fromUTF8(overridden);
    // The fixed path first, then the user's VST 3 folder, where a bundle installed per user lies.
    if (!juce::File(kLibraryPath).existsAsFile() && juce::File(getUserLibraryPath()).existsAsFile())
        return getUserLibraryPath();
    // Also reached when neither file exists, so the result is never empty and the missing message
    // has a path to show.
    return kLibraryPath;
}

void createInstrumentDescription(juce::PluginDescription& description, juce::Image& icon)
{
    description = juce::PluginDescription();
    description.name = "Nimbra";
    description.descriptiveName = {};
    description.pluginFormatName = "VST";
    description.category = "Synth";
    description.manufacturerName = "Halcyra";
    description.version = "1.0.0.0";
    description.fileOrIdentifier = getLibraryPath();
    description.lastFileModTime = juce::Time();
    // The value has eleven hex digits, too many for the 32-bit parser.
    description.lastInfoUpdateTime = juce::Time(juce::String("15fb8fb62f7").getHexValue64());
    description.uniqueId = static_cast<int>(juce::String("4b737472").getHexValue32());
    description.deprecatedUid = description.uniqueId;
    description.isInstrument = true;
    description.numInputChannels = 0;
    description.numOutputChannels = 16;
    description.hasSharedContainer = false;
    // The first image format that recognises the data decodes it; data that no format reads gives an empty image.
    icon = juce::ImageFileFormat::loadFrom(InstrumentIconData::png, InstrumentIconData::pngSize);
}

juce::String getMissingTitle()
{
    return juce::String("Nimbra") + " VST plugin not found";
}

juce::String getMissingMessage(const juce::PluginDescription& description)
{
    juce::String message = juce::String("Cannot find ") + "Nimbra" + " DLL at: " + description.fileOrIdentifier;
    // The fixed path is chosen when both places lack the library, so both are named. An overriding
    // path or the user's own appears alone.
    if (description.fileOrIdentifier == kLibraryPath) message << " (nor at " << getUserLibraryPath() << ")";
    return message + " Reinstalling " + "Nimbra" + " may resolve this issue.";
}

} // namespace HostedInstrument
