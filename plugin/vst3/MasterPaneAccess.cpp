/*
 * Answers the top pane's requests by forwarding them to one master engine, held by reference,
 * which must outlive this object. Most of the work here is translation: integer results become
 * bools, null text becomes an empty string, and part numbers from the pane are checked before they
 * reach the engine's per-part calls. Loading and saving a multi take several steps whose order
 * matters, because the engine's multi descriptor is edited in place and a failure must leave
 * early. Apart from that reference the class holds no state, so each answer reflects the engine at
 * the time of the call.
 */
#include "plugin/vst3/MasterPaneAccess.h"

#include <cstdio>

#include "foundation/SystemHelpers.h"
#include "foundation/XjString.h"
#include "content/samples/SampleDatabaseWithSpigots.h"
#include "control/MidiLearnManager.h"
#include "engine/part/CustomControlInfo.h"
#include "engine/part/XjSynthEngine.h"
#include "foundation/XjFileIO.h"
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/KestrinEngine.h"
#include "plugin/MasterMidiLearn.h"
#include "plugin/MasterPartLink.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "gui/browser/SimpleBrowserPane.h"

MasterPaneAccess::MasterPaneAccess (ZuzavUvivurEngine& engineIn) : engine (engineIn)
{
}

XjEngine* MasterPaneAccess::getMasterEngine()
{
    return &engine;
}

int MasterPaneAccess::getPartCount()
{
    return engine.getPartCount();
}

XjEngine* MasterPaneAccess::getPartEngine (int part)
{
    // The range check comes before the lookup, so a part number outside the engine's range gives
    // null. The patch name, reset and level calls rely on that null as their test for a bad part.
    return part >= 0 && part < engine.getPartCount() ? engine.getPart (part) : nullptr;
}

void MasterPaneAccess::getMultiName (XjString& name)
{
    name = engine.getMultiDescriptor().name;
}

void MasterPaneAccess::getPatchName (int part, XjString& name)
{
    // Clearing the name first means a bad part leaves an empty text rather than the caller's old
    // one. The title is asked for first, and the patch identity fills in only when the title came
    // back empty.
    name = "";
    if (XjEngine* partEngine = getPartEngine (part))
        partEngine->getPresetTitle (name, false);
    // A patch loaded from a file names the part through its identity.
    if (auto* synth = dynamic_cast<SynthEngine*> (getPartEngine (part)); synth != nullptr && name.getLength() == 0)
        synth->getPatchIdentity (name, nullptr);
}

bool MasterPaneAccess::loadInitialMulti()
{
    return engine.reloadDefaultMulti() == 1;
}

bool MasterPaneAccess::isHoardWritable()
{
    return ZuzavUvivurEngine::isHoardWritable();
}

bool MasterPaneAccess::isPlayingDefaultMulti()
{
    return engine.isPlayingDefaultMulti();
}

std::string MasterPaneAccess::readMultiVersion (const char* path)
{
    // The engine gives the text from the attribute on ("vers=\"2.8.7c\" ..."): its value is wanted.
    XjString head;
    ZuzavUvivurEngine::readMultiVersion (path, head);
    const std::string text (head.getText() != nullptr ? head.getText() : "");
    // Takes what stands between the first two quotes. For vers="2.8.7c" the quotes are at 5 and
    // 12, so six characters are copied from position 6, giving 2.8.7c. If either quote is missing,
    // end stays npos and the result is empty.
    const size_t start = text.find ('"');
    const size_t end = start != std::string::npos ? text.find ('"', start + 1) : std::string::npos;
    return end != std::string::npos ? text.substr (start + 1, end - start - 1) : std::string();
}

bool MasterPaneAccess::installDefaultMulti (int keepMask)
{
    return engine.installDefaultMulti (keepMask);
}

void MasterPaneAccess::setDefaultMultiVersion (const char* text)
{
    engine.setDefaultMultiVersion (text);
}

bool MasterPaneAccess::clearMulti()
{
    engine.clearMulti();
    return true;
}

bool MasterPaneAccess::resetPatch (int part, bool clear)
{
    if (getPartEngine (part) == nullptr)
        return false;
    return clear ? engine.clearPart (part) : engine.loadDefaultPatch (part);
}

bool MasterPaneAccess::resetLayer (int part, int layer, bool clear)
{
    // Layers are numbered 0 to 3 within a part; both numbers are checked before the engine is
    // asked to clear or reload anything.
    if (getPartEngine (part) == nullptr || layer < 0 || layer > 3)
        return false;
    return clear ? engine.clearLayer (part, layer) : engine.loadDefaultLayer (part, layer);
}

bool MasterPaneAccess::saveMultiToFile (const char* path)
{
    return path != nullptr && engine.saveMultiToFile (path, nullptr, false) == 1;
}

