#pragma once

// Helpers of the real-editor tests of a part's Arp page: reaching the page, and moving its menus with
// the wheel or choosing in them with the keyboard as a user does.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "platform/gui/COptionMenu.h"

#include <vector>

namespace ArpPageEditor
{
/** The editor of part (0..7) showing its Arp page; the page, null when it is not there. */
inline ArpeggiatorPane* showArpPage(KestrinVST3_Editor& editor, int part)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(part);
    auto* pane = dynamic_cast<SynthEnginePane*>(top->getPartPane(part));
    if (pane == nullptr) return nullptr;
    pane->selectTab(SynthEnginePane::kArpPage, false);
    editor.refreshPaneControls(pane);
    editor.getFrame()->idle();
    return dynamic_cast<ArpeggiatorPane*>(pane->getBuiltPage(SynthEnginePane::kArpPage));
}

/** Turns menu with the wheel in the window until it shows entry (at most 200 notches); its entry then. */
inline int wheelMenuTo(KestrinVST3_Editor& editor, GOPopupMenu* menu, int entry)
{
    const CPoint at = inWindow(editor, menu->getViewSize()).getCenter();
    for (int i = 0; i < 200 && menu->getSelectedIndex() != entry; ++i)
        editor.getFrame()->injectWheel(at, menu->getSelectedIndex() < entry ? -1.0f : 1.0f);
    return menu->getSelectedIndex();
}

/**
    Opens menu with a click in window and takes the entry at position (separators counted) with the
    keyboard; whether the popup appeared and took the keys.
*/
inline bool chooseWithKeys(KestrinVST3_Editor& editor, unsigned long window, GOPopupMenu* menu, int position)
{
    std::vector<PopupMenuUser::Key> keys;
    const std::vector<CMenuItem*>& items = menu->getItems();
    for (int i = 1; i <= position && i < int(items.size()); ++i)
        if (items[size_t(i)]->isSelectable()) keys.push_back(PopupMenuUser::Key::down);
    keys.push_back(PopupMenuUser::Key::enter);
    menu->setCurrent(0);
    PopupMenuUser user(sharedDisplay().getName(), window, keys);
    editor.getFrame()->injectMouseDown(inWindow(editor, menu->getViewSize()).getCenter(), kLButton);
    return user.finish();
}
} // namespace ArpPageEditor
