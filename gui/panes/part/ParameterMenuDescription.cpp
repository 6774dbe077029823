/*
 * Gathers the parameter ids behind a part editor's controls and writes them as nested XML menus,
 * grouped by page and by layer. collectMadePages takes the filter, Main and Orb lists; collect
 * starts from the lists the editor kept, adds the Arp page and the layer pages, and write turns
 * the result into text. buildOnce joins collect and write and passes the text to
 * ParameterMenuText, where get reads it. Ids are part-local here: a control's tag minus the
 * editor's part base. The order inside a list carries meaning, because envelopes are split by
 * position and the last Orb id is dropped, so sorted lists would give wrong menus.
 */
#include "gui/panes/part/ParameterMenuDescription.h"

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/part/OrbPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/common/ParameterMenuText.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"

#include "content/groove/Arpeggiator.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "gui/toolkit/panes/TabbedPane.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace
{
namespace ids = PartEditorIds;

/** Layer-local ids the description names. */
constexpr int kMenuLevel = 1, kMenuCoarsePitch = 6, kMenuFinePitch = 7, kMenuTuneSemi = 9, kMenuPan = 11, kMenuKeyTrack = 19, kMenuAmplitude = 22,
              kMenuStartSlopeSynth = 23, kMenuStartSlope = 24, kMenuMultiplier = 26;
/** Part-local ids the description names. */
constexpr int kMenuOrbRadius = 2537, kMenuLayerBTuneOctave = 441, kMenuFirstMatrixId = 1695, kMenuLastMatrixId = 2031;
// Number of "Mod Env" menus. They use slices 2 to 5 of an envelope group, after Amp Env (0) and
// Filter Env (1), so a group needs six editors to fill them.
constexpr int kMenuModEnvelopes = 4;
/** The layer pane's zoom pages the oscillator menu lists. */
constexpr int kMenuFmZoom = 1, kMenuRingZoom = 2, kMenuUnisonZoom = 4, kMenuHarmoniaZoom = 5, kMenuGranularityZoom = 6;
/** "Sound Thin", in a layer's multisample block. */
constexpr int kMenuSoundThin = 25;

// With k 0 this is the layer's first id, which collectMadePages subtracts to get back from a
// part-local id to a layer-local one.
int menuLayerId(int layer, int k) { return ids::kLayerOffset + ids::kLayerStride * layer + k; }

/** Writes menu elements through the archive writer. */
class DescriptionMenuWriter
{
public:
    // Holds a reference to the element, which therefore has to outlive the writer.
    explicit DescriptionMenuWriter(ArchiveElement& e) : out(e) {}
    /** A "menu" element named name with ids as a0, a1, ..., and inner written inside it. */
    void menu(const std::string& name, const std::vector<int>& list, const std::function<void()>& inner = {})
    {
        // The order is fixed by XML: attributes go between the start of the tag and its end,
        // nested menus after that, and the closing tag last.
        out.writeStart("menu");
        out.writeAttribute("name", name.c_str());
        // The numbering starts again at a0 in every menu: the list {5, 9} becomes a0="5" a1="9",
        // and an empty list leaves just the name.
        for (size_t i = 0; i < list.size(); ++i)
            out.writeInt(("a" + std::to_string(i)).c_str(), list[i]);
        out.endStartTag();
        // Menus without children pass no callback, and calling an empty std::function would throw.
        if (inner) inner();
        out.writeEnd("menu");
    }

private:
    ArchiveElement& out;
};

// Layer 0 gives "Layer A" and layer 3 "Layer D"; the letter is found by counting on from 'A'.
std::string menuLayerName(int layer)
{
    char text[16];
    std::snprintf(text, sizeof(text), "Layer %c", 'A' + layer);
    return text;
}

// The format has to hold exactly one %d, as in "LFO%d" with 3 for "LFO3". A result longer than 31
// characters is cut.
std::string menuNumbered(const char* format, int n)
{
    char text[32];
    std::snprintf(text, sizeof(text), format, n);
    return text;
}

/** ids[from .. from + count - 1], as far as ids reaches. */
std::vector<int> menuSlice(const std::vector<int>& list, size_t from, size_t count)
{
    // Without this test the begin iterator below would lie past the end of a short list, which is
    // undefined.
    if (from >= list.size()) return {};
    // The end is clamped to the list: with 10 ids, from 8 and count 4 give the ids at positions 8
    // and 9. A count of 0 gives an empty list.
    return std::vector<int>(list.begin() + std::ptrdiff_t(from),
                            list.begin() + std::ptrdiff_t(std::min(list.size(), from + count)));
}

// Works on its own copy, so the caller's list keeps the id. Every occurrence is removed, the rest
// stay in order, and an id that is not there changes nothing.
std::vector<int> menuWithout(std::vector<int> list, int id)
{
    list.erase(std::remove(list.begin(), list.end(), id), list.end());
    return list;
}

/** The unit submenus of the rack whose first id is rack: each unit's on/off and its 15 parameters. */
void writeRackUnits(DescriptionMenuWriter& w, int rack)
{
    for (int n = 1; n <= ids::kUnitsPerRack; ++n)
    {
        std::vector<int> unit;
        // k starts at 1, so the id at offset 0 of a unit's block is not listed. Unit n's block
        // begins kIdsPerUnit * (n - 1) ids after rack.
        for (int k = 1; k < ids::kIdsPerUnit; ++k)
            unit.push_back(rack + ids::kIdsPerUnit * (n - 1) + k);
        w.menu(menuNumbered("FX Unit %d", n), unit);
    }
}

/** The part-local parameter tags of page (with its sub-panes). */
std::vector<int> menuLocalTags(GOPane* page, int partBase)
{
    // A missing page and a page without controls both give an empty list, so callers that must
    // tell them apart test the page before calling.
    std::vector<int> out;
    if (page == nullptr) return out;
    XjIntArray tags;
    page->collectParameterTags(tags, true, false);
    for (int i = 0; i < tags.count; ++i)
        out.push_back(tags.get(i) - partBase);
    return out;
}

/** The layer pages' lists (envelopes, LFOs, the matrix, the oscillator panes) of a part editor. */
void menuLayerPages(SynthEnginePane& editor, PartPageParameters& pages)
{
    // The editor's own layer pages, built now when they still wait (the editor builds them soon after it
    // opens anyway): every part editor builds them alike.
    const int base = editor.getPartBase();
    for (int l = 0; l < ids::kLayerCount; ++l)
    {
        SynthVoicePane* layer = editor.getBuiltLayerPage(l);
        // A layer without a page keeps its default entries: no envelope editors and unset
        // oscillator lists, which write handles by leaving submenus out or empty.
        if (layer == nullptr) continue;
        auto& envelopes = pages.envelopes[size_t(l)];
        if (SynthEditEnvelopePaneGroup* group = layer->getEnvelopeGroup())
            for (int k = 0; k < SynthEditEnvelopePaneGroup::kPageCount; ++k)
                if (GOPane* envelope = group->getEnvelopePane(k))
                {
                    // The editors' ids are joined end to end and the editors counted. write later
                    // divides one by the other to find where an envelope begins, which works when
                    // the editors list equally many ids.
                    const std::vector<int> list = menuLocalTags(envelope, base);
                    envelopes.ids.insert(envelopes.ids.end(), list.begin(), list.end());
                    ++envelopes.editors;
                }
        // The LFOs and the matrix are taken from the first layer's page alone. If that layer has
        // no page, both lists stay empty and their menus are not written.
        if (l == 0)
        {
            if (SynthEditLFOPaneGroup* lfos = layer->getLfoGroup())
                for (int n = 0; n < SynthEditLFOPaneGroup::kLfoCount; ++n)
                    if (GOPane* lfo = lfos->getLfoPage(n)) pages.lfos.push_back(menuLocalTags(lfo, base));
            if (LayerModulationPage* modulation = layer->getModulationPage())
                pages.modulationMatrix = menuLocalTags(modulation->getMatrix(), base);
        }

        auto& osc = pages.oscillators[size_t(l)];
        TabbedPaneWithRadioBar* zoom = layer->getZoomBar();
        // Unset means that the layer has no such zoom page, while an empty list means a page
        // without parameters. write leaves out the submenu for the former and, except for Unison,
        // writes an empty one for the latter.
        const auto zoomList = [&](int position) -> std::optional<std::vector<int>>
        {
            GOPane* page = zoom != nullptr ? zoom->getPage(position) : nullptr;
            if (page == nullptr) return std::nullopt;
            return menuLocalTags(page, base);
        };
        const auto fm = zoomList(kMenuFmZoom), ring = zoomList(kMenuRingZoom);
        // One page is enough to set the joint list, with the FM ids ahead of the ring ids. With FM
        // {3, 4} and no ring page the result is {3, 4}.
        if (fm.has_value() || ring.has_value())
        {
            std::vector<int> list = fm.value_or(std::vector<int>{});
            const std::vector<int> rest = ring.value_or(std::vector<int>{});
            list.insert(list.end(), rest.begin(), rest.end());
            osc.fmRing = list;
        }
        if (layer->getWaveShaperPage() != nullptr) osc.waveshaper = menuLocalTags(layer->getWaveShaperPage(), base);
        osc.unison = zoomList(kMenuUnisonZoom);
        osc.harmonia = zoomList(kMenuHarmoniaZoom);
        osc.granularity = zoomList(kMenuGranularityZoom);
        if (LayerSoundsourceOverlays* overlays = editor.getSoundsourceOverlays())
            if (GOPane* overlay = overlays->getOverlay(l)) osc.soundsource = menuLocalTags(overlay, base);
        // The two variants are told apart by tab position, 0 for sampled and 1 for synth, so
        // reordering those tabs would swap the two lists.
        if (SynthEditOscillatorPaneGroup* group = layer->getOscillatorGroup())
            if (EditOscPageSampledOrSynth* sub = group->getSubPage(); sub != nullptr && sub->getVariantTabs() != nullptr)
            {
                if (GOPane* sampled = sub->getVariantTabs()->getPage(0)) osc.sampled = menuLocalTags(sampled, base);
                if (GOPane* synth = sub->getVariantTabs()->getPage(1)) osc.synth = menuLocalTags(synth, base);
            }
    }
}
} // namespace

