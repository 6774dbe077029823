#pragma once

#include <cstddef>
#include <string>

/** Safe replacement of whole files for the MIDI writers. */
namespace MidiFileOutput
{
/** Result of replaceFile. */
enum class Result
{
    ok,
    cannotCreate, ///< the temporary file could not be made (no folder, no permission)
    writeFailed   ///< writing, closing or renaming failed; the old file is untouched
};

/** Writes the bytes to a temporary file in path's folder and renames it over path. */
Result replaceFile(const std::string& path, const void* data, size_t size);
} // namespace MidiFileOutput
