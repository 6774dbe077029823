/*
 * Answers questions about a part by reading its parameters on demand: the tempo scaled by its time
 * step, the folder a wavetable lies in and what a waveform preview should draw. Parameter answers
 * are computed afresh on each call. The wavetable list and the preview noise are instead
 * process-wide, built on first use and shared by all parts from then on.
 */
#include "engine/part/PartQueries.h"

#include "engine/part/XjEngine.h"
#include "dsp/SharedRandom.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

namespace PartQueries
{
float timeScaleFactor(int step)
{
    switch (step)
    {
    case 0:
        return 0.25f;
    case 1:
        return 0.3333f;
    case 2:
        return 0.5f;
    case 4:
        return 2.0f;
    case 5:
        return 3.0f;
    case 6:
        return 4.0f;
    // Step 3 lands here too, as the neutral middle of the scale.
    default:
        return 1.0f;
    }
}

float getScaledTempo(XjEngine& part, float hostTempo)
{
    return hostTempo * timeScaleFactor(paramToInt(part.getParameter(kTimeScaleId)));
}

void getMultisampleLayerNames(XjStringList& list)
{
    for (int i = 0; i < 4; ++i)
    {
        XjString text("");
        text.appendFormat("%d", i);
        list.add(text.getText());
    }
}

//==============================================================================
void getWavetablesFolder(XjEngine& part, XjString& path)
{
    part.getDataFolder(path);
    appendPathComponent(path, "Wavetables");
}

namespace
{
struct WavetableList
{
    std::once_flag filled;
    // Entry i belongs to entry i of paths, so both lists must grow together.
    XjStringList names;
    XjStringList paths;
};

WavetableList& wavetables()
{
    static WavetableList list;
    return list;
}

void collectWavetables(const XjString& folder, WavetableList& list, int depth)
{
    // Bounds the recursion, so folders that loop back on themselves still end; whatever lies
    // deeper is left out.
    if (depth > kMaxFolderDepth) return;
    XjStringList children;
    listFolderEntries(folder.getText(), children, true);
    for (int i = 0; i < children.count; ++i)
    {
        XjString child(folder);
        appendPathComponent(child, *children.at(i));
        // A folder with subfolders only groups others: it is searched but not listed itself.
        if (countSubfolders(child.getText()) > 0)
        {
            collectWavetables(child, list, depth + 1);
            continue;
        }
        std::unique_ptr<XjString> name(newFileNameWithoutExtension(child.getText()));
        // An entry is added even when no name could be made, since skipping it would shift names
        // against paths.
        list.names.add(name != nullptr ? name->getText() : "");
        list.paths.add(child.getText());
    }
}
} // namespace

bool findWavetable(XjEngine& part, const char* name, XjString& path)
{
    WavetableList& list = wavetables();
    // The first call fills the list from its own part's data folder, even when name is null. Later
    // calls reuse it, so folders added afterwards are not found. Of two wavetables with the same
    // name, the one listed first wins.
    std::call_once(list.filled,
                   [&]
                   {
                       XjString root;
                       getWavetablesFolder(part, root);
                       collectWavetables(root, list, 0);
                   });
    if (name == nullptr) return false;
    for (int i = 0; i < list.names.count; ++i)
        if (list.names.at(i)->compare(name) == 0)
        {
            path = *list.paths.at(i);
            return true;
        }
    return false;
}

//==============================================================================
int previewKindForOscType(int type)
{
    switch (type)
    {
    case 0:
        return 0;
    case 1:
        return 3;
    case 3:
        return 2;
    case 5:
        return 1;
    case 8000:
        return 4;
    // Type 2 gets 2 - 2 = 0, the same kind as type 0; the preview's noise flag tells them apart.
    default:
        return type - 2;
    }
}

int previewKindForModulatorWave(int wave)
{
    switch (wave)
    {
    case 2:
        return 2;
    case 3:
        return 1;
    case 4:
        return 0;
    case 5:
        return 4;
    default:
        return 3;
    }
}

WaveformPreview describeWaveformPreview(XjEngine& part, int layer, int which)
{
    // Layers lie 422 ids apart from id 7 on: layer 2 starts at 7 + 422 * 2 = 851.
    const int base = 7 + 422 * layer;
    auto stepped = [&](int index) { return paramToInt(part.getParameter(base + index)); };
    auto value = [&](int index) { return part.getParameter(base + index); };

    WaveformPreview preview;
    preview.oscType = stepped(0);
    preview.kind = previewKindForOscType(preview.oscType);
    preview.noise = preview.oscType == 2;
    int shape = 14, symmetry = 15, sync = 18;
    if (which == -2 || which == -3)
    {
        const int wave = stepped(which == -2 ? 81 : 93);
        // The mapping counts from one above the stepped index: index 3 is passed as 4 and gives
        // kind 0, with noise set.
        preview.kind = previewKindForModulatorWave(wave + 1);
        preview.noise = wave == 3;
        // Each modulator keeps its three values side by side, 83 to 85 or 87 to 89, unlike the
        // oscillator's 14, 15 and 18.
        shape = which == -2 ? 83 : 87;
        symmetry = shape + 1;
        sync = shape + 2;
    }
    preview.shape = value(shape);
    preview.symmetry = value(symmetry);
    preview.sync = value(sync);
    return preview;
}

int fillNoisePreview(int count, float* values)
{
    // Drawn once, so repeated previews show the same noise.
    static const auto table = []
    {
        std::array<float, kPreviewNoiseCount> noise{};
        for (float& v : noise)
            v = randomBipolar();
        return noise;
    }();
    const int n = std::clamp(count, 0, kPreviewNoiseCount);
    std::copy_n(table.begin(), n, values);
    return n;
}
} // namespace PartQueries
