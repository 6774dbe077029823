// The settings panel and its tick lists: the lists' helpers (channel pair names, channel bits, buffer
// sizes, the recording-files coding, the processor load) without a window, then the panel under Xvfb
// on a main window whose device manager offers the paced null device and a scripted test device:
// what the boxes and lists show, choices that reach the device, the settings file across a restart,
// and a picture of the panel.

#include "standalone/core/HostSettingsFile.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"
#include "standalone/ui/HostSettingsComponent.h"
#include "standalone/ui/HostSettingsLists.h"
#include "standalone/ui/HostSettingsWindow.h"

#include "foundation/testing/TempFolder.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{

using Lists = HostSettingsComponent;

/** What the scripted device offers; the test sets it before the device type opens a device. */
struct ScriptedDeviceOffer
{
    // The default offer: four outputs make two channel pairs, and seven buffer sizes are few
    // enough for the panel to list them all.
    juce::StringArray outputs{"Out 1", "Out 2", "Out 3", "Out 4"};
    juce::Array<double> rates{44100.0, 48000.0, 96000.0};
    juce::Array<int> sizes{32, 64, 128, 256, 512, 1024, 2048};
    // Used by open() when the caller asks for no particular size, that is for 0 or less.
    int defaultSize = 512;
    double refusedRate = 0; // a rate the device will not open at
};
// A device copies this when it is constructed, so a change here reaches the next device created
// and never one that is already open. The fixture's SetUp puts the defaults back before each panel
// test.
ScriptedDeviceOffer scriptedOffer;

/** A device that renders nothing and remembers how it was opened. */
class ScriptedDevice : public juce::AudioIODevice
{
public:
    // Taking the copy here keeps the names, rates and sizes of a living device constant, even when
    // the test already prepares the offer for the next one.
    ScriptedDevice() : juce::AudioIODevice("Scripted Output", "Scripted"), offer(scriptedOffer) {}
    juce::StringArray getOutputChannelNames() override { return offer.outputs; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return offer.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return offer.sizes; }
    int getDefaultBufferSize() override { return offer.defaultSize; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger& outputs, double rate, int size) override
    {
        // The refusal comes before any member changes, so a newly made device stays closed. The
        // test for a rate above 0 keeps the default refusedRate of 0 from matching a request that
        // names no rate.
        if (rate > 0 && rate == offer.refusedRate) return "The device refuses " + juce::String(rate);
        opened = true;
        active = outputs;
        // Drops requested channels that the device does not have: with one output a request of
        // 0b11 becomes 0b01, so getActiveOutputChannels() never reports a channel missing from the
        // offered names.
        active.setRange(offer.outputs.size(), 256, false);
        // A request without a rate takes the first one offered, 44100 Hz by default; the next line
        // does the same for the size with the offer's default.
        sampleRate = rate > 0 ? rate : offer.rates[0];
        bufferSize = size > 0 ? size : offer.defaultSize;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* cb) override
    {
        // The callback is told that the device is about to start, but no audio block is ever
        // requested from it. A null callback leaves the device not playing.
        callback = cb;
        if (callback != nullptr) callback->audioDeviceAboutToStart(this);
    }
    void stop() override
    {
        // The callback hears of the stop before it is forgotten; a second stop() then finds null
        // and does nothing.
        if (callback != nullptr) callback->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return active; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Const, so that what the panel reads from this device cannot change between two refreshes.
    const ScriptedDeviceOffer offer;
    bool opened = false;
    juce::BigInteger active;
    double sampleRate = 0;
    int bufferSize = 0;
    juce::AudioIODeviceCallback* callback = nullptr;
};

// A device type with one output device and no inputs. As inputs and outputs are not separate, the
// panel shows a single device box for it.
class ScriptedDeviceType : public juce::AudioIODeviceType
{
public:
    ScriptedDeviceType() : juce::AudioIODeviceType("Scripted") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames(bool inputs) const override
    {
        return inputs ? juce::StringArray() : juce::StringArray("Scripted Output");
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String&) override
    {
        // The caller owns the new device. Another name, also an empty one, gives no device.
        return output == "Scripted Output" ? new ScriptedDevice() : nullptr;
    }
};

// The texts of a box in the order shown, so that a whole box can be compared with one expected
// list.
juce::StringArray itemsOf(const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add(box.getItemText(i));
    return items;
}

// A template because the channel, MIDI and recording-files lists are different classes that share
// getNumRows() and getRowName().
template <typename List>
juce::StringArray rowsOf(List& list)
{
    juce::StringArray rows;
    for (int i = 0; i < list.getNumRows(); ++i)
        rows.add(list.getRowName(i));
    return rows;
}

// Asks for all three rows by number, not for getNumRows(), so that a share tick left behind in a
// list without sharing would show up in the result.
juce::StringArray tickedOf(Lists::RecordingFilesSelectorComponentListBox& list)
{
    juce::StringArray ticked;
    for (int i = 0; i < 3; ++i)
        if (list.isRowTicked(i)) ticked.add(list.getRowName(i));
    return ticked;
}

/** A click (or double click) at x on a list's row, as the list's row component reports it. */
juce::MouseEvent clickAt(juce::Component& on, float x, int clicks)
{
    // The lists are tested by x alone: 5 lies in the tick column, 40 and 100 lie to the right of
    // it. The height of 5 is the same for every click.
    const juce::Point<float> where(x, 5.0f);
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), where, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &on,
                            &on, juce::Time::getCurrentTime(), where, juce::Time::getCurrentTime(), clicks, false);
}

