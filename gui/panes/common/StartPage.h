#pragma once

#include <cstring>

/**
    The page a part editor opens on for the stored start page preference: "Edit" for a value beginning with
    "Edit" (the layer page), "Orb" for "Orb", else "MainControls" (the main page, also when none is stored).
*/
inline const char* startPageOpenedFor(const char* stored)
{
    if (stored == nullptr) return "MainControls";
    if (std::strncmp(stored, "Edit", 4) == 0) return "Edit";
    if (std::strcmp(stored, "Orb") == 0) return "Orb";
    return "MainControls";
}
