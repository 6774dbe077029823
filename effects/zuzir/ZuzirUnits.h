#pragma once

/** Registers every unit of the Zuzir family with the effect-type registry. */
void registerZuzirUnits();

/** The family's three groups: dynamics and colour units, equalisers and modulation units,
    echoes, reverb, amplifier and flanger. Each is defined beside its units. */
void registerZuzirDynamicsUnits();
void registerZuzirToneUnits();
void registerZuzirSpaceUnits();
