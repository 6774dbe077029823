#pragma once

#include <filesystem>
#include <string>

/*
    The factory set: the factory default multi, whose eight parts play factory patches on MIDI
    channels 1 to 8, the factory patches as patch files in the product's own factory library, the
    factory presets (the blank arpeggiator preset) and the factory sample library that the sampled
    patch plays, and the default images (the thumbnail shown for a soundsource without a picture
    of its own). The documents are written by the engine's and the sample database's own document code.
*/

/** The factory default multi's path below the product data folder. */
std::filesystem::path factoryMultiPath();
/** The folder of the factory patches below the product data folder. */
std::filesystem::path factoryPatchFolder();

/**
    Writes the factory set into folder, laid out like the product data folder (files already there
    are replaced). The engine that writes it uses the product data folder of this process, which the
    caller points at a scratch folder (the sample library is written there too, for the engine to
    load). False, with error set, when a file cannot be written.
*/
bool writeFactorySet(const std::filesystem::path& folder, std::string& error);
