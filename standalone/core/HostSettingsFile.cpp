#include "standalone/core/HostSettingsFile.h"

juce::PropertiesFile::Options HostSettingsFile::createOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Nimbra";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Preferences";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::String HostSettingsFile::getDamagedTitle()
{
    return "Settings file damaged";
}

juce::String HostSettingsFile::open(juce::ApplicationProperties& properties)
{
    auto options = createOptions();
    properties.setStorageParameters(options);
    juce::PropertiesFile* settings = properties.getUserSettings();
    if (settings == nullptr || settings->isValidFile()) return {};

    const juce::File file = settings->getFile();
    const juce::File kept = file.getSiblingFile(file.getFileName() + ".damaged").getNonexistentSibling(false);
    juce::String message = "The settings file\n" + file.getFullPathName() + "\ncould not be read.\n\n";
    if (file.moveFileTo(kept))
    {
        settings->reload();
        message << "It has been kept as\n" << kept.getFullPathName() << "\nand the program starts with its default settings.";
    }
    else
    {
        // Left in place, it must not be replaced by this run's settings.
        options.doNotSave = true;
        properties.setStorageParameters(options);
        properties.getUserSettings();
        message << "It has been left as it is, and no settings are saved until it is repaired or removed.";
    }
    return message;
}

juce::String HostSettingsFile::getSaveFailedTitle()
{
    return "Settings not saved";
}

juce::String HostSettingsFile::save(juce::ApplicationProperties& properties)
{
    juce::PropertiesFile* settings = properties.getUserSettings();
    // A damaged file left in place is not to be replaced this run: that is no failure.
    if (settings == nullptr || properties.getStorageParameters().doNotSave || settings->saveIfNeeded()) return {};
    return "The settings could not be saved to\n" + settings->getFile().getFullPathName()
         + "\n\nThe changes made since the last save will be lost when the program quits.";
}
