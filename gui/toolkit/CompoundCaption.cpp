/*
 * Makes the text display that serves as a compound's caption; the caller receives a bare pointer
 * and adds it to its own items.
 */
#include "gui/toolkit/CompoundCaption.h"

#include "gui/toolkit/GOTextDisplay.h"

GOTextDisplay* makeCompoundCaption (int x, int y, int width, int height, const char* text)
{
    auto* caption = new GOTextDisplay (x, y, width, height, nullptr, -1, 1, 0);
    caption->setTransparency (true);
    caption->setText (text);
    caption->setMouseEnabled (false);
    return caption;
}
