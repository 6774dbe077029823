/*
 * Turns the file items of a drag into fileDropped calls; each path is a temporary, so a handler
 * must copy what it keeps.
 */
#include "gui/toolkit/frame/FileDropHandler.h"

#include "platform/gui/CDragContainer.h"

void passDroppedFiles(const CDragContainer* drag, FileDropHandler& handler)
{
    if (drag == nullptr) return;
    for (int32_t i = 0; i < drag->getCount(); ++i)
    {
        const CDragContainer::Item* item = drag->getItem(i);
        if (item == nullptr || item->type != CDragContainer::kFile) continue;
        handler.fileDropped(XjString(item->data.c_str()));
    }
}
