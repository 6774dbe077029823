/*
 * Finds the installed .midiLrn file that matches hardwareProfileName, reads the attrib.txt beside
 * it, and turns its text settings into parser settings for the learn table and a device for the
 * system-exclusive converter. openHardwareSynthPort starts this chain and falls back to default
 * settings when no name is set or no file matches. hardwareProfileActive follows whether a name is
 * set, and setLearnChannels depends on it.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"
#include "control/MidiLearnTable.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

void ZuzavUvivurEngine::getHardwareProfilesFolder(XjString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Settings Library/Presets/Factory/Hardware Profiles");
}

void ZuzavUvivurEngine::openHardwareSynthPort()
{
    hardwareProfileActive.store(hardwareProfileName.getLength() > 0);
    if (hardwareProfileName.getLength() == 0 || !applyInstalledHardwareProfile())
    {
        // No profile applies: the controller parser and the system-exclusive converter take their
        // defaults, so nothing of a profile loaded before stays in force.
        if (learnTable != nullptr) learnTable->setParserSettings(true, false, -1, true);
        hardwareDevice.closeConverter();
    }
}

bool ZuzavUvivurEngine::applyInstalledHardwareProfile()
{
    XjString root;
    getHardwareProfilesFolder(root);
    XjStringList files;
    findFilesRecursive(root.getText(), "midiLrn", files);
    XjString wanted(hardwareProfileName);
    wanted.append(".midiLrn");
    for (int i = 0; files.stringAt(i) != nullptr; ++i)
    {
        const XjString& file = *files.stringAt(i);
        // The whole file name has to match, case included, in whichever subfolder it lies. The
        // first match ends the search.
        if (std::strcmp(findFileNamePart(file.getText(), true), wanted.getText()) != 0) continue;
        XjString* folder = newParentFolder(file.getText());
        HardwareProfile profile;
        // A copy is passed on because applyHardwareProfile assigns hardwareProfileName from its
        // argument, which must not point into the string being overwritten.
        const XjString name(hardwareProfileName);
        // A profile that cannot be read is applied with the defaults.
        readHardwareProfile(folder != nullptr ? folder->getText() : nullptr, profile);
        // Zero means the device did not open. The parser settings are already in force by then, so
        // the profile still counts as applied and the caller does not reset to defaults.
        if (applyHardwareProfile(name.getText(), profile) == 0)
        {
            XjString text;
            text.appendFormat("Failed to open SysEx port for HW synth %s.  Synth may still be usable",
                              name.getText());
            displayMessage(text.getText(), 1);
        }
        delete folder;
        return true;
    }
    return false;
}

bool ZuzavUvivurEngine::readHardwareProfile(const char* folder, HardwareProfile& profile)
{
    // Reset first, so that the early returns below leave a default profile and not values from an
    // earlier read.
    profile = HardwareProfile();
    if (folder == nullptr || !isFolder(folder))
    {
        XjString text;
        XjString last;
        getFileName(folder != nullptr ? folder : "", last);
        text.appendFormat("Unable to find hardware profile data for %s", last.getText());
        displayMessage(text.getText(), 1);
        return false;
    }
    XjString path(folder);
    appendPathComponent(path, "attrib.txt");
    ObjectFileArchive archive(path.getText());
    ArchiveElement document, root;
    if (!archive.openForRead(document))
    {
        XjString text;
        text.appendFormat("Unable to find HW profile file %s", path.getText());
        displayMessage(text.getText(), 1);
        return false;
    }
    // With another root element the profile stays as reset above, and the read still counts as
    // successful.
    if (document.nextChild(root) && std::strcmp(root.name.getText(), "HWP") == 0)
    {
        root.getAttribute("prefix", profile.prefix, "");
        root.getAttribute("url", profile.url, "");
        root.getAttribute("NRPN", profile.nrpn, "yes");
        root.getAttribute("hiRes", profile.hiRes, "no");
        root.getAttribute("outside", profile.outside, "yes");
        root.getAttribute("sysex", profile.sysex, "no");
        root.getAttribute("manufacturerIDcode", profile.manufacturerIdCode, "");
        root.getAttribute("synthDeviceName", profile.synthDeviceName, "");
        root.getAttribute("sixAfter38", profile.sixAfter38, "no");
    }
    return true;
}

// Yes or 0 gives 0, and a number from 1 to 31 gives itself, so "12" gives 12. No, null, "40" and
// text without a leading number give -1. "0" is tested by itself because atoi also returns 0 for
// text that is not a number.
int ZuzavUvivurEngine::hiResCoarseMinimum(const char* hiRes)
{
    if (hiRes == nullptr) return -1;
    if (strcasecmp(hiRes, "yes") == 0 || std::strcmp(hiRes, "0") == 0) return 0;
    if (strcasecmp(hiRes, "no") == 0) return -1;
    const int n = std::atoi(hiRes);
    return n >= 1 && n <= 31 ? n : -1;
}

int ZuzavUvivurEngine::applyHardwareProfile(const char* name, const HardwareProfile& profile)
{
    hardwareProfileName = name != nullptr ? name : "";
    hardwareProfileActive.store(hardwareProfileName.getLength() > 0);
    const bool require38 = std::strcmp(profile.nrpn.getText(), "yesWithout38") != 0;
    const int coarseMin = hiResCoarseMinimum(profile.hiRes.getText());
    // Set before the device is opened, so the settings hold even if opening fails.
    if (learnTable != nullptr)
        learnTable->setParserSettings(require38, std::strcmp(profile.sixAfter38.getText(), "yes") == 0,
                                      coarseMin, std::strcmp(profile.outside.getText(), "yes") == 0);
    if (std::strcmp(profile.sysex.getText(), "yes") != 0)
    {
        // A profile applied earlier may have left the converter open.
        hardwareDevice.closeConverter();
        return 1;
    }
    if (hardwareDevice.open(profile.manufacturerIdCode.getText(), profile.synthDeviceName.getText()) == 0)
        return 0;
    logMessage("HW profile attrib file: 38_Required=%d  HiResCoarseMin=%d\n", require38 ? 1 : 0, coarseMin);
    return 1;
}

void ZuzavUvivurEngine::closeHardwareSynthConverter()
{
    hardwareDevice.closeConverter();
}

// Without an active profile or a learn table the flag is dropped, not kept for later.
void ZuzavUvivurEngine::setLearnChannels(int flag2)
{
    if (hardwareProfileActive.load() && learnTable != nullptr) learnTable->setLearnChannels(0, flag2);
}
