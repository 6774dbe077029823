#pragma once

// A popup presenter for tests: every popup shown is answered by clicks on the
// entries at the given positions in turn (a submenu entry opens its submenu).

#include "platform/gui/CMenuPopup.h"

#include <vector>

namespace widgettest
{
class MenuClickPresenter : public CMenuPopup::Presenter
{
public:
    explicit MenuClickPresenter(std::vector<int> p) : positions(std::move(p))
    {
        CMenuPopup::setPresenter(this);
    }
    ~MenuClickPresenter() override { CMenuPopup::setPresenter(nullptr); }
    MenuClickPresenter(const MenuClickPresenter&) = delete;
    MenuClickPresenter& operator=(const MenuClickPresenter&) = delete;

    void present(CMenuPopup& popup, CFrame*, const CPoint&) override
    {
        for (int index : positions)
        {
            const CPoint at = popup.getEntryRect(index).getCenter();
            popup.onMouseMoved(at);
            popup.onMouseDown(at);
            popup.onMouseUp(at);
        }
    }

    std::vector<int> positions;
};
} // namespace widgettest