// Menus appear in the order of the blocks below. Some are written whatever the lists hold (Amp,
// Effects, Oscillator), since they have fixed ids; others depend on a list being set or filled.
std::string ParameterMenuDescription::write(const PartPageParameters& pages)
{
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement root;
    // A failed open gives an empty text, not a partial one.
    if (!archive.openForWrite(root)) return {};
    DescriptionMenuWriter w(root);
    root.writeStart("dummy");
    root.endStartTag();

    w.menu("Amp", {}, [&]
    {
        for (int l = 0; l < ids::kLayerCount; ++l)
            w.menu(menuLayerName(l), {menuLayerId(l, kMenuLevel), menuLayerId(l, kMenuAmplitude), menuLayerId(l, kMenuPan), menuLayerId(l, kMenuStartSlopeSynth)});
    });
    // Two ids are kept out of this menu at different places: the reset id here, and the trigger id
    // already in collect.
    if (pages.arpeggiator.has_value()) w.menu("Arpeggiator", menuWithout(*pages.arpeggiator, Arpeggiator::kResetId));
    w.menu("Effects", {}, [&]
    {
        w.menu("Common", {ids::kCommonSend}, [&] { writeRackUnits(w, ids::kCommonRack); });
        for (int l = 0; l < ids::kLayerCount; ++l)
            w.menu(menuLayerName(l), {menuLayerId(l, ids::kLayerSend)}, [&] { writeRackUnits(w, menuLayerId(l, ids::kLayerRack)); });
        w.menu("Aux", {ids::kAuxSend}, [&] { writeRackUnits(w, ids::kAuxRack); });
    });

    // An envelope group without editors has nothing to split.
    const auto envelopeSize = [](const PartPageParameters::EnvelopeGroup& g)
    { return g.editors > 0 ? g.ids.size() / size_t(g.editors) : size_t(0); };
    // One layer with envelopes is enough for the whole menu. Layers without them still get their
    // Amp Env and Filter Env entries, with no ids.
    const bool anyEnvelopes = std::any_of(pages.envelopes.begin(), pages.envelopes.end(),
                                          [&](const auto& g) { return envelopeSize(g) > 0; });
    if (anyEnvelopes)
        w.menu("Envelopes", {}, [&]
        {
            for (int l = 0; l < ids::kLayerCount; ++l)
            {
                const auto& group = pages.envelopes[size_t(l)];
                // Ids per envelope: 60 ids from 6 editors give 10, so Amp Env takes positions 0 to
                // 9 and Filter Env 10 to 19.
                const size_t n = envelopeSize(group);
                w.menu(menuLayerName(l), {}, [&]
                {
                    w.menu("Amp Env", menuSlice(group.ids, 0, n));
                    w.menu("Filter Env", menuSlice(group.ids, n, n));
                });
            }
            // The modulation envelopes are listed once for the part and come from the last layer's
            // group, so without that layer's page the four menus have no ids.
            const auto& last = pages.envelopes[ids::kLayerCount - 1];
            const size_t n = envelopeSize(last);
            w.menu("Mod Envs", {}, [&]
            {
                // Slice m + 1 skips the amp and filter envelopes. With 10 ids each, Mod Env1
                // covers positions 20 to 29 and Mod Env4 positions 50 to 59.
                for (int m = 1; m <= kMenuModEnvelopes; ++m)
                    w.menu(menuNumbered("Mod Env%d", m), menuSlice(last.ids, size_t(m + 1) * n, n));
            });
        });

    if (std::any_of(pages.filters.begin(), pages.filters.end(), [](const auto& f) { return !f.empty(); }))
        w.menu("Filter", {}, [&]
        {
            for (int l = 0; l < ids::kLayerCount; ++l)
                w.menu(menuLayerName(l), pages.filters[size_t(l)]);
        });
    // An LFO's number is its position in the list plus one, so the first list is "LFO1".
    if (!pages.lfos.empty())
        w.menu("LFOs", {}, [&]
        {
            for (size_t i = 0; i < pages.lfos.size(); ++i)
                w.menu(menuNumbered("LFO%d", int(i) + 1), pages.lfos[i]);
        });
    // The page's other controls are dropped here. Both limits belong to the range, so 1695 and
    // 2031 stay and 2032 goes; if nothing is left, there is no menu.
    std::vector<int> matrix;
    for (int id : pages.modulationMatrix)
        if (id >= kMenuFirstMatrixId && id <= kMenuLastMatrixId) matrix.push_back(id);
    if (!matrix.empty()) w.menu("Modulation Matrix", matrix);

    w.menu("Oscillator", {}, [&]
    {
        for (int l = 0; l < ids::kLayerCount; ++l)
        {
            const auto& osc = pages.oscillators[size_t(l)];
            // The two fixed ids and the Pitch submenu do not depend on the collected panes, so a
            // layer whose page was missing still gets this menu.
            w.menu(menuLayerName(l), {menuLayerId(l, ids::kLayerOnOff), menuLayerId(l, kMenuMultiplier)}, [&]
            {
                if (osc.fmRing.has_value()) w.menu("FM/Ring", *osc.fmRing);
                if (osc.waveshaper.has_value()) w.menu("Waveshaper", *osc.waveshaper);
                // The layer's first id is taken out of this list. If it was the only one, no
                // Unison menu is written.
                if (osc.unison.has_value())
                    if (const auto unison = menuWithout(*osc.unison, menuLayerId(l, 0)); !unison.empty()) w.menu("Unison", unison);
                if (osc.harmonia.has_value()) w.menu("Harmonia", *osc.harmonia);
                if (osc.granularity.has_value()) w.menu("Granularity", *osc.granularity);
                if (osc.soundsource.has_value())
                {
                    // The sampled sub-page has no menu of its own: its ids follow the overlay's,
                    // then the start slope. When the layer has no soundsource overlay, they are
                    // not listed in this menu at all.
                    std::vector<int> list = menuWithout(*osc.soundsource, EditOscPageSampledOrSynth::multisampleBase(l) + kMenuSoundThin);
                    if (osc.sampled.has_value())
                    {
                        list.insert(list.end(), osc.sampled->begin(), osc.sampled->end());
                        list.push_back(menuLayerId(l, kMenuStartSlope));
                    }
                    w.menu("Soundsource", list);
                }
                if (osc.synth.has_value())
                {
                    std::vector<int> list = *osc.synth;
                    list.push_back(menuLayerId(l, kMenuStartSlopeSynth));
                    w.menu("Synth", list);
                }
                w.menu("Pitch", {menuLayerId(l, kMenuCoarsePitch), menuLayerId(l, kMenuFinePitch), menuLayerId(l, kMenuKeyTrack),
                                 menuLayerId(l, kMenuTuneSemi)});
            });
        }
    });

    // Orb is nested in this menu, so an Orb list without a Main page list is not written.
    if (pages.mainPage.has_value())
        w.menu("Part parameters", {}, [&]
        {
            std::vector<int> main;
            // Keeps id 0, ids 2 to 6 and those from 1695 up: 1 and 7 are dropped, 6 is kept. There
            // is no upper limit here, unlike in the matrix menu.
            for (int id : *pages.mainPage)
                if (id == 0 || (id >= 2 && id <= 6) || id >= kMenuFirstMatrixId) main.push_back(id);
            main.push_back(kMenuLayerBTuneOctave);
            w.menu("Main Page", main);
            if (pages.orbPage.has_value())
            {
                std::vector<int> orb{kMenuOrbRadius};
                // Puts the radius first and leaves out the page's last id: {10, 11, 12} becomes
                // 2537, 10, 11. The test is needed because end() - 1 is undefined for an empty
                // list.
                if (!pages.orbPage->empty()) orb.insert(orb.end(), pages.orbPage->begin(), pages.orbPage->end() - 1);
                w.menu("Orb", orb);
            }
        });

    root.writeEnd("dummy");
    archive.close();
    // getText can return null, from which a std::string must not be built.
    return text.getText() != nullptr ? text.getText() : "";
}

