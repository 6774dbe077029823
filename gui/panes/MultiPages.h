#pragma once

#include "gui/toolkit/TabbedPane.h"

class EffectsPaneGroup;
class EightPartMixerPane;

/**
    The "Multi" tab's page: the eight-part mixer and the master and aux effect racks, chosen by a small
    bar of its own. The mixer shows first. Owns both pages. User-interface thread only.
*/
class MultiPages : public TabbedPaneWithRadioBar
{
public:
    enum Page
    {
        kMixerPage = 0,
        kEffectsPage = 1,
        kPageCount = 2
    };

    /** x, y: the page's top left; the pages are built by the caller at the same place. */
    MultiPages(int x, int y, GOControlListener* parent, EightPartMixerPane* mixer, EffectsPaneGroup* effects);
    ~MultiPages() override;

    EightPartMixerPane* getMixer() const { return mixer; }
    EffectsPaneGroup* getEffects() const { return effects; }

private:
    EightPartMixerPane* mixer;
    EffectsPaneGroup* effects;
    CBitmap* barStrip = nullptr;
};
