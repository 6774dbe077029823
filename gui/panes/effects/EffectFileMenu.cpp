#include "gui/panes/effects/EffectFileMenu.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOHierMenu.h"

#include <string>

namespace
{
/** Adds element's entries to menu, then one submenu per child element, depth first. */
void fillFromElement(GOHierMenu& menu, const ArchiveElement& element)
{
    XjString entry;
    for (int i = 0;; ++i)
    {
        const std::string name = "a" + std::to_string(i);
        if (!element.getAttribute(name.c_str(), entry)) break;
        // A plain item: "-", "-T..." and the like are names of files here, not separators or titles.
        menu.COptionMenu::addEntry(new CMenuItem(entry.getText(), CMenuItem::kNoFlags), -1);
    }
    ArchiveElement child;
    while (element.nextChild(child))
    {
        XjString title;
        child.getAttribute("name", title, "");
        fillFromElement(*menu.addSubMenu(title.getText()), child);
    }
}
} // namespace

namespace EffectFileMenu
{
bool fill(GOHierMenu& menu, const char* description)
{
    if (description == nullptr) return false;
    XjString text(description);
    ObjectArchive archive(&text);
    ArchiveElement document;
    ArchiveElement root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    ArchiveElement top;
    if (root.name.compare("menu") == 0)
        fillFromElement(menu, root);
    else if (root.nextChild(top))
        fillFromElement(menu, top);
    archive.close();
    menu.setDirty();
    return true;
}

bool fillFor(GOHierMenu& menu, int kind, int n)
{
    XjString text;
    return getEffectStructuredMenu(kind, n, text) && fill(menu, text.getText());
}
} // namespace EffectFileMenu
