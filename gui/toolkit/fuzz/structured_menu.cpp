// libFuzzer target: a structured menu description (entries and nested submenus in the archive
// dialect) filled into a menu, whose entries are then read back.

#include "foundation/XjString.h"
#include "gui/toolkit/menus/GOHierMenu.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string description(reinterpret_cast<const char*>(data), size);
    GOStructuredHierMenu menu(0, 0, nullptr, description.c_str());
    XjString text;
    for (int i = 0; i < menu.getEntryCount(); ++i)
        menu.getEntryText(i, text, false);
    // A second description replaces the first.
    menu.fillFrom(description.c_str());
    return 0;
}