/** Counts a broadcaster's change messages while it lives. */
struct ChangeCounter : juce::ChangeListener
{
    // Change messages are delivered by the message loop, so the count grows only while messages
    // are pumped. The broadcaster must outlive the counter, whose destructor still calls it.
    explicit ChangeCounter(juce::ChangeBroadcaster& b) : broadcaster(b) { broadcaster.addChangeListener(this); }
    ~ChangeCounter() override { broadcaster.removeChangeListener(this); }
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    juce::ChangeBroadcaster& broadcaster;
    int count = 0;
};

// Runs the message loop for the given time on the calling thread, which must be the message
// thread. Broadcasts, refreshes and the end of modal windows happen in here, so a test pumps
// before it checks their effect.
void pumpMessages(double seconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(static_cast<int>(seconds * 1000));
}

} // namespace

//==============================================================================
TEST(SettingsPanelHelpers, ChannelPairsAreNamedWithoutSplittingWords)
{
    // Each row holds the two channel names and then the expected pair name; the last nullptr is
    // filler. A shared beginning is dropped from the second name, ignoring case, but only up to a
    // word's start: "Out 11" and "Out 12" share "Out 1", yet the result is "Out 11 + 12" and not
    // "Out 11 + 2".
    const std::pair<const char*, const char*> names[][2] = {
        {{"Output 1", "Output 2"}, {"Output 1 + 2", nullptr}},
        {{"Out 11", "Out 12"}, {"Out 11 + 12", nullptr}},
        {{"Left", "Right"}, {"Left + Right", nullptr}},
        {{"analog out 1 ", "ANALOG OUT 2"}, {"analog out 1 + 2", nullptr}},
        {{" out 1", "out 2"}, {"out 1 + out 2", nullptr}}, // the leading space keeps the names apart
        {{"Main", "Main"}, {"Main + Main", nullptr}},
        {{"", "B"}, {" + B", nullptr}},
    };
    for (const auto& c : names)
        EXPECT_EQ(Lists::ChannelSelectorListBox::channelPairName(c[0].first, c[0].second), juce::String(c[1].first))
            << c[0].first << " / " << c[0].second;
}

TEST(SettingsPanelHelpers, ChannelBitsStayWithinTheirLimits)
{
    struct Case
    {
        const char* what;
        // before and after are masks in which bit n stands for channel n; minimum and maximum
        // limit how many bits may be set.
        int before, index, minimum, maximum, after;
    };
    // When the set is full, the new bit's place decides which one goes. With 0b0110 and a maximum
    // of 2, bit 3 lies above the lowest set bit 1, so bit 1 is dropped and 0b1100 remains. With
    // 0b0100 and a maximum of 1, bit 0 lies below the lowest, so the highest, bit 2, is dropped.
    const Case cases[] = {
        {"the only tick cannot be cleared at the minimum", 0b0001, 0, 1, 1, 0b0001},
        {"a new tick moves the single tick upwards", 0b0001, 2, 1, 1, 0b0100},
        {"a new tick below the lowest drops the highest", 0b0100, 0, 1, 1, 0b0001},
        {"room below the maximum adds", 0b0001, 3, 0, 4, 0b1001},
        {"above the minimum clears", 0b0011, 1, 1, 4, 0b0001},
        {"at the maximum of two, above the lowest drops the lowest", 0b0110, 3, 0, 2, 0b1100},
        {"from an empty set", 0, 5, 1, 1, 0b100000},
    };
    for (const Case& c : cases)
    {
        juce::BigInteger set(c.before);
        Lists::ChannelSelectorListBox::toggleChannelBit(set, c.index, c.minimum, c.maximum);
        EXPECT_EQ(set.toInteger(), c.after) << c.what;
    }
}

