#pragma once

#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <semaphore>
#include <thread>

/** The editor object that follows a recording of the arpeggiator. */
class ArpeggiatorRecordingClient_API
{
public:
    virtual ~ArpeggiatorRecordingClient_API() = default;
    /** The recording state: 0 idle, 1 finished, 2 waiting for notes, 3 recording. */
    virtual void recordingStateChanged(int state) = 0;
    virtual void showRecordingText(const char* text) = 0;
    virtual void setRecordingName(const char* name) = 0;
    /** The pattern to show (none here), its position and tempo. */
    virtual void showRecordedSequence(const void* sequence, float position, float tempo) = 0;
    /** The written file, which the editor offers for dragging. */
    virtual void setRecordingFile(const char* path) = 0;
};

/**
    Records what the arpeggiator plays for a number of bars into a Standard MIDI
    File. The audio thread only stores events into storage made when the
    recording starts; a worker thread of the recording writes the file when the
    recording ends, so the audio thread never allocates nor touches a file.
*/
class ArpeggiatorRecorder
{
public:
    enum State
    {
        kIdle = 0,
        kFinished = 1,
        kWaiting = 2,
        kRecording = 3
    };
    /** The most events (note-ons, note-offs, bends) one recording keeps; later ones are dropped. */
    static constexpr int kMaxEvents = 16384;

    ArpeggiatorRecorder();
    ~ArpeggiatorRecorder();
    ArpeggiatorRecorder(const ArpeggiatorRecorder&) = delete;
    ArpeggiatorRecorder& operator=(const ArpeggiatorRecorder&) = delete;

    /**
        Starts waiting for notes (editor thread): a recording of bars bars of four
        beats at ticksPerQuarter and tempo, named after presetTitle. A recording
        in progress is dropped unwritten. With the arpeggiator off only the text
        "Cannot record: Arp is Off." goes to the client.
    */
    void start(ArpeggiatorRecordingClient_API* client, int bars, int ticksPerQuarter, double tempo,
               const XjString& presetTitle, bool arpOn);
    /** Back to idle (editor thread). */
    void reset();
    /**
        Forgets client (editor thread, never the audio thread): when it is the
        recording's client, waits until neither the audio thread nor the writer
        can still be calling it; afterwards the recording runs on untold. A
        client must be detached before it is destroyed.
    */
    void detach(ArpeggiatorRecordingClient_API* client);
    /**
        Stops recording at once, without telling the client (editor thread, with the
        audio thread kept out); a writer still busy with the last file finishes later.
    */
    void halt() { state.store(kIdle); }
    /** Waits until a writer of an earlier recording has finished (editor thread, without the audio thread kept out). */
    void joinWriter() { stopWriter(); }
    /** Makes the event store if no recording made it yet (a thread other than the audio thread, while idle). */
    void makeEventStore();
    /**
        Advances at song position (beats): with startFlag a waiting recording
        begins there; a running one ends once position passes its end, and is
        then handed to the worker (or dropped when it holds no note).
    */
    void update(double position, bool startFlag);
    /**
        A note the arpeggiator played: it starts at songPosition (beats) and
        lasts lengthBeats; the sounding part is gate of it, ending no later than
        latestEndBeats (a song position; below 0: no limit).
    */
    void notePlayed(double songPosition, double lengthBeats, double gate, double latestEndBeats, int pitch,
                    int velocity);
    /**
        As notePlayed for a key that joins the first step late: unless strum is
        set, the note is recorded from where the last recorded note started, so
        that it joins that chord in the file.
    */
    void lateNotePlayed(double songPosition, double lengthBeats, double gate, double latestEndBeats, int pitch,
                        int velocity, bool strum);
    /**
        A point of a slide's bend at song position (beats), bend 0..16383 (8192
        centre): the glide from the last point (or, with first, a new start) is
        written as pitch-bend events in steps of a hundredth of the range.
    */
    void bendPoint(double songPosition, double bend, bool first);

    int getState() const { return state.load(); }
    int getNoteCount() const { return noteCount; }
    int getBars() const { return bars; }
    double getStartBeat() const { return startBeat; }
    /** Waits until the worker has written the last finished recording (editor thread, tests). */
    void waitForWriter();
    /** The number that the next recording name carries after the counter's next step. */
    static int getCounter() { return counter.load(); }

private:
    struct Event
    {
        int64_t tick;
        /** 0x90 note-on, 0x80 note-off, 0xE0 pitch bend. */
        int status;
        int key;
        int velocity;
        /** The bend amount -1..1 of a pitch bend. */
        double amount;
    };

    void addEvent(int64_t tick, int status, int key, int velocity, double amount = 0.0);
    void recordNote(double m, double lengthBeats, double gate, double latestEndBeats, int pitch, int velocity,
                    bool join);
    void tell(const char* text);
    void changed();
    /** Calls the client, if any, with call; detach waits for calls in progress. */
    template <typename Call>
    void callClient(Call&& call);
    void writerMain();
    void stopWriter();
    /** "Arp_" + title + "_YYYY-MM-DD_NNN". */
    XjString makeName(int number) const;

    static std::atomic<int> counter;
    /** How many taken names a writer passes over before it gives up. */
    static constexpr int kMaxNameAttempts = 100000;

    /** Set and cleared on the editor thread; read by the audio thread and the writer inside callClient. */
    std::atomic<ArpeggiatorRecordingClient_API*> client{nullptr};
    /** Calls of the client in progress on other threads. */
    std::atomic<int> clientCalls{0};
    std::atomic<int> state{kIdle};
    int bars = 1;
    double startBeat = -1.0;
    double endBeat = -1.0;
    int noteCount = 0;
    /** The last bend written (-1..1) and its tick; where the last recorded note started (beats). */
    double lastBend = 0.0;
    int64_t lastBendTick = 0;
    double lastNoteStart = 0.0;
    int ticksPerQuarter = 480;
    double tempo = 120.0;
    XjString title;

    std::unique_ptr<Event[]> events;
    int eventCount = 0;

    std::thread writer;
    std::counting_semaphore<4> writeRequest{0};
    std::atomic<bool> writeWanted{false};
};
