// The parameter menu description: the sections in their order with consecutive id attributes, read back
// through the parameter menu the custom page builds from it (a second reader), the parts that are left
// out when a page is missing, and the process-wide text the first part editor builds.

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/part/ParameterMenuDescription.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjArray.h"
#include "foundation/XjString.h"
#include "gui/browser/GOParamHierMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

namespace
{
/** One menu element as read back: its name, its ids and its submenus. */
struct MenuNode
{
    std::string name;
    // The values of a0, a1, a2 and so on, in attribute order. Reading stops at the first number
    // that is missing, so an id after a gap never gets here.
    std::vector<int> ids;
    std::vector<MenuNode> children;
    /** The submenu named name (a failure when there is none). */
    const MenuNode& operator[](const std::string& child) const
    {
        // The first child of that name is returned as a reference into this node, so it stays
        // valid only as long as the root it was reached from.
        for (const MenuNode& c : children)
            if (c.name == child) return c;
        ADD_FAILURE() << name << " has no submenu " << child;
        // A shared empty node lets a chained lookup such as root["A"]["B"] go on after a miss. The
        // test is already marked failed by then, and every further missing step adds a failure of
        // its own.
        static const MenuNode none;
        return none;
    }
    // The names come in document order, so comparing them with a list checks the order of the
    // sections as well as their presence.
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (const MenuNode& c : children) out.push_back(c.name);
        return out;
    }
    // Counts the ids of this node and of all nodes below it. The parameter menu built from the
    // same text must hold this many entries.
    size_t leafCount() const
    {
        size_t n = ids.size();
        for (const MenuNode& c : children) n += c.leafCount();
        return n;
    }
};

// Copies an archive element and everything below it into plain nodes. It recurses depth first and
// keeps children in the order the archive gives them.
MenuNode readNode(const ArchiveElement& element)
{
    MenuNode node;
    XjString text;
    // An element without a name attribute leaves the name empty and causes no failure here.
    if (element.getAttribute("name", text)) node.name = text.getText();
    int value = 0;
    // The loop has no upper limit but ends at the first absent attribute: a0, a1 and a3 would give
    // two ids. Comparing the ids with a full list therefore also proves that the numbering has no
    // gap.
    for (int i = 0; element.getInt(("a" + std::to_string(i)).c_str(), value); ++i)
        node.ids.push_back(value);
    ArchiveElement child;
    while (element.nextChild(child))
    {
        // EXPECT is needed here because ASSERT returns without a value, which a function returning
        // a node does not allow.
        EXPECT_EQ(child.name.compare("menu"), 0);
        node.children.push_back(readNode(child));
    }
    return node;
}

/** The description's "dummy" root, read by the archive reader. */
MenuNode readDescription(const std::string& description)
{
    // The reader works on a pointer to this string, so the string is declared first and outlives
    // it.
    XjString text(description.c_str());
    ObjectArchive reader(&text);
    ArchiveElement document, root;
    EXPECT_TRUE(reader.openForRead(document));
    EXPECT_TRUE(document.nextChild(root));
    EXPECT_EQ(root.name.compare("dummy"), 0);
    // The whole tree is copied before the reader is closed; what the tests keep afterwards has no
    // tie to the archive.
    MenuNode node = readNode(root);
    reader.close();
    return node;
}

// Both ends are included: range(1000, 1009) gives ten ids. The upper end may be at lowest one
// below the lower end, which gives an empty list; anything lower would turn into a huge unsigned
// size.
std::vector<int> range(int from, int to)
{
    std::vector<int> out(size_t(to - from + 1));
    std::iota(out.begin(), out.end(), from);
    return out;
}

// The id of the parameter at offset k in a layer's block, with layers counted from 0 and blocks
// 422 ids apart. Layer B starts at 7 + 422 = 429, and layerLocal(2, 267) is 7 + 844 + 267 = 1118.
int layerLocal(int layer, int k) { return 7 + 422 * layer + k; }

