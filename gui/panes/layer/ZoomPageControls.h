#pragma once

#include <vector>

class CControl;
struct CRect;
class GOHorizSlider;
class GOKnob;
class GOOnOffButton;
class GOPane;
class CBitmap;
class StepperDisplay;

/*
    Building blocks of the oscillator zoom pages: captioned sliders, knobs and buttons tagged with
    the flat id they edit, invisible carriers of a tag, and changes sent up in place of a control.
*/

/** A horizontal slider of length pixels at (x, y) with a caption above it; reset < 0 keeps the default. */
GOHorizSlider* addZoomSlider(GOPane& page, int x, int y, int tag, int length, const char* caption, float reset = -1.0f);
/** A knob at (x, y) with a caption of captionWidth centred above it; reset < 0 keeps the default. */
GOKnob* addZoomKnob(GOPane& page, int x, int y, int tag, const char* caption, float reset = -1.0f,
                    int captionWidth = 70);
/** An on/off button drawn from lamp at (x, y) with a caption above it (none when null). */
GOOnOffButton* addZoomButton(GOPane& page, int x, int y, int tag, CBitmap* lamp, const char* caption);
/** An invisible control that only carries tag, so that engine values of tag reach the page. */
CControl* addTagCarrier(GOPane& page, int tag);
/**
    The opaque panel behind a zoom page's controls, over the layer's Edit page area; add it first. It
    shows the editor's image imageId over it when the image archive holds that image.
*/
CControl* addZoomBackdrop(GOPane& page, int imageId = -1);
/**
    A decorative picture in area: the editor's image imageId when the image archive holds it (-1: none),
    otherwise a drawn grille of the same size. Takes no mouse.
*/
CControl* addZoomDecoration(GOPane& page, const CRect& area, int imageId = -1);
/**
    The five-step phase-sync stepper at (x, y) on tag, registered with page; the images it draws are
    appended to images, which the page forgets when it goes.
*/
StepperDisplay* addPhaseSyncStepper(GOPane& page, int x, int y, int tag, std::vector<CBitmap*>& images);
/**
    What the on/off switch of a voice multiplier's zoom page shows: lit only while the layer's multiplier is on with
    the page's own type (column 0 unison, 1 harmonia, 2 granularity), so that a lit switch means the page's controls
    are heard. The page registers a carrier of the type's tag so that both values reach it.
*/
class MultiplierSwitchState
{
public:
    static constexpr int kTypeOffset = 25;
    static constexpr int kOnOffset = 26;

    MultiplierSwitchState(int layerTag, int column) : layerTag(layerTag), column(column) {}
    /** Takes a value of the layer's multiplier or its type and sets button from both; false for any other tag. */
    bool take(CControl& button, int tag, float value);

private:
    int layerTag;
    int column;
    float on = 0.0f;
    int type = -1;
};

/** Sends a change of tag to value up the chain of panes, as if a control of that tag had moved. */
void sendZoomChange(GOPane& page, int tag, float value);
