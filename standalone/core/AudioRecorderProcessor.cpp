/*
 * Captures one take at a time by passing it through three threads that share atomics and a FIFO.
 * The audio thread turns an armed state into a running take and pushes records stamped with the
 * take number. The writer thread polls that state, opens a temporary WAV file, sorts the records
 * into the file or the MIDI sequence, and closes the take. The saving thread stops the take, waits
 * until its number is published as closed, then moves the audio, writes the MIDI file and returns
 * the state to idle. Until that number is published, the file and the sequence belong to the
 * writer thread.
 */
#include "standalone/core/AudioRecorderProcessor.h"

#include <cmath>
#include <filesystem>

namespace
{

/** Polling period of the writer thread: the audio thread never signals it (that would take a lock). */
constexpr int kWriterPollMs = 5;
/** How long a save waits for the writer thread to close the take. */
constexpr int kCloseTimeoutMs = 10000;

/** Whether take a was started after take b (the numbers wrap). */
bool isLaterTake(uint32_t a, uint32_t b)
{
    // The unsigned difference is read as signed, so the order survives the wrap as long as the
    // takes lie less than 2^31 apart: a = 2 and b = 0xffffffff differ by 3, so a is later.
    return static_cast<int32_t>(a - b) > 0;
}

/**
    Moves a file, replacing the destination. Across file systems the file is copied beside the
    destination first and renamed into place, so an existing destination is never lost half-way.
    The source stays where it is unless the move succeeded.
*/
bool moveRecordedFile(const juce::File& source, const juce::File& destination)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from(source.getFullPathName().toStdString());
    const fs::path to(destination.getFullPathName().toStdString());
    // Within one file system this single rename is the whole move. The error_code overload reports
    // failure without throwing, which lets the copy below take over.
    fs::rename(from, to, error);
    if (!error) return true;
    const juce::File part = destination.getSiblingFile(destination.getFileName() + ".part").getNonexistentSibling();
    if (source.copyFileTo(part))
    {
        // The copy already lies in the destination's folder, so this rename stays on one file
        // system and swaps the finished file in as one step.
        fs::rename(fs::path(part.getFullPathName().toStdString()), to, error);
        if (!error)
        {
            source.deleteFile();
            return true;
        }
    }
    // Reached when either the copy or the second rename failed: the partial copy goes, the source
    // stays.
    part.deleteFile();
    return false;
}

