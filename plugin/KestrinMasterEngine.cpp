#include "plugin/KestrinMasterEngine.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/XjArray.h"
#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"
#include "plugin/KestrinEngine.h"

#include <filesystem>
#include <new>
#include <thread>

KestrinMasterEngine::KestrinMasterEngine(void* plug) : ZuzavUvivurEngine(plug, kPartCount)
{
    logMessage("KME:ctor %s %s", KestrinEngine::kProductName, KestrinEngine::kVersionText);
    logMessage("VST3");
    setPluginKindIndex(KestrinEngine::kProductKind);
    setPluginKindName(KestrinEngine::kProductName);
    installAddOnEffectContent();
    midiLearn = std::make_unique<MasterMidiLearn>(*this);
    setMidiLearnTable(&midiLearn->table());
    setLearnPersistence(midiLearn.get());
}

KestrinMasterEngine::~KestrinMasterEngine()
{
    stopPartJobs();
    setMidiLearnTable(nullptr);
    setLearnPersistence(nullptr);
    if (remoteControlRunning) stopRemoteControl();
}

void KestrinMasterEngine::stopPartJobs()
{
    // A part's job (a rack unit chosen on the audio thread) tells this master of the values it sets: it ends
    // before any of the master goes.
    for (int p = 0; p < kPartCountMax; ++p)
        if (auto* part = dynamic_cast<KestrinEngine*>(getPart(p))) part->stopPartJob();
}

void KestrinMasterEngine::cleanup()
{
    stopPartJobs();
    // The service reads the parts: it stops before they go.
    if (remoteControlRunning) stopRemoteControl();
    remoteControlRunning = false;
    ZuzavUvivurEngine::cleanup();
}

XjEngine* KestrinMasterEngine::newPart(int index)
{
    return new (std::nothrow) KestrinEngine(plug, index);
}

//==============================================================================
void KestrinMasterEngine::getDataFolder(XjString& path)
{
    KestrinEngine::getProductDataFolder(path);
}

int KestrinMasterEngine::getProductInfo(XjString* name, XjString* version, XjString* extension,
                                        XjString* folder, int* kind, XjString* multiWord,
                                        XjString* libraryName)
{
    if (name != nullptr) name->append(KestrinEngine::kProductName);
    if (version != nullptr) version->append(KestrinEngine::kVersionText);
    if (extension != nullptr) extension->append(KestrinEngine::kExtensionSuffix);
    if (folder != nullptr) KestrinEngine::getProductDataFolder(*folder);
    if (kind != nullptr) *kind = KestrinEngine::kProductKind;
    if (multiWord != nullptr) *multiWord = " multi";
    if (libraryName != nullptr) libraryName->append(KestrinEngine::kProductName);
    return 1;
}

bool KestrinMasterEngine::getInstalledContent(int kind, XjDynArray& records)
{
    return KestrinEngine::isLibraryContentInstalled(records, kind) != 0;
}

//==============================================================================
void KestrinMasterEngine::setParameter(int id, float value, int source, int persist)
{
    ZuzavUvivurEngine::setParameter(id, value, source, persist);
    if (id == kRemoteControlId) followRemoteControlSetting();
    // Host automation changes no listener: the service must still mirror them to its client. It only
    // marks the value as stale, so this is safe on the audio thread.
    changeMirrorUsers.fetch_add(1);
    if (MasterRemoteControl* remote = changeMirror.load()) remote->parameterChanged(id, value, this, 0);
    changeMirrorUsers.fetch_sub(1);
}

int KestrinMasterEngine::render(XjAudioBufferStereoBundle** outputs, int frames, int a, void* work,
                                float level, float second, int c, int d)
{
    // The service's thread only queues a client's changes: the engine takes them here, on the audio thread.
    const AudioThreadLogScope audioThread;
    changeMirrorUsers.fetch_add(1);
    if (MasterRemoteControl* remote = changeMirror.load()) remote->applyQueuedChanges();
    changeMirrorUsers.fetch_sub(1);
    return ZuzavUvivurEngine::render(outputs, frames, a, work, level, second, c, d);
}

void KestrinMasterEngine::followRemoteControlSetting()
{
    // The stored value changes only when the setting is persisted (the base ignores other changes).
    const bool wanted = getParameterValue(kRemoteControlId) > 0.01f;
    if (wanted && !remoteControlRunning)
        remoteControlRunning = startRemoteControl();
    else if (!wanted && remoteControlRunning)
    {
        stopRemoteControl();
        remoteControlRunning = false;
    }
}

bool KestrinMasterEngine::startRemoteControl()
{
    return startRemoteControlOn(1582);
}

bool KestrinMasterEngine::startRemoteControlOn(int port)
{
    logMessage("Remote control on");
    remoteControl = std::make_unique<MasterRemoteControl>(*this, createSystemDnsSdRegistrar());
    if (!remoteControl->start(port))
    {
        remoteControl.reset();
        return false;
    }
    changeMirror.store(remoteControl.get());
    return true;
}

void KestrinMasterEngine::stopRemoteControl()
{
    // No thread may still be telling the service of a change when it goes.
    changeMirror.store(nullptr);
    while (changeMirrorUsers.load() != 0)
        std::this_thread::yield();
    remoteControl.reset();
    logMessage("Remote control off");
}

//==============================================================================
bool KestrinMasterEngine::installFileIfNewer(const char* source, const char* destination)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from(toSystemPath(source)), to(toSystemPath(destination));
    const auto sourceTime = fs::last_write_time(from, error);
    if (error) return false;
    const auto destinationTime = fs::last_write_time(to, error);
    if (!error && destinationTime >= sourceTime) return true;
    fs::create_directories(to.parent_path(), error);
    // The copy replaces an older file only once it is complete; a failed copy leaves it as it was.
    return copyFile(source, destination, true);
}

void KestrinMasterEngine::installAddOnEffectContent()
{
    XjString root("");
    getAddOnFolder(root);
    if (!fileExists(root.getText())) return;
    XjString product("");
    KestrinEngine::getProductDataFolder(product);
    for (int i = 0; i < kAddOnLibraryCount; ++i)
    {
        XjString title("");
        getAddOnLibraryName(i, title);
        XjString titleFolder(root);
        appendPathComponent(titleFolder, title);
        if (title.getLength() == 0 || !fileExists(titleFolder.getText())) continue;
        int first = 0, last = -1;
        getAddOnLibraryIdRange(i, first, last);
        for (int j = 0; j <= last - first; ++j)
        {
            XjString name("");
            getAddOnEffectName(i, j, name);
            if (name.getLength() == 0) continue;
            for (const char* folder : {"Settings Library/Presets/Factory/Effects/",
                                       "Settings Library/Presets/Factory/Effects/Impulse Data/"})
            {
                XjString relative(folder);
                relative.append(name);
                relative.append(".db");
                XjString source(titleFolder), destination(product);
                appendPathComponent(source, relative);
                appendPathComponent(destination, relative);
                if (fileExists(source.getText())) installFileIfNewer(source.getText(), destination.getText());
            }
        }
    }
}
