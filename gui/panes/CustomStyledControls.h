#pragma once

class CustomSkin;
class GOControlListener;
class GOHorizMeterStereo;
class GOHorizSlider;
class GOKnob;
class GOVertSlider;

/**
    The custom page's knobs, sliders and VU meters in the skin's look: a record's style picks the image of
    its slot in the kind's style family (knob film strip; slider handle, slot and slot highlight), and a
    slot the skin leaves empty gives the toolkit's built-in look. The meter takes the skin's "VUmeter120"
    bar and "VUmeterBackground" when it has them. Skin images are untrusted: one wider (or, but for a film
    strip, higher) than the widest control is left out for the built-in look.
*/
class CustomStyledControls
{
public:
    /** Travel without a record width and without a slot image. */
    static constexpr int kNaturalTravel = 120;
    /** The shortest travel a record width gives. */
    static constexpr int kLeastTravel = 50;

    /** A knob at (x, y) drawn from the style's film strip, else the built-in one. */
    static GOKnob* knob(const CustomSkin& skin, int style, int x, int y, GOControlListener* owner, int tag);
    /**
        A horizontal slider at (x, y) from the style's handle, slot and slot highlight (each the built-in image
        where absent); width: the record's, below 0 the slot image's width (kNaturalTravel without one).
    */
    static GOHorizSlider* horizSlider(const CustomSkin& skin, int style, int x, int y, int width,
                                      GOControlListener* owner, int tag);
    /** As horizSlider, upright: a negative width takes the slot image's height. */
    static GOVertSlider* vertSlider(const CustomSkin& skin, int style, int x, int y, int width,
                                    GOControlListener* owner, int tag);
    /** The stereo VU meter at (x, y): the skin's bar and background, else the meter's own bar. */
    static GOHorizMeterStereo* meter(const CustomSkin& skin, int x, int y);

    /**
        The width a slider or menu record of kind takes for a negative width: the style's slot image's width
        (horizontal sliders) or height (vertical sliders), the menu background's width, else kNaturalTravel;
        within the page.
    */
    static int naturalWidth(const CustomSkin& skin, int kind, int style);
    /** The travel of a slider record's width (naturalWidth below 0), at least kLeastTravel, within the page. */
    static int travelOf(const CustomSkin& skin, int kind, int style, int width);
};