/** Every page the description knows, with lists of recognisable ids. */
PartPageParameters everyPage()
{
    PartPageParameters pages;
    // 2711 sits in the middle on purpose: the writer leaves it out, and the ids after it must move
    // up by one attribute.
    pages.arpeggiator = std::vector<int>{2694, 2695, 2711, 2696, 2697};
    for (int l = 0; l < 4; ++l)
    {
        pages.filters[size_t(l)] = {layerLocal(l, 300), layerLocal(l, 303)};
        // The ranges of the layers do not overlap, so an id tells where it came from: editor e of
        // layer l starts at 1000 + 100 * l + 10 * e.
        pages.envelopes[size_t(l)].ids = range(1000 + 100 * l, 1000 + 100 * l + 59); // six editors of ten
        pages.envelopes[size_t(l)].editors = 6;
    }
    pages.lfos = {{2100, 2101}, {2110}};
    // The first and the last id are there to be dropped; only the three between them are expected
    // back.
    pages.modulationMatrix = {1694, 1695, 1701, 2031, 2032};
    auto& a = pages.oscillators[0];
    a.fmRing = std::vector<int>{50, 51};
    a.waveshaper = std::vector<int>{60};
    // The writer drops the first id of a unison list, so 70 and 71 remain.
    a.unison = std::vector<int>{layerLocal(0, 0), 70, 71};
    a.soundsource = std::vector<int>{2032 + 25, 80}; // "Sound Thin" of layer A's multisample block, then one more
    a.sampled = std::vector<int>{81};
    a.synth = std::vector<int>{90};
    pages.oscillators[2].soundsource = std::vector<int>{85}; // no sampled page: no "Start Slope" either
    pages.oscillators[1].unison = std::vector<int>{layerLocal(1, 0)}; // nothing left once the first id goes
    // -5, 1 and 7 are expected to be filtered out. The others keep this order, which is why 1695
    // stays behind the larger 2496.
    pages.mainPage = std::vector<int>{-5, 0, 1, 2, 6, 7, 2496, 1695};
    // The last id is left out when written, and 2537, which is not in this list, is expected in
    // front.
    pages.orbPage = std::vector<int>{2540, 2541, 2542};
    return pages;
}
} // namespace

