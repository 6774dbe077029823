#pragma once

class SoundMatchAttributeWeighter;

/**
    The attribute weights that the main pane gives every sound browser of the
    editor (patch, multi and soundsource browsers) for their sound match:
    "Category" 16, hidden names 0, sound attributes 8, 4 and 2, any other 1,
    a shared name word 3. One object serves all browsers and instances.
*/
SoundMatchAttributeWeighter* masterSoundMatchWeights();
