/*
 * Looks up a registry default after running the registration that the lookup relies on.
 */
#include "effects/composite/InnerDefaults.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/EffectTypeRegistry.h"

float builtTypeDefault(int type, int k)
{
    registerBuiltEffectUnits();
    return getEffectParamDefault(type, k);
}
