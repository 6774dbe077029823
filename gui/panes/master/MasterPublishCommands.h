#pragma once

#include <string>
#include <vector>

class GOHierMenu;
class MultiBrowserServices;
class SimpleProjectObjectIndex;

/**
    The main menu's "Publish Library": with the Alt key held the menu carries a
    submenu of the user's libraries; the chosen one is packed into a package
    ("<name>.nimbra") that another instance installs as a library of its own.
    Editor thread.
*/
namespace MasterPublishCommands
{
/** The submenu's title (the command text of the main menu's command 56). */
constexpr const char* kSubMenuTitle = "Publish Library";

/**
    The libraries that can be published: those of the multi and patch indexes
    that are neither factory nor add-on libraries, names sorted, each once.
*/
std::vector<std::string> publishableLibraries(SimpleProjectObjectIndex* multis, SimpleProjectObjectIndex* patches);

/** With alt the menu ends in the submenu of libraries (made afresh); without, the submenu is removed. */
void prepareMenu(GOHierMenu& menu, bool alt, const std::vector<std::string>& libraries);

/**
    The submenu entry that the main menu's flat index chooses: the entries after
    "Magnify Window 2x" are the submenu's, counted from 0; -1 for any other.
*/
int chosenEntry(GOHierMenu& menu, int flatIndex);

/**
    Publishes library: a caution to confirm, a save chooser (in the folder last
    used, preference "XjEngine"/"Share", else the desktop) for the package, a
    notice when the folder of that name exists beside it, then the package is
    built in that new folder and named as chosen. True when it was written.
*/
bool publish(const std::string& library, MultiBrowserServices& services);

/** The libraries and the chosen entry together: publishes entry of the submenu. */
bool publishEntry(int entry, MultiBrowserServices& services);
} // namespace MasterPublishCommands
