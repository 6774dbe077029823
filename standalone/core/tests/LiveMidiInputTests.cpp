// The graph's live MIDI input: messages come out at the start of the next block, keeping their distance;
// every byte of a message comes out as it went in, also across the ring's end; a message that does not fit
// is refused; writers on two threads and a reader on a third lose and reorder nothing.

#include "standalone/core/LiveMidiInput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
std::vector<juce::MidiMessage> messagesOf(const juce::MidiBuffer& buffer, std::vector<int>* frames = nullptr)
{
    std::vector<juce::MidiMessage> messages;
    for (const auto metadata : buffer)
    {
        messages.push_back(metadata.getMessage());
        if (frames != nullptr) frames->push_back(metadata.samplePosition);
    }
    return messages;
}
} // namespace

TEST(LiveMidiInput, TheFirstMessageStartsTheBlockAndLaterOnesKeepTheirDistance)
{
    const struct
    {
        int blockFrames;
        int lowest, highest; // the second message's frame, 5 ms (240 frames) or more after the first
    } cases[] = {{512, 240, 511}, {128, 127, 127}};
    for (const auto& c : cases)
    {
        LiveMidiInput input;
        ASSERT_TRUE(input.addMessageToQueue(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(input.addMessageToQueue(juce::MidiMessage::noteOff(1, 60)));
        juce::MidiBuffer block;
        input.takeMessages(block, c.blockFrames, 48000.0);
        std::vector<int> frames;
        const auto messages = messagesOf(block, &frames);
        ASSERT_EQ(messages.size(), 2u) << c.blockFrames;
        EXPECT_TRUE(messages[0].isNoteOn());
        EXPECT_TRUE(messages[1].isNoteOff());
        EXPECT_EQ(frames[0], 0);
        EXPECT_GE(frames[1], c.lowest) << c.blockFrames;
        EXPECT_LE(frames[1], c.highest) << c.blockFrames;

        // Taken once: the next block is empty.
        juce::MidiBuffer next;
        input.takeMessages(next, c.blockFrames, 48000.0);
        EXPECT_TRUE(next.isEmpty());
    }
}

TEST(LiveMidiInput, MessagesComeOutWholeAcrossTheRingsEndAndOneThatDoesNotFitIsRefused)
{
    LiveMidiInput input;
    std::vector<juce::uint8> huge(LiveMidiInput::kCapacity, 0x11);
    const auto tooLarge = juce::MidiMessage::createSysExMessage(huge.data(), static_cast<int>(huge.size()));
    EXPECT_FALSE(input.addMessageToQueue(tooLarge));

    // System-exclusive messages of several sizes, each byte numbered, through the ring many times over.
    const int sizes[] = {1, 700, 4093, 12000};
    int sent = 0;
    for (int round = 0; round < 40; ++round)
    {
        std::vector<juce::MidiMessage> queued;
        for (int size : sizes)
        {
            std::vector<juce::uint8> body(static_cast<size_t>(size));
            for (int i = 0; i < size; ++i)
                body[static_cast<size_t>(i)] = static_cast<juce::uint8>((i + sent) % 128);
            queued.push_back(juce::MidiMessage::createSysExMessage(body.data(), size));
            ASSERT_TRUE(input.addMessageToQueue(queued.back())) << round << " " << size;
            ++sent;
        }
        juce::MidiBuffer block;
        input.takeMessages(block, 256, 48000.0);
        const auto taken = messagesOf(block);
        ASSERT_EQ(taken.size(), queued.size()) << round;
        for (size_t i = 0; i < taken.size(); ++i)
        {
            ASSERT_EQ(taken[i].getRawDataSize(), queued[i].getRawDataSize()) << round << " " << i;
            EXPECT_EQ(std::memcmp(taken[i].getRawData(), queued[i].getRawData(),
                                  static_cast<size_t>(queued[i].getRawDataSize())),
                      0)
                << round << " " << i;
        }
    }

    // A full ring refuses what does not fit and takes it again once the block took the rest.
    std::vector<juce::uint8> body(20000, 0x22);
    const auto large = juce::MidiMessage::createSysExMessage(body.data(), static_cast<int>(body.size()));
    int accepted = 0;
    while (accepted < 10 && input.addMessageToQueue(large))
        ++accepted;
    EXPECT_EQ(accepted, 3);
    juce::MidiBuffer block;
    input.takeMessages(block, 256, 48000.0);
    EXPECT_EQ(messagesOf(block).size(), 3u);
    EXPECT_TRUE(input.addMessageToQueue(large));
}

TEST(LiveMidiInput, TwoWritersAndTheAudioThreadLoseAndReorderNothing)
{
    LiveMidiInput input;
    constexpr int kPerWriter = 3000;
    std::atomic<bool> writing{true};
    const auto writer = [&input](int channel) {
        for (int i = 0; i < kPerWriter; ++i)
        {
            const auto message = juce::MidiMessage::controllerEvent(channel, (i / 128) % 128, i % 128);
            for (int attempt = 0; attempt < 100000 && !input.addMessageToQueue(message); ++attempt)
                std::this_thread::yield();
        }
    };
    std::vector<int> received[2];
    std::thread reader([&] {
        juce::MidiBuffer block;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline)
        {
            const bool last = !writing.load();
            block.clear();
            input.takeMessages(block, 64, 48000.0);
            for (const auto metadata : block)
            {
                const auto message = metadata.getMessage();
                received[message.getChannel() - 1].push_back(message.getControllerNumber() * 128
                                                              + message.getControllerValue());
            }
            if (last) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::thread first(writer, 1), second(writer, 2);
    first.join();
    second.join();
    writing.store(false);
    reader.join();
    for (const auto& values : received)
    {
        ASSERT_EQ(values.size(), static_cast<size_t>(kPerWriter));
        for (int i = 0; i < kPerWriter; ++i)
            ASSERT_EQ(values[static_cast<size_t>(i)], i % (128 * 128)) << i;
    }
}
