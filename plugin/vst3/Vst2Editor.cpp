#include "plugin/vst3/Vst2Editor.h"

#include "plugin/vst3/Vst2Plug.h"

KestrinVst2Editor::KestrinVst2Editor(XjPlug& shell, XjEngine* shellEngine)
    : KestrinVST3_Editor(nullptr, nullptr), plug(shell)
{
    host = &shell;
    engine = shellEngine;
}

void KestrinVst2Editor::applyWindowSize(int& width, int& height)
{
    KestrinVST3_Editor::applyWindowSize(width, height);
    if (isFrameOpen()) plug.callHost(Vst2::audioMasterSizeWindow, width, height);
}
