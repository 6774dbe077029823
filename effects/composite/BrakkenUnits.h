#pragma once

// The bass enhancer and the space effect of the Brakken pair.

/** Registers the Brakken units with the effect type registry. */
void registerBrakkenUnits();
