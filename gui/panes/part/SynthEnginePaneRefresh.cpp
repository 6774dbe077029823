/*
 * Keeps the part editor's pages, lamps and modulation marks in step with the engine. Parameter
 * values enter through setParameterValue, which passes them to the tabbed base, the soundsource
 * overlays and the tall modulation editors before reacting to patch loads, lamp parameters and
 * effect switches. Changes of modulation targets take a second path: routingChanged only notes the
 * ids, and drainModulationNotices later takes them out and asks the matrix whether each id is
 * still a target. The remaining methods carry user actions the other way, adding, removing or
 * showing routes by seven-id matrix rows, and attach the parameter menu to the controls.
 */
#include "gui/panes/part/SynthEnginePane.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/common/ParameterContextMenu.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/common/PartEditorCommands.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/PartMainPageLayerSources.h"
#include "gui/panes/arp/PatternEditorPageLink.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/core/SignalControl.h"
#include "platform/gui/COnOffButton.h"

#include <cairo.h>
#include <algorithm>
#include <cstring>
#include <strings.h>

namespace
{
namespace ids = PartEditorIds;
/** Where the editor shows a layer browser's details pane with the layer's soundsource overlay. */
constexpr int kLayerDetailsX = 273, kLayerDetailsY = 234;
} // namespace

//==============================================================================
void SynthEnginePane::setParameterValue(int tag, float value)
{
    // The cases below compare part-local ids, while the base, the overlays and the tall editors
    // get the full tag.
    const int d = tag - partBase;
    if (d == ids::kBypassAllEffects)
    {
        // The value itself is dropped here: refreshEffectsState reads the parameter again when it
        // sets the button.
        effectsRefresh = true;
        return;
    }
    // Local id 4 is kept from the base class, but it still reaches the overlays and the tall
    // editors.
    if (d != 4) TabbedPaneWithRadioBar::setParameterValue(tag, value);
    if (soundsourceOverlays != nullptr) soundsourceOverlays->setParameterValue(tag, value);
    // True means the tag belongs to a tall editor's source menu and is fully handled, so none of
    // the cases below apply to it.
    if (followTallEditors(tag, value)) return;
    if (d == ids::kPatchLoaded)
    {
        // A new patch undoes a solo without telling anyone: the patch brings its own layer states.
        endSolo(false);
        updateMainPageLamp();
        showPatchPicture();
        // A patch with a page of its own shows it (unless the user is browsing); one without leaves it.
        const bool ownPage = patchBringsCustomPage();
        // Three outcomes: the custom page is left when the new patch has none, shown when it has
        // one and the browser is not open, and otherwise the current page stays.
        if (currentIndex == kCustomPage && !ownPage)
            chooseStartPage();
        else if (ownPage && currentIndex != kBrowserPage)
            showCustomPage();
        updateCustomButtonImage();
    }
    else if (d == ids::kPatchName)
        showPatchPicture();
    else if (d == ids::kLayerAGlide || d == ids::kSolo || d == ids::kTimeScale)
        updateMainPageLamp();
    else
    {
        // The on/off of any effect unit changes what the bypass button shows.
        for (int rack = 0; rack < kEffectsPageCount; ++rack)
        {
            const int first = ids::rackFirstId(rack);
            // Remainder 1 picks the second id of each unit, the same id + 1 that
            // anyEffectUnitActive reads. Unit 0 matches at first + 1 and unit 2 at first + 2 *
            // kIdsPerUnit + 1. The lower bound also keeps the remainder from being taken of a
            // negative number.
            if (d > first && d < first + ids::kUnitsPerRack * ids::kIdsPerUnit && (d - first) % ids::kIdsPerUnit == 1)
                effectsRefresh = true;
        }
    }
}

