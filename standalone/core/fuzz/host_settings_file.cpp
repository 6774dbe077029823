// libFuzzer target: the standalone program's settings file, opened as the program opens it at start, then
// read as the transport bar (MIDI learnings), the program (host parameters) and the recording save dialog
// (last saved path) read it. A file that cannot be read is kept aside byte for byte and the settings start
// empty; a file that can is never rewritten by reading it; learned controls written back read the same.

#include "standalone/core/HostSettingsFile.h"
#include "standalone/core/MidiLearnState.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

namespace
{
juce::File home;

/** The bytes of file, or none when it is missing. */
juce::MemoryBlock bytesOf(const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData(bytes);
    return bytes;
}

/** Reads the values the program reads; aborts when the learned controls do not survive being written back. */
void readAsTheProgramDoes(juce::PropertiesFile& settings)
{
    MidiLearnState learned;
    if (const std::unique_ptr<juce::XmlElement> learnings = settings.getXmlValue("midiLearnings"))
        learned.restoreMidiLearnings(*learnings);
    MidiLearnState again;
    again.restoreMidiLearnings(*learned.createMidiLearningsXml());
    for (int index = 0; index < MidiLearnState::kNumLists; ++index)
        if (learned.getList(index)->size() > static_cast<size_t>(MidiLearnState::kMaxAssignments)) std::abort();
    // Lists 1 to 3 are the saved ones.
    for (int index = 1; index <= 3; ++index)
        if (*learned.getList(index) != *again.getList(index)) std::abort();
    for (const auto& list : learned.getAudioLists())
        if (list.size < 0 || list.size > MidiLearnState::kMaxAssignments) std::abort();

    if (const std::unique_ptr<juce::XmlElement> parameters = settings.getXmlValue("hostParameters"))
        for (const char* name : {"metVolume", "recFilesToSave", "tempo"})
            parameters->getDoubleAttribute(name, -1.0);

    juce::RecentlyOpenedFilesList recent;
    recent.setMaxNumberOfItems(10);
    recent.restoreFromString(settings.getValue("lastSavedRecordingPath"));
    if (recent.getNumFiles() > 0) recent.getFile(0).getParentDirectory();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/nimbra-fuzz-settings-XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    home = juce::File(juce::String(pattern));
    setenv("HOME", pattern, 1);
    std::atexit([] { home.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file = HostSettingsFile::createOptions().getDefaultFile();
    if (!file.getParentDirectory().isAChildOf(home)) std::abort();
    file.getParentDirectory().deleteRecursively();
    if (!file.getParentDirectory().createDirectory() || !file.replaceWithData(data, size)) return 0;
    const juce::MemoryBlock written(data, size);
    {
        juce::ApplicationProperties properties;
        const juce::String problem = HostSettingsFile::open(properties);
        juce::PropertiesFile* settings = properties.getUserSettings();
        if (settings == nullptr) std::abort();
        if (problem.isNotEmpty())
        {
            // Kept aside whole, and the program starts with empty settings.
            const juce::File kept = file.getSiblingFile(file.getFileName() + ".damaged");
            if (bytesOf(kept) != written || settings->getAllProperties().size() != 0) std::abort();
        }
        readAsTheProgramDoes(*settings);
        if (HostSettingsFile::save(properties).isNotEmpty()) std::abort();
        if (problem.isEmpty() && bytesOf(file) != written) std::abort();
    }
    if (file.exists() && bytesOf(file) != written) std::abort();
    return 0;
}
