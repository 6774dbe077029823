#pragma once

// The refraction delay and the two console channel strips.

/** Registers types 65 ("Refraction Delay"), 67 ("Super Channel") and 97 ("T-Channel"). */
void registerRefractionAndChannelUnits();
