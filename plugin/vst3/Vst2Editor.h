#pragma once

#include "plugin/vst3/Vst3Editor.h"

class XjPlug;

/**
    The product's editor in the VST 2 form: the same editor the VST 3 form
    shows, driven by the VST 2 shell. Control changes reach the shell as the
    engine's host callback; a change of the window's size asks the host to
    resize its window (audioMasterSizeWindow).
*/
class KestrinVst2Editor : public KestrinVST3_Editor
{
public:
    /** shell: the VST 2 shell that owns the editor and is the engine's host callback; engine: its master engine. */
    KestrinVst2Editor(XjPlug& shell, XjEngine* shellEngine);

    void applyWindowSize(int& width, int& height) override;
    /**
        Takes the largest of the menu's magnifications, not above the present one, at which the window fits
        into width x height; the stored choice stays. False when none fits (the window then takes the
        smallest, which comes closest).
    */
    bool fitInto(int width, int height);

private:
    XjPlug& plug;
};
