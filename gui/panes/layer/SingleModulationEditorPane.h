#pragma once

#include "gui/toolkit/menus/GOMappedPopupMenu.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CColor.h"

#include <array>

class BiasCompactPane;
class GOCanvas;
class GOHorizSlider;
class GOOnOffButton;
class GOTextDisplay;
class ModTargetMenuPane;
class ModulationSourceMenu;
class StepEnvelopePane;
class SynthEditEnvelopeCompactPane;
class SynthEditEnvelopePane;
class SynthEditEnvelopePaneGroup;
class SynthEditLFOPane;
class SynthEditLFOPaneGroup;
class SynthEngine;
class TabbedPane;
class XjEngine;

/**
    Edits one routing slot of the part's matrix at a time: a routing menu listing the part's
    routings of this layer ("New Modulation Routing", "Remove Modulation Routing", "%s -> %s"),
    the source menu, the depth slider, the target menu with the target's value slider, and the
    mute and invert buttons.

    User-interface thread only. The pane owns its controls.
*/
class SingleModulationEditorPane : public GOPane, public GOMouseClickCallback
{
public:
    /** Values of the routing menu's fixed entries; a routing's entry carries its slot + 3. */
    static constexpr int kNewRouting = 0;
    static constexpr int kRemoveRouting = 1;
    static constexpr int kSeparator = 2;
    static constexpr int kFirstSlotEntry = 3;
    /** The tag under which a broadcast through the editor suppresses undo recording. */
    static constexpr int kBroadcastUndoTag = 6733;

    /** (x, y): the editor's origin; engine not owned (may be null); travel: the sliders' length. */
    SingleModulationEditorPane(int x, int y, int partBase, GOControlListener* parent, XjEngine* engine, int layer,
                               bool extendedSet, int sourceMenuWidth, const CColor& normal, const CColor& dimmed,
                               int travel);
    ~SingleModulationEditorPane() override;

    /** Binds every control to routing slot (routingBase - 1695) / 7; notify passes each up as a change. */
    virtual void showRouting(int routingBase, bool notify);
    /** Whether the routing's target is set and shows normally on this layer. */
    bool routingShowsHere(int routingBase) const;
    /** Whether the target menu pane is bound to the given target tag. */
    bool hasTargetTag(int tag) const;

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    int idle() override;
    /** The broadcast leaves no undo steps: what it resets is no edit of the user's. */
    void broadcast(int code) override;
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;

    /** Refills the routing menu from the engine (as before it opens). */
    void rebuildRoutingMenu();

    int getRoutingBase() const { return routingBase; }
    GOMappedPopupMenu* getRoutingMenu() const { return routingMenu; }
    ModulationSourceMenu* getSourceMenu() const { return sourceMenu; }
    ModTargetMenuPane* getTargetPane() const { return targetPane; }
    GOHorizSlider* getDepthSlider() const { return depth; }
    GOHorizSlider* getValueSlider() const { return value; }
    GOOnOffButton* getMuteButton() const { return mute; }
    GOOnOffButton* getInvertButton() const { return invert; }

protected:
    /** Moves the controls to the tall form's places (relative to the pane's origin). */
    void placeControl(CControl* control, int x, int y);
    float parameter(int localId) const;
    void passUp(CControl* control);

    int originX, originY;
    int partBase;
    XjEngine* engine;
    SynthEngine* synth;
    int layer;
    CColor normal, dimmed;
    int routingBase;
    GOMappedPopupMenu* routingMenu;
    ModulationSourceMenu* sourceMenu;
    GOHorizSlider* depth;
    ModTargetMenuPane* targetPane;
    GOHorizSlider* value;
    GOOnOffButton* mute;
    GOOnOffButton* invert;
    CBitmap* buttonImage;
    CControl* rangeMarkers[2] = {};
};

/**
    The tall form for a layer: no routing menu; the routing's source shows as an icon and, below,
    the compact page of that source (an LFO, an envelope or a bias page) among 23 sub-pages:
    0 empty, 1 to 8 the LFOs, 9 to 14 the envelopes, 15 to 22 the eight biases. Each envelope page
    carries one of the six page buttons, whose presses go up to the part editor (it opens that
    envelope on the layer's Env page).
*/
class SingleModulationEditorTallPane : public SingleModulationEditorPane
{
public:
    static constexpr int kSubPages = 23;
    static constexpr int kFirstLfoPage = 1;
    static constexpr int kFirstEnvelopePage = 9;
    static constexpr int kFirstBiasPage = 15;
    /** The part-local id of the per-voice LFO choice; 999 is none. */
    static constexpr int kPolyLfoId = 2503;

