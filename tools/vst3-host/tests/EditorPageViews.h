#pragma once

// Pages of the editor that show more than their defaults: racks holding units and a layer's soundsource overlay,
// shared by the tests that read every page's layout and names.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/effects/EffectsPaneGroup.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <array>

namespace EditorPageViews
{
/** Part 1's common rack: the flat id of its first slot's kind. */
constexpr int kPartRackFirst = 662 + 2335;
/** Units of kinds a user meets: knobs only, knobs and menus on two pages, a meter, switches. */
constexpr std::array<int, 4> kPartRackUnits = {35, 14, 74, 26};
/** The master rack's units: a reverb, an echo on two pages, an equaliser and a limiter. */
constexpr std::array<int, 4> kMasterRackUnits = {106, 77, 41, 1};

/** Puts a unit of kind, switched on and at its defaults, into slot s of the rack whose slot 0 kind has flat id first. */
inline void placeUnit(KestrinVST3_Editor& editor, int first, int s, int kind)
{
    XjEngine* master = editor.getMasterPane()->getEngine();
    const int kindId = first + EffectsRackPane::kIdsPerSlot * s;
    master->setParameter(kindId, intToParam(kind));
    master->setParameter(kindId + 1, 1.0f);
    for (int k = 0; k < getEffectParamCount(kind); ++k)
        master->setParameter(kindId + 2 + k, getEffectParamDefault(kind, k));
}

/** Part 1's common rack holding kPartRackUnits; its pane, null when it is not shown. */
inline EffectsRackPane* partRackWithUnits(KestrinVST3_Editor& editor)
{
    for (int s = 0; s < EffectsRackPane::kSlotCount; ++s)
        placeUnit(editor, kPartRackFirst, s, kPartRackUnits[size_t(s)]);
    return showCommonRack(editor);
}

/** The Multi tab's master rack holding kMasterRackUnits; its pane, null when it is not shown. */
inline EffectsRackPane* masterRackWithUnits(KestrinVST3_Editor& editor)
{
    const int first = EffectsPaneGroup::firstIdOfPage(EffectsPaneGroup::kMasterPage);
    for (int s = 0; s < EffectsRackPane::kSlotCount; ++s)
        placeUnit(editor, first, s, kMasterRackUnits[size_t(s)]);
    MultiPages* pages = showMultiPage(editor, MultiPages::kEffectsPage);
    if (pages == nullptr || pages->getEffects() == nullptr) return nullptr;
    pages->getEffects()->selectTab(EffectsPaneGroup::kMasterPage, false);
    editor.refreshPaneControls(editor.getMasterPane());
    editor.getFrame()->idle();
    return pages->getEffects()->getRackPane(EffectsPaneGroup::kMasterPage);
}

/** Part 1's common rack pane as it stands (null when the part has none). */
inline EffectsRackPane* partRack(KestrinVST3_Editor& editor)
{
    auto* part = dynamic_cast<KestrinEnginePane*>(editor.getMasterPane()->getPartPane(0));
    return part != nullptr && part->getEffectsPages() != nullptr
               ? dynamic_cast<EffectsRackPane*>(part->getEffectsPages()->getPage(SynthEnginePane::kCommonRackPage))
               : nullptr;
}

/** The Multi tab's master rack pane as it stands (null when there is none). */
inline EffectsRackPane* masterRack(KestrinVST3_Editor& editor)
{
    auto* pages = dynamic_cast<MultiPages*>(editor.getMasterPane()->getTabs()->getPage(MasterPaneTab::kMulti));
    return pages != nullptr && pages->getEffects() != nullptr ? pages->getEffects()->getRackPane(EffectsPaneGroup::kMasterPage)
                                                              : nullptr;
}

/** Layer A's soundsource overlay of part 1 open at radio position (0 articulation, 1 thinning, 2 description);
    null when it is not shown. */
inline SoundsourceDetailsWithEditControlsPane* soundsourceOverlay(KestrinVST3_Editor& editor, int position)
{
    KestrinEnginePane* part = showPartOnePage(editor, SynthEnginePane::kLayerAPage);
    LayerSoundsourceOverlays* overlays = part != nullptr ? part->getSoundsourceOverlays() : nullptr;
    if (overlays == nullptr) return nullptr;
    overlays->show(0, position);
    editor.getFrame()->idle();
    SoundsourceDetailsWithEditControlsPane* overlay = overlays->getOverlay(0);
    return overlay != nullptr && overlay->isShown() ? overlay : nullptr;
}

/** Layer A's main oscillator zoom page showing its sampled tab, as for a layer that plays a soundsource; null when
    it is not shown. */
inline OscMainZoomPane* mainZoomPageSampledTab(KestrinVST3_Editor& editor)
{
    if (!layerAPageShown(editor, SynthVoicePane::kZoomPage, 0)) return nullptr;
    SynthVoicePane* layer = showLayerAPane(editor);
    auto* page = layer != nullptr ? dynamic_cast<OscMainZoomPane*>(layer->getZoomBar()->getPage(0)) : nullptr;
    if (page == nullptr) return nullptr;
    page->selectTab(OscMainZoomPane::kSampledTab, false);
    editor.getFrame()->idle();
    return page->getCurrentIndex() == OscMainZoomPane::kSampledTab ? page : nullptr;
}
} // namespace EditorPageViews
