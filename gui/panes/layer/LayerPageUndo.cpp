/*
 * Trims preset paths to bare names, and turns an edit into one undo step by recording it first and
 * suppressing further recording for the object's lifetime.
 */
#include "gui/panes/layer/LayerPageUndo.h"

#include "engine/part/SynthEngine.h"
#include "engine/part/UndoManager.h"
#include "foundation/XjString.h"
#include "gui/panes/common/PartEditorIds.h"

std::string layerPresetName(const XjString& path)
{
    std::string name = path.getText() != nullptr ? path.getText() : "";
    const size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    const size_t dot = name.find_last_of('.');
    // A leading dot is kept: "a/.x" gives ".x", while "a/b.c.d" gives "b.c".
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return name;
}

LayerPageUndoStep::LayerPageUndoStep(SynthEngine* partEngine, const char* name, int partBase, int id, int suppressTag)
    : part(partEngine), tag(suppressTag)
{
    UndoManager* undo = part != nullptr ? part->getUndoManager() : nullptr;
    if (undo == nullptr || undo->isSuppressed()) return;
    // A partBase of kPartBase + 3 * kPartStride gives index 3.
    const int partIndex = (partBase - PartEditorIds::kPartBase) / PartEditorIds::kPartStride;
    undo->recordUndoStep(name, part, partIndex, id, false, 0);
    undo->beginSuppress(tag);
    suppressing = true;
}

LayerPageUndoStep::~LayerPageUndoStep()
{
    // A step nested in another never set the flag, so the outer suppression stays in place.
    if (suppressing) part->getUndoManager()->endSuppress(tag);
}