TEST(SettingsPanelHelpers, BufferSizesPreferTheUsualOnesOnlyForManySizes)
{
    // The multiples of 32 up to 1024 are 32 sizes, enough for the list to be cut down to the
    // preferred ones.
    juce::Array<int> every32;
    for (int size = 32; size <= 1024; size += 32)
        every32.add(size);
    const juce::Array<int> preferred{32, 64, 96, 128, 192, 256, 384, 512, 768, 1024};
    struct Case
    {
        const char* what;
        juce::Array<int> available;
        int current;
        juce::Array<int> expected;
    };
    // The cut must not hide the size in use: 160 is not a preferred size, but as the current one
    // it is placed between 128 and 192. In the last case 64 is the sole preferred size among 13,
    // so the whole list comes back in the device's own order, unsorted.
    const Case cases[] = {
        {"seven sizes: all of them", {32, 64, 128, 256, 512, 1024, 2048}, 256, {32, 64, 128, 256, 512, 1024, 2048}},
        {"32 sizes: the ten preferred", every32, 256, preferred},
        {"the current size joins, sorted", every32, 160, {32, 64, 96, 128, 160, 192, 256, 384, 512, 768, 1024}},
        {"a device of one size", {512}, 512, {512}},
        {"many sizes, few preferred: all", {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 64},
         100, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100, 1200, 64}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lists::chooseBufferSizes(c.available, c.current), c.expected) << c.what;
}

TEST(SettingsPanelHelpers, ProcessorLoadComesFromTheTimeDifferences)
{
    using Times = Lists::CpuTimes;
    struct Case
    {
        Times previous, current;
        double load;
    };
    // The first two numbers together count the elapsed time and the third counts the idle part of
    // it. In the first case they grow by 100 + 100 = 200 and by 50, so the load is (200 - 50) /
    // 200 = 75%. Two equal readings must give 0 and not a division by zero.
    const Case cases[] = {
        {{100, 50, 80}, {200, 150, 130}, 75.0},   // 200 elapsed, 50 idle
        {{0, 0, 0}, {100, 0, 100}, 0.0},          // idle throughout
        {{0, 0, 0}, {50, 50, 0}, 100.0},          // busy throughout
        {{10, 10, 10}, {10, 10, 10}, 0.0},        // no time elapsed
        {{0, 0, 0}, {10, 0, 30}, 0.0},            // an idle count above the total is limited to 0%
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Lists::cpuLoadBetween(c.previous, c.current), c.load);

    // Two readings of this computer a moment apart give a load between 0 and 100.
    Times first, second;
    ASSERT_TRUE(Lists::readSystemTimes(first));
    // Gives the system's counters time to advance; two equal readings would test nothing but the
    // case of no elapsed time.
    juce::Thread::sleep(50);
    ASSERT_TRUE(Lists::readSystemTimes(second));
    EXPECT_GE(second.kernel, first.kernel);
    // The kernel time includes the idle time, which is why the load subtracts idle from the total
    // and does not add it.
    EXPECT_GE(second.kernel, second.idle);
    const double load = Lists::cpuLoadBetween(first, second);
    EXPECT_GE(load, 0.0);
    EXPECT_LE(load, 100.0);
}

