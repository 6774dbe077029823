#pragma once

#include "control/LearnSnapshot.h"
#include "control/MidiLearnOwner.h"
#include "control/MidiLearnRecord.h"
#include "control/MidiLearnTable.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class ArchiveElement;
class MidiLearnManager;

/** Hears every change of the learn table: (param, record or null, table, flag). */
class MidiLearnAssignmentListener
{
public:
    virtual ~MidiLearnAssignmentListener() = default;
    virtual void learnAssignmentChanged(int param, const MidiParamCtrlTableEntry* record, MidiLearnManager& table,
                                        int flag) = 0;
};

/**
    The MIDI learn table of one instance: the learn records, the learn
    workflow, the controller decoding and the playing side that turns matching
    controllers, notes and program changes into parameter values.

    Edits run under one mutex on any thread but the audio thread. After every
    edit the table publishes a compact copy of its complete learns; the audio
    thread reads only that copy (controller input, host-automation lookups), so
    it never takes the mutex, allocates or formats text. Completing a learn from
    incoming MIDI only tries the mutex.
*/
class MidiLearnManager : public MidiLearnTable
{
public:
    /** Learns the audio thread sees; records beyond it are kept but not played. */
    static constexpr int kMaxPlayedLearns = 4096;
    /** Captured values the audio thread sees, over all learns. */
    static constexpr int kMaxPlayedCaptures = 16384;
    /** Host automation ids 0..kHostAutomationIds-1. */
    static constexpr int kHostAutomationIds = 512;
    /** Bytes of an entry name a text-capture learn plays, its terminator included. */
    static constexpr int kMaxLearnTextBytes = 64;

    explicit MidiLearnManager(MidiLearnOwner& owner);
    ~MidiLearnManager() override;

    //==============================================================================
    // The master's interface
    void parseController(int channel, int d1, int d2, bool mpeEnabled, LearnControllerParse& out) override;
    bool capture(int channel, int d1, int kind, int value, bool fourteenBit) override;
    bool applyControllerInput(int channel, int d1, int value, int kind, bool fourteenBit) override;
    bool applyParsedControllerInput(int channel, int d1, int value, int kind, bool fourteenBit,
                                    bool wideValue) override;
    int getParamForHostAutomationId(int slot) override;
    int getHostAutomationIdForParam(int id) override;
    void learnParameter(int id) override;
    void setParserSettings(bool require38, bool sixAfter38, int hiResCoarseMin, bool outside) override;
    float choiceToNormalized(int id, float value) override;
    float normalizedToChoice(int id, float value) override;
    void writeLearns(ArchiveElement& element) override;
    void readLearns(const ArchiveElement& element) override;
    void clearForMultiRead(bool hostAutomationOnly) override { clearLearns(hostAutomationOnly, false); }

