#pragma once

#include <string>

class SynthEngine;
class XjString;

/** The file name of a preset path without its folder and extension. */
std::string layerPresetName(const XjString& path);

/**
    One named undo step around an edit of a layer page: unless the part's undo history is
    already suppressed, the step is recorded and recording is suppressed under the pane's tag
    until the object goes, so that the parameters the edit changes leave no steps of their own.
*/
class LayerPageUndoStep
{
public:
    /** part: the part engine (may be null: nothing is recorded); partBase: the part's first flat id. */
    LayerPageUndoStep(SynthEngine* part, const char* name, int partBase, int id, int suppressTag);
    ~LayerPageUndoStep();
    LayerPageUndoStep(const LayerPageUndoStep&) = delete;
    LayerPageUndoStep& operator=(const LayerPageUndoStep&) = delete;

private:
    SynthEngine* part;
    int tag;
    bool suppressing = false;
};
