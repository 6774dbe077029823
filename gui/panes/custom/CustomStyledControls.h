#pragma once

struct CRect;
class CBitmap;
class CControl;
class CustomControlInfo;
class CustomSkin;
class GOControlListener;
class GOHorizMeterStereo;
class GOHorizSliderWithLabel;
class GOKnobWithLabel;
class GOOnOffButtonWithLabel;
class GOTextDisplay;
class GOVertSliderWithLabel;

/**
    The custom page's knobs, sliders and VU meters in the skin's look: a record's style picks the image of
    its slot in the kind's style family (knob film strip; slider handle, slot and slot highlight), and a
    slot the skin leaves empty gives the toolkit's built-in look. The meter takes the skin's "VUmeter120"
    bar and "VUmeterBackground" when it has them. Skin images are untrusted: one wider (or, but for a film
    strip, higher) than the widest control is left out for the built-in look.

    Buttons, knobs, sliders, radio groups, menus and multi-position knobs come with their label under them:
    the record's name (when shown) in the skin's label family at the record's size and in its Label colour,
    in a box of the kind's size centred on the control, the record's label gap below it (for some kinds a
    little further).
*/
class CustomStyledControls
{
public:
    /** Travel without a record width and without a slot image. */
    static constexpr int kNaturalTravel = 120;
    /** The shortest travel a record width gives. */
    static constexpr int kLeastTravel = 50;

    /** The built-in on/off button's frames are this wide and high. */
    static constexpr int kBuiltInButtonSize = 16;
    /** The height of a knob's label box. */
    static constexpr int kKnobLabelHeight = 30;
    /** The least width of an upright slider's label box. */
    static constexpr int kLeastVertLabelWidth = 20;

    /** The least width of the label box of a radio group or a menu. */
    static constexpr int kLeastLabelWidth = 20;

    /**
        The kinds built with their label: 4, 32, 33 (on/off buttons), 7, 34 (knobs), 8, 16, 9 (sliders), 10,
        11, 19, 20, 23 (radio groups), 13, 15, 22, 30, 31 (menus) and 21 (multi-position knob).
    */
    static bool carriesLabel(int kind);
    /** The label of a labelled widget; null for any other widget. */
    static GOTextDisplay* labelOf(const CControl* widget);
    /** Where a widget's control lies: a labelled widget's parts but its label, else the widget's own box. */
    static CRect controlBoxOf(const CControl* widget);
    /** The label's text: the record's name while it is shown, else empty. */
    static const char* labelTextOf(const CustomControlInfo& record);
    /** The points of record's label (the skin's label family at the record's size). */
    static int labelPointsOf(const CustomSkin& skin, const CustomControlInfo& record);
    /** Gives a labelled widget's label the skin's label family at the record's size and its Label colour. */
    static void showLabelLook(CControl* widget, const CustomSkin& skin, const CustomControlInfo& record);

    /** A label box under a control: its size and its gap below the control. */
    struct LabelBox
    {
        int width = 0, height = 0, gap = 0;
    };
    /**
        The label box of record of a kind carriesLabel names, its label drawn points high; controlWidth is the
        button's, knob's or multi-position knob's image width. The name counts (its bytes times the points)
        even while it is hidden. Within the page.
    */
    static LabelBox labelBoxOf(const CustomControlInfo& record, int points, int controlWidth);

    /** An on/off button at (x, y) with record's label, drawn from the style's on/off image, else the built-in one. */
    static GOOnOffButtonWithLabel* onOffButton(const CustomSkin& skin, const CustomControlInfo& record, int x, int y,
                                               GOControlListener* owner, int tag);
    /** The built-in on/off button: two frames, off above on. Drawn once in the process; the caller forgets it. */
    static CBitmap* builtInOnOffButton();
    /**
        A knob at (x, y) with record's label, drawn from the style's film strip, else the built-in knob of
        style 0, 1 or 2, or the one of every other style.
    */
    static GOKnobWithLabel* knob(const CustomSkin& skin, const CustomControlInfo& record, int x, int y,
                                 GOControlListener* owner, int tag);
    /**
        A horizontal slider at (x, y) with record's label, from the style's handle, slot and slot highlight
        (each the built-in image where absent); travel: the record's width, below 0 the slot image's width
        (kNaturalTravel without one).
    */
    static GOHorizSliderWithLabel* horizSlider(const CustomSkin& skin, const CustomControlInfo& record, int x, int y,
                                               GOControlListener* owner, int tag);
    /** As horizSlider, upright: a negative width takes the slot image's height. */
    static GOVertSliderWithLabel* vertSlider(const CustomSkin& skin, const CustomControlInfo& record, int x, int y,
                                             GOControlListener* owner, int tag);
    /**
        The built-in knob film strip of a style: styles 0, 1 and 2 each have their own look, every other style
        shares one. Drawn once in the process; the caller forgets it.
    */
    static CBitmap* builtInKnob(int style);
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