    //==============================================================================
    // Table operations (not on the audio thread)
    /** Adds a complete learn in one go (deduplicated like a learned one); the record index or -1. */
    int addLearn(int param, int kind, int controller, int channel, bool inverted, bool toggled, bool nrpn,
                 const LearnEntry* entry, int choices);
    /** Starts a learn that the next control (of kind, -1 any) and the next chosen parameter complete. */
    void beginLearn(bool inverted, int kind);
    /** The user chose the learn's target; the record index or -1. */
    int assignLearnTarget(int param, const LearnEntry* entry, int choices);
    /** 0 none, 1 unlearn by the next control or parameter, 2 only by control, 3 only by parameter. */
    void setUnlearnMode(int mode);
    bool isLearning() const { return learning.load(); }
    /**
        Starts a learn whose values are captured (mode 0), or an activation learn (1, 2 inverted). With a
        text (a menu captured by its entry's name) the learn is refused, with a notice through the owner,
        when the name is too long to play or the owner cannot take names for param; false then.
    */
    bool startCaptureLearn(int param, const char* text, int mode, const LearnEntry* entry);
    /** Starts an NRPN learn whose range is learned from the control's movement (flex: 0, or 1 + a rank). */
    void startRangeTrainingLearn(int param, int choices, bool inverted, int flex);
    /** Ends a capture window or range training. */
    void cancelCapture();
    /** Clears every learn, only host automation learns, or only browser-entry learns. */
    void clearLearns(bool hostAutomationOnly, bool entryLearnsOnly);
    /** Clears every learn of param; for an entry target the learn (or capture) loading entry. */
    void removeLearnsForParam(int param, const LearnEntry* entry = nullptr);
    /** Clears the first maxCount learns of param that hold captured values; the number cleared. */
    int removeCaptureLearns(int param, int maxCount);
    /** Clears every learn whose param lies in firstId..lastId. */
    void resetLearnsInRange(int firstId, int lastId) override;
    /** Sets toggled on every learn of param, or on all when param < 0. */
    void setToggled(bool on, int param) override;
    int firstLearnKind(int param) override;
    bool getTriggeredEntry(int slot, int capture, XjString& name, XjString& library) override;
    void setFirstLearnEnabled(int param, int kind, bool on) override;
    /** Sets channel (-1 any) on every complete learn whose param lies in firstId..lastId; how many changed. */
    int setChannelOfLearns(int firstId, int lastId, int channel);
    /** Flips the endless flag of param's controller learns; the new flag, -1 when none. */
    int toggleEndless(int param);
    /** The lowest host automation id not in use, -1 when all are. */
    int firstFreeHostAutomationId();
    /**
        Adds a copy of learn under param: its control, options and captured values (with their entries
        and texts). A learn without captured values replaces an entry learn of param on the same control,
        as addLearn does. The record index or -1 (invalid target or control, table full).
    */
    int addLearnCopy(const MidiParamCtrlTableEntry& learn, int param);
    /** Copies learns on channel 0 in firstId..lastId to parts 1.., channel j, param + j x stride. */
    void copyLearnsToParts(int firstId, int lastId, int stride, int parts) override;
    /** on: every learn bound to a channel is freed from it (only those some part lacks with allParts); off: bound again. */
    void setChannelsFree(bool allParts, bool on);
    void setLearnChannels(int flag, int flag2) override { setChannelsFree(flag != 0, flag2 != 0); }
    void writeReportRows(XjString& html) override;
    /**
        The index of the n-th record that matches (param, channel, inverted < 0 any; controller < 0 any set
        controller; kind -1 any, 128 as 144). For an entry target with entry given, a record counts once for
        its own entry and once for each capture loading that entry. -1 when none; out gets a copy.
    */
    int findLearn(int param, int channel, int controller, int inverted, int kind, const LearnEntry* entry, int n,
                  MidiParamCtrlTableEntry* out = nullptr);
    /** Moves the learns of oldIds[i] + idBase to newIds[i] + idBase, clearing what the targets had. */
    void remapParams(const std::vector<int>& oldIds, const std::vector<int>& newIds);
    void remapParams(int base, const std::vector<int>& oldIds, const std::vector<int>& newIds) override;
    /** Moves the learns of kind (-1 any) of every id in ids to targetId; only the first one survives. */
    void mergeParams(const std::vector<int>& ids, int targetId, int kind);
    /** Removes the one capture of param that loads entry (byEntry) or sets paramValue; 0 removed, 1 not. */
    int removeCapture(int param, bool byEntry, const LearnEntry* entry, float paramValue);
    /** The GUI link (value, pane) of the probe's control, (255, 0) when none. */
    std::pair<int, int> getGuiLink(const MidiParamCtrlTableEntry& probe, int captureValue);
    /** Clears the GUI links of the probe's control, or of every learn when probe is null. */
    void clearGuiLinks(const MidiParamCtrlTableEntry* probe);
    /** Audio thread: clears the GUI links of the event's control when the lock is free; false when busy. */
    bool resetLearnValues(int kind, int channel, int d1, bool fourteenBit) override;
    /**
        Stores a GUI link for a touched control: of the learns on the event's control (channel, number,
        kind, NRPN flag; learns on any channel count), the first with a capture of value, else the last
        one. Its own link is cleared; (layer, page) go to that capture, else to the learn. The learn's
        controller number, -1 when the control is not learned.
    */
    int storeGuiLink(const MidiLearnEvent& event, int value, int layer, int page);
    /** The GUI link (layer, page) of the event's control at value, (255, 0) when none. */
    std::pair<int, int> getGuiLink(const MidiLearnEvent& event, int value);
    /** Sets choices on every complete learn of the flat id of (part, localId). */
    void setChoicesForPartParam(int part, int localId, int choices);
    /** The index of record i's activation partner, -1 when it has none. */
    int activationPartner(int i);
    /** The host's value of a parameter whose host automation learn has choices. */
    float hostValueForParam(int param, float value) { return choiceToNormalized(param, value); }
    /** The controller of the n-th learn of param with a controller (-1 none); out gets a copy. */
    int getLearnOfParam(int n, int param, MidiParamCtrlTableEntry* out = nullptr);
    /** Copies the i-th complete learn; false when there is none. */
    bool getLearnAt(int i, MidiParamCtrlTableEntry& out);
    /** The number of records (complete or not). */
    int recordCount();
    /** Whether the learn is enabled (its activation partner may switch it off). */
    bool isEnabled(const MidiParamCtrlTableEntry& record) const;
    void setEnabled(const MidiParamCtrlTableEntry& record, bool on);
    /** The learn text of the i-th complete learn ("" when none). */
    void describeLearn(int i, XjString& out, bool shortForm);