TEST(ParameterMenuDescription, WritesTheSectionsInOrderWithConsecutiveIds)
{
    const std::string text = ParameterMenuDescription::write(everyPage());
    const MenuNode root = readDescription(text);
    EXPECT_TRUE(root.ids.empty()) << "the root has no attributes";
    EXPECT_EQ(root.names(), (std::vector<std::string>{"Amp", "Arpeggiator", "Effects", "Envelopes", "Filter", "LFOs",
                                                      "Modulation Matrix", "Oscillator", "Part parameters"}));
    // No page supplies these ids; the writer works them out from the layer's base. For layer B
    // that is 429 plus 1, 22, 11 and 23, in this order and not sorted.
    EXPECT_EQ(root["Amp"]["Layer B"].ids, (std::vector<int>{430, 451, 440, 452}));
    EXPECT_EQ(root["Arpeggiator"].ids, (std::vector<int>{2694, 2695, 2696, 2697})) << "no gap where ArpReset was";

    const MenuNode& effects = root["Effects"];
    EXPECT_EQ(effects.names(), (std::vector<std::string>{"Common", "Layer A", "Layer B", "Layer C", "Layer D", "Aux"}));
    EXPECT_EQ(effects["Common"].ids, (std::vector<int>{2506}));
    EXPECT_EQ(effects["Common"]["FX Unit 1"].ids, range(2336, 2351));
    // Units lie 17 ids apart, so the fourth is 3 * 17 = 51 further on. Each lists sixteen ids,
    // which leaves one id between neighbouring units unlisted.
    EXPECT_EQ(effects["Common"]["FX Unit 4"].ids, range(2336 + 51, 2351 + 51));
    EXPECT_EQ(effects["Layer C"].ids, (std::vector<int>{layerLocal(2, 267)}));
    // The layer's effect block starts at 7 + 844 + 198 = 1049. One unit of 17 and the skipped
    // first id lead to 1067.
    EXPECT_EQ(effects["Layer C"]["FX Unit 2"].ids.front(), layerLocal(2, 198) + 17 + 1);
    EXPECT_EQ(effects["Aux"]["FX Unit 1"].ids, range(2405, 2420));

    const MenuNode& envelopes = root["Envelopes"];
    // Sixty ids over six editors give slices of ten: the first slice is the amp envelope, the
    // second the filter envelope.
    EXPECT_EQ(envelopes["Layer A"]["Amp Env"].ids, range(1000, 1009));
    EXPECT_EQ(envelopes["Layer A"]["Filter Env"].ids, range(1010, 1019));
    EXPECT_EQ(envelopes["Mod Envs"].names(), (std::vector<std::string>{"Mod Env1", "Mod Env2", "Mod Env3", "Mod Env4"}));
    // Slices three to six of layer D's list become the four Mod Envs: 1000 + 300 + 20 = 1320 for
    // the first, 1350 for the last.
    EXPECT_EQ(envelopes["Mod Envs"]["Mod Env1"].ids, range(1320, 1329)) << "the last layer's third editor";
    EXPECT_EQ(envelopes["Mod Envs"]["Mod Env4"].ids, range(1350, 1359));
    EXPECT_EQ(root["Filter"]["Layer D"].ids, (std::vector<int>{layerLocal(3, 300), layerLocal(3, 303)}));
    EXPECT_EQ(root["LFOs"].names(), (std::vector<std::string>{"LFO1", "LFO2"}));
    EXPECT_EQ(root["Modulation Matrix"].ids, (std::vector<int>{1695, 1701, 2031}));

    const MenuNode& oscA = root["Oscillator"]["Layer A"];
    // These two ids belong to the layer's own element, beside its submenus, and come from the
    // layer's base: 7 + 196 and 7 + 26.
    EXPECT_EQ(oscA.ids, (std::vector<int>{layerLocal(0, 196), layerLocal(0, 26)}));
    EXPECT_EQ(oscA.names(), (std::vector<std::string>{"FM/Ring", "Waveshaper", "Unison", "Soundsource", "Synth", "Pitch"}));
    EXPECT_EQ(oscA["Unison"].ids, (std::vector<int>{70, 71}));
    // The soundsource list and the sampled list are joined in one submenu, and the layer's offset
    // 24 is added at the end because there is a sampled page.
    EXPECT_EQ(oscA["Soundsource"].ids, (std::vector<int>{80, 81, layerLocal(0, 24)})) << "without Sound Thin";
    EXPECT_EQ(root["Oscillator"]["Layer C"]["Soundsource"].ids, (std::vector<int>{85}));
    EXPECT_EQ(oscA["Synth"].ids, (std::vector<int>{90, layerLocal(0, 23)}));
    // Pitch takes nothing from a page, so it is present for a layer that has no oscillator pages
    // at all.
    EXPECT_EQ(oscA["Pitch"].ids, (std::vector<int>{layerLocal(0, 6), layerLocal(0, 7), layerLocal(0, 19), layerLocal(0, 9)}));
    EXPECT_EQ(root["Oscillator"]["Layer B"].names(), (std::vector<std::string>{"Pitch"}))
        << "no waveshaper, harmonia or granularity page, and an empty unison list: no such submenus";

    const MenuNode& part = root["Part parameters"];
    // What is left of the page's list after filtering, followed by 441, which is layer B's base
    // 429 plus 12 and is added by the writer.
    EXPECT_EQ(part["Main Page"].ids, (std::vector<int>{0, 2, 6, 2496, 1695, 441}));
    EXPECT_EQ(part["Orb"].ids, (std::vector<int>{2537, 2540, 2541})) << "every Orb parameter but its last";

    // The custom page's parameter menu reads the same tree: one leaf per id, in the same order.
    GOParamHierMenu menu(0, 0, nullptr, text.c_str(), nullptr);
    // The menu parses the text with its own code, so agreement here shows that the format suits
    // the real consumer and not just the reader above.
    EXPECT_EQ(size_t(menu.getParamIdCount()), root.leafCount());
    EXPECT_TRUE(menu.containsParamId(2697));
    // An id that was in the page's list but not in the text must not be reachable through the menu
    // either.
    EXPECT_FALSE(menu.containsParamId(2711));
    EXPECT_EQ(menu.getParamIdAt(0), 7 + 1) << "Amp, Layer A, Level comes first";
}

