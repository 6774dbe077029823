// The audio and MIDI recorder on its own: when a take starts, what its WAV and MIDI files hold (read
// back with sox and midicsv), which files a save writes, a failed move, blocks that do not fit into the
// writer's FIFO, and an audio thread that neither allocates nor waits.

#include "standalone/core/tests/RecordingFileChecks.h"
#include "standalone/core/tests/StandaloneTestSupport.h"

#include "foundation/testing/AllocationCounter.h"
#include "standalone/core/AudioRecorderProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace
{

using RecorderEvents = std::vector<std::pair<int, juce::MidiMessage>>;

/** Controller 20 and note 60 are learned; messages are classified by their status alone. */
class LearnedCc20AndNote60 : public RecorderLearnedControls
{
public:
    // Leaves the classification to the status-based helper, so the tests need no table of learned
    // controls to tell a note from a controller.
    int classifyMessage(const juce::uint8* data, int size, int& number) override
    {
        return classifyByStatus(data, size, number);
    }
    // Kind 2 stands for controllers and kind 1 for notes. The number alone is not enough:
    // controller 60 and note 20 are not learned.
    bool isLearned(int kind, int number) const override { return (kind == 2 && number == 20) || (kind == 1 && number == 60); }
};

// Keeps all the samples played in a test, so a saved file can be compared with its input from any
// frame on. GoogleTest builds a new fixture for each test, so these vectors and the position start
// empty and at zero.
class AudioRecorder : public StandaloneEnvironmentTest
{
protected:
    static constexpr double kRate = 44100.0;

    /** A recorder prepared at 44.1 kHz and armed. */
    std::unique_ptr<AudioRecorderProcessor> armed(int fifoBytes = AudioRecorderProcessor::kDefaultFifoBytes)
    {
        // The order matters: a recorder that has not been prepared ignores startRecording and
        // stays idle. The 512 frames given here are no upper limit for the tests, which also play
        // blocks of 1024 and 16384 frames.
        auto recorder = std::make_unique<AudioRecorderProcessor>(fifoBytes);
        recorder->prepareToPlay(kRate, 512);
        recorder->startRecording();
        return recorder;
    }

    /** Plays one block of the test signal (two different tones) with events at their offsets, and keeps it. */
    void play(AudioRecorderProcessor& recorder, int frames, const RecorderEvents& events = {})
    {
        juce::AudioBuffer<float> buffer(2, frames);
        for (int i = 0; i < frames; ++i)
        {
            // Time runs on from the frames already played, so the tones continue across blocks. A
            // lost, repeated or shifted block therefore shows as wrong samples.
            const double t = static_cast<double>(position + i) / kRate;
            buffer.setSample(0, i, static_cast<float>(0.6 * std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * t)));
            // The right channel has its own pitch, level and phase, so swapped or doubled channels
            // do not pass the comparison.
            buffer.setSample(1, i, static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 523.0 * t + 1.0)));
        }
        juce::MidiBuffer midi;
        for (const auto& [offset, message] : events)
            midi.addEvent(message, offset);
        recorder.processBlock(buffer, midi);
        // The samples are taken after processBlock, so the file is compared with what the recorder
        // left in the buffer.
        for (int i = 0; i < frames; ++i)
        {
            playedLeft.push_back(buffer.getSample(0, i));
            playedRight.push_back(buffer.getSample(1, i));
        }
        position += frames;
    }

    /** A take of a note and a few blocks, stopped and ready to save. */
    void recordShortTake(AudioRecorderProcessor& recorder)
    {
        // The note is at offset 0 of the first block and starts the take, so the take holds all
        // four blocks, 2048 frames. The recorder must be armed before this is called.
        play(recorder, 512, {{0, juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(90))}});
        for (int i = 0; i < 3; ++i)
            play(recorder, 512);
        recorder.stopRecording();
    }

    /** Expects the file to hold what was played from start on, sample for sample within 24-bit quantisation. */
    void expectRecorded(const SoxWav& wav, size_t start, size_t frames)
    {
        // A failed ASSERT ends only this helper, not the test that called it. It still keeps the
        // loop below from reading past the end of the file's samples.
        ASSERT_EQ(wav.left.size(), frames);
        ASSERT_EQ(wav.right.size(), frames);
        // Wrong samples are counted and reported once, since a check on each of them could print
        // thousands of failures.
        size_t wrong = 0;
        // The tolerance is one and a half steps of a 24-bit sample, about 1.8e-7 of full scale.
        // This leaves room for rounding in either direction but not for a sample from another
        // position.
        for (size_t i = 0; i < frames; ++i)
            if (std::abs(int24ToFloat(wav.left[i]) - playedLeft[start + i]) > 1.5 / 8388607.0
                || std::abs(int24ToFloat(wav.right[i]) - playedRight[start + i]) > 1.5 / 8388607.0)
                ++wrong;
        EXPECT_EQ(wrong, 0u);
    }

    // A take lives here until it is saved or discarded, so the number of files in this folder
    // tells whether a recorder has cleaned up.
    juce::File tempFolder() const { return juce::File(folder + "/cache/Halcyra"); }
    int tempFiles() const { return tempFolder().getNumberOfChildFiles(juce::File::findFiles); }

    // Checks the condition before the clock, so a condition that already holds returns at once. It
    // gives false after the time limit, which makes a hang a failed test instead of an endless
    // one.
    static bool waitUntil(const std::function<bool()>& done, double seconds = 5.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Their size is also the index of the next frame. Tests store it before playing to know where
    // a take will start.
    std::vector<float> playedLeft, playedRight;
    int64_t position = 0;
};

} // namespace

