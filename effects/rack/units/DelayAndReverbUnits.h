#pragma once

/** Registers the tempo-synced delays, the feedback-delay-network reverb (and its development variant) and EZ-Verb. */
void registerDelayAndReverbUnits();
