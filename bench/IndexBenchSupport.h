#pragma once

// Support of the index and browser benchmarks: one object document as the
// libraries store it, with its attribute text, for an index to be built from.

#include "foundation/ObjectArchive.h"

#include <string>

namespace indexbench
{
/** Writes an object document at path whose descriptor carries the attribute text; false when it cannot. */
inline bool writeIndexedObject(const std::string& path, const std::string& attributes)
{
    ObjectFileArchive archive(path.c_str());
    ArchiveElement writer;
    if (!archive.openForWrite(writer)) return false;
    writer.writeStart("ZuzavUvivur");
    writer.endStartTag();
    writer.writeStart("ENTRYDESCR");
    writer.writeAttribute("ATTRIB_VALUE_DATA", attributes.c_str());
    writer.endStartTag();
    writer.writeEnd("ENTRYDESCR");
    writer.writeEnd("ZuzavUvivur");
    return archive.close();
}
} // namespace indexbench
