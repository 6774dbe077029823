#pragma once

class CFrame;
class XjString;

/**
    Mix-in of views that drag a file out of the editor window: the file is offered
    to the window under the pointer as a "text/uri-list" (XDND), and the drag
    follows the pointer until it is released.
*/
class XjDragSource
{
public:
    /**
        Starts dragging the file at path out of frame's window; the drag starts at the
        pointer, so x and y are not used. False (no drag) without an open frame, with
        an empty path, or when the path names no file.
    */
    bool startFileDrag(CFrame* frame, int x, int y, const XjString& path);
};