TEST_F(AudioRecorder, TakeStartsWithTheFirstPlayedNoteAndHoldsExactlyWhatCameIn)
{
    auto recorder = armed();
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kArmed);
    // Three seconds pass before the first note: none of them is recorded.
    for (int i = 0; i < 130; ++i)
        play(*recorder, 1024);
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kArmed);
    // The take begins with the block that holds the first note, not with the note itself, so the
    // expected start is this block's first frame.
    const size_t takeStart = playedLeft.size();
    play(*recorder, 1024, {{100, juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))}});
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kRecording);
    for (int i = 0; i < 40; ++i)
        play(*recorder, 1024, i == 20 ? RecorderEvents{{0, juce::MidiMessage::noteOff(1, 60)}} : RecorderEvents{});
    recorder->stopRecording();
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kTakeReady);

    const std::string path = folder + "/take.wav";
    const juce::Result result = recorder->saveRecording(juce::File(path));
    EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kIdle);
    // A finished save leaves nothing in the temporary folder.
    EXPECT_EQ(tempFiles(), 0);

    SoxWav wav;
    ASSERT_TRUE(readWavWithSox(path, wav)) << "sox is needed";
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.bits, 24);
    expectRecorded(wav, takeStart, playedLeft.size() - takeStart);

    // One track at 960 ticks to the quarter note; 120 BPM at tick 0; the note 100 samples into the take.
    const auto lines = midiCsvLines(folder + "/take.mid");
    EXPECT_TRUE(isOneTrackAt960Ticks(lines));
    EXPECT_EQ(midiCsvTempos(lines), (TempoMap{{0, 500000}}));
    // At 120 BPM there are two quarter notes a second, so 960 ticks each make 1920 ticks a second.
    // The note 100 samples in falls on tick 4 (4.35 rounded), and the release at sample 21504 on
    // tick 936.
    const auto ticks = [](double samples) { return std::to_string(std::lround(samples / kRate * 1920.0)); };
    const auto ons = midiCsvRecords(lines, "Note_on_c");
    ASSERT_EQ(ons.size(), 1u);
    // In a midicsv record field 1 is the time in ticks and field 4 the note or controller number.
    EXPECT_EQ(ons[0][1], ticks(100));
    EXPECT_EQ(ons[0][4], "60");
    const auto offs = midiCsvRecords(lines, "Note_off_c");
    ASSERT_EQ(offs.size(), 1u);
    // The release is in the block with index 20 of the loop, and the block with the first note
    // comes before the loop, so 21 blocks of 1024 frames precede it.
    EXPECT_EQ(offs[0][1], ticks(21 * 1024));
}