    SingleModulationEditorTallPane(int x, int y, int partBase, GOControlListener* parent, XjEngine* engine, int layer,
                                   bool extendedSet);
    ~SingleModulationEditorTallPane() override;

    /** Shows the routing with its source icon and sub-page. */
    void showRoutingWithSource(int routingBase);
    /** Shows the routing of a parameter's modulation (see the cpp). */
    void showParameterRouting(int routingBase);
    /** No routing: slot -1, title "---", no icon, source and target on "OFF", sub-page 0. */
    void reset();
    void setTitle(const char* text);

    void valueChanged(CDrawContext* context, CControl* control) override;
    void setParameterValue(int tag, float value) override;
    /** Codes 1 and 2 show the empty sub-page. */
    void broadcast(int code) override;

    /** Whether a routing control or a control of the sub-page shown is bound to the tag. */
    bool showsTag(int tag) const;

    /** Page button j (0..5): the click area of envelope page j; null for another j. */
    CControl* getPageButton(int j) const;
    /** j when control is page button j, else -1. */
    int pageButtonOf(const CControl* control) const;

    /**
        The layer's Env page reads and writes the envelope pages' presets; each envelope page's preset menu
        and the menus of its envelope on the Env page and in the envelope group show each other's choices.
    */
    void shareEnvelopePresets(StepEnvelopePane& envelopePage, SynthEditEnvelopePaneGroup& group);
    /** Each LFO page's preset menu and the group's menu of the same LFO show each other's choices. */
    void linkLfoPresetMenus(SynthEditLFOPaneGroup& group);

    /** The icon image of a source text (first rule that occurs in it), -1 for none. */
    static int iconForSource(const char* text);
    /** The sub-page of a source text. */
    static int subPageForSource(const char* text);

    TabbedPane* getSubPages() const { return subPages; }
    BiasCompactPane* getBiasPage(int j) const { return biasPages[size_t(j)]; }
    /** The compact page of LFO n (0..7; null for LFOs 7 and 8 without the extended set). */
    SynthEditLFOPane* getLfoPage(int n) const { return n >= 0 && n < 8 ? lfoPages[size_t(n)] : nullptr; }
    /** The compact page of envelope kind k (0 amplitude, 1 filter, 2..5 modulation envelopes 1..4). */
    SynthEditEnvelopeCompactPane* getEnvelopePage(int k) const
    {
        return k >= 0 && k < 6 ? envelopePages[size_t(k)] : nullptr;
    }
    GOOnOffButton* getPolyButton() const { return polyButton; }
    GOCanvas* getIcon() const { return icon; }
    int getShownSlot() const { return shownSlot; }
    const char* getTitle() const;
    /** The image the icon shows, -1 while hidden. */
    int getIconId() const { return iconId; }

private:
    void showSource();

    GOHorizSlider* smooth;
    GOCanvas* icon;
    GOTextDisplay* title;
    TabbedPane* subPages;
    std::array<GOPane*, kSubPages> pages{};
    std::array<BiasCompactPane*, 8> biasPages{};
    /** The compact LFO pages (6 and 7 null without the extended set) and envelope pages. */
    std::array<SynthEditLFOPane*, 8> lfoPages{};
    std::array<SynthEditEnvelopeCompactPane*, 6> envelopePages{};
    GOOnOffButton* polyButton;
    int shownSlot = -1;
    int iconId = -1;
};

/** The layer's plain editor in a pane of its own, as the layer's Edit page places it. */
class SingleModulationEditorPaneGroup : public GOPane
{
public:
    SingleModulationEditorPaneGroup(int x, int y, int partBase, GOControlListener* parent, XjEngine* engine, int layer);
    ~SingleModulationEditorPaneGroup() override;
    /** The inner editor's idle. */
    int idle() override;
    SingleModulationEditorPane* getEditor() const { return editor; }

private:
    SingleModulationEditorPane* editor;
    CControl* rangeMarkers[2] = {};
};
