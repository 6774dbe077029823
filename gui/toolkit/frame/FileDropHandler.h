#pragma once

#include "foundation/XjString.h"

class CDragContainer;

/** Receives the path of each file dropped on (or chosen for) a control. */
class FileDropHandler
{
public:
    virtual ~FileDropHandler() = default;
    virtual void fileDropped(const XjString& path) = 0;
};

/** Passes every file item of the drag to handler, in order; text items are skipped. */
void passDroppedFiles(const CDragContainer* drag, FileDropHandler& handler);
