#pragma once

// A part engine for widget tests: its data folder (and so its images folder) is the test's choice.

#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"

#include <string>
#include <utility>

namespace widgettest
{
/** An engine whose data folder the test chooses; its patch names are set through setSourceNames. */
class FolderEngine : public XjEngine
{
public:
    explicit FolderEngine(std::string folderIn) : XjEngine(nullptr, 1, 8), folder(std::move(folderIn)) {}
    void applyParameter(int, float) override {}
    int render(XjAudioBufferStereoBundle**, int, int, void*, float, float, int, int) override { return 0; }
    void getDataFolder(XjString& path) override { path = folder.c_str(); }
    std::string folder;
};
} // namespace widgettest
