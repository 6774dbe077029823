#pragma once

#include <array>
#include <string>

class CBitmap;
class CControl;
class GOCanvasWithBitmapFromDiskFile;
class GOKickButton;
class GOPane;
class GOTextDisplay;
struct CRect;
class XjEngine;

/**
    What a layer's pages show of the soundsource the layer plays (its first slot): the name in a text display
    ("(empty)" without one) and, where the page has one, its picture. The part sends no notice when a layer's
    soundsource changes (an arrow's step, a browser's choice, a patch load), so a page follows it on its idle.

    User-interface thread only. The display owns neither the text display nor the picture.
*/
class LayerSoundsourceDisplay
{
public:
    /** engine: the part engine (may be null); name: never null; picture: may be null. */
    LayerSoundsourceDisplay(XjEngine* engine, int layer, GOTextDisplay* name, GOCanvasWithBitmapFromDiskFile* picture);

    /** Shows what the layer plays now. */
    void show();
    /** Shows it again when the layer plays another soundsource than the one shown; whether it did. */
    bool follow();

    /**
        A soundsource picture in area: the data folder's "SoundSources" pictures, defaultImage (a file of the
        data folder's "Defaults/images") until one is shown; takes no mouse. The caller adds and deletes it.
    */
    static GOCanvasWithBitmapFromDiskFile* makePicture(XjEngine* engine, const CRect& area, const char* defaultImage);

private:
    /** Name and library of what the layer plays now. */
    std::string playing() const;

    XjEngine* engine;
    int layer;
    GOTextDisplay* name;
    GOCanvasWithBitmapFromDiskFile* picture;
    std::string shown;
};

/**
    The previous and next soundsource arrows of a layer's page: two kick buttons without tag whose presses go up
    the chain; whoever holds the layer's browser steps it (SoundsourceBrowserPane::stepLayerSoundsource). The
    archive's arrow images where it has them, drawn ones otherwise.
*/
class SoundsourceArrows
{
public:
    /** The archive's images of the previous and next arrows. */
    static constexpr int kPreviousArrowImage = 6341;
    static constexpr int kNextArrowImage = 6342;

    /** Adds the previous arrow at (x, y) and the next one dx, dy from it to page, reporting to page. */
    SoundsourceArrows(GOPane& page, int x, int y, int dx, int dy);
    /** Forgets the drawn images; the page deletes the buttons with its controls. */
    ~SoundsourceArrows();
    SoundsourceArrows(const SoundsourceArrows&) = delete;
    SoundsourceArrows& operator=(const SoundsourceArrows&) = delete;

    /** +1 for the next arrow, -1 for the previous one, 0 for any other control. */
    int stepOf(const CControl* control) const;
    GOKickButton* getPrevious() const { return previous; }
    GOKickButton* getNext() const { return next; }

private:
    GOKickButton* previous = nullptr;
    GOKickButton* next = nullptr;
    std::array<CBitmap*, 2> drawn{};
};
