#include "gui/browser/XjDragSource.h"

#include "foundation/XjString.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/X11DragAndDrop.h"

#include <filesystem>
#include <system_error>

bool XjDragSource::startFileDrag(CFrame* frame, int, int, const XjString& path)
{
    if (frame == nullptr || path.getLength() == 0) return false;
    // A drop target must never be handed a file that is not there.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path.getText(), error)) return false;
    CDragContainer drag;
    drag.addFile(path.getText());
    return X11DragAndDrop::of(*frame).beginDrag(drag);
}
