#pragma once

// What the frame asks of the editor that owns it: the start and end of edit
// gestures (by parameter tag), the knob mode and a redraw pass.

#include <cstdint>

class VSTGUIEditorInterface
{
public:
    virtual ~VSTGUIEditorInterface() = default;
    /** An edit gesture on the parameter begins or ends. */
    virtual void beginEdit (int32_t /*index*/) {}
    virtual void endEdit (int32_t /*index*/) {}
    /** How knobs follow the mouse: 2 is linear. */
    virtual int32_t getKnobMode() const { return 2; }
    /** Redraws what is dirty now. */
    virtual void doIdleStuff() {}
};
