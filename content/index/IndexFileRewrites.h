#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

/*
    Edits of index and object files in place, without parsing them whole. Both
    write the new file beside the old one and rename it into place, so a failed
    write leaves the old file as it was.
*/

/**
    Rewrites the lines of an index file that hold the attribute with one of
    oldValues (one "ATTR" element per line, as saved indexes are printed): each
    becomes ' <ATTR NAME="attribute" VALUE="newValue" />', or is dropped when
    newValue is null. Every other line stays byte for byte. False when the file
    cannot be read or written.
*/
bool rewriteAttributeLines(const char* indexPath, const char* attribute, const XjStringList& oldValues,
                           const char* newValue);

/**
    Finds the attribute text ("ATTRIB_VALUE_DATA") of an object file: its decoded
    text, and the byte offsets of its first character and of its closing ';'
    (end = start - 1 for an empty text). False when the file holds none.
*/
bool readAttributeTextFromFile(const char* path, XjString& text, int& start, int& end);

/** Replaces the object file's attribute text by newText (which ends with ';'); false when it has none. */
bool replaceAttributeTextInFile(const char* path, const char* newText);