TEST(SettingsPanelHelpers, RecordingFileTicksCodeTheChoice)
{
    // JUCE must run before a component is made and until it is gone, so this is declared before
    // the list and destroyed after it.
    juce::ScopedJuceInitialiser_GUI juce;
    Lists::RecordingFilesSelectorComponentListBox list;
    // Without a main window the list keeps its ticks to itself and sets no host parameter; the
    // second argument says whether there is a share row.
    list.setMainWindow(nullptr, true);
    EXPECT_EQ(rowsOf(list), juce::StringArray({"Audio (.wav)", "MIDI (.mid)", "Share Sounds (.nimbra)"}));
    EXPECT_EQ(list.getRecordingFilesChoice(), 6);

    struct Case
    {
        double value;
        bool audio, midi, share;
    };
    // 0, 1 and 2 stand for one kind alone, 3 for audio and MIDI, 4 for MIDI and sharing, 5 for
    // audio and sharing, 6 for all three. Fractions go to the nearest code, 2.4 to 2 and 0.6 to 1;
    // values out of range and NaN tick everything.
    const Case cases[] = {{0, true, false, false}, {1, false, true, false}, {2, false, false, true},
                          {3, true, true, false},  {4, false, true, true},  {5, true, false, true},
                          {6, true, true, true},   {7, true, true, true},   {-1, true, true, true},
                          {2.4, false, false, true}, {0.6, false, true, false},
                          {std::numeric_limits<double>::quiet_NaN(), true, true, true}};
    for (const Case& c : cases)
    {
        list.showRecordingFilesChoice(c.value);
        EXPECT_EQ(list.isRowTicked(0), c.audio) << c.value;
        EXPECT_EQ(list.isRowTicked(1), c.midi) << c.value;
        EXPECT_EQ(list.isRowTicked(2), c.share) << c.value;
        // The ticks code the value back (outside 0 to 6: all three).
        if (c.value >= 0 && c.value <= 6 && std::isfinite(c.value))
        {
            // The list gives back the rounded code, not the value it was shown: 2.4 returns as 2.
            EXPECT_EQ(list.getRecordingFilesChoice(), static_cast<int>(std::nearbyint(c.value))) << c.value;
        }
    }

    // The last ticked kind stays; ticking another adds it.
    list.showRecordingFilesChoice(1);
    // MIDI is the sole tick here, so toggling its row changes nothing; a user's toggles can never
    // leave the list empty.
    list.toggleRow(1);
    EXPECT_EQ(tickedOf(list), juce::StringArray({"MIDI (.mid)"}));
    list.toggleRow(0);
    EXPECT_EQ(list.getRecordingFilesChoice(), 3);
    // From audio and MIDI (3) the three toggles lead to audio alone (0), audio and sharing (5),
    // and sharing alone (2). Audio can go at the end because the share tick was added first.
    list.toggleRow(1);
    list.toggleRow(2);
    list.toggleRow(0);
    EXPECT_EQ(list.getRecordingFilesChoice(), 2);
    list.toggleRow(7); // no such row
    EXPECT_EQ(list.getRecordingFilesChoice(), 2);

    // Without sharing, the share row is never ticked from a value and never counts.
    list.setMainWindow(nullptr, false);
    // Code 6 asks for all three kinds; with the share row gone, audio and MIDI remain, which read
    // back as 3.
    list.showRecordingFilesChoice(6);
    EXPECT_EQ(tickedOf(list), juce::StringArray({"Audio (.wav)", "MIDI (.mid)"}));
    EXPECT_EQ(list.getRecordingFilesChoice(), 3);
    // Code 2 means sharing alone, so no row is left to tick. An empty list reads back as 0, the
    // same number as audio alone.
    list.showRecordingFilesChoice(2);
    EXPECT_EQ(tickedOf(list), juce::StringArray());
    EXPECT_EQ(list.getRecordingFilesChoice(), 0);
    // setRowTicked() does set the share tick when told to, but the choice still comes out as 1,
    // MIDI alone.
    list.setRowTicked(2, true);
    list.setRowTicked(1, true);
    EXPECT_EQ(list.getRecordingFilesChoice(), 1);
}

//==============================================================================
namespace
{

/**
    One X display for the whole program: JUCE keeps its X connection between its start-ups in a
    process, so the display lives until every test has run.
*/
class SettingsPanelXDisplay : public ::testing::Environment
{
public:
    void SetUp() override
    {
        display = std::make_unique<XvfbDisplay>();
        // As in the program, JUCE counts this process as a standalone application (it then handles X errors itself).
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
    }
    void TearDown() override
    {
        juce::JUCEApplicationBase::createInstance = nullptr;
        display.reset();
    }
    // Null before SetUp and after TearDown, so it is for use inside running tests.
    static XvfbDisplay* get() { return display.get(); }

private:
    // Static so that the fixture can reach the display without the environment object, which
    // belongs to GoogleTest.
    static inline std::unique_ptr<XvfbDisplay> display;
};
// Registered while statics are initialised, before main runs the tests. GoogleTest takes ownership
// and deletes the object; the variable exists just to make the call happen.
[[maybe_unused]] auto* const settingsPanelXDisplay = ::testing::AddGlobalTestEnvironment(new SettingsPanelXDisplay());

} // namespace

