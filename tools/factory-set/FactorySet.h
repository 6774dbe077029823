#pragma once

#include <filesystem>
#include <string>

/*
    The factory set: the factory default multi, whose eight parts play the factory patches on MIDI
    channels 1 to 8, and those patches as patch files in the product's own factory library. Both
    are written by the engine's own document code.
*/

/** The factory default multi's path below the product data folder. */
std::filesystem::path factoryMultiPath();
/** The folder of the factory patches below the product data folder. */
std::filesystem::path factoryPatchFolder();

/**
    Writes the factory set into folder, laid out like the product data folder (files already there
    are replaced). The engine that writes it uses the product data folder of this process, which the
    caller points at a scratch folder. False, with error set, when a file cannot be written.
*/
bool writeFactorySet(const std::filesystem::path& folder, std::string& error);
