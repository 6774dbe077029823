#include "content/groove/ArpeggiatorRecorder.h"

#include "content/midi/Midi_NEW_File.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjDateTime.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

std::atomic<int> ArpeggiatorRecorder::counter{0};

ArpeggiatorRecorder::ArpeggiatorRecorder() : title("") {}

ArpeggiatorRecorder::~ArpeggiatorRecorder()
{
    stopWriter();
}

void ArpeggiatorRecorder::makeEventStore()
{
    // Made by the first recording, never on the audio thread: most parts never record, and it is the
    // largest thing a part holds.
    if (events == nullptr) events.reset(new Event[kMaxEvents]);
}

XjString ArpeggiatorRecorder::makeName(int number) const
{
    XjString date("");
    formatDateTime(date, false, false, ':');
    XjString name("Arp_");
    name.append(title.getText());
    name.appendFormat("_%s_%03d", date.getText(), number);
    return name;
}

template <typename Call>
void ArpeggiatorRecorder::callClient(Call&& call)
{
    // Counted before the client is read: a detach that cleared the pointer and then finds no call
    // counted knows that every later call reads the cleared pointer.
    clientCalls.fetch_add(1);
    if (ArpeggiatorRecordingClient_API* c = client.load()) call(*c);
    clientCalls.fetch_sub(1);
}

void ArpeggiatorRecorder::tell(const char* text)
{
    callClient([text](ArpeggiatorRecordingClient_API& c) { c.showRecordingText(text); });
}

void ArpeggiatorRecorder::changed()
{
    const int s = state.load();
    callClient([s](ArpeggiatorRecordingClient_API& c) { c.recordingStateChanged(s); });
}

void ArpeggiatorRecorder::detach(ArpeggiatorRecordingClient_API* old)
{
    if (old == nullptr) return;
    ArpeggiatorRecordingClient_API* expected = old;
    if (!client.compare_exchange_strong(expected, nullptr)) return;
    // The calls are short (the client stores what it is told): wait them out.
    while (clientCalls.load() != 0)
        std::this_thread::yield();
}

//==============================================================================
void ArpeggiatorRecorder::start(ArpeggiatorRecordingClient_API* newClient, int barCount, int resolution,
                                double beatsPerMinute, const XjString& presetTitle, bool arpOn)
{
    if (!arpOn)
    {
        if (newClient != nullptr) newClient->showRecordingText("Cannot record: Arp is Off.");
        return;
    }
    // Stop the audio side first, then let a writer still busy with the last file finish.
    state.store(kIdle);
    stopWriter();
    makeEventStore();
    client.store(newClient);
    title = presetTitle.getText();
    const XjString name = makeName(++counter);
    eventCount = 0;
    noteCount = 0;
    lastBend = 0.0;
    lastBendTick = 0;
    ticksPerQuarter = std::max(1, resolution);
    tempo = beatsPerMinute;
    bars = std::max(1, barCount);
    startBeat = endBeat = -1.0;
    writeWanted.store(false);
    writer = std::thread([this] { writerMain(); });
    state.store(kWaiting);
    tell("Waiting for notes ...");
    if (newClient != nullptr) newClient->setRecordingName(name.getText());
    changed();
}

void ArpeggiatorRecorder::reset()
{
    state.store(kIdle);
    ArpeggiatorRecordingClient_API* c = client.load();
    if (c == nullptr) return;
    c->showRecordedSequence(nullptr, 0.0f, 120.0f);
    c->showRecordingText("Reset done");
    c->recordingStateChanged(kIdle);
}

void ArpeggiatorRecorder::update(double position, bool startFlag)
{
    const int s = state.load();
    if (startFlag && s == kWaiting)
    {
        startBeat = position;
        endBeat = position + 4.0 * bars;
        state.store(kRecording);
        tell("Recording in progress ...");
    }
    else if (s == kRecording && position > endBeat)
    {
        if (noteCount == 0)
        {
            tell("Recording over. No notes received.");
            state.store(kIdle);
        }
        else
        {
            tell("Recording finished");
            state.store(kFinished);
            // The file is built and written by the worker, away from this (possibly the audio) thread.
            writeWanted.store(true);
            writeRequest.release();
        }
    }
    else
        return;
    changed();
}

void ArpeggiatorRecorder::addEvent(int64_t tick, int status, int key, int velocity, double amount)
{
    if (eventCount >= kMaxEvents || events == nullptr) return;
    events[eventCount++] = Event{tick, status, key, velocity, amount};
}

void ArpeggiatorRecorder::notePlayed(double m, double lengthBeats, double gate, double latestEndBeats, int pitch,
                                     int velocity)
{
    recordNote(m, lengthBeats, gate, latestEndBeats, pitch, velocity, false);
}

void ArpeggiatorRecorder::lateNotePlayed(double m, double lengthBeats, double gate, double latestEndBeats, int pitch,
                                         int velocity, bool strum)
{
    recordNote(m, lengthBeats, gate, latestEndBeats, pitch, velocity, !strum);
}

