#pragma once

#include "foundation/ObjectArchive.h"

#include <string>

/** The text of one element named tag whose content write fills (it ends the start tag itself). */
template <typename Write>
std::string writeElementText(const char* tag, Write&& write)
{
    XjString written;
    ObjectArchive archive(&written);
    ArchiveElement out;
    archive.openForWrite(out);
    out.writeStart(tag);
    write(out);
    out.writeEnd(tag);
    archive.close();
    return written.getText();
}

/** Parses text and hands its root element to read; false when the text has no root. */
template <typename Read>
bool readRootElement(const std::string& text, Read&& read)
{
    XjString source(text.c_str());
    ObjectArchive archive(&source);
    ArchiveElement document;
    if (!archive.openForRead(document)) return false;
    ArchiveElement root;
    if (!document.nextChild(root)) return false;
    read(root);
    archive.close();
    return true;
}