UndoManager* MasterPaneAccess::getUndoManager()
{
    return &engine;
}

bool MasterPaneAccess::takeOutOfMemory()
{
    // Reading the flag also resets it, so one shortage is reported to one caller and a second call
    // answers false until the flag is set again.
    if (getOutOfMemoryFlag() == 0)
        return false;
    setOutOfMemoryFlag (0);
    return true;
}

bool MasterPaneAccess::takePartLevels (int part, float& left, float& right)
{
    // Both levels are zeroed before the part is checked, so a caller that ignores the false result
    // still reads silence and not leftover values.
    left = right = 0.0f;
    if (getPartEngine (part) == nullptr)
        return false;
    engine.takePartMeters (part, left, right);
    return true;
}

double MasterPaneAccess::sampleMemoryInUse()
{
    const SampleDatabaseWithSpigots* database = engine.getSampleDatabase();
    return database != nullptr ? double (database->getSpigotBytes()) : 0.0;
}

void MasterPaneAccess::applyMasterTune (float hz)
{
    engine.setMasterTune (hz);
}

void MasterPaneAccess::applyScaleByScope()
{
    engine.applyScaleScope();
}

ModControllerMap* MasterPaneAccess::controllerMap()
{
    return &engine.getControllerMap();
}

//==============================================================================
int MasterPaneAccess::getGuiLinkMode()
{
    return engine.getControllerMonitorMode();
}

void MasterPaneAccess::setGuiLinkMode (int mode)
{
    engine.setControllerMonitorMode (mode);
}

bool MasterPaneAccess::areGuiLinksEnabled()
{
    return engine.isGuiLinkEnabled();
}

void MasterPaneAccess::setGuiLinksEnabled (bool on)
{
    engine.setGuiLinkEnabled (on);
}

bool MasterPaneAccess::takeLearnsChanged()
{
    MasterMidiLearn* learns = engine.getLearnPersistence();
    return learns != nullptr && learns->takeChanged();
}

int MasterPaneAccess::getInputMapperMode()
{
    InputMapperWithoutGUI* mapper = engine.getInputMapper();
    // With no mapper the answer is -1 in place of a live mode.
    return mapper != nullptr ? mapper->getLiveMode() : -1;
}

void MasterPaneAccess::writeMidiLearnReport (XjString& html)
{
    engine.writeMidiLearnReport (html);
}

std::string MasterPaneAccess::getHardwareProfileName()
{
    const char* name = engine.getHardwareProfileName().getText();
    return name != nullptr ? name : "";
}

// Answers -1 when the profile can't be read from the folder, 0 when the engine does not apply it
// and 1 when it does. The attributes are filled between the two steps, so they are left untouched
// on -1 but already hold the profile's prefix and url on 0.
int MasterPaneAccess::selectHardwareProfile (const char* name, const char* folder, ProfileAttributes& attributes)
{
    ZuzavUvivurEngine::HardwareProfile profile;
    if (! engine.readHardwareProfile (folder, profile))
        return -1;
    attributes.prefix = profile.prefix.getText() != nullptr ? profile.prefix.getText() : "";
    attributes.url = profile.url.getText() != nullptr ? profile.url.getText() : "";
    return engine.applyHardwareProfile (name, profile) != 0 ? 1 : 0;
}

void MasterPaneAccess::leaveHardwareProfile()
{
    engine.closeHardwareSynthConverter();
    // Leaving uses the same call as selecting, with an empty name and a default-built profile in
    // place of one read from a folder.
    engine.applyHardwareProfile ("", ZuzavUvivurEngine::HardwareProfile());
}

bool MasterPaneAccess::loadMultiFile (const char* path, bool learnOnly)
{
    // Load mode 3 takes only the file's MIDI learns.
    return engine.loadMultiFromFile (path, "User", learnOnly ? 3 : 0) == 1;
}

bool MasterPaneAccess::writeMultiDocument (const char* path)
{
    // A null or empty path is refused before the engine's state is gathered into text.
    if (path == nullptr || path[0] == 0)
        return false;
    XjString text;
    engine.getChunk (text);
    return writeFileAtomically (path, text.getText(), text.getLength());
}

void MasterPaneAccess::clonePart1Learns()
{
    engine.copyPartLearns();
}

void MasterPaneAccess::clearLearnsAndCustomControls()
{
    if (MidiLearnManager* learns = engine.getMidiLearnManager())
        learns->clearLearns (false, false);
    // Custom controls are reset to default-built entries only in parts that are an XjSynthEngine
    // with custom controls enabled; other parts are passed over. This runs even when there is no
    // learn manager.
    for (int part = 0; part < engine.getPartCount(); ++part)
        if (auto* synth = dynamic_cast<XjSynthEngine*> (engine.getPart (part)); synth != nullptr && synth->isCustomControlsEnabled())
            for (int k = 0; k < XjSynthEngine::kControlCount; ++k)
                synth->storeCustomControl (k, CustomControlInfo());
}

