#pragma once

#include "gui/browser/SimpleBrowserPane.h"

class XjEngine;

/**
    A layer's soundsource browser: the sound browser over the soundsource index, on the
    layer pane's Browser page. Choosing an entry switches the layer to its sampled
    soundsource (through the listener chain, so the host hears of it) and loads the
    entry into the layer; with Auto Play on, the part then auditions it.

    Editor thread only. The index belongs to the process's sample database and outlives
    every browser.
*/
class SoundsourceBrowserPane : public SimpleBrowserPane
{
public:
    /** The layer source value of a sampled soundsource. */
    static constexpr int kSampledSource = 10000;

    /** Built over index for layer (0..3) of part (0..7); engine: the part engine (not owned; may be null). */
    SoundsourceBrowserPane(GOControlListener* parent, XjEngine* engine, int part, int layer,
                           SimpleProjectObjectIndex* index);
    ~SoundsourceBrowserPane() override;

    /** Loads the chosen entry into the layer. */
    void loadSelection(CDrawContext* context, int flag) override;
    /** Loads entry into the layer: the layer is switched to sampled first; false without a part engine. */
    bool loadEntry(const SimpleEntryDescriptor& entry);
    /**
        Loads the soundsource after (forward) or before the one the layer plays, in this browser's list,
        wrapping around at its ends. The list is asked for first when the browser has none yet; a layer
        playing nothing the list holds steps from the list's selection.
    */
    void stepLayerSoundsource(bool forward);

    /**
        Stores edited tags of the soundsource the layer plays: in its own document and in the layer's
        copy in memory, never touching its zones. Refused, with a notice, while the layer has not
        loaded that soundsource or when it lies in a packed archive.
    */
    bool saveEntryAttributes(const SimpleEntryDescriptor& entry) override;

    int getLayer() const { return layer; }

    /** The details text of a soundsource: its "AUTHOR" and "SPECS" lines, then its tags line. */
    static void writeDetailsText (const SimpleEntryDescriptor& entry, XjString& text);

    /** Where the layer panes find the soundsource index; null until the sample database is there. */
    using IndexSource = SimpleProjectObjectIndex* (*)();
    static void setIndexSource(IndexSource source);
    /** The index a layer pane builds its browser over now, or null: then it builds none. */
    static SimpleProjectObjectIndex* findIndex();

private:
    GOControlListener* listener;
    XjEngine* engine;
    int part;
    int layer;
};