/** Writes a format-1 Standard MIDI File of one track at 960 ticks per quarter note, through a temporary file. */
bool writeTakeMidiFile(juce::MidiMessageSequence& sequence, const juce::File& destination)
{
    // Links note-ons to their note-offs before the sequence is copied into the track.
    sequence.updateMatchedPairs();
    juce::MidiFile midiFile;
    midiFile.setTicksPerQuarterNote(AudioRecorderProcessor::kTicksPerQuarterNote);
    midiFile.addTrack(sequence);
    juce::TemporaryFile temporary(destination);
    {
        // The inner scope closes the stream before the temporary file replaces the target. The
        // status is checked after the flush because buffered bytes may fail only when they reach
        // the disk.
        juce::FileOutputStream stream(temporary.getFile(), 32768);
        if (!stream.openedOk() || !midiFile.writeTo(stream, 1)) return false;
        stream.flush();
        if (stream.getStatus().failed()) return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace

AudioRecorderProcessor::AudioRecorderProcessor(int fifoBytes)
    : HostInternalProcessor("Audio/MIDI Recorder", stereoBuses(true, false), true, false),
      juce::Thread("Audio Recorder Thread"),
      fifo(fifoBytes)
{
}

AudioRecorderProcessor::~AudioRecorderProcessor()
{
    // Stopping first lets the writer thread's last pass close the take. The thread must have ended
    // before the writer and the file are touched here, since both belong to it.
    stopRecording();
    stopThread(kCloseTimeoutMs);
    writer.reset();
    // A take that was never saved is lost; a take kept after a failed move is no longer ours.
    if (tempFile.existsAsFile()) tempFile.deleteFile();
}

juce::File AudioRecorderProcessor::getTemporaryFolder()
{
    // A relative or unset XDG_CACHE_HOME is ignored: "/var/c" gives /var/c/Halcyra, an unset
    // variable gives .cache/Halcyra in the home folder.
    const juce::String cache = juce::SystemStats::getEnvironmentVariable("XDG_CACHE_HOME", {});
    const juce::File base = juce::File::isAbsolutePath(cache) ? juce::File(cache)
                                                              : juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                                                                    .getChildFile(".cache");
    return base.getChildFile("Halcyra");
}

void AudioRecorderProcessor::prepareToPlay(double rate, int)
{
    sampleRate.store(rate);
    if (!isThreadRunning()) startThread();
}

void AudioRecorderProcessor::releaseResources()
{
    // A rate of zero makes startRecording refuse and processBlock skip its work. The writer thread
    // keeps running, so a finished take can still be closed and saved.
    sampleRate.store(0.0);
}

//==============================================================================
void AudioRecorderProcessor::setTempo(double bpm)
{
    if (std::isfinite(bpm) && bpm > 0.0) targetTempo.store(bpm);
}

void AudioRecorderProcessor::setRecordingFiles(double choice)
{
    // Rounded to the nearest integer, halves to even.
    const double rounded = std::isfinite(choice) ? std::nearbyint(choice) : -1.0;
    // Values without a case below keep both files. For example, 1.5 rounds to 2 and saves neither,
    // 4.5 rounds to 4 and saves MIDI only, and NaN becomes -1 and saves both.
    bool audio = true;
    bool midiFile = true;
    if (rounded == 0.0 || rounded == 5.0)
        midiFile = false;
    else if (rounded == 1.0 || rounded == 4.0)
        audio = false;
    else if (rounded == 2.0)
        audio = midiFile = false;
    saveAudio.store(audio);
    saveMidi.store(midiFile);
}

void AudioRecorderProcessor::startRecording()
{
    // A take that is ready also blocks a new one; saveRecording has to save or discard it first.
    if (state.load() != kIdle || sampleRate.load() <= 0.0) return;
    droppedBlocks.store(0);
    droppedMidiEvents.store(0);
    writeFailed.store(false);
    // The number advances before the state becomes armed. The writer thread reads them in the
    // opposite order, so once it sees the armed state it also sees the new number.
    takeNumber.fetch_add(1);
    int expected = kIdle;
    state.compare_exchange_strong(expected, kArmed);
}

void AudioRecorderProcessor::stopRecording()
{
    int current = state.load();
    // A failed exchange reloads current, and the loop decides again. If the audio thread starts an
    // armed take just before the exchange to idle, the next round sees it recording and makes it
    // ready instead of discarding it.
    for (;;)
    {
        if (current == kRecording)
        {
            if (state.compare_exchange_weak(current, kTakeReady)) return;
        }
        else if (current == kArmed)
        {
            if (state.compare_exchange_weak(current, kIdle)) return;
        }
        else
        {
            return;
        }
    }
}

//==============================================================================
int RecorderLearnedControls::classifyByStatus(const juce::uint8* data, int size, int& number)
{
    // Masking drops the channel. Pitch bend yields 0 here, and the controllers that make up an
    // NRPN are reported one by one as kind 2. When 0 is returned, number is left unchanged.
    const int status = data[0] & 0xf0;
    if ((status == 0x80 || status == 0x90) && size >= 2)
    {
        number = data[1];
        return 1;
    }
    if (status == 0xb0 && size >= 3)
    {
        number = data[1];
        return 2;
    }
    return 0;
}

int AudioRecorderProcessor::classify(const juce::uint8* data, int size, int& number) const
{
    if (learnedControls != nullptr) return learnedControls->classifyMessage(data, size, number);
    return RecorderLearnedControls::classifyByStatus(data, size, number);
}

double AudioRecorderProcessor::ticksAt(double ms) const
{
    // Counts from the last tempo change. At 120 BPM a quarter lasts 500 ms, so 250 ms after the
    // change adds 480 ticks.
    return (ms - msAtLastTempo) / (60000.0 / takeTempo / kTicksPerQuarterNote) + ticksAtLastTempo;
}

void AudioRecorderProcessor::pushMidi(uint32_t take, double tick, const juce::uint8* data, int size)
{
    RecordFifo::Header header;
    header.kind = kMidiRecord;
    header.take = take;
    header.size = size;
    header.payloadBytes = size;
    header.tick = tick;
    if (!fifo.write(header, data, size)) droppedMidiEvents.fetch_add(1);
}

void AudioRecorderProcessor::pushTempo(uint32_t take, double tick, double bpm)
{
    // Microseconds per quarter note, kept within the three bytes the event has.
    const int micros = juce::jlimit(1, 0xffffff, static_cast<int>(60000.0 / bpm * 1000.0));
    // A tempo meta event: type 0x51, three data bytes, high byte first. 120 BPM is 500000
    // microseconds, stored as 07 a1 20.
    const juce::uint8 event[6] = {0xff, 0x51, 0x03, static_cast<juce::uint8>(micros >> 16),
                                  static_cast<juce::uint8>(micros >> 8), static_cast<juce::uint8>(micros)};
    pushMidi(take, tick, event, 6);
}

void AudioRecorderProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Must be set before the state is read. Otherwise this block could see a running take while
    // the writer thread sees no block in flight, closes the take and skips the records that
    // follow.
    audioInFlight.store(true);
    int current = state.load();
    const double rate = sampleRate.load();
    if ((current == kArmed || current == kRecording) && rate > 0.0)
    {
        // Learned controls of this block, and whether a played event starts the take.
        learnedNotes.reset();
        // The whole block is scanned before anything is pushed, because the learned notes and the
        // start decision must be known for its first event too.
        bool starts = false;
        for (const auto event : midi)
        {
            // 0xf8 is the MIDI timing clock; it neither starts a take nor enters one.
            if (event.numBytes <= 0 || event.data[0] == 0xf8) continue;
            int number = 0;
            const int kind = classify(event.data, event.numBytes, number);
            const bool learned = kind >= 1 && kind <= 3 && learnedControls != nullptr
                                 && learnedControls->isLearned(kind, number);
            if (learned && kind == 1) learnedNotes.set(static_cast<size_t>(number & 0x7f));
            // Pitch bend is tested by its status byte because classification by status gives it no
            // kind. An unlearned note-off counts as a note and starts a take too.
            if ((event.data[0] & 0xf0) == 0xe0 || (kind >= 1 && kind <= 3 && !learned)) starts = true;
        }
        // If a stop came in between, the exchange fails and stores the real state in current, so
        // the recording branch below is skipped.
        if (current == kArmed && starts && state.compare_exchange_strong(current, kRecording))
        {
            current = kRecording;
            // Time zero is the first sample of this block, not the event that started the take, so
            // the audio ahead of that event is included.
            samplesRecorded = 0;
            takeTempo = targetTempo.load();
            msAtLastTempo = 0.0;
            ticksAtLastTempo = 0.0;
            pushTempo(takeNumber.load(), 0.0, takeTempo);
        }
        if (current == kRecording)
        {
            const uint32_t take = takeNumber.load();
            const double msPerSample = 1000.0 / rate;
            const double blockStartMs = static_cast<double>(samplesRecorded) * msPerSample;
            const double tempo = targetTempo.load();
            if (std::abs(takeTempo - tempo) > 0.001)
            {
                // The tick has to be computed while takeTempo still holds the old tempo. With 120
                // BPM for 1000 ms, the change falls on tick 1920; at 60 BPM from there, 1500 ms
                // gives 1920 + 480 = 2400.
                const double tick = ticksAt(blockStartMs);
                pushTempo(take, tick, tempo);
                takeTempo = tempo;
                ticksAtLastTempo = tick;
                msAtLastTempo = blockStartMs;
            }
            for (const auto event : midi)
            {
                if (event.numBytes <= 0 || event.data[0] == 0xf8) continue;
                const int status = event.data[0] & 0xf0;
                // Both the on and the off of a learned note stay out, whatever the channel.
                // Learned controllers are not filtered and do enter the take.
                if ((status == 0x80 || status == 0x90) && event.numBytes >= 2
                    && learnedNotes.test(static_cast<size_t>(event.data[1] & 0x7f)))
                    continue;
                pushMidi(take, ticksAt(event.samplePosition * msPerSample + blockStartMs), event.data, event.numBytes);
            }
            const int frames = buffer.getNumSamples();
            // Advances even if the FIFO refuses the block below, so later MIDI ticks still follow
            // the time played.
            samplesRecorded += frames;
            if (frames > 0 && buffer.getNumChannels() > 0)
            {
                const float* left = buffer.getReadPointer(0);
                // A mono buffer supplies its one channel for both sides.
                const float* right = buffer.getReadPointer(buffer.getNumChannels() > 1 ? 1 : 0);
                RecordFifo::Header header;
                header.kind = kAudioRecord;
                header.take = take;
                header.size = frames;
                header.payloadBytes = frames * static_cast<int>(sizeof(float)) * 2;
                const int channelBytes = frames * static_cast<int>(sizeof(float));
                // The payload is all left samples, then all right ones, the order in which
                // drainFifo reads them: 512 frames make 2048 + 2048 bytes.
                if (!fifo.write(header, left, channelBytes, right, channelBytes)) droppedBlocks.fetch_add(1);
            }
        }
    }
    audioInFlight.store(false);
}

//==============================================================================
void AudioRecorderProcessor::run()
{
    while (!threadShouldExit())
    {
        serviceTakes();
        wait(kWriterPollMs);
    }
    // One more pass after the exit request closes a take that was stopped since the last poll.
    serviceTakes();
}

void AudioRecorderProcessor::serviceTakes()
{
    const int current = state.load();
    const uint32_t take = takeNumber.load();
    if (current != kIdle && take != openTakeNumber)
    {
        // An armed take that never started may still be open when the next one is asked for.
        if (openTakeNumber != 0 && closedTake.load() != openTakeNumber) closeTake(false);
        // Happens as soon as the recorder is armed, so the file usually exists before the first
        // audio record arrives.
        openTake(take);
    }
    drainFifo();
    const bool running = current == kArmed || current == kRecording;
    if (!running && openTakeNumber != 0 && closedTake.load() != openTakeNumber)
    {
        // A block that read the state before the stop may still be handing over its samples.
        while (audioInFlight.load())
            juce::Thread::yield();
        // Collects what that last block pushed after the first drain; closing earlier would cut
        // off the end of the take.
        drainFifo();
        // Only a take that is ready keeps its file. One that went from armed back to idle is
        // deleted.
        closeTake(current == kTakeReady && take == openTakeNumber);
    }
}

void AudioRecorderProcessor::openTake(uint32_t take)
{
    // Set even if opening fails below: the number then equals closedTake, so serviceTakes does not
    // retry and drainFifo skips the take's records.
    openTakeNumber = take;
    sequence.clear();
    const double rate = sampleRate.load();
    const juce::File folder = getTemporaryFolder();
    if (rate > 0.0 && folder.createDirectory())
    {
        tempFile = folder.getNonexistentChildFile("StandaloneTempRecording", ".wav", true);
        auto stream = std::make_unique<juce::FileOutputStream>(tempFile, 32768);
        if (stream->openedOk())
        {
            juce::WavAudioFormat wav;
            // When no writer is made, the stream stays with the caller, so it is released only
            // after the null check.
            writer.reset(wav.createWriterFor(stream.get(), rate, juce::AudioChannelSet::stereo(), 24, {}, 0));
            if (writer != nullptr)
            {
                stream.release(); // the writer owns it now
                return;
            }
        }
        stream.reset();
        tempFile.deleteFile();
        tempFile = juce::File();
    }
    // The file or its writer could not be made: the recorder goes back to idle.
    for (int expected : {kArmed, kRecording, kTakeReady})
        if (takeNumber.load() == take && state.compare_exchange_strong(expected, kIdle)) break;
    closedTakeKept.store(false);
    closedTake.store(take);
    takeClosed.signal();
}

void AudioRecorderProcessor::closeTake(bool keep)
{
    writer.reset(); // writes the WAV header and closes the file
    if (!keep && tempFile != juce::File())
    {
        tempFile.deleteFile();
        tempFile = juce::File();
    }
    closedTakeKept.store(keep && tempFile != juce::File());
    // Stored last: waitForClosedTake watches this number, and by then the file, its kept flag and
    // the sequence must be final.
    closedTake.store(openTakeNumber);
    takeClosed.signal();
}

void AudioRecorderProcessor::drainFifo()
{
    while (pendingHeaderValid || fifo.readHeader(pendingHeader))
    {
        pendingHeaderValid = true;
        const RecordFifo::Header& header = pendingHeader;
        // Records of a take that is not open yet wait for it.
        if (isLaterTake(header.take, openTakeNumber)) return;
        pendingHeaderValid = false;
        if (header.take != openTakeNumber || closedTake.load() == openTakeNumber)
        {
            // Skipped payloads still have to be consumed, or the next read would not start at a
            // header.
            fifo.skipPayload(header.payloadBytes);
            continue;
        }
        if (header.kind == kAudioRecord)
        {
            const int frames = header.size;
            // The last argument avoids reallocating when the existing buffer is large enough.
            scratch.setSize(2, frames, false, false, true);
            const int channelBytes = frames * static_cast<int>(sizeof(float));
            fifo.readPayload(scratch.getWritePointer(0), channelBytes);
            fifo.readPayload(scratch.getWritePointer(1), channelBytes);
            if (writer != nullptr && !writer->writeFromAudioSampleBuffer(scratch, 0, frames)) writeFailed.store(true);
        }
        else if (header.kind == kMidiRecord)
        {
            if (header.size > midiScratchSize)
            {
                midiScratch.realloc(static_cast<size_t>(header.size));
                midiScratchSize = header.size;
            }
            fifo.readPayload(midiScratch.get(), header.size);
            // The time stamp is in ticks, which is what the MIDI file expects. Tempo events arrive
            // by this same path.
            sequence.addEvent(juce::MidiMessage(midiScratch.get(), header.size, header.tick));
        }
        else
        {
            fifo.skipPayload(header.payloadBytes);
        }
    }
}

bool AudioRecorderProcessor::waitForClosedTake(uint32_t take, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (closedTake.load() != take)
    {
        if (!isThreadRunning() || juce::Time::getMillisecondCounterHiRes() > end) return false;
        // Wakes the writer thread from its polling wait. The short wait that follows rechecks the
        // number, so a leftover or missed signal does no harm.
        notify();
        takeClosed.wait(20);
    }
    return true;
}

//==============================================================================
juce::Result AudioRecorderProcessor::saveRecording(const juce::File& file)
{
    // A running take is stopped first; only a take that is ready can be saved.
    stopRecording();
    const uint32_t take = takeNumber.load();
    // Nothing was recorded, or the take's file could not be opened: there is nothing to save, and
    // that counts as success.
    if (state.load() != kTakeReady) return juce::Result::ok();
    // On a timeout the state stays ready, so the same take can be saved by a later call.
    if (!waitForClosedTake(take, kCloseTimeoutMs))
        return juce::Result::fail("The recording is still being written to disk. Try saving it again.");

    juce::StringArray problems;
    const juce::File recorded = closedTakeKept.load() ? tempFile : juce::File();
    juce::File keptAudio; // where the audio stayed when it could not be moved to the chosen file
    if (file == juce::File() || !saveAudio.load())
    {
        if (recorded != juce::File()) recorded.deleteFile();
    }
    else if (recorded != juce::File() && !moveRecordedFile(recorded, file))
    {
        keptAudio = recorded;
        problems.add("The recording could not be saved as " + file.getFullPathName() + ". It was kept as "
                     + recorded.getFullPathName() + ".");
    }
    tempFile = juce::File(); // moved, deleted, or kept where it is for the user: no longer the recorder's
    if (file != juce::File())
    {
        const juce::File midi = file.withFileExtension(".mid");
        if (saveMidi.load() && !writeTakeMidiFile(sequence, midi))
        {
            // The take's MIDI is kept beside the audio that stayed behind, else in the recorder's folder.
            const juce::File folder = keptAudio != juce::File() ? keptAudio.getParentDirectory() : getTemporaryFolder();
            const juce::String name = keptAudio != juce::File() ? keptAudio.getFileNameWithoutExtension()
                                                                : midi.getFileNameWithoutExtension();
            // Picks an unused name, so a file kept from an earlier failure is not overwritten.
            const juce::File kept = folder.getNonexistentChildFile(name, ".mid", true);
            if (folder.createDirectory().wasOk() && writeTakeMidiFile(sequence, kept))
                problems.add("The MIDI file could not be saved as " + midi.getFullPathName() + ". It was kept as "
                             + kept.getFullPathName() + ".");
            else
                problems.add("The MIDI file " + midi.getFullPathName() + " could not be written.");
        }
        if (saveAudio.load() && writeFailed.load())
            problems.add("Writing the recording to disk failed; the audio file is incomplete.");
        if (const int lost = droppedBlocks.load(); saveAudio.load() && lost > 0)
            problems.add(juce::String(lost) + " audio blocks could not be written in time and are missing from "
                                              "the recording.");
        if (const int lost = droppedMidiEvents.load(); saveMidi.load() && lost > 0)
            problems.add(juce::String(lost) + " MIDI events could not be written in time and are missing from "
                                              "the MIDI file.");
    }
    // Cleared before the state turns idle. From then on a new take may be armed, and the writer
    // thread starts using the sequence again.
    sequence.clear();
    state.store(kIdle);
    return problems.isEmpty() ? juce::Result::ok() : juce::Result::fail(problems.joinIntoString("\n"));
}
