#pragma once

#include <string>

/**
    The names an effect kind's unit gives its parameters, for the captions of a rack page's controls. A unit
    of each kind is made once on the editor's thread to be asked, and its answers are kept for the process.
*/
namespace EffectParameterNames
{
/** The name of parameter k of kind; "" when the kind has no unit or names none. User-interface thread only. */
std::string of(int kind, int k);
} // namespace EffectParameterNames