TEST_F(AudioRecorder, TempoChangeHalfASecondIntoTheTakeGivesASecondTempoEvent)
{
    auto recorder = armed();
    const auto note = [](int number) { return RecorderEvents{{0, juce::MidiMessage::noteOn(1, number, static_cast<juce::uint8>(100))}}; };
    // 441 frames are 10 ms at this rate. This block and the 49 after it make half a second, which
    // is one quarter note or 960 ticks at 120 BPM.
    play(*recorder, 441, note(60));
    for (int i = 0; i < 49; ++i)
        play(*recorder, 441);
    // Tempos that make no beat are ignored.
    recorder->setTempo(0.0);
    recorder->setTempo(std::numeric_limits<double>::quiet_NaN());
    // Set between two blocks, the tempo takes effect with the next one, so the tempo event and
    // note 62 share tick 960.
    recorder->setTempo(100.0);
    play(*recorder, 441, note(62));
    for (int i = 0; i < 9; ++i)
        play(*recorder, 441);
    play(*recorder, 441, note(64));
    recorder->stopRecording();
    ASSERT_TRUE(recorder->saveRecording(juce::File(folder + "/tempo.wav")).wasOk());

    const auto lines = midiCsvLines(folder + "/tempo.mid");
    EXPECT_TRUE(isOneTrackAt960Ticks(lines));
    // MIDI files store the tempo as microseconds per quarter note: 500000 is 120 BPM and 600000 is
    // 100 BPM. A third entry would mean that one of the two ignored tempos was written.
    EXPECT_EQ(midiCsvTempos(lines), (TempoMap{{0, 500000}, {960, 600000}}));
    // A tenth of a second at 100 BPM is 160 ticks.
    const auto ons = midiCsvRecords(lines, "Note_on_c");
    ASSERT_EQ(ons.size(), 3u);
    EXPECT_EQ(ons[0][1], "0");
    EXPECT_EQ(ons[1][1], "960");
    EXPECT_EQ(ons[2][1], "1120");
}

TEST_F(AudioRecorder, PlayedEventsStartATakeAndLearnedControlsDoNot)
{
    // The recorder is given the address of this object. Declared first, it is destroyed last and
    // outlives the recorder.
    LearnedCc20AndNote60 learned;
    AudioRecorderProcessor recorder;
    recorder.setLearnedControls(&learned);
    recorder.prepareToPlay(kRate, 512);
    const juce::uint8 sysex[] = {0x7d, 0x01, 0x02};
    // Each message is played alone in a block, so the state afterwards depends on that message. A
    // release counts as playing even though its key went down before the recorder was armed.
    const struct
    {
        const char* name;
        juce::MidiMessage message;
        bool starts;
    } cases[] = {
        {"learned controller", juce::MidiMessage::controllerEvent(1, 20, 127), false},
        {"learned note", juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), false},
        {"program change", juce::MidiMessage::programChange(1, 5), false},
        {"channel pressure", juce::MidiMessage::channelPressureChange(1, 64), false},
        {"key pressure", juce::MidiMessage::aftertouchChange(1, 64, 64), false},
        {"system exclusive", juce::MidiMessage::createSysExMessage(sysex, 3), false},
        {"clock", juce::MidiMessage::midiClock(), false},
        {"pitch bend", juce::MidiMessage::pitchWheel(1, 9000), true},
        {"release of a held key", juce::MidiMessage::noteOff(1, 64), true},
        {"controller", juce::MidiMessage::controllerEvent(1, 7, 0), true},
    };
    for (const auto& c : cases)
    {
        recorder.startRecording();
        ASSERT_EQ(recorder.getRecorderState(), AudioRecorderProcessor::kArmed) << c.name;
        play(recorder, 512, {{10, c.message}});
        EXPECT_EQ(recorder.getRecorderState(),
                  c.starts ? AudioRecorderProcessor::kRecording : AudioRecorderProcessor::kArmed)
            << c.name;
        recorder.stopRecording();
        // An empty path discards the take and brings the recorder back to idle, which the next
        // case needs in order to arm again. Where no take had started, there is nothing to discard
        // and the call still succeeds.
        EXPECT_TRUE(recorder.saveRecording({}).wasOk()) << c.name;
        EXPECT_EQ(recorder.getRecorderState(), AudioRecorderProcessor::kIdle) << c.name;
    }

    // Clock and learned notes never reach the MIDI file; a learned controller does.
    recorder.startRecording();
    // The clock and the learned note come first but may not start the take; note 64 at offset 20
    // does. The learned controller after it is then recorded, although it could not have started a
    // take itself.
    play(recorder, 512,
         {{0, juce::MidiMessage::midiClock()},
          {10, juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))},
          {20, juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(100))},
          {30, juce::MidiMessage::controllerEvent(1, 20, 127)}});
    play(recorder, 512,
         {{0, juce::MidiMessage::midiClock()},
          {10, juce::MidiMessage::noteOff(1, 60)},
          {20, juce::MidiMessage::noteOff(1, 64)}});
    recorder.stopRecording();
    ASSERT_TRUE(recorder.saveRecording(juce::File(folder + "/learned.wav")).wasOk());
    const auto lines = midiCsvLines(folder + "/learned.mid");
    ASSERT_FALSE(lines.empty()) << "midicsv is needed";
    for (const char* type : {"Note_on_c", "Note_off_c"})
    {
        const auto notes = midiCsvRecords(lines, type);
        ASSERT_EQ(notes.size(), 1u) << type;
        EXPECT_EQ(notes[0][4], "64") << type;
    }
    const auto controls = midiCsvRecords(lines, "Control_c");
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0][4], "20");
    // Nothing else: the tempo and the frame of the file.
    EXPECT_EQ(lines.size(), 8u);
}