    //==============================================================================
    // Persistence
    /** Writes the learns of flat id localId + idBase as attributes prefix + "Midi"/"Cap" + ... */
    void writePartLearns(ArchiveElement& element, const char* prefix, int localId);
    /** Reads them back; invalid learns are dropped with a log line. */
    void readPartLearns(const ArchiveElement& element, const char* prefix, int localId);
    /** The browser-entry learns as "Ch%d", "Kind%d", ... attributes. */
    void writeEntryLearns(ArchiveElement& element);
    /** Entry learn k; false when there is none. */
    bool readEntryLearn(const ArchiveElement& element, int k);
    /** Added to part-relative ids by the part learn persistence. */
    void setIdBase(int base) { idBase = base; }

    //==============================================================================
    int addListener(MidiLearnAssignmentListener* listener);
    void removeListener(MidiLearnAssignmentListener* listener);

private:
    struct PlayedLearn
    {
        int param, kind, controller, channel, choices, rangeMin, rangeMax, slot;
        int firstCapture, captureCount, partnerSlot;
        int flex;
        bool inverted, toggled, nrpn, rangeEnabled, endless, activation;
    };
    struct PlayedCapture
    {
        int midiValue;
        float paramValue;
        bool usable;
        /** A text-capture learn's entry name (empty otherwise): the audio thread hands it on uncopied. */
        char text[kMaxLearnTextBytes];
    };
    struct PlayedTable
    {
        int count = 0;
        int captureCount = 0;
        std::array<PlayedLearn, kMaxPlayedLearns> learns;
        std::array<PlayedCapture, kMaxPlayedCaptures> captures;
        std::array<int, kHostAutomationIds> hostParams;
    };
    /** Per-record state the audio thread changes. */
    struct Runtime
    {
        std::atomic<bool> enabled{true};
        std::atomic<int> endlessDirection{1};
        std::atomic<int> endlessLastValue{64};
    };