// Must run while the pages' lists are still in the order their controls were made. A page that is
// missing or of another type fails its cast and leaves its list empty or unset.
PartPageParameters ParameterMenuDescription::collectMadePages(SynthEnginePane& editor)
{
    PartPageParameters pages;
    const int base = editor.getPartBase();
    for (int l = 0; l < ids::kLayerCount; ++l)
        if (auto* voice = dynamic_cast<SynthVoicePane*>(editor.getPage(SynthEnginePane::kLayerAPage + l)))
            for (int id : menuLocalTags(voice->getOverviewPage(), base))
            {
                // Subtracting the layer's first id makes one range test serve every layer; both
                // ends of the filter range are kept.
                const int k = id - menuLayerId(l, 0);
                if (k >= SynthVoiceOverviewPane::kFilterOn && k <= SynthVoiceOverviewPane::kFilterGain)
                    pages.filters[size_t(l)].push_back(id);
            }
    if (auto* main = dynamic_cast<PerPartMainPane*>(editor.getPage(SynthEnginePane::kMainPage)))
        pages.mainPage = menuLocalTags(main, base);
    if (auto* orb = dynamic_cast<OrbPane*>(editor.getPage(SynthEnginePane::kOrbPage)))
        pages.orbPage = menuLocalTags(orb, base);
    return pages;
}

