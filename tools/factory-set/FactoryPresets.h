#pragma once

#include <filesystem>
#include <string>

class SynthEngine;

/** The factory arpeggiator preset that the Arp page's "Initialize Arp" loads, below the product data folder. */
std::filesystem::path factoryBlankArpPresetPath();

/**
    Writes the factory presets below folder (laid out like the product data folder) with the part's own
    preset writer: "00. Blank.arpeg" holds a fresh arpeggiator's settings and pattern, switched on, so
    that loading it starts a plain arpeggio over again. part's arpeggiator is left fresh, its on/off as it was.
    False, with error set, when a file cannot be written.
*/
bool writeFactoryPresets(const std::filesystem::path& folder, SynthEngine& part, std::string& error);
