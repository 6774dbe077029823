#pragma once

/** Registers the dual filter unit (type 108) and the saturation unit (type 109). */
void registerDizudodaUnits();
