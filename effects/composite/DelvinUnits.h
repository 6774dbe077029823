#pragma once

struct StudioUnitTable;

/** Registers the echo (type 90) and the distortion channel (type 89). */
void registerDelvinUnits();

/** The table of a registered studio type (the studio units are registered first when needed). */
const StudioUnitTable& registeredStudioTable(int type);

/** The registry default of parameter k of a registered type, for seeding inner units. */
template <int Type>
float registryDefault(int k);
