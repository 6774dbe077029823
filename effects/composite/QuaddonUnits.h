#pragma once

/** Registers the pump (type 91). */
void registerQuaddonUnits();