TEST(ParameterMenuDescription, MissingPagesLeaveTheirSectionsOut)
{
    PartPageParameters pages;
    pages.envelopes[0].ids = range(1000, 1009); // a group without editors cannot be split
    const MenuNode root = readDescription(ParameterMenuDescription::write(pages));
    // These three sections have content that does not depend on any page, so they are written even
    // for an empty description.
    EXPECT_EQ(root.names(), (std::vector<std::string>{"Amp", "Effects", "Oscillator"}));

    // Mod Envs past the end of the last layer's list are empty, not read past it.
    pages.envelopes[3] = {range(1000, 1029), 3};
    // Thirty ids over three editors give ten each, so Mod Env1 gets the third slice, 1020 to 1029,
    // and Mod Env2 would begin at the end of the list.
    const MenuNode withEnvelopes = readDescription(ParameterMenuDescription::write(pages));
    EXPECT_EQ(withEnvelopes["Envelopes"]["Mod Envs"]["Mod Env1"].ids, range(1020, 1029));
    // The submenu itself must still exist: looking up a missing one would fail the test before its
    // ids were compared.
    EXPECT_TRUE(withEnvelopes["Envelopes"]["Mod Envs"]["Mod Env2"].ids.empty());
}

using PartEditorDescription = PaneDataFolderTest;

TEST_F(PartEditorDescription, MakingAnEditorBuildsNoPageForItAndAnIdleBuildsItFromTheEditorsOwnPages)
{
    struct NoChain : GOControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override {}
    } top;
    // The editors are given this engine's address, so it is declared before them and destroyed
    // after them.
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    // Held outside the inner block because it is compared with the second editor's text after the
    // first editor is gone.
    std::string first;
    {
        KestrinEnginePane editor(5, &part, &top);
        EXPECT_TRUE(editor.isPageWaiting(SynthEnginePane::kArpPage)) << "making the editor builds no page for it";
        // The layer pages exist as objects from the start; only their contents wait. The plain
        // page getter is used so that looking at them does not build them.
        for (int l = 0; l < 4; ++l)
            EXPECT_FALSE(dynamic_cast<SynthVoicePane*>(editor.getPage(SynthEnginePane::kLayerAPage + l))->isBuilt());
        // Building is spread over idles, so the number needed is not fixed. The loop ends with the
        // first idle that leaves a text, and the limit of 40 keeps a failure from hanging.
        for (int idles = 0; idles < 40 && ParameterMenuDescription::get().empty(); ++idles) editor.idle();
        first = ParameterMenuDescription::get();
        ASSERT_FALSE(first.empty()) << "built on an idle, once the editor's pages are built";
        EXPECT_EQ(first, ParameterMenuDescription::write(ParameterMenuDescription::collect(editor)))
            << "the same from the same pages";
        const MenuNode root = readDescription(first);
        EXPECT_EQ(root["Arpeggiator"].ids.front(), 2704) << "the Arp page's controls, its switch first";
        EXPECT_EQ(root["Filter"]["Layer A"].ids.front(), layerLocal(0, 300));
        EXPECT_EQ(root["Part parameters"]["Main Page"].ids.back(), 441);
    }
    // A different part index from the first editor's 5: the text is shared by all part editors and
    // must not depend on which one built it.
    KestrinEnginePane second(1, &part, &top);
    EXPECT_EQ(second.getParameterMenuDescription(), first);
    EXPECT_TRUE(second.isPageWaiting(SynthEnginePane::kArpPage)) << "found built: the second editor builds nothing for it";
}

TEST_F(PartEditorDescription, AskedBeforeAnyIdleItEqualsTheDescriptionOfAnEditorThatBuiltEveryPageAtOnce)
{
    struct NoChain : GOControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override {}
    } top;
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    std::string eager;
    {
        KestrinEnginePane reference(3, &part, &top);
        reference.buildAllPages();
        // Collected from pages that are all built already, this is the reference for the text of
        // an editor that builds them on demand.
        eager = ParameterMenuDescription::write(ParameterMenuDescription::collect(reference));
    }
    KestrinEnginePane editor(3, &part, &top);
    // No idle has run on this editor, so the call itself must give the complete text, not an empty
    // or partial one.
    EXPECT_EQ(editor.getParameterMenuDescription(), eager);
}

