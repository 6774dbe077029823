#pragma once

class CControl;
class CustomControlInfo;
class CustomSkin;
class GOPane;

/**
    The radio controls of a custom page: kinds 10 and 11 (radio buttons, a row or a column of the record's
    choices), 19 and 20 (scene buttons), 23 (the master filter's "LPF"/"HPF" pair) and 21 (the multi-position
    knob). A group or knob carries its choice as intToParam of the index, as a menu of the same choices does;
    the "LPF"/"HPF" pair carries the filter mode's on/off value (0 low pass, 1 high pass).

    Images are the skin's style of the kind's family, else built-in ones. Each carries the record's label under
    it (CustomStyledControls).
*/
class CustomRadioControl
{
public:
    /** The text a multi-position knob of fewer than two choices gives when it is built. */
    static constexpr const char* kKnobLabelsMessage = "Radio knob requires two or more text labels";

    /** Kinds 10, 11, 19, 20, 21 and 23. */
    static bool isRadioKind(int kind);
    /** Whether record's widget is built with stand-in labels (a multi-position knob of fewer than two choices). */
    static bool lacksKnobLabels(const CustomControlInfo& record);
    /**
        Builds record's group or knob at (x, y) with tag, its changes going to listener: width (held to the
        page) sizes a group as the kind's layout rule says; fonts, colours and images come from skin. The
        value is set by the caller. Null for other kinds. A group gets secondTag as its tag base (option k is
        addressed as secondTag + k; -1 none); a scene group also carries its tag, the scene parameter, as the
        parameter id that its learns take.
    */
    static CControl* build(const CustomControlInfo& record, int x, int y, int tag, int width, GOPane* listener,
                           const CustomSkin& skin, int secondTag = -1);
};
