#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

#include <array>

class CBitmap;
class EffectsRackPane;
class XjEngine;

/**
    The Multi "Effects" page: a tabbed pane with a five-position radio bar whose
    pages are the master engine's rack editors, aux racks 1 to 4 and then the
    master rack. It opens on aux rack 1. All five racks exist from construction;
    switching pages only shows and hides them. The group owns its rack panes.
*/
class EffectsPaneGroup : public TabbedPaneWithRadioBar
{
public:
    static constexpr int kRackPages = 5;
    static constexpr int kMasterPage = 4;
    /** The master engine's first rack id and the first id of aux rack 1; a rack has 69 ids. */
    static constexpr int kMasterRackFirstId = 314;
    static constexpr int kAuxRackFirstId = 384;

    /** The flat id of the kind of slot 0 of page's rack (aux racks 1 to 4, then the master rack); -1 out of range. */
    static constexpr int firstIdOfPage(int page)
    {
        return page < 0 || page >= kRackPages ? -1
               : page == kMasterPage          ? kMasterRackFirstId
                                              : kAuxRackFirstId + 69 * page;
    }

    /**
        (x, y): origin; parent: the top pane's page container; master: the master engine (not owned, may be
        null); masterVariant: the master rack's preset menu in its master look.
    */
    EffectsPaneGroup(int x, int y, GOControlListener* parent, XjEngine* master, bool masterVariant = false);
    ~EffectsPaneGroup() override;

    /** Puts the same background image at (x, y) on all five rack panes. */
    void setRackBackground(CBitmap* image, int x, int y);

    /** The shown rack's meters follow its units (the top pane's idle). */
    void updateMeters();

    /** The rack pane of page i (0..4); null out of range. */
    EffectsRackPane* getRackPane(int page) const;

private:
    std::array<EffectsRackPane*, kRackPages> racks{};
    CBitmap* barStrip = nullptr;
};