//==============================================================================
std::shared_ptr<SimpleProjectObjectIndex> MasterPaneAccess::getMultiIndex()
{
    return ZuzavUvivurEngine::getMultiBrowserIndex();
}

void MasterPaneAccess::stopPartLoads()
{
    for (int part = 0; part < engine.getPartCount(); ++part)
        if (MasterPartLink* link = engine.getPartLink (part))
            link->cancelLoading();
}

bool MasterPaneAccess::loadMulti (const char* path, const char* library)
{
    // The null check stands ahead of the settings load, so a call without a path changes nothing.
    if (path == nullptr)
        return false;
    // The engine-wide settings outlive the multi that replaces the present one.
    engine.loadSettings (true);
    // A failed load returns here, before the loop below marks the parts as having received their
    // patch with a multi.
    if (engine.loadMultiFromFile (path, library != nullptr ? library : "", 5) != 1)
        return false;
    // Each part's patch came with a multi from the browser, which decides whether it opens on its Custom page.
    for (int part = 0; part < engine.getPartCount(); ++part)
        if (auto* synth = dynamic_cast<XjSynthEngine*> (engine.getPart (part)))
            synth->setPatchArrivedWithMulti (true);
    return true;
}

void MasterPaneAccess::auditionParts (int mode)
{
    // Part -1 goes to the engine in place of a single part's index, and the note is the same
    // shared audition note.
    auditionPart (-1, mode);
}

bool MasterPaneAccess::writeDiagnostics (const char* path)
{
    // "x": the file is made new, never opened over one that exists.
    FILE* file = path != nullptr ? std::fopen (path, "wx") : nullptr;
    if (file == nullptr)
        return false;
    engine.writeDiagnostics (file);
    // The error state must be read before fclose, since the stream can't be used afterwards.
    // Closing flushes what is still buffered and can fail by itself, so success needs both
    // results. The fclose call stands first in the condition, so the file is closed even after a
    // failed write.
    const bool written = std::ferror (file) == 0;
    return std::fclose (file) == 0 && written;
}

void MasterPaneAccess::auditionPart (int part, int state)
{
    engine.triggerNote (browserShared().auditionNote, part, state);
}

void MasterPaneAccess::postNotice (const char* text)
{
    engine.displayMessage (text, 1);
}

bool MasterPaneAccess::saveMulti (const char* path, const char* library, const char* attributes, bool storeSize,
                                  SimpleEntryDescriptor* saved)
{
    // This is a reference to the engine's own descriptor, so setting the library below changes the
    // engine at once, ahead of the save. That is why the previous library is copied first. A null
    // library keeps the present one.
    MultiEntryDescriptor& multi = engine.getMultiDescriptor();
    const XjString previousLibrary = multi.library;
    if (library != nullptr)
        multi.library = library;
    // A failed save changes nothing: the library stays as it was with the name and folder.
    if (engine.saveMultiToFile (path, attributes, storeSize) != 1)
    {
        multi.library = previousLibrary;
        return false;
    }
    // Filled only after a successful save, from the same live descriptor, so the caller gets the
    // name, folder and attributes as they stand once the save is done. Callers that don't need
    // them pass null.
    if (saved != nullptr)
    {
        saved->name = multi.name;
        saved->library = multi.library;
        saved->folderPath = multi.folder;
        saved->attributes.fromText (multi.attributes.getText() != nullptr ? multi.attributes.getText() : "", true);
    }
    return true;
}

void MasterPaneAccess::getCurrentMulti (SimpleEntryDescriptor& out)
{
    const MultiEntryDescriptor& multi = engine.getMultiDescriptor();
    // Cleared first so that fields not assigned below don't keep values from the caller's earlier
    // use of the descriptor.
    out.clear();
    out.name = multi.name;
    out.library = multi.library;
    out.folderPath = multi.folder;
    out.attributes.fromText (multi.attributes.getText() != nullptr ? multi.attributes.getText() : "", true);
}

std::string MasterPaneAccess::getProductDataFolder()
{
    XjString folder;
    KestrinEngine::getProductDataFolder (folder);
    return folder.getText() != nullptr ? folder.getText() : "";
}

std::string MasterPaneAccess::getDefaultMultiPath()
{
    XjString path;
    engine.getDefaultMultiPath (path, 0);
    return path.getText() != nullptr ? path.getText() : "";
}
