#pragma once

class GOHierMenu;

/*
    The file menus of the effect kind pages: a parameter that loads a file (an
    impulse response, a cabinet) chooses it from a menu structured as the folder
    tree of its files, as the kind's structured menu describes it. Leaf n of the
    menu is the unit's list entry n, so the menu's value is the parameter's value.
*/
namespace EffectFileMenu
{
/**
    Fills menu from a description: nested "menu" elements, each with a "name" and entries "a0", "a1", ...;
    the outermost "menu" (or the document's first element when it is no "menu") is the menu itself, its
    child elements its submenus. Entries are taken literally: a file name is never read as menu markup.
    False, menu unchanged, when the text cannot be read.
*/
bool fill(GOHierMenu& menu, const char* description);

/** Fills menu with the structured menu of parameter n of kind; false when the kind gives none. */
bool fillFor(GOHierMenu& menu, int kind, int n);
} // namespace EffectFileMenu
