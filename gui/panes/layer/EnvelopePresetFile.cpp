/*
 * Checks the arguments, then hands envelope presets to the part engine, loading them inside an
 * undo step and the render lock.
 */
#include "gui/panes/layer/EnvelopePresetFile.h"

#include "gui/panes/layer/LayerPageUndo.h"

#include "engine/part/SynthEngine.h"

namespace EnvelopePresetFile
{
bool load(SynthEngine* part, int partBase, int envelopeId, const char* path)
{
    if (part == nullptr || envelopeId < 0 || path == nullptr) return false;
    // Outlives the render lock: it is destroyed on return, after the lock is released.
    LayerPageUndoStep step(part, "Envelope Preset", partBase, -2, kUndoTag);
    part->enterRenderLock();
    const int read = part->loadEnvelopePreset(envelopeId, path);
    part->leaveRenderLock();
    return read != 0;
}

void save(SynthEngine* part, int envelopeId, const char* path)
{
    // Unlike load, a refused save reports nothing to the caller.
    if (part == nullptr || envelopeId < 0 || path == nullptr) return;
    part->saveEnvelopePreset(envelopeId, path);
}
} // namespace EnvelopePresetFile
