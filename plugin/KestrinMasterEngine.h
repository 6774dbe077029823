#pragma once

#include "plugin/MasterMidiLearn.h"
#include "plugin/MasterRemoteControl.h"

#include <atomic>
#include "plugin/ZuzavUvivurEngine.h"

#include <memory>

/**
    The product's master engine: a ZuzavUvivurEngine with eight KestrinEngine
    parts, the product's name, version and folders, the installation of add-on
    effect content and the switch of the remote-control service.
*/
class KestrinMasterEngine : public ZuzavUvivurEngine
{
public:
    static constexpr int kPartCount = 8;
    /** Master id of the persisted "AcceptRemoteControlConnections" setting. */
    static constexpr int kRemoteControlId = 273;

    /** plug: the owning shell object (the VST 3 processor) or null. */
    explicit KestrinMasterEngine(void* plug);
    ~KestrinMasterEngine() override;

    /** "Nimbra", "2.8.7c", "nbr", the product data folder, kind 1, " multi", "Nimbra"; 1. */
    int getProductInfo(XjString* name, XjString* version, XjString* extension, XjString* folder, int* kind,
                       XjString* multiWord, XjString* libraryName) override;
    /** The libraries and add-on titles of the product's content folders. */
    bool getInstalledContent(int kind, XjDynArray& records) override;
    /** The product data folder: Halcyra/HOARD/Nimbra in the shared data folder (created when missing). */
    void getDataFolder(XjString& path) override;

    /** Stops the remote-control service, then the base's cleanup. */
    void cleanup() override;

    using ZuzavUvivurEngine::setParameter;
    /**
        The base's change; the remote-control service then follows the persisted setting and hears
        of the change (host automation included), from any thread.
    */
    void setParameter(int id, float value, int source, int persist) override;
    /** Applies the remote client's changes handed over since the last block, then renders. */
    int render(XjAudioBufferStereoBundle** outputs, int frames, int a, void* work, float level, float second,
               int c, int d) override;
    /** Whether the remote-control service is running. */
    bool isRemoteControlRunning() const { return remoteControlRunning; }
    /** The port the remote-control service listens on; 0 when it is off. */
    int getRemoteControlPort() const { return remoteControl != nullptr ? remoteControl->getPort() : 0; }
    /** The instance's MIDI learn table. */
    MidiLearnManager* getMidiLearnManager() override { return &midiLearn->table(); }

    /**
        Copies the add-on titles' effect presets and impulse files from the
        Ostrand folder into the product's folder when newer.
    */
    static void installAddOnEffectContent();
    /** Copies source over destination unless destination is as new or newer; true when it is up to date. */
    static bool installFileIfNewer(const char* source, const char* destination);

protected:
    /** Creates part index as a KestrinEngine for the master's plug. */
    XjEngine* newPart(int index) override;
    /** Starts the remote-control service for this engine on its port (1582); true once it runs. */
    virtual bool startRemoteControl();
    /** Starts the service on port (0: any free port); true once it runs. */
    bool startRemoteControlOn(int port);
    /** Stops the remote-control service. */
    virtual void stopRemoteControl();

private:
    /** Stops every part's job (it notifies this master) before the parts or the master go. */
    void stopPartJobs();
    void followRemoteControlSetting();

    bool remoteControlRunning = false;
    std::unique_ptr<MasterMidiLearn> midiLearn;
    std::unique_ptr<MasterRemoteControl> remoteControl;
    /** The running service as parameter changes of any thread see it, and how many are telling it. */
    std::atomic<MasterRemoteControl*> changeMirror{nullptr};
    std::atomic<int> changeMirrorUsers{0};
};
