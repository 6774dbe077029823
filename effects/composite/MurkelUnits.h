#pragma once

/** Registers the lo-fi channel strip and reverb units (types 93 and 94). */
void registerMurkelUnits();
