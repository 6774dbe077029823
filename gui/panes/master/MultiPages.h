#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

class EffectsPaneGroup;
class EightPartMixerPane;

/**
    The "Multi" tab's page: the eight-part mixer, the master and aux effect racks and the live and stack
    pages, chosen by a small
    bar of its own. The mixer shows first. Owns both pages. User-interface thread only.
*/
class MultiPages : public TabbedPaneWithRadioBar
{
public:
    enum Page
    {
        kMixerPage = 0,
        kEffectsPage = 1,
        kLivePage = 2,
        kStackPage = 3,
        kPageCount = 4
    };

    /**
        x, y: the top left the bar's place is measured from; the pages are built by the caller in the page area
        (MasterPaneTab). live, stack: the input mapper's pages (may be null: no such tabs); their owner keeps them too.
    */
    MultiPages(int x, int y, GOControlListener* parent, EightPartMixerPane* mixer, EffectsPaneGroup* effects,
               GOPane* live = nullptr, GOPane* stack = nullptr);
    ~MultiPages() override;

    EightPartMixerPane* getMixer() const { return mixer; }
    EffectsPaneGroup* getEffects() const { return effects; }

private:
    EightPartMixerPane* mixer;
    EffectsPaneGroup* effects;
    GOPane* live;
    GOPane* stack;
    CBitmap* barStrip = nullptr;
};