TEST_F(AudioRecorder, FilesChoiceDecidesWhatASaveWrites)
{
    // Values outside 0 to 3, fractions and NaN must also give a defined result. 2.5 writes the
    // same as 2, but 3.5 the same as 4, which fits rounding halves to the even neighbour, while
    // cutting off the fraction or rounding halves up would fail one of the two rows.
    const struct
    {
        double choice;
        bool wav;
        bool mid;
    } cases[] = {{0, true, false}, {1, false, true},  {2, false, false}, {2.5, false, false}, {3, true, true},
                 {3.5, false, true}, {4, false, true}, {5, true, false}, {6, true, true},       {7, true, true},
                 {std::numeric_limits<double>::quiet_NaN(), true, true}};
    AudioRecorderProcessor recorder;
    recorder.prepareToPlay(kRate, 512);
    int index = 0;
    for (const auto& c : cases)
    {
        recorder.setRecordingFiles(c.choice);
        recorder.startRecording();
        recordShortTake(recorder);
        const juce::File file(folder + "/choice" + std::to_string(index++) + ".wav");
        // The save succeeds even where the choice is to write neither file.
        EXPECT_TRUE(recorder.saveRecording(file).wasOk()) << c.choice;
        EXPECT_EQ(file.existsAsFile(), c.wav) << c.choice;
        EXPECT_EQ(file.withFileExtension(".mid").existsAsFile(), c.mid) << c.choice;
        // A file that the choice leaves out must be deleted as well, not left in the temporary
        // folder.
        EXPECT_EQ(tempFiles(), 0) << c.choice;
    }
}

TEST_F(AudioRecorder, DiscardedAndUnstartedTakesLeaveNoFiles)
{
    auto recorder = armed();
    // Armed and stopped before anything was played: the empty take goes away by itself.
    play(*recorder, 512);
    // Arming already leads to a temporary file before a take has begun. It may appear a little
    // after the call, so the test waits for it, and waits again for its removal.
    EXPECT_TRUE(waitUntil([this] { return tempFiles() == 1; }));
    recorder->stopRecording();
    // With no take started, stopping goes straight to idle and skips the state in which a take
    // waits to be saved.
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kIdle);
    EXPECT_TRUE(waitUntil([this] { return tempFiles() == 0; }));

    // A take saved with an empty path is discarded.
    recorder->startRecording();
    recordShortTake(*recorder);
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kTakeReady);
    // While it is ready, a new start does nothing.
    recorder->startRecording();
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kTakeReady);
    EXPECT_TRUE(recorder->saveRecording({}).wasOk());
    EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kIdle);
    EXPECT_EQ(tempFiles(), 0);
    // This counts files directly in the folder, not those in subfolders, so the cache below it
    // plays no part.
    EXPECT_EQ(juce::File(folder).getNumberOfChildFiles(juce::File::findFiles), 0);

    // Without a prepared device nothing is armed.
    AudioRecorderProcessor unprepared;
    unprepared.startRecording();
    EXPECT_EQ(unprepared.getRecorderState(), AudioRecorderProcessor::kIdle);
}