// Returns true only for the tag of a tall editor's source menu. Any other tag a tall editor shows
// is refreshed here too, but gives false so that the caller goes on with its own cases.
bool SynthEnginePane::followTallEditors(int tag, float value)
{
    // What a tall editor shows also shows on its layer's page: both are redrawn and read the value again.
    bool shown = false;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const SingleModulationEditorTallPane* tall = tallEditors[size_t(l)];
        // Entries of tallEditors may be null, and a layer without a tall editor has nothing to
        // follow.
        if (tall == nullptr || !tall->showsTag(tag)) continue;
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layer != nullptr && layer->isBuilt())
        {
            layer->getOscillatorGroup()->setDirty(true);
            layer->setDirty(true);
        }
        shown = true;
    }
    if (!shown) return false;
    setDirty(true);
    // The caller has normally passed this value to the base already; it is sent again now that the
    // controls are marked dirty.
    TabbedPaneWithRadioBar::setParameterValue(tag, value);

    // A tall editor's source naming an LFO or a layer envelope: the layer's LFO or envelope group shows it.
    bool source = false;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        const SingleModulationEditorTallPane* tall = tallEditors[size_t(l)];
        if (tall == nullptr || tall->getSourceMenu()->getTag() != tag) continue;
        // Set before the checks below, so the tag counts as handled even when the source cannot be
        // located or the layer has no page.
        source = true;
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        int family = -1, index = -1;
        if (synth == nullptr || layer == nullptr || synth->locateModSource(paramToInt(value), family, index) == 0)
            continue;
        // Family 0 is the LFOs, whose tab follows only on a page already built. For the envelopes
        // the first two indices trade places: engine index 0 selects tab 1, index 1 selects tab 0,
        // and index 2 stays 2.
        if (family == 0)
        {
            if (layer->isBuilt()) layer->getLfoGroup()->selectTab(index, false);
        }
        else if (SynthVoicePane* built = getBuiltLayerPage(l)) // the envelope group is made when it waits
            // The group shows the amplitude envelope first, the engine counts the filter envelope first.
            built->getEnvelopeGroup()->selectTab(index == 0 ? 1 : index == 1 ? 0 : index, false);
    }
    return source;
}

void SynthEnginePane::selectLayerSource(int layer, int position)
{
    if (soundsourceOverlays == nullptr || layer < 0 || layer >= ids::kLayerCount) return;
    // The layer's browser shows the soundsource's details beside the overlay, which then comes in front of them.
    auto* layerPane = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + layer)]);
    // Without a browser on the layer's page the details are skipped and the overlay is shown
    // alone.
    if (SoundsourceBrowserPane* browser = layerPane != nullptr ? layerPane->getSoundsourceBrowser() : nullptr)
    {
        SimpleEntryDescriptor entry;
        soundsourceOverlays->playingEntry(layer, entry);
        lendDetails(*browser, kLayerDetailsX, kLayerDetailsY, entry, SoundsourceBrowserPane::findIndex());
    }
    soundsourceOverlays->show(layer, position);
}

bool SynthEnginePane::anyEffectUnitActive() const
{
    if (engine == nullptr) return false;
    for (int rack = 0; rack < kEffectsPageCount; ++rack)
    {
        const int first = ids::rackFirstId(rack);
        for (int unit = 0; unit < ids::kUnitsPerRack; ++unit)
        {
            const int id = first + unit * ids::kIdsPerUnit;
            // A unit counts only when its first id holds a nonzero number and the id after it is
            // not zero; either one alone leaves it inactive.
            if (paramToInt(parameter(id)) != 0 && parameter(id + 1) != 0.0f) return true;
        }
    }
    return false;
}

void SynthEnginePane::updateMainPageLamp()
{
    CControl* lamp = tabButtons[1];
    if (lamp == nullptr) return;
    // The lamp is lit as soon as one of the three leaves its neutral value. Glide and solo have a
    // small tolerance: 0.01 still counts as neutral, 0.02 lights the lamp.
    const bool plain = paramToInt(parameter(ids::kTimeScale)) == ids::kTimeScaleNormal && parameter(ids::kLayerAGlide) <= 0.01f &&
                       parameter(ids::kSolo) <= 0.01f;
    const float v = plain ? 0.0f : 1.0f;
    if (lamp->getValue() != v)
    {
        lamp->setValue(v);
        lamp->setDirty(true);
    }
}

void SynthEnginePane::refreshEffectsState()
{
    CControl* bypass = tabButtons[6];
    if (bypass == nullptr) return;
    // Marked dirty even when the value is unchanged, because a unit's on/off alters what the
    // button shows while the bypass parameter stays the same.
    bypass->setValue(parameter(ids::kBypassAllEffects));
    bypass->setDirty(true);
}