/** A main window under Xvfb with a fresh home; its device manager also offers the test devices. */
class SettingsPanel : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // Comes first because it makes the folder that the paths below are built from.
        TempFolderTest::SetUp();
        ASSERT_TRUE(SettingsPanelXDisplay::get()->isRunning()) << SettingsPanelXDisplay::get()->getError();
        // Home and the XDG folders move into the test's own folder, so that no test reads or
        // changes the user's real settings. This must happen before JUCE starts and before the
        // settings file is located.
        for (int i = 0; i < 4; ++i)
        {
            const char* value = std::getenv(kNames[i]);
            // Tells a variable that was not set from one that was set but empty; TearDown must
            // unset the first and restore the second.
            had[i] = value != nullptr;
            // Copied before setenv() runs, because the pointer from getenv() may not survive it.
            saved[i] = value != nullptr ? value : "";
            setenv(kNames[i], (folder + "/" + kNames[i]).c_str(), 1);
        }
        // An earlier test may have left another offer behind, such as a refused rate.
        scriptedOffer = {};
        juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        openMainWindow();
        // Installed before a test invokes kShowSettings, the command that opens the settings
        // window.
        MainHostWindow::setSettingsWindowFactory(&HostSettingsWindow::create);
    }
    void TearDown() override
    {
        // The window holds a reference to the properties, and both need JUCE, so they go in this
        // order. The variables are put back last, when nothing of the program is left that could
        // still write below the home folder.
        window.reset();
        properties.reset();
        juceRuntime.reset();
        for (int i = 0; i < 4; ++i)
        {
            if (had[i])
                setenv(kNames[i], saved[i].c_str(), 1);
            else
                unsetenv(kNames[i]);
        }
        TempFolderTest::TearDown();
    }
    // Serves both the first start and the restart in a test. On a restart the caller must destroy
    // the window before the properties, because the old window still refers to them.
    void openMainWindow()
    {
        properties = std::make_unique<juce::ApplicationProperties>();
        properties->setStorageParameters(HostSettingsFile::createOptions());
        window = std::make_unique<MainHostWindow>(*properties, commands);
        auto& devices = window->getDeviceManager();
        // The device manager belongs to the window, so a new window needs the test device types
        // added again.
        devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
        devices.addAudioDeviceType(std::make_unique<ScriptedDeviceType>());
    }
    /** Makes a device type current the way the user's choice in the panel would. */
    void chooseType(HostSettingsComponent& panel, const juce::String& type)
    {
        auto* box = dynamic_cast<juce::ComboBox*>(panel.findControl("device type drop down"));
        ASSERT_NE(box, nullptr);
        const int index = itemsOf(*box).indexOf(type);
        ASSERT_GE(index, 0) << itemsOf(*box).joinIntoString("|").toStdString();
        // The synchronous notice runs the panel's handler before the call returns, so the type can
        // be checked right away. If the type is already selected the box sends no notice, and the
        // open device is not replaced.
        box->setSelectedItemIndex(index, juce::sendNotificationSync);
        ASSERT_EQ(window->getDeviceManager().getCurrentAudioDeviceType(), type);
        // The device manager's change broadcast refreshes the panel.
        pumpMessages(0.1);
    }
    // The name must be that of a combo box in the panel, because the result of the cast is
    // dereferenced directly.
    static juce::ComboBox& box(HostSettingsComponent& panel, const char* name)
    {
        return *dynamic_cast<juce::ComboBox*>(panel.findControl(name));
    }

    // saved and had use the same index as this list.
    static constexpr const char* kNames[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
    std::string saved[4];
    bool had[4] = {};
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    juce::ApplicationCommandManager commands;
    std::unique_ptr<juce::ApplicationProperties> properties;
    std::unique_ptr<MainHostWindow> window;
};

