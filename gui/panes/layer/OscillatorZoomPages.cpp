/*
 * Makes the page for a position on the oscillator zoom bar. The part and layer numbers are first
 * turned into flat base ids, which the pages add to their local ids to tag their controls. Each
 * call makes a new page and keeps no record of it.
 */
#include "gui/panes/layer/OscillatorZoomPages.h"

#include "gui/panes/layer/GranularityZoomPane.h"
#include "gui/panes/layer/HarmoniaZoomPane.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/layer/OscModulatorZoomPanes.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/layer/WaveformDisplayPane.h"

namespace
{
/** The halo of the unison picture's front line. */
constexpr CColor kUnisonHalo{0x0d, 0x13, 0x09, 0xff};
} // namespace

GOPane* makeOscillatorZoomPage(int position, int partIndex, int layer, GOControlListener* parent, XjEngine* engine,
                               WaveformDisplayCallback* callback)
{
    const int partBase = PartEditorIds::partBase(partIndex);
    const int L = PartEditorIds::layerBase(partIndex, layer);
    switch (position)
    {
    // This constructor takes the part base ahead of the layer base, the reverse of the others.
    // Both are ints, so a swap would compile.
    case 0: return new OscMainZoomPane(300, 20, partBase, L, parent, engine, callback, layer);
    case 1:
        return new OscFMZoomPane(320, 160, L, partBase, parent, engine, callback, layer,
                                 WaveformDisplayPane::kFmModulator);
    case 2: return new OscRingZoomPane(320, 160, L, partBase, parent, engine, callback, layer);
    case 4: return new OscUnisonZoomPane(320, 160, L, parent, engine, layer, kUnisonHalo);
    case 5: return new HarmoniaZoomPane(320, 170, L, partBase, parent, engine, callback, layer);
    case 6: return new GranularityZoomPane(320, 150, L, partBase, parent, engine, layer);
    // Position 3 and numbers outside the bar end here, so the caller must test for null.
    default: return nullptr;
    }
}
