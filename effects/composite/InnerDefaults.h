#pragma once

/**
    The registry's default of parameter k of effect type type, for seeding inner units whose classes
    give their defaults only through the registry; registers every built unit family first, so a
    composite built before the registry is filled still seeds the right values. Not for the audio thread.
*/
float builtTypeDefault(int type, int k);