TEST_F(PartEditorDescription, TheEditorsPagesBuiltLateHoldTheControlsOfPagesMadeOnTheirOwn)
{
    // The description reads the editor's own pages, built when it first asks: they hold the same parameter
    // controls, in the same order, as pages made apart from any editor and built at once.
    struct NoChain : GOControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override {}
    } top;
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    KestrinEnginePane editor(2, &part, &top);
    // Returns a page's parameter tags in the order they are collected. A null page gives an empty
    // list.
    const auto tagsOf = [](GOPane* page)
    {
        std::vector<int> out;
        XjIntArray tags;
        if (page != nullptr) page->collectParameterTags(tags, true, false);
        for (int i = 0; i < tags.count; ++i) out.push_back(tags.get(i));
        return out;
    };
    // Called for its side effect: collecting builds the editor's waiting pages, which the checks
    // below rely on. The result is not needed.
    ParameterMenuDescription::collect(editor);
    {
        // Made with the same part index as the editor, so that the two lists of tags can be
        // compared directly.
        ArpeggiatorPane alone(2, &part, &top);
        ASSERT_FALSE(editor.isPageWaiting(SynthEnginePane::kArpPage));
        EXPECT_EQ(editor.getArpPageTagsAsMade(), tagsOf(&alone));
    }
    for (int l = 0; l < 4; ++l)
    {
        SCOPED_TRACE(l);
        SynthVoicePane* own = editor.getBuiltLayerPage(l);
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(own->isBuilt());
        SynthVoicePane alone(2, l, &part, &top, nullptr);
        alone.build();
        // The unary plus turns each lambda into a plain function pointer, and the stated return
        // type gives them one signature although the getters return different panes. Without both,
        // the braced list would have no common element type.
        for (auto section : {+[](SynthVoicePane& p) -> GOPane* { return p.getEnvelopeGroup(); },
                             +[](SynthVoicePane& p) -> GOPane* { return p.getLfoGroup(); },
                             +[](SynthVoicePane& p) -> GOPane* { return p.getModulationPage()->getMatrix(); },
                             +[](SynthVoicePane& p) -> GOPane* { return p.getZoomBar(); },
                             +[](SynthVoicePane& p) -> GOPane* { return p.getWaveShaperPage(); },
                             +[](SynthVoicePane& p) -> GOPane* { return p.getOscillatorGroup(); }})
            EXPECT_EQ(tagsOf(section(*own)), tagsOf(section(alone)));
        // The editor's tall editor lives in its side panel; a layer page made alone holds its own.
        EXPECT_EQ(tagsOf(editor.getTallEditor(l)), tagsOf(alone.getModulationPage()->getTallEditor()));
    }
}

namespace
{
/** The submenu at path (names from the root); null when a step is missing. */
const MenuNode* nodeAt(const MenuNode& root, const std::vector<std::string>& path)
{
    // Unlike the node's own lookup, a missing step is not recorded as a failure, so the caller
    // decides how to stop. An empty path gives the root.
    const MenuNode* node = &root;
    for (const std::string& name : path)
    {
        const MenuNode* next = nullptr;
        // The search runs through all children, so of several with the same name the last one is
        // taken.
        for (const MenuNode& c : node->children)
            if (c.name == name) next = &c;
        if (next == nullptr) return nullptr;
        node = next;
    }
    return node;
}
} // namespace

