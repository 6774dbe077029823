#include "engine/part/PresetDocument.h"
#include "engine/part/SynthEngine.h"

#include "foundation/PreferencesStore.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace
{
constexpr const char* kTuningFolderMarker = "Settings Library/Presets/Tuning File";
constexpr int kErrorSlot = 1;

/** "ScaleScope" of scope "General": its leading digits, 2 when missing. */
int readScaleScope()
{
    XjString text;
    getPreference("General", "ScaleScope", text, "2");
    return std::atoi(text.getText());
}

/** The name from the first case-insensitive occurrence of the tuning folder on; false when absent. */
bool findTuningRelativePath(const char* name, std::string& relative)
{
    std::string normal(name != nullptr ? name : "");
    for (char& c : normal)
        if (c == '\\') c = '/';
    const size_t length = std::strlen(kTuningFolderMarker);
    for (size_t at = 0; at + length <= normal.size(); ++at)
        if (strncasecmp(normal.c_str() + at, kTuningFolderMarker, length) == 0)
        {
            // The folder's own spelling: names written on a case-insensitive file system may differ.
            relative = kTuningFolderMarker + normal.substr(at + length);
            return true;
        }
    return false;
}

/** A tuning text holds no NUL byte and at least one section line. */
bool looksLikeTuningText(const std::string& bytes)
{
    if (bytes.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start < bytes.size())
    {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        const char* line = bytes.c_str() + start;
        const size_t n = end - start;
        if ((n >= 8 && strncasecmp(line, "[Tuning]", 8) == 0) ||
            (n >= 14 && strncasecmp(line, "[Exact Tuning]", 14) == 0))
            return true;
        start = end + 1;
    }
    return false;
}
} // namespace

int SynthEngine::setTuningFile(const char* name, bool fromPatch)
{
    if (fromPatch)
    {
        tuningFileName = name != nullptr ? name : "";
        if (readScaleScope() != 2) return 0;
    }

    // The new table is built aside; the render's table changes only when the pitch does.
    const TuningTable equal;
    std::string relative;
    if (!findTuningRelativePath(name, relative) || PresetDocument::leavesFolder(relative.c_str()))
    {
        installTuning(equal);
        return 0;
    }
    XjString path;
    getDataFolder(path);
    appendPathComponent(path, relative.c_str());

    std::string bytes;
    XjIFStream stream(path.getText());
    if (!stream.isOpen() || !stream.readAllBytes(bytes))
    {
        installTuning(equal);
        return 0;
    }
    if (!looksLikeTuningText(bytes))
    {
        displayMessage("Error loading tuning file.", kErrorSlot);
        return 0;
    }

    TuningTable scratch;
    if (scratch.readTuningFile(path.getText()) == 0)
    {
        installTuning(equal);
        return 0;
    }
    installTuning(scratch);
    return 1;
}

void SynthEngine::installTuning(const TuningTable& table)
{
    // Loaders of other threads write the table under the state lock; the render only reads it.
    std::lock_guard<std::recursive_mutex> state(stateLock);
    if (std::memcmp(tuningTable.frequencies, table.frequencies, sizeof(table.frequencies)) == 0) return;
    LoadScope scope(*this);
    std::memcpy(tuningTable.frequencies, table.frequencies, sizeof(tuningTable.frequencies));
}

void SynthEngine::setTuningReference(float hz)
{
    if (!(hz > 220.0f)) return;
    std::lock_guard<std::recursive_mutex> state(stateLock);
    // A reference within a thousandth of a hertz is the same pitch (440 Hz gives a factor a rounding off 1).
    if (std::fabs(tuningTable.referenceFrequency() - hz) < 1.0e-3f) return;
    LoadScope scope(*this);
    tuningTable.setReferenceFrequency(hz);
}