TEST_F(SettingsPanel, BoxesAndListsShowTheOpenDevice)
{
    HostSettingsComponent panel(window->getDeviceManager(), *window);
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(0, 0, 500, 530));
    EXPECT_TRUE(itemsOf(box(panel, "device type drop down")).contains("Null"));
    EXPECT_TRUE(itemsOf(box(panel, "device type drop down")).contains("Scripted"));
    EXPECT_EQ(dynamic_cast<juce::Label*>(panel.findControl("version label"))->getText(), "Nimbra Standalone 1.2.2c");

    struct Case
    {
        const char* type;
        ScriptedDeviceOffer offer;
        juce::StringArray outputDevices, channels, rates, sizes;
        juce::String rate, size;
        // Also the expected tick of the first row: the mono device has no pair to list, so nothing
        // is ticked and the list is disabled.
        bool channelsEnabled = true;
    };
    ScriptedDeviceOffer mono;
    mono.outputs = {"Mono"};
    // An odd number of outputs: the third channel gets a row of its own name, "Centre".
    ScriptedDeviceOffer threeChannels;
    threeChannels.outputs = {"Left", "Right", "Centre"};
    threeChannels.rates = {22050.0, 44100.4}; // a rate that is not a whole number is chosen once, not again and again
    threeChannels.sizes = {256};
    threeChannels.defaultSize = 256;
    // The order matters, because the device manager carries its setup from one case to the next.
    // The mono device's default is 512 samples, but it opens with the 256 that the three-channel
    // device before it left behind.
    const Case cases[] = {
        {"Null", {}, {"Null Output", "<< none >>"}, {"Left + Right"}, {"48000 Hz"}, {"512 samples"}, "48000 Hz", "512 samples"},
        {"Scripted", {}, {"Scripted Output", "<< none >>"}, {"Out 1 + 2", "Out 3 + 4"},
         {"44100 Hz", "48000 Hz", "96000 Hz"},
         {"32 samples", "64 samples", "128 samples", "256 samples", "512 samples", "1024 samples", "2048 samples"},
         "44100 Hz", "512 samples"},
        {"Scripted", threeChannels, {"Scripted Output", "<< none >>"}, {"Left + Right", "Centre"},
         {"22050 Hz", "44100 Hz"}, {"256 samples"}, "44100 Hz", "256 samples"},
        {"Scripted", mono, {"Scripted Output", "<< none >>"}, {}, {"44100 Hz", "48000 Hz", "96000 Hz"},
         {"32 samples", "64 samples", "128 samples", "256 samples", "512 samples", "1024 samples", "2048 samples"},
         "44100 Hz", "256 samples", false},
    };
    for (const Case& c : cases)
    {
        // Set before the old device is closed and a new one is made, since a device takes its copy
        // of the offer when it is constructed.
        scriptedOffer = c.offer;
        // A fresh device of the type each time: through the "none" choice and back.
        window->getDeviceManager().closeAudioDevice();
        ASSERT_NO_FATAL_FAILURE(chooseType(panel, c.type));
        // Needed when the type stays the same from one case to the next: chooseType() then opens
        // nothing, and this makes a new device with the new offer from the last setup.
        window->getDeviceManager().restartLastAudioDevice();
        pumpMessages(0.1);
        // The panel settles: no setup is applied any more.
        ChangeCounter changes(window->getDeviceManager());
        // The counter starts after the earlier messages were delivered, so a message counted here
        // would mean that the panel and the device manager keep answering each other.
        pumpMessages(0.2);
        EXPECT_EQ(changes.count, 0) << c.type;
        EXPECT_EQ(box(panel, "device type drop down").getText(), c.type);
        EXPECT_EQ(itemsOf(box(panel, "output device drop down")), c.outputDevices) << c.type;
        // The devices are numbered from 1, and the "none" entry has the id -1.
        EXPECT_EQ(box(panel, "output device drop down").getSelectedId(), 1) << c.type;
        EXPECT_EQ(rowsOf(panel.getChannelList()), c.channels) << c.type;
        EXPECT_EQ(panel.getChannelList().isRowTicked(0), c.channelsEnabled) << c.type;
        EXPECT_EQ(panel.getChannelList().isEnabled(), c.channelsEnabled) << c.type;
        EXPECT_EQ(itemsOf(box(panel, "sample rate drop down")), c.rates) << c.type;
        EXPECT_EQ(itemsOf(box(panel, "buffer size drop down")), c.sizes) << c.type;
        EXPECT_EQ(box(panel, "sample rate drop down").getText(), c.rate) << c.type;
        EXPECT_EQ(box(panel, "buffer size drop down").getText(), c.size) << c.type;
        EXPECT_TRUE(panel.findControl("test button")->isEnabled()) << c.type;
        // The test devices do not claim to have a control panel, so the button is not created at
        // all.
        EXPECT_EQ(panel.findControl("Control Panel Button"), nullptr) << c.type;
    }

    // "<< none >>" closes the device: empty channel list, one blank disabled entry in each box.
    box(panel, "output device drop down").setSelectedId(-1, juce::sendNotificationSync);
    pumpMessages(0.1);
    EXPECT_EQ(window->getDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(panel.getChannelList().getNumRows(), 0);
    EXPECT_FALSE(panel.getChannelList().isEnabled());
    for (const char* name : {"sample rate drop down", "buffer size drop down"})
    {
        EXPECT_EQ(itemsOf(box(panel, name)), juce::StringArray(" ")) << name;
        EXPECT_FALSE(box(panel, name).isEnabled()) << name;
    }
    EXPECT_FALSE(panel.findControl("test button")->isEnabled());
    EXPECT_EQ(box(panel, "output device drop down").getSelectedId(), -1);
}

