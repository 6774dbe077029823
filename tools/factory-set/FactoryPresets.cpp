/*
 * Saves a blank arpeggiator preset by putting the given part's own arpeggiator into the wanted
 * state and letting the part write it. The part is therefore changed along the way, and only its
 * on/off value is put back.
 */
#include "tools/factory-set/FactoryPresets.h"

#include "content/groove/Arpeggiator.h"
#include "engine/part/SynthEngine.h"

std::filesystem::path factoryBlankArpPresetPath()
{
    return std::filesystem::path("Settings Library") / "Presets" / "Factory" / "Arpeggiator" / "00. Blank.arpeg";
}

bool writeFactoryPresets(const std::filesystem::path& folder, SynthEngine& part, std::string& error)
{
    const std::filesystem::path file = folder / factoryBlankArpPresetPath();
    std::error_code failure;
    std::filesystem::create_directories(file.parent_path(), failure);
    if (failure)
    {
        error = "cannot create " + file.parent_path().string() + ": " + failure.message();
        return false;
    }
    // A fresh arpeggiator, switched on: the blank preset is a starting point for a new arpeggio.
    const float wasOn = part.getParameter(Arpeggiator::kOnOffId);
    part.resetArpToDefaults();
    part.setParameter(Arpeggiator::kOnOffId, 1.0f);
    const bool written = part.saveArpPreset(file.c_str()) == 1;
    // Put back before the result is looked at, so a failed save restores the switch too.
    part.setParameter(Arpeggiator::kOnOffId, wasOn);
    if (!written) error = "cannot write " + file.string();
    return written;
}