//==============================================================================
void SynthEnginePane::routingChanged(int a, int b)
{
    const auto keep = [this](int id, bool locked)
    {
        // Drops the -1 that pollRoutes passes for a slot without a target, and keeps the bit index
        // below within the part's ids.
        if (id < 0 || id >= PartEditorIds::kPartStride) return;
        // The size limit matches the capacity drainModulationNotices reserves, so adding to a
        // drained list does not allocate. Otherwise the id becomes one bit: id 130 sets bit 2 of
        // word 2.
        if (locked && int(pendingList.size()) < kPendingListSize)
            pendingList.push_back(id);
        else
            deferredIds[size_t(id / 64)].fetch_or(uint64_t(1) << (id % 64), std::memory_order_release);
    };
    // Never wait here: the engine may call while it applies its deferred parameters. A notice that finds
    // the lock taken (or the list full) waits in the bit set for the next idle instead of being lost.
    std::unique_lock<std::mutex> guard(pendingLock, std::try_to_lock);
    const bool locked = guard.owns_lock();
    // Both ids are noted because the old target may have lost its last route while the new one
    // gained its first.
    keep(a, locked);
    keep(b, locked);
}

void SynthEnginePane::drainModulationNotices()
{
    std::vector<int> ids;
    {
        // The lock covers only the swap and the reserve, so the marking below never makes
        // routingChanged miss the lock.
        std::lock_guard<std::mutex> guard(pendingLock);
        ids.swap(pendingList);
        // The swap leaves pendingList with the empty vector's storage; reserving here spares
        // routingChanged the allocation.
        pendingList.reserve(kPendingListSize);
    }
    for (int w = 0; w < kDeferredWords; ++w)
    {
        // Reads and clears the word in one atomic step: a bit set afterwards stays for the next
        // drain.
        uint64_t bits = deferredIds[size_t(w)].exchange(0, std::memory_order_acquire);
        while (bits != 0)
        {
            // Takes the lowest set bit, then clears it. The builtin is undefined for 0, which the
            // loop condition rules out. Word 2 holding binary 100 gives bit 2, so id 130.
            const int bit = __builtin_ctzll(bits);
            bits &= bits - 1;
            ids.push_back(w * 64 + bit);
        }
    }
    // The matrix is asked now instead of trusting the notice, so the order of notices does not
    // matter and an id noted twice just gets the same mark again.
    for (int id : ids) setModulationMarker(partBase + id, routesTarget(id));
}

bool SynthEnginePane::routesTarget(int localId) const
{
    return synth != nullptr && synth->getModMatrix().countSlotsForParam(localId, true) > 0;
}

void SynthEnginePane::setModulationMarker(int tag, bool on)
{
    if (on)
        markedTags.insert(tag);
    else
        markedTags.erase(tag);
    // The racks' unit controls show the mark.
    const int local = tag - partBase;
    // The first argument is the id that became a target, the second the one that ceased to be; -1
    // fills the unused place. Rack pages that are null or of another type are skipped by the cast.
    for (GOPane* rack : rackPages)
        if (auto* effects = dynamic_cast<EffectsRackPane*>(rack))
            effects->modulationTargetsChanged(on ? local : -1, on ? -1 : local);
}

void SynthEnginePane::pollRoutes()
{
    if (synth == nullptr) return;
    ModMatrix& matrix = synth->getModMatrix();
    for (int s = 0; s < kModSlotCount; ++s)
    {
        const ModSlotRoute route = matrix.getSlotRoute(s);
        // A slot lacking either source or target counts as having no target.
        const int target = route.source >= 0 && route.target >= 0 ? matrix.getTargetParamId(route.target) : -1;
        int& known = routeTargets[size_t(s)];
        if (target != known)
        {
            // If a slot moves from id 130 to 200, both are noted and 200 is remembered. If it is
            // then emptied, 200 and -1 are passed and only 200 is kept.
            routingChanged(known, target);
            known = target;
        }
    }
}

//==============================================================================
void SynthEnginePane::modulationState(int localId, bool& isTarget, int& routeCount) const
{
    // Both results are set before the engine check, so a caller without an engine reads "no
    // target, no routes".
    isTarget = false;
    routeCount = 0;
    if (synth == nullptr) return;
    const ModMatrix& matrix = synth->getModMatrix();
    isTarget = matrix.indexOfVisibleTargetId(localId) >= 0;
    routeCount = matrix.countSlotsForParam(localId, true);
}

void SynthEnginePane::modulationSourceName(int localId, int route, XjString& name) const
{
    name = "";
    if (synth == nullptr) return;
    const ModMatrix& matrix = synth->getModMatrix();
    // route picks one among the routes reaching this id; when no slot is found the name stays
    // empty.
    const int slot = matrix.findSlotForParam(localId, route, true);
    if (slot >= 0) name = matrix.getSourceName(matrix.getSlotSource(slot));
}