TEST_F(SettingsPanel, ChoicesReachTheDeviceAndSurviveARestart)
{
    window->getDeviceManager().setCurrentAudioDeviceType("Scripted", true);
    // The false asks for a direct call and not a posted message, so the settings window exists on
    // the next line.
    ASSERT_TRUE(commands.invokeDirectly(MainHostWindow::kShowSettings, false));
    auto* settingsWindow = window->getSettingsWindow();
    ASSERT_NE(settingsWindow, nullptr);
    EXPECT_EQ(settingsWindow->getName(), "Settings");
    auto* panel = dynamic_cast<HostSettingsComponent*>(settingsWindow->getContentComponent());
    ASSERT_NE(panel, nullptr);

    // The ids in this box are the rates as whole numbers, and in the next box the sizes in
    // samples.
    box(*panel, "sample rate drop down").setSelectedId(96000, juce::sendNotificationSync);
    box(*panel, "buffer size drop down").setSelectedId(128, juce::sendNotificationSync);
    pumpMessages(0.1);
    auto* device = window->getDeviceManager().getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ(box(*panel, "sample rate drop down").getText(), "96000 Hz");
    EXPECT_EQ(box(*panel, "buffer size drop down").getText(), "128 samples");

    // The second output pair: the tick moves there and the device plays on channels 3 and 4.
    panel->getChannelList().listBoxItemClicked(1, clickAt(panel->getChannelList(), 40.0f, 1));
    // The click at x = 40 has selected the row without ticking it; the double click at the same
    // place is what toggles.
    EXPECT_FALSE(panel->getChannelList().isRowTicked(1)) << "a click right of the tick column only selects";
    EXPECT_EQ(panel->getChannelList().getSelectedRow(), 1);
    panel->getChannelList().listBoxItemDoubleClicked(1, clickAt(panel->getChannelList(), 40.0f, 2));
    pumpMessages(0.1);
    device = window->getDeviceManager().getCurrentAudioDevice();
    // The second pair is channels 3 and 4, that is bits 2 and 3. One pair may be ticked at a time,
    // so the first pair loses its tick.
    EXPECT_EQ(device->getActiveOutputChannels().toInteger(), 0b1100);
    EXPECT_FALSE(panel->getChannelList().isRowTicked(0));
    // At x = 5 the click is in the tick column and would clear the tick, but one pair must remain.
    panel->getChannelList().listBoxItemClicked(1, clickAt(panel->getChannelList(), 5.0f, 1));
    EXPECT_TRUE(panel->getChannelList().isRowTicked(1)) << "the only ticked pair stays ticked";
    EXPECT_EQ(window->getDeviceManager().getCurrentAudioDevice()->getActiveOutputChannels().toInteger(), 0b1100);

    // A choice below 16 samples is ignored.
    box(*panel, "buffer size drop down").addItem("8 samples", 8);
    box(*panel, "buffer size drop down").setSelectedId(8, juce::sendNotificationSync);
    EXPECT_EQ(window->getDeviceManager().getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);

    // Closing the window stores the device state; the settings file holds it after a restart.
    ASSERT_TRUE(commands.invokeDirectly(MainHostWindow::kShowSettings, false));
    EXPECT_EQ(window->getSettingsWindow(), nullptr);
    // The restart: window first, then properties, so that the new pair has to read its settings
    // from the file.
    window.reset();
    properties.reset();
    openMainWindow();
    auto* settings = properties->getUserSettings();
    EXPECT_TRUE(settings->containsKey("settingsWindowPos"));
    const std::unique_ptr<juce::XmlElement> state(settings->getXmlValue("audioDeviceState"));
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->getStringAttribute("deviceType"), "Scripted");

    // The program's device manager, given the saved state, opens the device as it was chosen.
    juce::AudioDeviceManager restarted;
    restarted.addAudioDeviceType(std::make_unique<ScriptedDeviceType>());
    // The last argument allows a fall back to the default device, so an empty error text alone
    // proves little. The checks below do: a default opening would give 44100 Hz, 512 samples and
    // the first pair.
    ASSERT_EQ(restarted.initialise(0, 2, state.get(), true), "");
    device = restarted.getCurrentAudioDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->getCurrentSampleRate(), 96000.0);
    EXPECT_EQ(device->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ(device->getActiveOutputChannels().toInteger(), 0b1100);

    // A rate the device refuses is reported in an alert over the panel.
    scriptedOffer.refusedRate = 48000.0;
    window->getDeviceManager().setCurrentAudioDeviceType("Scripted", true);
    ASSERT_TRUE(commands.invokeDirectly(MainHostWindow::kShowSettings, false));
    panel = dynamic_cast<HostSettingsComponent*>(window->getSettingsWindow()->getContentComponent());
    ASSERT_NE(panel, nullptr);
    box(*panel, "sample rate drop down").setSelectedId(48000, juce::sendNotificationSync);
    // Index 0 is the topmost modal component. The alert is already there without pumping, as the
    // box notified the panel synchronously.
    auto* alert = dynamic_cast<juce::AlertWindow*>(juce::ModalComponentManager::getInstance()->getModalComponent(0));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Error when trying to open audio device");
    EXPECT_EQ(window->getDeviceManager().getCurrentAudioDevice(), nullptr) << "the refused device is closed";
    // Ends the alert as its button would; its removal needs the message loop, hence the pump
    // before counting the modal components.
    alert->exitModalState(1);
    pumpMessages(0.1);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    // The refused opening left no device, so there are no rates to choose from.
    EXPECT_FALSE(box(*panel, "sample rate drop down").isEnabled());
}

