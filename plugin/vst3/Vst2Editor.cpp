/*
 * Adapts the shared editor to a VST 2 host, which owns the window and has to be asked to resize
 * it. The base is built with null arguments, and the shell then serves as its host.
 */
#include "plugin/vst3/Vst2Editor.h"

#include "gui/panes/master/MainMenuCommands.h"
#include "plugin/vst3/Vst2Plug.h"

#include <cmath>

KestrinVst2Editor::KestrinVst2Editor(XjPlug& shell, XjEngine* shellEngine)
    : KestrinVST3_Editor(nullptr, nullptr), plug(shell)
{
    host = &shell;
    engine = shellEngine;
}

void KestrinVst2Editor::applyWindowSize(int& width, int& height)
{
    KestrinVST3_Editor::applyWindowSize(width, height);
    // Sent after the base call, which takes both sizes by reference and may have changed them.
    if (isFrameOpen()) plug.callHost(Vst2::audioMasterSizeWindow, width, height);
}

bool KestrinVst2Editor::fitInto(int width, int height)
{
    const float current = getScale();
    // Runs from the largest magnification down, so the first that fits is the largest. With a
    // present scale of 1.0, an entry of 1.25 would be skipped; the 0.001 absorbs float rounding.
    for (int command = MainMenuCommands::kLastMagnify; command >= MainMenuCommands::kFirstMagnify; --command)
    {
        const float m = MainMenuCommands::magnificationOf(command);
        if (m > current + 0.001f) continue;
        // The window's size at m, as applyWindowSize makes it.
        const bool unscaled = m > 0.999f && m < 1.001f;
        const double scaled = m;
        const int w = unscaled ? kWidth - getHiddenLeft() : static_cast<int>((kWidth - getHiddenLeft()) * scaled);
        const int h = unscaled ? kHeight : static_cast<int>(kHeight * scaled);
        if (w > width || h > height) continue;
        // At the present magnification there is nothing to set, and the answer is true at once.
        return std::fabs(m - current) < 0.001f || setMagnification(m, false, false);
    }
    // Nothing fits: the smallest comes closest.
    const float smallest = MainMenuCommands::magnificationOf(MainMenuCommands::kFirstMagnify);
    if (smallest < current - 0.001f) setMagnification(smallest, false, false);
    return false;
}