    MidiParamCtrlTableEntry& newRecordLocked();
    void sortLocked();
    /** The index of the record with a runtime slot, -1 when none. */
    int indexOfSlotLocked(int slot) const;
    /** The control a learn listens to, as the learn workflow records it. */
    static void bindControl(MidiParamCtrlTableEntry& r, int controller, int channel, int kind, bool isNrpn);
    /** Copies the complete learns for the audio thread; spins < 0 waits, else gives up (dirty stays). */
    bool publishLocked(int spins);
    void changedLocked(int param, const MidiParamCtrlTableEntry* record, int flag);
    int findLearnLocked(int param, int channel, int controller, int kind, int n);
    void clearGuiLinksLocked(const MidiParamCtrlTableEntry* probe);
    int activationPartnerLocked(int index);
    void resetRuntime(const MidiParamCtrlTableEntry& record);
    /** Switches off the range of the training the decoder ended, if any. */
    void applyPendingRangeOffLocked();
    bool captureLocked(int channel, int controller, int kind, int value, bool isNrpn);
    /**
        A capture learn's first control: when param already has a learn on that control, the capture in
        progress moves into it and it becomes the capture record. The capture record's index.
    */
    int joinExistingLearnLocked(int capture, int controller, int channel, bool isNrpn);
    int matchCapture(const PlayedTable& table, const PlayedLearn& learn, int value) const;
    static bool validTarget(int param, int targetCount);
    static bool validControl(int kind, int controller, int channel);
    /** An entry learn on the same control is replaced, unless keepSameControl. */
    int addLearnLocked(int param, int kind, int controller, int channel, bool inverted, bool toggled, bool nrpn,
                       const LearnEntry* entry, int choices, bool keepSameControl = false);
    /** addLearnLocked for a copy of learn (captures included) under param on channel; the index or -1. */
    int addCopyLocked(const MidiParamCtrlTableEntry& learn, int param, int channel);
    bool showsNumbers(int param);
    /** A host automation learn's choices: the engine's value to the host's (or back, fromHost). */
    float mapHostValue(int id, float value, bool fromHost);

    MidiLearnOwner& owner;
    std::recursive_mutex lock;
    std::vector<MidiParamCtrlTableEntry> records;
    std::unique_ptr<Runtime[]> runtime;
    int runtimeUsed = 0;
    std::unique_ptr<LearnSnapshot<PlayedTable>> played;
    std::atomic<bool> dirty{false};
    std::vector<MidiLearnAssignmentListener*> listeners;

    std::atomic<bool> learning{false};
    std::atomic<int> unlearnMode{0};
    /** When the capture window or range training started; running while windowOpen. */
    std::chrono::steady_clock::time_point windowStart;
    bool windowOpen = false;
    int captureSlot = -1;
    int trainingMin = 16383, trainingMax = 0;
    std::optional<MidiLearnCapture> heldCapture;
    int wantedKind = -1;
    int idBase = 0;
    /** Params whose learns a document carries beside them since the last writeLearns. */
    std::set<int> writtenBeside;

    // Profile settings of the controller decoder.
    // Set from the editor side while the audio thread decodes: atomics.
    std::atomic<bool> require38{true};
    std::atomic<bool> sixAfter38{false};
    std::atomic<int> hiResCoarseMin{-1};
    std::atomic<bool> acceptOutside{true};

public:
    /** Set by the owner when the host application's name contains "Live". */
    bool hostIsLive = false;

private:
    // Controller decoder state (audio thread only).
    std::array<int, 128> coarse{};
    int lastController = -1, lastValue = 0;
    /** The last controller value received, for removeCapture on the editor side. */
    std::atomic<int> lastReceivedValue{-1};
    int nrpnMsb = -1, nrpnLsb = -1, dataMsb = -1, dataLsb = -1, rpnLsb = -1, rpnMsb = -1;
    std::atomic<int> trainingIndex{-1};
    /** The param of the record being range-trained, for the decoder (which never reads the records). */
    std::atomic<int> trainingParam{-1};
    /** A training the decoder ended as a plain NRPN learn: its record's range goes off under the lock. */
    std::atomic<int> rangeOffPending{-1};
    std::atomic<int> captureIndex{-1};
};
