#pragma once

/** Registers the pump (type 91) and the reverb (type 92). */
void registerQuaddonUnits();
