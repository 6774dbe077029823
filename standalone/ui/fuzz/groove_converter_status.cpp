// libFuzzer target: the status file the groove converter leaves, taken as the import takes it. The text
// shown holds no character that the converter did not write (each unreadable sequence shows as U+FFFD),
// reads the same when taken again, and the file is gone afterwards.

#include "standalone/ui/GrooveConverterStatus.h"
#include "standalone/ui/GrooveLibraryImport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const juce::File file =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("nimbra-fuzz-status-" + juce::String(static_cast<int>(getpid())) + ".txt");
    if (!file.replaceWithData(data, size)) return 0;
    const juce::String shown = GrooveConverterStatus::take(file, GrooveLibraryImport::kMaxStatusBytes);
    if (file.exists()) std::abort();

    // What the converter wrote, as far as it is read: up to the limit and the first NUL.
    std::string written(reinterpret_cast<const char*>(data),
                        std::min<size_t>(size, static_cast<size_t>(GrooveLibraryImport::kMaxStatusBytes)));
    if (const size_t nul = written.find('\0'); nul != std::string::npos) written.resize(nul);
    size_t at = 0;
    for (auto p = shown.getCharPointer(); !p.isEmpty();)
    {
        const juce::juce_wchar c = p.getAndAdvance();
        if (c == 0xFFFD) continue;
        const std::string bytes = juce::String::charToString(c).toStdString();
        at = written.find(bytes, at);
        if (at == std::string::npos) std::abort();
        at += bytes.size();
    }
    const std::string text = shown.toStdString();
    if (GrooveConverterStatus::decode(text.data(), text.size()) != shown) std::abort();
    return 0;
}
