#pragma once

#include <string>

class XjString;

/**
    What the top pane's learn tools ask of the master engine beyond the engine
    base: the GUI-link state, the learn report, the input mapper's mode and the
    hardware-synthesizer profile. The plug-in implements it beside its
    MasterEngineAccess; every call runs on the editor's thread.
*/
class MasterLearnServices
{
public:
    virtual ~MasterLearnServices() = default;

    /** GUI-link mode: 0 idle, 1 training, 2 clear the link of the next touched control. */
    virtual int getGuiLinkMode() = 0;
    virtual void setGuiLinkMode (int mode) = 0;
    /** The GUI-link switch (stored as the preference "General"/"GUI_LinkEnabled"). */
    virtual bool areGuiLinksEnabled() = 0;
    virtual void setGuiLinksEnabled (bool on) = 0;
    /** The input mapper's live mode (0 off), -1 when the engine has no input mapper. */
    virtual int getInputMapperMode() = 0;
    /** Whether the learn table changed since the last call (read and cleared). */
    virtual bool takeLearnsChanged() { return false; }
    /** The whole HTML text of the learn report. */
    virtual void writeMidiLearnReport (XjString& html) = 0;

    /** Profile attributes the pane uses. */
    struct ProfileAttributes
    {
        std::string prefix;
        std::string url;
    };
    /** The current profile's name, empty when none. */
    virtual std::string getHardwareProfileName() = 0;
    /**
        Makes the profile in folder current under name: reads its "attrib.txt" and applies it. 1 done,
        0 when the synthesizer's port could not be opened (the profile is current all the same), -1 when
        the profile's data could not be found (the engine has said so).
    */
    virtual int selectHardwareProfile (const char* name, const char* folder, ProfileAttributes& attributes) = 0;
    /** Closes the synthesizer's port and puts the engine's profile settings back to none. */
    virtual void leaveHardwareProfile() = 0;
    /** Loads a multi file whole (learn-only: only its MIDI learns); false when nothing was read. */
    virtual bool loadMultiFile (const char* path, bool learnOnly) = 0;
    /** Writes the current multi document to path (replacing it); the multi keeps its name and folder. */
    virtual bool writeMultiDocument (const char* path) = 0;
    /** Removes every learn and every custom control of every part. */
    virtual void clearLearnsAndCustomControls() = 0;
    /** Gives every part part 1's learns, each part on its own channel (none without a learn table). */
    virtual void clonePart1Learns() {}
};
