#pragma once

// The fixture of the tests that route the Custom page's controls in the real editor: the routing area's
// popups walked with the keyboard, paths through the parameter menu, a knob made by "Create New Control".

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "gui/browser/GOParamHierMenu.h"
#include "gui/panes/custom/CustomControlList.h"
#include "gui/panes/custom/CustomRoutingArea.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/PolylineEditor.h"

#include <string>
#include <vector>

class CustomRoutingEditorTest : public CustomPageEditorTest
{
protected:
    /** The keys that take a popup of top down path (entry positions): End, Up to the entry, Right or Return. */
    static std::vector<PopupMenuUser::Key> keysFor(const COptionMenu& top, const std::vector<int>& path)
    {
        std::vector<PopupMenuUser::Key> keys;
        const COptionMenu* menu = &top;
        for (size_t depth = 0; depth < path.size() && menu != nullptr; ++depth)
        {
            keys.push_back(PopupMenuUser::Key::end);
            for (int i = menu->getNbEntries() - 1; i > path[depth]; --i)
                if (menu->getItem(i)->isSelectable()) keys.push_back(PopupMenuUser::Key::up);
            const bool last = depth + 1 == path.size();
            keys.push_back(last ? PopupMenuUser::Key::enter : PopupMenuUser::Key::right);
            if (!last) menu = menu->getItem(path[depth])->getSubmenu();
        }
        return keys;
    }
    /** Opens menu with a click in the window and walks path in its popup; whether the popup took the keys. */
    static bool chooseInPopup(KestrinVST3_Editor& editor, unsigned long window, GOPopupMenu* menu,
                              const std::vector<int>& path)
    {
        PopupMenuUser user(sharedDisplay().getName(), window, keysFor(*menu, path));
        const CPoint at = inWindow(editor, menu->getViewSize()).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        const bool done = user.finish();
        editor.getFrame()->idle();
        return done;
    }
    /** The position of the entry titled text in menu; -1 when none. */
    static int positionOf(const COptionMenu* menu, const std::string& text)
    {
        for (int i = 0; menu != nullptr && i < menu->getNbEntries(); ++i)
            if (menu->getItem(i)->getTitle() == text) return i;
        return -1;
    }
    /** The parameter menu's path to part-local id: section, layer A, the leaf named as the page names id. */
    static std::vector<int> pathTo(CustomPane& page, const char* section, int id)
    {
        return pathThrough(page, {section, "Layer A"}, id);
    }
    /** The parameter menu's path to part-local id through the submenus named names, then the leaf named as
        the page names id; empty when a step is missing. */
    static std::vector<int> pathThrough(CustomPane& page, const std::vector<std::string>& names, int id)
    {
        std::vector<int> path;
        const COptionMenu* menu = page.getRoutingArea()->getParameterMenu();
        for (const std::string& name : names)
        {
            const int at = positionOf(menu, name);
            if (at < 0) return {};
            path.push_back(at);
            menu = menu->getItem(at)->getSubmenu();
        }
        const int leaf = positionOf(menu, page.parameterName(id));
        if (leaf < 0) return {};
        path.push_back(leaf);
        return path;
    }
    /** Sets part 1's control slot to x as the host does, and listens. */
    static Heard heardAt(Vst3HostPlugin& instance, int slot, float x)
    {
        masterOf(instance).setParameter(kPart1 + CustomPane::kControlValueId + slot, x);
        return listen(instance);
    }
    /** The routing's curve at x, linear between its points (independent of the engine's evaluation). */
    static float curveAt(const CustomParameterTarget& t, float x)
    {
        for (int k = 1; k < t.count; ++k)
        {
            const Point2D a = *t.pointAt(k - 1), b = *t.pointAt(k);
            if (x <= b.x && b.x > a.x) return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
        return t.pointAt(t.count - 1)->y;
    }
    /** The saw's editor in window showing the Custom page with a knob made by "Create New Control"; false
        when a step failed. */
    bool openPageWithKnob(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor, CustomPane*& page, int& slot)
    {
        editor = openSawEditor(window);
        page = editor != nullptr ? showCustomPage(*editor) : nullptr;
        if (page == nullptr) return false;
        clickOn(*editor, page->getCommandButton(CustomPane::kCreate));
        slot = page->firstSelected();
        return slot >= 0;
    }
};
