#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

class SynthEnginePane;

/**
    The parameter lists of a part editor's pages that the parameter menu
    description groups, as part-local ids in control order. A page the editor
    does not have is left empty (or unset, where its absence is told apart).
*/
struct PartPageParameters
{
    /** The Arp page's parameters, when the editor has one. */
    std::optional<std::vector<int>> arpeggiator;
    /** Per layer: the filter section. */
    std::array<std::vector<int>, 4> filters;
    /** Per layer: the envelope group's parameters and its number of envelope editors. */
    struct EnvelopeGroup
    {
        std::vector<int> ids;
        int editors = 0;
    };
    std::array<EnvelopeGroup, 4> envelopes;
    /** The parameters of each LFO of the part's LFO group. */
    std::vector<std::vector<int>> lfos;
    /** Layer A's modulation matrix page. */
    std::vector<int> modulationMatrix;
    /**
        Per layer: the oscillator page's panes, each only when the layer has it. soundsource is the
        layer's soundsource overlay, sampled and synth the oscillator page's two sub-pages.
    */
    struct Oscillator
    {
        std::optional<std::vector<int>> fmRing, waveshaper, unison, harmonia, granularity, soundsource, sampled, synth;
    };
    std::array<Oscillator, 4> oscillators;
    /** The Main page's parameters, when the editor has one. */
    std::optional<std::vector<int>> mainPage;
    /** The Orb page's parameters, when the editor has one. */
    std::optional<std::vector<int>> orbPage;
};

/**
    The parameter menu description: an XML text that groups a part's parameter
    ids (part-local) the way the part editor shows them, by page and by layer,
    under a "dummy" root of nested "menu" elements (attribute "name" and the ids
    as "a0", "a1", ...). The custom control page's parameter menu is built from it.
*/
class ParameterMenuDescription
{
public:
    /** The description of the given page lists. */
    static std::string write(const PartPageParameters& pages);
    /**
        The lists of the pages made with a part editor (the layer pages' filter sections, the Main and
        Orb pages), in the order their controls were made: the editor takes them when it is made, before
        its tag index sorts the pages' lists.
    */
    static PartPageParameters collectMadePages(SynthEnginePane& editor);
    /**
        The page lists of a part editor, from the tags of its own pages' controls (those it took when it
        was made, see collectMadePages); pages of the editor that still wait to be built (the layer pages,
        the Arp page) are built first. User-interface thread.
    */
    static PartPageParameters collect(SynthEnginePane& editor);
    /**
        Builds the process-wide description from editor, unless it was built already (by any part editor
        of any instance); whether it built it. A part editor builds it on an idle once its pages are built,
        or when its custom page's parameter menu first asks for it. User-interface thread.
    */
    static bool buildOnce(SynthEnginePane& editor);
    /** The process-wide description ("" until a part editor built it). */
    static std::string get();
};
