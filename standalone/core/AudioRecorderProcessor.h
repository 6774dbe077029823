#pragma once

#include "standalone/core/InternalProcessors.h"
#include "standalone/core/RecordFifo.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>

/**
    Tells the recorder which played messages are learned host-parameter
    controls, so that they neither start a take nor (for notes) enter it. Called
    on the audio thread: it must never block or allocate.
*/
class RecorderLearnedControls
{
public:
    virtual ~RecorderLearnedControls() = default;
    /** Classifies a message with the shared controller parser: 0 ignore, 1 note, 2 controller, 3 NRPN; sets number. */
    virtual int classifyMessage(const juce::uint8* data, int size, int& number) = 0;
    /** Whether any host parameter has a learned control of that kind (1, 2 or 3) and number. */
    virtual bool isLearned(int kind, int number) const = 0;

    /** Classifies by the status byte alone, without the controller parser: notes (1) and controllers (2). */
    static int classifyByStatus(const juce::uint8* data, int size, int& number);
};

/**
    The audio and MIDI recorder: stereo in, MIDI in, nothing out. Switching
    recording on arms it; the take starts with the first block that holds a
    played note, controller, NRPN or pitch bend that is not a learned control.

    A take is written as a 24-bit stereo WAV file into the temporary folder, and
    its MIDI is kept as a sequence in ticks (960 to the quarter note). The audio
    thread never allocates and never touches a file: it hands each block and
    each MIDI event to the writer thread "Audio Recorder Thread" through a
    lock-free FIFO. The writer thread creates the temporary file, writes it and
    closes it. A block that does not fit into the FIFO is dropped and counted,
    never written as silence. Saving moves the file off the audio thread; a
    failed move keeps the take where it is and says so.
*/
class AudioRecorderProcessor : public HostInternalProcessor, private juce::Thread
{
public:
    /** The recorder's states. */
    enum State
    {
        kIdle = 0,
        kArmed = 1,
        kRecording = 2,
        kTakeReady = 3
    };
    /** The FIFO's default size: about three seconds of stereo audio at 44.1 kHz. */
    static constexpr int kDefaultFifoBytes = 1 << 20;
    static constexpr int kTicksPerQuarterNote = 960;

    explicit AudioRecorderProcessor(int fifoBytes = kDefaultFifoBytes);
    ~AudioRecorderProcessor() override;

    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    //==============================================================================
    /** Host parameter 0: the tempo new tempo events and tick times use. Non-positive or non-finite values are ignored. */
    void setTempo(double bpm);
    /** Host parameter 5: which files a save writes (0 or 5 audio, 1 or 4 MIDI, 2 neither, otherwise both). */
    void setRecordingFiles(double choice);
    bool willSaveAudio() const { return saveAudio.load(); }
    bool willSaveMidi() const { return saveMidi.load(); }
    /** Host parameter 1 on: arms the recorder when it is idle and prepared. Never blocks; safe on the audio thread. */
    void startRecording();
    /** Host parameter 1 off: a started take becomes ready to save, an armed one is discarded. Safe on the audio thread. */
    void stopRecording();
    /**
        Message thread: writes the chosen files of a take that is ready, the WAV file to file and the
        MIDI file beside it (extension ".mid"); an empty file discards the take. Fails, keeping the
        take, when the WAV file cannot be moved; the message names where the take was kept. Also
        fails when the take lost blocks or events that did not fit into the FIFO.
    */
    juce::Result saveRecording(const juce::File& file);
    /** The state: 0 idle, 1 armed, 2 recording, 3 take ready. */
    int getRecorderState() const { return state.load(); }
    /** Audio blocks and MIDI events of the current or last take that did not fit into the FIFO. */
    int getDroppedBlocks() const { return droppedBlocks.load(); }
    int getDroppedMidiEvents() const { return droppedMidiEvents.load(); }
    /** Where takes are written while they record: the maker's local folder. */
    static juce::File getTemporaryFolder();
    /** Sets the lookup of learned controls (not owned); without one, nothing counts as learned. */
    void setLearnedControls(RecorderLearnedControls* controls) { learnedControls = controls; }

private:
    enum RecordKind : uint32_t
    {
        kAudioRecord = 1,
        kMidiRecord = 2
    };

    void run() override;
    void serviceTakes();
    void openTake(uint32_t take);
    void closeTake(bool keep);
    void drainFifo();
    bool waitForClosedTake(uint32_t take, int timeoutMs);
    int classify(const juce::uint8* data, int size, int& number) const;
    void pushMidi(uint32_t take, double tick, const juce::uint8* data, int size);
    void pushTempo(uint32_t take, double tick, double bpm);
    double ticksAt(double ms) const;

    // Shared between threads.
    std::atomic<int> state{kIdle};
    std::atomic<uint32_t> takeNumber{0};
    std::atomic<bool> audioInFlight{false};
    std::atomic<double> sampleRate{0.0};
    std::atomic<double> targetTempo{120.0};
    std::atomic<bool> saveAudio{true};
    std::atomic<bool> saveMidi{true};
    std::atomic<int> droppedBlocks{0};
    std::atomic<int> droppedMidiEvents{0};
    std::atomic<uint32_t> closedTake{0};
    std::atomic<bool> closedTakeKept{false};
    std::atomic<bool> writeFailed{false};
    RecordFifo fifo;
    RecorderLearnedControls* learnedControls = nullptr;
    juce::WaitableEvent takeClosed;

    // Audio thread.
    double takeTempo = 120.0;
    int64_t samplesRecorded = 0;
    double msAtLastTempo = 0.0;
    double ticksAtLastTempo = 0.0;
    std::bitset<128> learnedNotes;

    // Writer thread; read by saveRecording once the take is closed.
    uint32_t openTakeNumber = 0;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::File tempFile;
    juce::MidiMessageSequence sequence;
    juce::AudioBuffer<float> scratch;
    juce::HeapBlock<juce::uint8> midiScratch;
    int midiScratchSize = 0;
    RecordFifo::Header pendingHeader;
    bool pendingHeaderValid = false;
};