void ArpeggiatorRecorder::recordNote(double m, double lengthBeats, double gate, double latestEndBeats, int pitch,
                                     int velocity, bool join)
{
    if (state.load() < kWaiting) return;
    update(m, true);
    if (state.load() != kRecording) return;
    if (m >= endBeat)
    {
        update(m, false);
        return;
    }
    if (lengthBeats <= 0.0) return;
    double t = m - startBeat;
    if (join)
    {
        // A late key joins the chord in the file: it starts where the last recorded note started.
        t = lastNoteStart - startBeat;
        lengthBeats += m - lastNoteStart;
    }
    else
        lastNoteStart = m;
    const double span = 4.0 * bars;
    double f = t + std::max(lengthBeats * gate, 0.01);
    if (f >= span)
    {
        f = span - 0.0001;
        if (f - t < 0.01) return;
    }
    if (latestEndBeats >= 0.0) f = std::min(f, latestEndBeats - startBeat);
    ++noteCount;
    // Positions go to the nearest tick (a step computed a hair early still lands on its tick); an end
    // stays inside the recording's span.
    const auto lastTick = static_cast<int64_t>(ticksPerQuarter * (span - 0.0001));
    addEvent(std::llround(ticksPerQuarter * t), 0x90, pitch, velocity);
    addEvent(std::min<int64_t>(std::llround(ticksPerQuarter * f), lastTick), 0x80, pitch, 0);
}

void ArpeggiatorRecorder::bendPoint(double position, double bend, bool first)
{
    if (state.load() != kRecording || startBeat < 0.0) return;
    const int64_t tick = std::llround(ticksPerQuarter * (position - startBeat));
    double amount = (bend - 8192.0) / 8192.0;
    if (std::fabs(amount) > 1.0)
    {
        tell(" Bend too large for MIDI file");
        amount = std::clamp(amount, -1.0, 1.0);
    }
    const double fromAmount = first ? amount : lastBend;
    const int64_t fromTick = first ? tick : lastBendTick;
    const double change = amount - fromAmount;
    const int64_t ticks = tick - fromTick;
    if (std::fabs(change) >= 0.001 && ticks > 0)
    {
        const int k = std::clamp(static_cast<int>(std::fabs(change) * 100.0), 1, 100);
        for (int j = 0; j <= k; ++j)
            addEvent(fromTick + j * ticks / k, 0xE0, 0, 0, fromAmount + j * change / k);
    }
    else
        addEvent(fromTick, 0xE0, 0, 0, fromAmount);
    lastBend = amount;
    lastBendTick = tick;
}

//==============================================================================
void ArpeggiatorRecorder::writerMain()
{
    writeRequest.acquire();
    if (!writeWanted.load()) return;
    XjString folder("");
    getLocalAppDataPath(folder, nullptr);
    // The counter starts again in every process: a name that an earlier take holds is passed over.
    // The name is claimed by creating its file, so that two writers never pick the same one.
    XjString name("");
    XjString path("");
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt)
    {
        name = makeName(++counter);
        path = folder;
        path.append("/");
        path.append(name.getText());
        path.append(".mid");
        const int fd = ::open(path.getText(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close(fd);
            break;
        }
        if (errno != EEXIST || attempt + 1 == kMaxNameAttempts)
        {
            tell(" Cannot create the recording file");
            return;
        }
    }

    Midi_NEW_File file;
    file.absoluteTicks();
    file.setTicksPerQuarterNote(ticksPerQuarter);
    file.addTempo(0, 0, tempo);
    file.addTimeSignature(0, 0, 4, 4, 24, 8);
    for (int i = 0; i < eventCount; ++i)
    {
        const Event& e = events[i];
        const int tick = static_cast<int>(std::min<int64_t>(e.tick, INT32_MAX));
        if (e.status == 0xE0)
            file.addPitchBend(0, tick, 0, e.amount);
        else if (e.status == 0x90)
            file.addNoteOn(0, tick, 0, e.key, e.velocity);
        else
            file.addNoteOff(0, tick, 0, e.key);
    }
    file.sortTracks();
    if (!file.write(path.getText()))
    {
        std::remove(path.getText());
        tell(" Cannot write the recording file");
        return;
    }
    callClient(
        [&](ArpeggiatorRecordingClient_API& c)
        {
            c.setRecordingName(name.getText());
            c.setRecordingFile(path.getText());
        });
}

void ArpeggiatorRecorder::stopWriter()
{
    if (!writer.joinable()) return;
    // A writer that has no recording to write is woken and leaves; one that has writes it first.
    writeRequest.release();
    writer.join();
    // Take back a wake-up that the writer did not consume.
    (void)writeRequest.try_acquire();
}

void ArpeggiatorRecorder::waitForWriter()
{
    if (state.load() == kFinished) stopWriter();
}
