#pragma once

#include "foundation/XjString.h"

/*
    Symbolic-link files: the program's own portable links. The whole file is the
    one line <SYMLINK target="TEXT" /> where TEXT is the path of the target
    relative to the link, the link file itself counting as one folder level
    (a link /A/B/link to /A/C/file stores ../../C/file).
*/

/**
    Reads the link file at linkPath (opened unchanged). On success target (when
    given) becomes the link's folder followed by the stored text without its
    leading "..", and relative (when given) "../" followed by the stored text
    without its first three bytes. False when the file is not a link file.
*/
bool readSymlink(const char* linkPath, XjString* target, XjString* relative);

/**
    When path is a link file, out is its final target (chains followed, at most
    kMaxSymlinkHops links), with any ".." that leaves a packed archive resolved;
    otherwise out is path.
*/
void resolveSymlinks(const char* path, XjString& out);

/** Longest chain of link files that is followed. */
constexpr int kMaxSymlinkHops = 32;

/** Writes a link file at linkPath pointing at targetPath; with resolveTarget the target's own links are
 * followed first. */
bool createSymlink(const char* linkPath, const char* targetPath, bool resolveTarget);

/** Writes the link file with the given stored text; false when it cannot be written. */
bool writeSymlinkFile(const char* linkPath, const char* text);

/**
    Splits at "/", drops empty components, removes a component for each
    following "..", joins with "/" (a leading "/" is dropped). At most 256
    components are used. When a ".." finds nothing to remove, out is the input.
*/
void normalizePath(const char* path, XjString& out);
