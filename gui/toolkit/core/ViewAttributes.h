#pragma once

#include <cstdint>

/**
    Ids of the numbered attributes that views of the editor carry, with the data
    stored under each. Pointer attributes hold the pointer's value; the object
    stays with its owner.
*/
enum ViewAttributeId : int32_t
{
    kAttrNewWidth = 0,          ///< 4-byte int: new width (resize signal)
    kAttrNewHeight = 1,         ///< 4-byte int: new height (resize signal)
    kAttrHomeLeft = 2,          ///< 8-byte coordinate: the view's home left edge in a scrollable pane
    kAttrHomeTop = 3,           ///< 8-byte coordinate: the view's home top edge in a scrollable pane
    kAttrDetents = 5,           ///< DetentProcessor* of the control
    kAttrSwitchLike = 6,        ///< no data: the control is switch-like
    kAttrScaleFactor = 7,       ///< 4-byte float: new scale factor (rescale signal)
    kAttrTaper = 8,             ///< ControlTaperProcessor* of the control
    kAttrParameterId = 9,       ///< 4-byte int: parameter id taken in place of the tag
    kAttrCustomIndex = 10,      ///< 4-byte int: index of the control within its custom page
    kAttrModulated = 11,        ///< no data: a modulation routing targets the control's parameter
    kAttrCustomOnOff = 919293,  ///< 4-byte int: on/off flag of a custom-page control
    kAttrRefreshPane = -12      ///< GOPane* that asks to be refreshed
};