PartPageParameters ParameterMenuDescription::collect(SynthEnginePane& editor)
{
    // The filter, Main and Orb lists come from the editor's earlier copy, because reading them
    // from the pages now could give sorted ids.
    PartPageParameters pages = editor.getMadePageLists();
    const int base = editor.getPartBase();
    // The Arp page's controls in the order the page made them.
    if (dynamic_cast<ArpeggiatorPane*>(editor.getBuiltPage(SynthEnginePane::kArpPage)) != nullptr)
    {
        // The list is set even when no tag passes the filter, so an editor with an Arp page gets
        // an Arpeggiator menu in any case.
        std::vector<int> list;
        for (int tag : editor.getArpPageTagsAsMade())
            if (const int id = tag - base; Arpeggiator::isArpId(id) && id != Arpeggiator::kTriggerId) list.push_back(id);
        pages.arpeggiator = list;
    }
    menuLayerPages(editor, pages);
    return pages;
}

bool ParameterMenuDescription::buildOnce(SynthEnginePane& editor)
{
    // Collecting sits inside the callback, so the waiting pages are built only if the callback is
    // called. It refers to the editor by reference and must not run after the editor is gone.
    return ParameterMenuText::buildOnce([&editor] { return write(collect(editor)); });
}

std::string ParameterMenuDescription::get()
{
    return ParameterMenuText::get();
}
