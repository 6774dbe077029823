#pragma once

#include "foundation/XjString.h"

#include <string>

class XjStringList;

/*
    Path text operations.

    A path is UTF-8 text in an XjString. Every reading operation accepts both
    "/" and "\" as separators; operations that join insert "/". At the system
    call a path is put in "/" form (toSystemPath).
*/

//==============================================================================
/** True for "/" and "\". */
inline bool isPathSeparator(char c)
{
    return c == '/' || c == '\\';
}

/** The path in "/" form, as handed to the operating system. A null path gives "". */
std::string toSystemPath(const char* path);

//==============================================================================
/** Appends "/" unless the path ends with "/" (an empty path becomes "/"), then the name. */
void appendPathComponent(XjString& path, const char* name);
void appendPathComponent(XjString& path, const XjString& name);

/** A new string (1024-byte reserve) holding base joined with name; the caller deletes it. */
XjString* newJoinedPath(const char* base, const char* name);

/** out = base joined with name. */
void joinPathInto(const char* base, XjString& out, const char* name);

//==============================================================================
/** A new string with the parent folder, or null (a one-component path has none). C:/a gives C:\ . */
XjString* newParentFolder(const char* path);

/** A new string with the last component; one trailing separator is ignored. */
XjString* newFileName(const char* path);
/** The last component into out. */
void getFileName(const char* path, XjString& out);
/** newFileName without its extension. */
XjString* newFileNameWithoutExtension(const char* path);

/** The position after the last separator before the final byte; the whole path or null when none. */
const char* findFileNamePart(const char* path, bool wholeWhenNone);
/** As findFileNamePart, counting only "/" as a separator (packed-archive member paths). */
const char* findFileNamePartSlashOnly(const char* path, bool wholeWhenNone);

/** The position after the last "."; null when there is none or it lies before the last separator. */
const char* getExtension(const char* path);

/**
    Splits the path (after a leading drive) into its non-empty components and
    copies component index to out (when given). componentCount (when given)
    receives the number of components, one less when the path is not a folder.
    Returns false when the component is missing, is the last one of a path that
    is not a folder, or the path is a bare drive.
*/
bool getPathComponent(const char* path, int index, XjString* out, int* componentCount);
/** The componentCount of getPathComponent. */
int getPathDepth(const char* path);

/**
    For an absolute path inside the folder base: the position in path of the
    rest below base (behind its separator); null otherwise. The match is made
    on whole components, with "/" and "\" counted as equal.
*/
const char* pathRemainderBelow(const char* path, const char* base);

/**
    When path lies below base, skips the first levels components of the rest and
    gives the remaining text in out (true). False with out unchanged when there
    are too few components; false with out emptied when path is not below base.
*/
bool pathBelowAfterLevels(const char* base, const char* path, XjString& out, int levels);

//==============================================================================
/** 1 when the paths differ in length or any byte ("/" and "\" counting as equal); 0 otherwise. */
int pathsDiffer(const char* a, const char* b);

/** Text prefix test of both paths in "/" form (case-sensitive, not component-wise). */
bool pathStartsWith(const char* path, const char* prefix);

void toForwardSlashes(XjString& path);
void toBackslashes(XjString& path);

/** True when the path begins with a separator or its second byte is ":". */
bool isAbsolutePath(const char* path);

/**
    Removes "." components and resolves ".." against the components before
    them, in place, when the path holds "/../", "/./", "\..\" or "\.\".
    Components are joined with "/"; a leading separator stays. Paths longer
    than 2047 bytes are left unchanged.
*/
void normalizeDotDot(XjString& path);

/**
    Converts path between its absolute form and a form relative to the folder
    base; out first receives a copy of path. To absolute: an empty path gives
    base, a relative one base joined with it (1); an absolute path gives 0.
    To relative (absolute paths only): "./" for base itself, the rest for a
    path below base, else "../" steps up to the common folder unless
    noParentSteps, which searches base's last component in path instead.
    Returns 1 on success, 0 on failure (out emptied when the walk up fails).
*/
int convertPathRelativeTo(const char* path, bool toAbsolute, const char* base, XjString* out,
                          bool noParentSteps);

/**
    Converts path against each folder in order; the first conversion that works
    (and, to absolute, names an existing file) goes to out. 1 when found, else 0.
*/
int resolveAgainstFolders(const char* path, bool toAbsolute, const XjStringList& folders, XjString& out);
