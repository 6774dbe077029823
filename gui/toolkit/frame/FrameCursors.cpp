/*
 * Keeps a process-wide list of frames and one current cursor, and sets that cursor on the listed
 * frames as an override. The foundation reaches it through showOnEveryFrame, and add brings a
 * joining frame up to date. The list holds plain pointers, so a frame must be removed before it is
 * destroyed.
 */
#include "gui/toolkit/frame/FrameCursors.h"

#include "foundation/SystemHelpers.h"
#include "foundation/UnloadRelease.h"
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <vector>

namespace
{
std::vector<CFrame*>& frames()
{
    // Never destroyed with the statics (the foundation may still call the handler while the process ends);
    // freed at unload.
    static std::vector<CFrame*>* list = UnloadRelease::make(list);
    return *list;
}

CCursorType& shown()
{
    static CCursorType type = kCursorDefault;
    return type;
}

void showOnEveryFrame(int cursorKind)
{
    // Stored before the loop and kept even with no frames, so a frame added later picks it up.
    shown() = FrameCursors::ofKind(cursorKind);
    for (CFrame* frame : frames()) frame->setOverrideCursor(shown());
}
} // namespace

CCursorType FrameCursors::ofKind(int cursorKind)
{
    switch (cursorKind)
    {
    case kCursorWait: return kCursorBusy;
    case kCursorCross: return kCursorCrosshair;
    // The arrow and unknown kinds both lift the override.
    default: return kCursorDefault;
    }
}

void FrameCursors::add(CFrame& frame)
{
    std::vector<CFrame*>& list = frames();
    if (list.empty()) setCursorHandler(&showOnEveryFrame);
    if (std::find(list.begin(), list.end(), &frame) == list.end()) list.push_back(&frame);
    frame.setOverrideCursor(shown());
}

void FrameCursors::remove(CFrame& frame)
{
    std::vector<CFrame*>& list = frames();
    list.erase(std::remove(list.begin(), list.end(), &frame), list.end());
}

CCursorType FrameCursors::current()
{
    return shown();
}