TEST_F(SettingsPanel, RecordingFilesFollowAndSetHostParameterFive)
{
    PluginGraph* graph = window->getGraph();
    ASSERT_NE(graph, nullptr);
    // Set before the panel is made, to show that a new panel takes its ticks from the graph: 4 is
    // MIDI and sharing.
    graph->setHostParameter(5, 4.0f);
    HostSettingsComponent panel(window->getDeviceManager(), *window);
    auto& list = panel.getRecordingFilesList();
    EXPECT_EQ(tickedOf(list), juce::StringArray({"MIDI (.mid)", "Share Sounds (.nimbra)"}));

    // Ticking audio sets the choice 6 in the graph.
    list.listBoxItemClicked(0, clickAt(list, 5.0f, 1));
    EXPECT_EQ(graph->getHostParameter(5), 6.0f);
    // The return key toggles the row as a click does: the share row goes off, and audio and MIDI
    // leave 3.
    list.returnKeyPressed(2);
    EXPECT_EQ(graph->getHostParameter(5), 3.0f);

    // A change from elsewhere is shown after the main window's broadcast.
    graph->setHostParameter(5, 0.0f);
    pumpMessages(0.1);
    EXPECT_EQ(tickedOf(list), juce::StringArray({"Audio (.wav)"}));

    // Without sharing the panel is 22 pixels lower and its list two rows high.
    HostSettingsComponent noShare(window->getDeviceManager(), *window, {true, false});
    EXPECT_EQ(noShare.getHeight(), 508);
    EXPECT_EQ(noShare.getRecordingFilesList().getHeight(), 46);
    EXPECT_EQ(noShare.findControl("cpu label")->getY(), 450);
    HostSettingsComponent noTransport(window->getDeviceManager(), *window, {false, true});
    EXPECT_EQ(noTransport.getHeight(), 438);
    EXPECT_FALSE(noTransport.getRecordingFilesList().isVisible());
    // The label stays at the bottom edge of the shorter panel: 413 + 25 = 438.
    EXPECT_EQ(noTransport.findControl("version label")->getBounds(), juce::Rectangle<int>(195, 413, 300, 25));
}

TEST_F(SettingsPanel, MidiListShowsThePresentInputsAndTheMeterAReading)
{
    HostSettingsComponent panel(window->getDeviceManager(), *window);
    // The inputs depend on the computer, so the expected names come from JUCE itself, and the tick
    // is tested only where an input exists.
    juce::StringArray present;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        present.add(input.name);
    EXPECT_EQ(rowsOf(panel.getMidiList()), present);
    if (!present.isEmpty())
    {
        // The input may or may not be enabled at first, so the test compares with the state before
        // and expects no fixed one.
        const bool before = panel.getMidiList().isRowTicked(0);
        panel.getMidiList().listBoxItemDoubleClicked(0, clickAt(panel.getMidiList(), 100.0f, 2));
        EXPECT_NE(panel.getMidiList().isRowTicked(0), before);
    }
    auto* label = dynamic_cast<juce::Label*>(panel.findControl("cpu meter label"));
    // The text shown before the first reading; it has no decimal point, so the check below fails
    // if updateCpuMeter() changes nothing.
    EXPECT_EQ(label->getText(), "100%");
    panel.updateCpuMeter();
    const juce::String text = label->getText();
    // Accepts digits, a point, one decimal and the percent sign: for "12.5%" the part before the
    // point is "12" and the part after it "5%", two characters long.
    EXPECT_TRUE(text.endsWith("%") && text.upToFirstOccurrenceOf(".", false, false).containsOnly("0123456789")
                && text.fromFirstOccurrenceOf(".", false, false).length() == 2)
        << text;
}

TEST_F(SettingsPanel, PanelDrawsItsControls)
{
    window->getDeviceManager().setCurrentAudioDeviceType("Null", true);
    ASSERT_TRUE(commands.invokeDirectly(MainHostWindow::kShowSettings, false));
    auto* panel = window->getSettingsWindow()->getContentComponent();
    ASSERT_NE(panel, nullptr);
    // Lets the window finish its pending refreshes before the picture is taken.
    pumpMessages(0.2);
    const juce::Image image = window->getSettingsWindow()->createComponentSnapshot(
        window->getSettingsWindow()->getLocalBounds());
    // The picture stays in the build folder after the test, where it can be looked at.
    const juce::File png = juce::File(NIMBRA_BUILD_DIR).getChildFile("settings-panel.png");
    {
        // A JUCE file output stream appends to a file that exists, so an old picture must go
        // first. The block around it closes the stream, and so writes out its buffer, before the
        // file is read back.
        png.deleteFile();
        juce::FileOutputStream out(png);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
    const juce::Image back = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(back.isValid());
    EXPECT_EQ(back.getWidth(), window->getSettingsWindow()->getWidth());
    EXPECT_EQ(panel->getBounds().getWidth(), 500);
    EXPECT_EQ(panel->getBounds().getHeight(), 530);
    // The channel list's ticked row and the recording-files list differ from the window's background.
    const int left = panel->getX(), top = panel->getY();
    int drawn = 0;
    for (const auto& [x, y] : {std::pair{175, 100}, std::pair{200, 395}, std::pair{250, 290}, std::pair{200, 30}})
        if (back.getPixelAt(x + left, y + top).getARGB() != MainHostWindow::kBackground) ++drawn;
    // All four points must be drawn on; a control that is missing at one of them leaves the
    // background colour there.
    EXPECT_EQ(drawn, 4);
}