TEST_F(AudioRecorder, FailedMoveKeepsTheTakeWithItsMidiAndSaysWhere)
{
    // The destination's folder is a file, so nothing can be written there.
    ASSERT_TRUE(juce::File(folder + "/blocker").replaceWithText("not a folder"));
    // Declared outside the block so that the paths are still known after the recorder has been
    // destroyed.
    juce::File kept, keptMidi;
    {
        auto recorder = armed();
        const size_t takeStart = playedLeft.size();
        recordShortTake(*recorder);
        const juce::Result result = recorder->saveRecording(juce::File(folder + "/blocker/take.wav"));
        ASSERT_TRUE(result.failed());
        // A failed save also ends in idle. From here on the take exists only as the two files in
        // the temporary folder, so the message has to name both.
        EXPECT_EQ(recorder->getRecorderState(), AudioRecorderProcessor::kIdle);
        juce::Array<juce::File> temporaries = tempFolder().findChildFiles(juce::File::findFiles, false, "*.wav");
        ASSERT_EQ(temporaries.size(), 1);
        kept = temporaries[0];
        EXPECT_TRUE(result.getErrorMessage().contains(kept.getFullPathName())) << result.getErrorMessage();
        SoxWav wav;
        ASSERT_TRUE(readWavWithSox(kept.getFullPathName().toStdString(), wav)) << "sox is needed";
        expectRecorded(wav, takeStart, playedLeft.size() - takeStart);

        // The take's MIDI file stays beside its audio, under the same name, and the message says so.
        keptMidi = kept.withFileExtension(".mid");
        EXPECT_TRUE(result.getErrorMessage().contains(keptMidi.getFullPathName())) << result.getErrorMessage();
        const auto lines = midiCsvLines(keptMidi.getFullPathName().toStdString());
        ASSERT_FALSE(lines.empty()) << "midicsv is needed";
        const auto notes = midiCsvRecords(lines, "Note_on_c");
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0][4], "64");
    }
    // The recorder is gone; the kept take stays.
    EXPECT_TRUE(kept.existsAsFile());
    EXPECT_TRUE(keptMidi.existsAsFile());
}

TEST_F(AudioRecorder, BlocksThatDoNotFitAreCountedAndNeverWrittenAsSilence)
{
    // Room for every small block at once; a large block never fits.
    auto recorder = armed(64 * 1024);
    const size_t takeStart = playedLeft.size();
    std::vector<float> keptLeft, keptRight;
    // A large block needs 98304 bytes for two channels even at three bytes a sample, more than the
    // whole FIFO of 65536. The five small ones need 10240 bytes together even as floats, so they
    // fit no matter how slowly the writer drains them.
    const int sizes[] = {256, 16384, 256, 256, 16384, 256, 16384, 256};
    int dropped = 0;
    for (int frames : sizes)
    {
        const size_t from = playedLeft.size();
        // Only the first block carries a note. The take has to go on by itself through the dropped
        // blocks.
        play(*recorder, frames,
             from == takeStart ? RecorderEvents{{0, juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))}} : RecorderEvents{});
        if (frames > 4096)
        {
            ++dropped;
            continue;
        }
        keptLeft.insert(keptLeft.end(), playedLeft.begin() + static_cast<long>(from), playedLeft.end());
        keptRight.insert(keptRight.end(), playedRight.begin() + static_cast<long>(from), playedRight.end());
    }
    EXPECT_EQ(recorder->getDroppedBlocks(), dropped);
    recorder->stopRecording();
    const juce::Result result = recorder->saveRecording(juce::File(folder + "/dropped.wav"));
    // The save reports a failure because audio is missing, yet the file is written and can be
    // read, as the checks below show.
    ASSERT_TRUE(result.failed());
    EXPECT_TRUE(result.getErrorMessage().contains("3 audio blocks")) << result.getErrorMessage();

    // The file holds the blocks that fitted, one after the other.
    playedLeft = keptLeft;
    playedRight = keptRight;
    SoxWav wav;
    ASSERT_TRUE(readWavWithSox(folder + "/dropped.wav", wav)) << "sox is needed";
    expectRecorded(wav, 0, keptLeft.size());
}

