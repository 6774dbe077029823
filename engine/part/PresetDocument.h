#pragma once

#include "foundation/XjString.h"

#include <functional>

class ArchiveElement;
class XjEngine;

/**
    Reading and writing the small single-root documents a part exchanges with
    its preset files: read from a file (inside a sub-preset load of the engine)
    or from a text, written into a text without header lines and saved
    atomically.
*/
namespace PresetDocument
{
/** Called with the root element; answers the loader's result. */
using Reader = std::function<int(ArchiveElement& root)>;
/** Called with the cursor after the root's start tag was begun; writes attributes and children. */
using Writer = std::function<void(ArchiveElement& element)>;

/**
    Opens the document at path and, when its root is rootName, hands the root to read
    with the engine's load mask set for a sub-preset (restored afterwards). 0 when the
    file is missing or does not parse or the root has another name.
*/
int readFile(XjEngine& engine, const char* path, const char* rootName, const Reader& read);
/** As readFile on a text, leaving the load mask alone. */
int readText(const char* text, const char* rootName, const Reader& read);
/** Empties text and writes the document: "<rootName " + what write adds + "</rootName>". */
void writeText(XjString& text, const char* rootName, const Writer& write);
/** Writes text to path through a temporary file and a rename; false when that failed. */
bool saveText(const char* path, const XjString& text);
/** A ".." component ("/" or "\\" separated) would lead a stored relative path out of its folder. */
bool leavesFolder(const char* relativePath);
} // namespace PresetDocument