TEST_F(PartEditorDescription, TheLayerPagesFillTheirSections)
{
    struct NoChain : GOControlListener
    {
        void valueChanged(CDrawContext*, CControl*) override {}
    } top;
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    KestrinEnginePane editor(2, &part, &top);
    // Here the lists come from a real editor's pages, not from the hand-made ids above, so the
    // split into sections is tested on real control orders.
    const std::string text = ParameterMenuDescription::write(ParameterMenuDescription::collect(editor));

    const MenuNode root = readDescription(text);
    EXPECT_EQ(root.names(), (std::vector<std::string>{"Amp", "Arpeggiator", "Effects", "Envelopes", "Filter", "LFOs",
                                                      "Modulation Matrix", "Oscillator", "Part parameters"}));
    EXPECT_EQ(root["Envelopes"].names(), (std::vector<std::string>{"Layer A", "Layer B", "Layer C", "Layer D", "Mod Envs"}));
    EXPECT_EQ(root["LFOs"].children.size(), 8u);
    // The oscillator's children are taken by position, which relies on the layers being written in
    // the order A to D.
    for (int l = 0; l < 4; ++l)
        EXPECT_EQ(root["Oscillator"].children[size_t(l)].names(),
                  (std::vector<std::string>{"FM/Ring", "Waveshaper", "Unison", "Harmonia", "Granularity", "Soundsource",
                                            "Synth", "Pitch"}))
            << "layer " << l;

    // Each section against the engine's parameter blocks: its first id, the block every id lies in, an id
    // it must list and one it must not.
    const int ampEnvelope = kLayerBase + 166, filterEnvelope = kLayerBase + 270, envelopeSpan = kModEnvelopeStride;
    const int soundThinA = 2032 + 25, startSlopeA = kLayerBase + 24;
    struct Row
    {
        std::vector<std::string> path;
        // Both low and high are allowed values. An unlisted of -1 lies outside every range here
        // and so means that the row has nothing particular to exclude.
        int first, low, high, listed, unlisted;
    };
    // The Soundsource row spans a wide range because its ids come from two places: the layer's own
    // block, which holds the start slope, and the separate block from 2032 on.
    const Row rows[] = {
        {{"Envelopes", "Layer A", "Amp Env"}, ampEnvelope, ampEnvelope, ampEnvelope + envelopeSpan, ampEnvelope + 23, -1},
        {{"Envelopes", "Layer D", "Amp Env"}, ampEnvelope + 3 * kLayerStride, ampEnvelope + 3 * kLayerStride,
         ampEnvelope + 3 * kLayerStride + envelopeSpan, ampEnvelope + 3 * kLayerStride + 23, -1},
        {{"Envelopes", "Layer B", "Filter Env"}, filterEnvelope + kLayerStride, filterEnvelope + kLayerStride,
         filterEnvelope + kLayerStride + envelopeSpan, filterEnvelope + kLayerStride + 23, -1},
        {{"Envelopes", "Mod Envs", "Mod Env1"}, kModEnvelope1Base, kModEnvelope1Base, kModEnvelope1Base + envelopeSpan,
         kModEnvelope1Base + 23, -1},
        {{"Envelopes", "Mod Envs", "Mod Env4"}, kModEnvelope2Base + 2 * kModEnvelopeStride,
         kModEnvelope2Base + 2 * kModEnvelopeStride, kModEnvelope2Base + 3 * kModEnvelopeStride,
         kModEnvelope2Base + 2 * kModEnvelopeStride + 23, -1},
        {{"LFOs", "LFO1"}, kLfoBase, kLfoBase, kLfoBase + 16, kLfoBase + 3, -1},
        {{"LFOs", "LFO8"}, kLfoBase + 7 * 16, kLfoBase + 7 * 16, kLfoBase + 8 * 16, kLfoBase + 7 * 16 + 3, -1},
        {{"Modulation Matrix"}, kRoutingBase, kRoutingBase, 2031, kRoutingBase + 7 * 47, 0},
        {{"Oscillator", "Layer A", "Soundsource"}, 2032 + 20, startSlopeA, 2519, startSlopeA, soundThinA},
        {{"Oscillator", "Layer C", "Pitch"}, kLayerBase + 2 * kLayerStride + 6, kLayerBase + 2 * kLayerStride,
         kLayerBase + 3 * kLayerStride, kLayerBase + 2 * kLayerStride + 9, -1},
    };
    for (const Row& row : rows)
    {
        std::string where;
        for (const std::string& name : row.path) where += "/" + name;
        SCOPED_TRACE(where);
        const MenuNode* node = nodeAt(root, row.path);
        // Both assertions guard what follows: the node is dereferenced next, and front() on an
        // empty list is undefined.
        ASSERT_NE(node, nullptr);
        ASSERT_FALSE(node->ids.empty());
        EXPECT_EQ(node->ids.front(), row.first);
        for (int id : node->ids)
            EXPECT_TRUE(id >= row.low && id <= row.high) << id;
        EXPECT_NE(std::find(node->ids.begin(), node->ids.end(), row.listed), node->ids.end()) << row.listed;
        EXPECT_EQ(std::find(node->ids.begin(), node->ids.end(), row.unlisted), node->ids.end()) << row.unlisted;
    }

    // The custom page's parameter menu, and so "Assign To Next Touched...", reaches the new sections.
    GOParamHierMenu menu(0, 0, nullptr, text.c_str(), nullptr);
    // One id each from the envelopes, the LFOs, the matrix and the later Mod Envs.
    for (int id : {ampEnvelope + 23, kLfoBase + 3, kRoutingBase + 3, kModEnvelope2Base})
        EXPECT_TRUE(menu.containsParamId(id)) << id;
    EXPECT_FALSE(menu.containsParamId(soundThinA));
}