TEST_F(AudioRecorder, AudioThreadNeverAllocates)
{
    AudioRecorderProcessor recorder;
    recorder.prepareToPlay(kRate, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int i = 0; i < 512; ++i)
    {
        buffer.setSample(0, i, static_cast<float>(i) / 1024.0f);
        buffer.setSample(1, i, -static_cast<float>(i) / 1024.0f);
    }
    // A message this long does not fit into the small inline storage of juce::MidiMessage, so a
    // recorder that copied it into one would allocate and be noticed.
    const juce::uint8 sysex[40] = {0x7d};
    // The audio and MIDI buffers are filled before counting begins, because building them
    // allocates.
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 100), 100);
    midi.addEvent(juce::MidiMessage::createSysExMessage(sysex, 40), 200);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 300);
    long allocations = 0;
    {
        AllocationCounter counter(true);
        // The test's own thread plays the part of the audio thread, so starting, tempo changes and
        // stopping are measured along with the blocks.
        AllocationCounter::markThisThread(true);
        // A learned control may switch recording from the audio thread.
        recorder.startRecording();
        for (int i = 0; i < 50; ++i)
        {
            if (i == 25) recorder.setTempo(90.0);
            recorder.processBlock(buffer, midi);
        }
        recorder.stopRecording();
        // The mark is removed and the count read before the checks below, whose macros may
        // allocate themselves.
        AllocationCounter::markThisThread(false);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(recorder.getRecorderState(), AudioRecorderProcessor::kTakeReady);
    EXPECT_TRUE(recorder.saveRecording({}).wasOk());
}

TEST_F(AudioRecorder, TakesStartAndStopWhileTheAudioThreadRuns)
{
    AudioRecorderProcessor recorder;
    recorder.prepareToPlay(kRate, 256);
    // A ramp from -0.25 to about 0.248 gives each place in a block its own value, so a take that
    // began in the middle of a block would be noticed.
    std::vector<float> pattern(256);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<float>(i) / 512.0f - 0.25f;
    std::atomic<bool> running{true};
    // The thread uses the recorder, the pattern and the flag by reference, so it has to be joined
    // before the test returns. Up to the join the test uses EXPECT and not ASSERT: an early return
    // would destroy a thread that is still joinable, which ends the program.
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 0);
        while (running.load())
        {
            // The buffer is filled anew for each block because processBlock may change it.
            for (int i = 0; i < 256; ++i)
            {
                buffer.setSample(0, i, pattern[static_cast<size_t>(i)]);
                buffer.setSample(1, i, -pattern[static_cast<size_t>(i)]);
            }
            recorder.processBlock(buffer, midi);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int take = 0; take < 8; ++take)
    {
        recorder.startRecording();
        // Each block carries a note, so the next one processed after arming starts the take. This
        // happens on the other thread, hence the wait.
        EXPECT_TRUE(waitUntil([&] { return recorder.getRecorderState() == AudioRecorderProcessor::kRecording; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recorder.stopRecording();
        const juce::Result result = recorder.saveRecording(juce::File(folder + "/run" + std::to_string(take) + ".wav"));
        EXPECT_TRUE(result.wasOk()) << result.getErrorMessage();
    }
    running.store(false);
    audio.join();
    EXPECT_EQ(tempFiles(), 0);
    for (int take = 0; take < 8; ++take)
    {
        SoxWav wav;
        ASSERT_TRUE(readWavWithSox(folder + "/run" + std::to_string(take) + ".wav", wav)) << take;
        ASSERT_GT(wav.left.size(), 0u) << take;
        // A take starts and ends on block borders, so its length is a multiple of 256. The
        // comparison below relies on this when it repeats the pattern from frame 0.
        EXPECT_EQ(wav.left.size() % 256, 0u) << take;
        size_t wrong = 0;
        // The right channel holds the negated pattern, so its sample is added to the pattern, not
        // subtracted, and the sum must be close to zero.
        for (size_t i = 0; i < wav.left.size(); ++i)
            if (std::abs(int24ToFloat(wav.left[i]) - pattern[i % 256]) > 1.5 / 8388607.0
                || std::abs(int24ToFloat(wav.right[i]) + pattern[i % 256]) > 1.5 / 8388607.0)
                ++wrong;
        EXPECT_EQ(wrong, 0u) << take;
    }
}