bool SynthEnginePane::addModulation(int localId, int sourceCode)
{
    if (synth == nullptr) return false;
    int editBase = 0, routingId = 0;
    const bool added = synth->assignModulation(localId, sourceCode, editBase, routingId) != 0;
    if (!added) return false;
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)])) layer->showAddedRouting(routingId);
    // The engine applies the new route later: its row is known from its first id already.
    showPageOfTarget(localId);
    // Each row owns seven consecutive ids, so kRoutingBase + 21 gives row 3.
    selectModulationRow((routingId - kRoutingBase) / 7);
    return added;
}

void SynthEnginePane::removeModulations(int localId)
{
    if (synth == nullptr) return;
    const ModMatrix& matrix = synth->getModMatrix();
    // A route without a source is no route: each row reaching the id loses its source when the engine
    // applies the change (the matrix itself belongs to the audio side).
    for (int slot = 0; slot < kModSlotCount; ++slot)
    {
        const ModSlotRoute route = matrix.getSlotRoute(slot);
        // Writes 0 to the row's first id, kRoutingBase + 21 for slot 3. The loop runs through all
        // slots because several may reach the same id.
        if (route.source >= 0 && route.target >= 0 && matrix.getTargetParamId(route.target) == localId)
            synth->setParameter(kRoutingBase + 7 * slot, 0.0f);
    }
}

void SynthEnginePane::showPageOfTarget(int localId)
{
    // Layer ids lie in equal strides: kLayerOffset + kLayerStride - 1 still opens the first
    // layer's page, and one id more opens the second. Ids outside the layers go to the main page.
    if (localId >= ids::kLayerOffset && localId <= ids::kLastLayerLocal)
        selectTab(kLayerAPage + (localId - ids::kLayerOffset) / ids::kLayerStride, false);
    else
        selectTab(kMainPage, false);
}

void SynthEnginePane::showModulationRoute(int localId, int route)
{
    showPageOfTarget(localId);
    if (synth == nullptr) return;
    const int slot = synth->getModMatrix().findSlotForParam(localId, route, true);
    // When the route is not found, the target's page is shown but the row selection stays as it
    // was.
    if (slot >= 0) selectModulationRow(slot);
}

void SynthEnginePane::selectModulationRow(int row)
{
    if (row < 0 || row >= kModSlotCount) return;
    const int routingBase = kRoutingBase + 7 * row;
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        SingleModulationEditorTallPane* tall = l == currentLayer ? getTallEditor(l) : tallEditors[size_t(l)];
        // The current layer's tall editor moves to this row in any case. Another layer's is told
        // only if it already shows the row, so it keeps its own choice otherwise.
        if (tall != nullptr && (l == currentLayer || tall->getShownSlot() == row)) tall->showRoutingWithSource(routingBase);
        auto* layer = dynamic_cast<SynthVoicePane*>(pages[size_t(kLayerAPage + l)]);
        if (layer != nullptr && layer->isBuilt()) layer->getModulationPage()->getMatrix()->refreshRoutingRow(routingBase);
    }
    if (tallPages != nullptr) tallPages->selectTab(currentLayer, false);
    showSidePage(kSideModulation);
    // The tall editor lies in the left column, which the narrow form leaves out.
    askForWideForm();
}

void SynthEnginePane::setParameterMenu(ParameterContextMenu* menu)
{
    // Stored before attachSendMenu runs, since that method takes the menu from this field. A null
    // menu detaches the controls instead.
    parameterMenu = menu;
    std::vector<CControl*> all(tabButtons.begin(), tabButtons.end());
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        all.push_back(stripButtons[size_t(l)]);
        all.push_back(linkButtons[size_t(l)]);
        all.push_back(levelSliders[size_t(l)]);
    }
    for (CControl* c : all)
    {
        // Controls that are missing or have a negative tag carry no parameter and get no menu.
        if (c == nullptr || c->getTag() < 0) continue;
        if (menu != nullptr)
            menu->attachTo(c);
        else
            c->setContextualMenu(nullptr);
    }
    attachSendMenu();
}

// Works from the stored menu, so the send controls can be given it again without going through
// setParameterMenu.
void SynthEnginePane::attachSendMenu()
{
    std::vector<CControl*> all(sendSliders.begin(), sendSliders.end());
    all.insert(all.end(), sendOnButtons.begin(), sendOnButtons.end());
    for (CControl* c : all)
    {
        if (c == nullptr || c->getTag() < 0) continue;
        if (parameterMenu != nullptr)
            parameterMenu->attachTo(c);
        else
            c->setContextualMenu(nullptr);
    }
}
